#pragma once
// File operations of the exchange file writer and the driver. Failures name
// the file; nothing reports success after a failed write.
#include <string>

#include "common/codepage.h"
#include "common/platform.h"

namespace sirta {

// Raises IoError: the text (UTF-8) followed by the file's name, and the
// system's reason on a second line, by default that of the call that failed
// just before.
[[noreturn]] void RaiseIo(const char* whatUtf8, const std::string& fileName, int errorCode = LastSystemError());

// True when both files can be read and hold the same bytes.
bool SameFileContent(const std::string& first, const std::string& second);
// Appends the whole source file to the destination; raises IoError. The
// appending never goes through a symbolic link under the destination's name:
// it is refused (IoError) and the link's target stays as it was.
void AppendFile(const std::string& destination, const std::string& source);
// Appends the text unchanged (creating the file); raises IoError, also for
// a link under the name, as AppendFile.
void WriteTextToFile(const std::string& text, const std::string& fileName);
// Writes a whole file through a temporary file and a rename; raises IoError.
void WriteFileAtomically(const std::string& fileName, const std::string& content);
// Reads a whole file; raises IoError.
std::string ReadWholeFile(const std::string& fileName);
// Clears read-only (and the like); false when it could not be done.
bool ResetFileAttributes(const std::string& fileName);
// Removes a file, read-only or not, of exactly this name or else found
// whatever its letter case; a link is removed itself (a dangling one too),
// never its target. True when nothing of that name remains; on failure
// `reason` (when given) gets the system's reason.
bool DeleteFileIfExists(const std::string& fileName, Cp1251String* reason = nullptr);

}  // namespace sirta
