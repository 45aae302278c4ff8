#include "reports/report_files.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/paths.h"

namespace sirta {

void WriteReportFile(const std::string& path, const std::string& content) {
  WriteReportFileWith(path, [&](std::ostream& out) { out.write(content.data(), static_cast<std::streamsize>(content.size())); });
}

void WriteReportFileWith(const std::string& path, const std::function<void(std::ostream&)>& write) {
  namespace fs = std::filesystem;
  const fs::path target = fs::path(NativePath(path));
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  // A read-only file stays as it is, as it would on Windows.
  std::error_code statusError;
  auto status = fs::status(target, statusError);
  if (!statusError && fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
    throw IoError(Win1251("Файл только для чтения: ") + target.string());
  std::random_device random;
  const fs::path temporary = directory / (target.filename().string() + "." + std::to_string(random()) + ".tmp");
  auto fail = [&] {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw IoError(Win1251("Не удалось записать файл ") + target.string());
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail();
    try {
      write(out);
    } catch (...) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw;
    }
    out.flush();
    if (!out) {
      out.close();
      fail();
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) fail();
}

std::string ReadReportFile(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  std::ifstream in(resolved, std::ios::binary);
  if (!in) throw IoError(Win1251("Файл не найден или недоступен: ") + resolved);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IoError(Win1251("Не удалось прочитать файл ") + resolved);
  return content;
}

}  // namespace sirta
