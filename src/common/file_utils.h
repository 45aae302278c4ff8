#pragma once
// File operations of the exchange file writer and the driver. Failures name
// the file; nothing reports success after a failed write.
#include <string>
#include <vector>

#include "common/codepage.h"

namespace sirta {

class UserInterface;
class IniFile;

// Copies, replacing an existing destination (a read-only one too); false on
// any failure, never raises. The copy goes through a temporary file in the
// destination's directory and a rename.
bool CopyFileTo(const std::string& source, const std::string& destination);
// Appends the whole source file to the destination; raises IoError.
void AppendFile(const std::string& destination, const std::string& source);
// Appends the text unchanged (creating the file); raises IoError.
void WriteTextToFile(const std::string& text, const std::string& fileName);
// Writes a whole file through a temporary file and a rename; raises IoError.
void WriteFileAtomically(const std::string& fileName, const std::string& content);
// Reads a whole file; raises IoError.
std::string ReadWholeFile(const std::string& fileName);
// Clears read-only (and the like); false when it could not be done.
bool ResetFileAttributes(const std::string& fileName);
bool DeleteFileIfExists(const std::string& fileName);  // true when no such file remains

// Starts a program (no shell: program path and arguments are kept apart) in
// the working directory and waits for it to end. Writes ScaleFactor to the
// program settings first. On a failed start shows the warning through ui and
// returns false.
struct RunRequest {
  std::string program;                 // full path of the executable
  std::vector<std::string> arguments;  // passed as they are
  std::string workingDirectory;
  int showMode = 1;                    // 1: normal window
};
bool RunAndWait(const RunRequest& request, UserInterface& ui, IniFile& programIni, int scaleFactor);

}  // namespace sirta
