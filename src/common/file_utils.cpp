#include "common/file_utils.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_writer.h"
#include "common/paths.h"
#include "common/platform.h"

namespace fs = std::filesystem;

namespace sirta {

void RaiseIo(const char* whatUtf8, const std::string& fileName, int errorCode) {
  Cp1251String text = Win1251(whatUtf8) + PathText1251(fileName);
  if (errorCode != 0) {
    text += '\n';
    text += SystemErrorText(errorCode);
  }
  throw IoError(text);
}

namespace {

// The existing file in any letter case, or the native form of the name.
std::string Existing(const std::string& fileName) { return ResolvePath(fileName); }

// Whether anything stands under the name: a file, a folder or a link (one
// pointing nowhere too).
bool NameTaken(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(DiskPath(path), error));
}

// A FILE* that is closed on every path; Close reports a failing close.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (file_) std::fclose(file_);
  }
  bool Open(const std::string& path, const char* mode) {
    file_ = OpenFile(path, mode);
    return file_ != nullptr;
  }
  // For appending, never through a link standing under the name.
  bool OpenToAppend(const std::string& path, bool* isLink) {
    file_ = OpenFileToAppend(path, isLink);
    return file_ != nullptr;
  }
  std::FILE* get() const { return file_; }
  bool Close() {
    if (!file_) return true;
    std::FILE* file = file_;
    file_ = nullptr;
    return std::fclose(file) == 0;
  }

 private:
  std::FILE* file_ = nullptr;
};

bool ReadAll(const std::string& path, std::string& content) {
  File in;
  if (!in.Open(path, "rb")) return false;
  content.clear();
  // Read straight into a string of the file's size (fonts of half a
  // megabyte are read for every PDF), then whatever was added since.
  if (std::fseek(in.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(in.get());
    if (std::fseek(in.get(), 0, SEEK_SET) != 0) return false;
    if (size > 0) {
      content.resize(static_cast<std::size_t>(size));
      content.resize(std::fread(content.data(), 1, content.size(), in.get()));
    }
  }
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) content.append(buffer, got);
  bool ok = !std::ferror(in.get());
  return in.Close() && ok;
}

// Finishes an append to the open file: on a failed write the file is cut
// back to `originalSize` so that no half-written piece stays behind.
void FinishAppend(File& out, const std::string& path, std::uintmax_t originalSize, bool written,
                  const char* whatUtf8) {
  written = std::fflush(out.get()) == 0 && written;
  int errorCode = written ? 0 : LastSystemError();  // before the clean-up changes it
  // Cut back through the open file: whatever has come to stand under the
  // name meanwhile (a link) is not touched.
  if (!written) TruncateOpenFile(out.get(), originalSize);
  const bool closed = out.Close();
  if (written && closed) return;
  if (written) {
    errorCode = LastSystemError();
    File again;
    if (again.OpenToAppend(path, nullptr)) TruncateOpenFile(again.get(), originalSize);
  }
  RaiseIo(whatUtf8, path, errorCode);
}

// Opens the file to append to it; a link under its name is refused with a
// message of its own, its target left as it is.
void OpenToAppendOrRaise(File& out, const std::string& path, const char* whatUtf8) {
  bool isLink = false;
  if (out.OpenToAppend(path, &isLink)) return;
  if (isLink)
    throw IoError(Win1251("Ошибка ввода-вывода: вместо файла ") + PathText1251(path) +
                  Win1251(" стоит символическая ссылка; запись через нее не выполняется."));
  RaiseIo(whatUtf8, path);
}

std::uintmax_t SizeOrZero(const std::string& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(DiskPath(path), error);
  return error ? 0 : size;
}

}  // namespace

void AppendFile(const std::string& destination, const std::string& source) {
  const std::string destinationPath = Existing(destination);
  const std::string sourcePath = Existing(source);
  File in;
  if (!in.Open(sourcePath, "rb") && !in.Open(sourcePath, "rb"))
    RaiseIo("Ошибка ввода-вывода: не удалось прочитать файл ", sourcePath);
  if (!FileExists(destinationPath)) {
    RaiseIo("Ошибка ввода-вывода: не найден файл ", destinationPath);
  }
  const std::uintmax_t originalSize = SizeOrZero(destinationPath);
  File out;
  if (!out.OpenToAppend(destinationPath, nullptr))
    OpenToAppendOrRaise(out, destinationPath, "Ошибка ввода-вывода: не удалось открыть для дописывания файл ");
  // The whole source is appended, by the system where it can (no byte
  // through this program): a byte 26 may stand inside a field (an
  // employee's data), and stopping there would drop the entries after it.
  FinishAppend(out, destinationPath, originalSize, AppendFileContent(in.get(), out.get()),
               "Ошибка ввода-вывода: не удалось дописать файл ");
}

void WriteTextToFile(const std::string& text, const std::string& fileName) {
  const std::string path = Existing(fileName);
  ResetFileAttributes(path);
  const std::uintmax_t originalSize = SizeOrZero(path);
  File out;
  OpenToAppendOrRaise(out, path, "Ошибка ввода-вывода: не удалось открыть для записи файл ");
  FinishAppend(out, path, originalSize, text.empty() || std::fwrite(text.data(), 1, text.size(), out.get()) == text.size(),
               "Ошибка ввода-вывода: не удалось записать файл ");
}

void WriteFileAtomically(const std::string& fileName, const std::string& content) {
  const std::string path = Existing(fileName);
  if (!WriteFileByRename(path, content))
    RaiseIo("Ошибка ввода-вывода: не удалось записать файл ", path);
}

std::string ReadWholeFile(const std::string& fileName) {
  const std::string path = Existing(fileName);
  std::string content;
  if (!ReadAll(path, content)) RaiseIo("Ошибка ввода-вывода: не удалось прочитать файл ", path);
  return content;
}

bool ResetFileAttributes(const std::string& fileName) {
  auto found = FindPathIgnoringCase(fileName);
  if (!found) return false;
  return MakeFileWritable(*found);
}

bool DeleteFileIfExists(const std::string& fileName, Cp1251String* reason) {
  std::string path = NativePath(fileName);
  if (!NameTaken(path)) path = ResolvePath(path);
  if (RemoveFileName(path) && !NameTaken(path)) return true;
  if (reason) {
    const int errorCode = LastSystemError();
    *reason = errorCode != 0 ? SystemErrorText(errorCode) : Win1251("Файл не удаляется.");
  }
  return false;
}

bool SameFileContent(const std::string& first, const std::string& second) {
  File a, b;
  if (!a.Open(Existing(first), "rb") || !b.Open(Existing(second), "rb")) return false;
  char left[65536];
  char right[sizeof left];
  for (;;) {
    const std::size_t gotA = std::fread(left, 1, sizeof left, a.get());
    const std::size_t gotB = std::fread(right, 1, sizeof right, b.get());
    if (gotA != gotB || std::memcmp(left, right, gotA) != 0) return false;
    if (gotA == 0) return !std::ferror(a.get()) && !std::ferror(b.get());
  }
}

}  // namespace sirta
