#include "common/file_writer.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <mutex>
#include <set>
#include <sstream>
#include <streambuf>
#include <system_error>

#include "common/file_system.h"
#include "common/paths.h"
#include "common/platform.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

constexpr const char* kTemporaryEnd = ".part";
constexpr const char* kBackupEnd = ".backup";

// A stream buffer over an OutputFile: buffered writes, and seeks for writers
// that go back to fill in a header.
class OutputFileBuffer : public std::streambuf {
 public:
  explicit OutputFileBuffer(OutputFile& file) : file_(file) { setp(buffer_, buffer_ + sizeof buffer_); }
  bool Failed() const { return failed_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (size >= static_cast<std::streamsize>(sizeof buffer_)) {
      if (!Drain() || !Put(data, static_cast<std::size_t>(size))) return 0;
      return size;
    }
    return std::streambuf::xsputn(data, size);
  }
  int sync() override { return Drain() ? 0 : -1; }
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
    if (direction == std::ios_base::cur && offset == 0) {
      return Drain() ? pos_type(static_cast<off_type>(position_)) : pos_type(off_type(-1));
    }
    if (direction != std::ios_base::beg) return pos_type(off_type(-1));
    return seekpos(pos_type(offset), std::ios_base::out);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode) override {
    if (!Drain() || position < 0 || !file_.Seek(static_cast<std::uint64_t>(off_type(position)))) {
      failed_ = true;
      return pos_type(off_type(-1));
    }
    position_ = static_cast<std::uint64_t>(off_type(position));
    return position;
  }

 private:
  bool Put(const char* data, std::size_t size) {
    if (failed_ || !file_.Write(data, size)) {
      failed_ = true;
      return false;
    }
    position_ += size;
    return true;
  }
  bool Drain() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    return pending == 0 ? !failed_ : Put(buffer_, pending);
  }

  OutputFile& file_;
  char buffer_[65536];
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

Cp1251String Hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string DirectoryOf(const Cp1251String& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const Cp1251String& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How long a leftover must have stood unchanged before it may be taken for
// abandoned when nothing else proves its writer gone: a writer on another
// machine is no process here, its lock may not reach this one through every
// kind of shared folder, and its file changes at every write.
constexpr long long kAbandonedAfterNanoseconds = 15LL * 60 * 1000000000LL;

// Creates the temporary file beside the target:
// "~name.host-pid.random<end>" ("~name.pid.random<end>" without a host name).
bool CreateBeside(const Cp1251String& target, const char* end, OutputFile& file, Cp1251String& created) {
  const Cp1251String& host = TemporaryNameHost();
  const Cp1251String stem = DirectoryOf(target) + "~" + NameOf(target) + "." + (host.empty() ? "" : host + "-") +
                            std::to_string(CurrentProcessId()) + ".";
  for (int attempt = 0; attempt < 8; ++attempt) {
    created = stem + Hex16(UnpredictableNumber()) + end;
    if (file.CreateNew(created)) return true;
  }
  return false;
}

struct Writer {
  Cp1251String host;  // empty: the name does not tell
  std::uint64_t process = 0;
};

// The writer of a temporary or backup name; nothing for other names.
std::optional<Writer> WriterOf(const Cp1251String& fileName, const std::string& end) {
  if (fileName.size() < 1 + 1 + 1 + 1 + 1 + 16 + end.size() || fileName.front() != '~') return std::nullopt;
  if (fileName.compare(fileName.size() - end.size(), end.size(), end) != 0) return std::nullopt;
  const std::size_t hexStart = fileName.size() - end.size() - 16;
  if (fileName[hexStart - 1] != '.') return std::nullopt;
  for (std::size_t i = hexStart; i < hexStart + 16; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(fileName[i]))) return std::nullopt;
  const std::size_t pidEnd = hexStart - 1;
  std::size_t pidStart = pidEnd;
  while (pidStart > 1 && std::isdigit(static_cast<unsigned char>(fileName[pidStart - 1]))) --pidStart;
  if (pidStart == pidEnd || pidEnd - pidStart > 19 || pidStart < 3) return std::nullopt;
  Writer writer;
  writer.process = std::stoull(fileName.substr(pidStart, pidEnd - pidStart));
  if (fileName[pidStart - 1] == '.') return writer;
  // "host-pid": the host is what stands between the dot and the "-".
  if (fileName[pidStart - 1] != '-') return std::nullopt;
  const std::size_t dot = fileName.rfind('.', pidStart - 1);
  if (dot == std::string::npos || dot < 2 || dot + 1 >= pidStart - 1) return std::nullopt;
  writer.host = fileName.substr(dot + 1, pidStart - 1 - (dot + 1));
  for (char c : writer.host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
  return writer;
}

// Each folder is cleaned once per run.
void RemoveLeftoversOnce(const Cp1251String& directory) {
  static std::mutex mutex;
  static std::set<Cp1251String> cleaned;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!cleaned.insert(directory).second) return;
  }
  RemoveLeftoverTemporaryFiles(directory);
}

// Removes the temporary file and forgets it; true for the convenience of
// callers that return failure.
bool Discard(OutputFile& file, const Cp1251String& temporary) {
  file.Close();
  RemoveFileName(temporary);
  UnregisterTemporaryFile(temporary);
  return false;
}

// Writes `write` into a new file `file` (already created); false on failure.
bool WriteContent(OutputFile& file, const std::function<void(std::ostream&)>& write) {
  OutputFileBuffer buffer(file);
  std::ostream out(&buffer);
  write(out);
  out.flush();
  return out.good() && !buffer.Failed();
}

std::optional<std::string> ReadAll(const Cp1251String& path) {
  std::FILE* in = OpenFile(path, "rb");
  if (!in) return std::nullopt;
  std::string content;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) content.append(chunk, got);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  if (!ok) return std::nullopt;
  return content;
}

bool Rewrite(const Cp1251String& target, std::string_view content) {
  OutputFile file;
  if (!file.OpenExistingForRewrite(target)) return false;
  const bool written = (content.empty() || file.Write(content.data(), content.size())) && file.FlushToDisk();
  return file.Close() && written;
}

// Rewrites the file where it is, for a file whose owner or other names a
// replacement would lose. A copy of the old content stays beside it until
// the new content is on the disk; a stop meanwhile is held back.
bool WriteInPlace(const Cp1251String& target, const std::function<void(std::ostream&)>& write) {
  std::ostringstream text;
  write(text);
  if (!text) return false;
  const std::string content = std::move(text).str();
  const auto old = ReadAll(target);
  if (!old) return false;

  OutputFile backupFile;
  Cp1251String backup;
  if (!CreateBeside(target, kBackupEnd, backupFile, backup)) return false;
  const bool saved = (old->empty() || backupFile.Write(old->data(), old->size())) && backupFile.FlushToDisk();
  if (!backupFile.Close() || !saved) {
    RemoveFileName(backup);
    return false;
  }
  EnterCriticalFileWork();
  bool done = Rewrite(target, content);
  // A failed rewrite puts the old content back; the backup stays when even
  // that fails, so that nothing is lost.
  const bool restored = done || Rewrite(target, *old);
  LeaveCriticalFileWork();
  if (restored) RemoveFileName(backup);
  return done;
}

}  // namespace

const Cp1251String& TemporaryNameHost() {
  static const Cp1251String host = [] {
    Cp1251String tag;
    for (char c : CurrentHostName()) {
      if (tag.size() == 32) break;
      const unsigned char u = static_cast<unsigned char>(c);
      tag += u < 128 && std::isalnum(u) ? c : '-';
    }
    return tag;
  }();
  return host;
}

bool IsTemporaryFileName(const Cp1251String& fileName) { return WriterOf(fileName, kTemporaryEnd).has_value(); }

void RemoveLeftoverTemporaryFiles(const Cp1251String& directory) {
  std::error_code error;
  const fs::path folder = DiskPath(directory.empty() ? Cp1251String(".") : directory);
  const Cp1251String prefix = directory.empty() ? Cp1251String() : WithTrailingSeparator(directory);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const Cp1251String name = PathFromDisk(it->path().filename());
    const auto writer = WriterOf(name, kTemporaryEnd);
    if (!writer) continue;
    // The writer makes plain files only: a link or a folder is none of its.
    std::error_code statusError;
    if (it->symlink_status(statusError).type() != fs::file_type::regular) continue;
    const auto stamp = StampOfFile(prefix + name);
    if (!stamp) continue;
    // A process id tells only on the machine that made the name (and even
    // there not across containers): the lock decides, below; the id or the
    // file's age only say when it is worth asking.
    const bool madeHere = !writer->host.empty() && writer->host == TemporaryNameHost();
    const bool writerGone = madeHere && !ProcessIsRunning(writer->process);
    if (!writerGone && stamp->ageNanoseconds < kAbandonedAfterNanoseconds) continue;
    RemoveFileUnlessHeld(prefix + name);
  }
}

namespace {

// The replacement of WriteFileByRename and FillFileByRename: `fill` writes
// the new file; `write`, when given, is what a rewrite in place writes.
bool ReplaceByRename(const Cp1251String& path, const std::function<bool(OutputFile&)>& fill,
                     const std::function<void(std::ostream&)>* write, const FileWriteOptions& options) {
  InstallTemporaryFileCleanup();
  Cp1251String target = path;
  std::error_code error;
  if (options.followLink && IsSymbolicLink(target)) {
    // The link stays; its target, wherever it is, gets the new content.
    const fs::path resolved = fs::canonical(DiskPath(target), error);
    if (error) return false;
    target = PathFromDisk(resolved);
  }
  if (fs::is_directory(fs::symlink_status(DiskPath(target), error))) return false;
  // A link that is not followed is replaced by the rename; nothing of its
  // target is kept or changed.
  const std::optional<FileOwnership> old = IsSymbolicLink(target) ? std::nullopt : OwnershipOf(target, false);
  if (old && options.refuseReadOnly && !MayWriteFile(target)) return false;
  RemoveLeftoversOnce(DirectoryOf(target));

  OutputFile file;
  Cp1251String temporary;
  // A stop between the creation and the registration would leave the
  // temporary file behind: it waits until the file is registered.
  EnterCriticalFileWork();
  const bool created = CreateBeside(target, kTemporaryEnd, file, temporary);
  if (created) RegisterTemporaryFile(temporary);
  LeaveCriticalFileWork();
  if (!created) return false;
  bool written = false;
  try {
    written = fill(file);
  } catch (...) {
    Discard(file, temporary);
    throw;
  }
  if (!written) return Discard(file, temporary);
  if (old) {
    const bool kept = file.TakeOwnership(*old) && old->links <= 1;
    if (!kept && options.inPlaceWhenOwnerCannotBeKept && write) {
      Discard(file, temporary);
      return WriteInPlace(target, *write);
    }
  }
  // Kept open, and so held, until it has its new name: a clean-up elsewhere
  // never takes it for a leftover meanwhile.
  if (!file.FlushToDisk()) return Discard(file, temporary);
  if (options.checkBeforeRename && !options.checkBeforeRename(temporary)) return Discard(file, temporary);
  if (!file.RenameOverAndClose(temporary, target)) return Discard(file, temporary);
  UnregisterTemporaryFile(temporary);
  FlushDirectory(DirectoryOf(target));
  return true;
}

}  // namespace

bool WriteFileByRename(const Cp1251String& path, const std::function<void(std::ostream&)>& write,
                       const FileWriteOptions& options) {
  return ReplaceByRename(path, [&](OutputFile& file) { return WriteContent(file, write); }, &write, options);
}

bool FillFileByRename(const Cp1251String& path, const std::function<bool(OutputFile&)>& fill,
                      const FileWriteOptions& options) {
  return ReplaceByRename(path, fill, nullptr, options);
}

bool WriteFileByRename(const Cp1251String& path, std::string_view content, const FileWriteOptions& options) {
  return WriteFileByRename(
      path, [&](std::ostream& out) { out.write(content.data(), static_cast<std::streamsize>(content.size())); },
      options);
}

}  // namespace sirta
