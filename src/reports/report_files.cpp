/*
 * Reads and writes whole report files. Writes refuse an existing file without owner-write
 * permission and otherwise go through WriteFileByRename, while reads take the whole file in
 * binary.
 */
#include "reports/report_files.h"

#include <filesystem>
#include <fstream>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_writer.h"
#include "common/paths.h"

namespace sirta {

void WriteReportFile(const std::string& path, const std::string& content) {
  WriteReportFileWith(path, [&](std::ostream& out) { out.write(content.data(), static_cast<std::streamsize>(content.size())); });
}

void WriteReportFileWith(const std::string& path, const std::function<void(std::ostream&)>& write) {
  namespace fs = std::filesystem;
  const std::string target = NativePath(path);
  // A read-only file stays as it is, as it would on Windows.
  std::error_code statusError;
  // If the status cannot be read, the check is skipped and the write is still tried.
  auto status = fs::status(DiskPath(target), statusError);
  if (!statusError && fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
    throw IoError(Win1251("Файл только для чтения: ") + target);
  // A false result from WriteFileByRename becomes an IoError naming the target.
  if (!WriteFileByRename(target, write)) throw IoError(Win1251("Не удалось записать файл ") + target);
}

std::string ReadReportFile(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  std::ifstream in(DiskPath(resolved), std::ios::binary);
  if (!in) throw IoError(Win1251("Файл не найден или недоступен: ") + resolved);
  // Binary mode keeps the bytes as stored, with no line-ending conversion.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IoError(Win1251("Не удалось прочитать файл ") + resolved);
  return content;
}

}  // namespace sirta
