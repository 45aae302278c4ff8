#pragma once
// The one writer of whole files: the settings, the exchange file, the
// indexes, the report copies. A file is written under a temporary name beside
// it, flushed to the disk and renamed over the old one, so that a stop at any
// moment leaves the old file or the new one, never a mix.
//
// Temporary names are "~" + the file's name + "." + this machine's name
// (letters, digits and "-", at most 32) + "-" + process id + "." + 16 random
// hex digits + ".part": created exclusively, never guessed by another user,
// never taken for a document by software watching the folder (nothing ends
// in ".XML"), removed on a stop (SIGTERM, SIGINT, Ctrl+C). The file is held
// (OutputFile) from its creation until it has its final name, so that a
// writer of another machine or container sharing the folder can tell it
// from the leftover of a killed run, which the next writer in the folder
// removes.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/codepage.h"

namespace sirta {

class OutputFile;

struct FileWriteOptions {
  // A link at the name stays a link and its target gets the new content
  // (settings). Otherwise the link itself is replaced and its target left
  // alone.
  bool followLink = false;
  // A file that this user may not write is left alone (settings, reports);
  // otherwise a read-only file is replaced like any other.
  bool refuseReadOnly = false;
  // When the replacement cannot keep the file's owner and group, or the file
  // has other names (hard links), it is rewritten in place instead, with a
  // backup copy beside it until the new content is on the disk. The write
  // function is then called a second time.
  bool inPlaceWhenOwnerCannotBeKept = false;
  // Called with the finished temporary file before it replaces the old one;
  // false stops the replacement.
  std::function<bool(const Cp1251String& temporaryPath)> checkBeforeRename;
};

// Writes `path` (a program path, resolved by the caller) with `write`, which
// reports a failed write through the stream's state. False on any failure,
// with the old file as it was and no temporary file left. An exception from
// `write` removes the temporary file and passes on.
bool WriteFileByRename(const Cp1251String& path, const std::function<void(std::ostream&)>& write,
                       const FileWriteOptions& options = {});
bool WriteFileByRename(const Cp1251String& path, std::string_view content, const FileWriteOptions& options = {});
// As WriteFileByRename, the new file filled by `fill` itself (a copy made
// by the system, say); false from it fails the write. Never rewritten in
// place: inPlaceWhenOwnerCannotBeKept does not apply.
bool FillFileByRename(const Cp1251String& path, const std::function<bool(OutputFile&)>& fill,
                      const FileWriteOptions& options = {});

// Whether the name is one of the writer's temporary names.
bool IsTemporaryFileName(const Cp1251String& fileName);
// This machine's name as temporary names carry it; empty when it has none.
const Cp1251String& TemporaryNameHost();
// Removes the temporary files in the directory that nobody holds any more
// and that are proven abandoned: made on this machine by a process that has
// ended, or unchanged for a quarter of an hour (another machine's, or of a
// name that does not tell its machine). Links and folders stay.
void RemoveLeftoverTemporaryFiles(const Cp1251String& directory);

}  // namespace sirta
