/*
 * Prepares the process for a run. UseFixedNumberFormats resets both the C and the C++ locale to
 * the classic one. RunStartup resets the start-up values, derives ProgramDir from the executable's
 * path and opens the three settings files. OrgIni must be opened first, because it supplies
 * FirmDir, which places FirmIni. ComputeYearDir depends on ProgramDir, OrgIni and ReportYear set
 * by RunStartup, and must be called after it.
 */
#include "settings/startup.h"

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <locale>
#include <system_error>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/platform.h"
#include "settings/number_formats.h"
#include "settings/settings_keys.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

constexpr size_t kMaxPathText = 255;

// Keeps the first 255 characters; shorter text is returned unchanged.
std::string CutTo255(const std::string& text) { return text.substr(0, kMaxPathText); }

std::string ReadFirmDir(const AppContext& context) {
  return CutTo255(keys::ReadSetting(context.OrgIni, keys::FirmDir));
}

}  // namespace

void UseFixedNumberFormats() {
  // Sets both the C library's numeric locale and the C++ global locale, so printf-style output and
  // streams both use ".".
  std::setlocale(LC_NUMERIC, "C");
  std::locale::global(std::locale::classic());
}

void RunStartup(AppContext& context, const std::string& executablePath) {
  StartupValues& values = context.values;
  values.ScaleFactor = 100;
  values.FirmDir.clear();
  values.BankTag.clear();
  UseFixedNumberFormats();
  values.StateDate = NowDateTime();

  const std::string executable = NativePath(executablePath);
  const std::size_t slash = executable.find_last_of(NativeSeparator());
  // The directory keeps its trailing separator. A path with no separator falls back to the current
  // directory ".".
  std::string programDir = WithTrailingSeparator(slash == std::string::npos ? std::string(".")
                                                                            : executable.substr(0, slash + 1));
  // A longer directory cut to 255 characters would name another directory,
  // and the settings would be read from (and written to) a wrong place.
  if (programDir.size() > kMaxPathText)
    throw IoError(Win1251("Путь к каталогу программы длиннее 255 символов: ") + PathText1251(programDir));
  values.ProgramDir = programDir;

  context.OrgIni = IniFile(values.ProgramDir + "MYORG.INI");
  context.ProgramIni = IniFile(values.ProgramDir + "VELTA.INI");
  values.FirmDir = ReadFirmDir(context);
  // With an empty FirmDir this path is ProgramDir + "VELTA.INI", the same file as ProgramIni.
  context.FirmIni = IniFile(values.ProgramDir + values.FirmDir + "VELTA.INI");

  // 64 bits: an absurd "OtchGod" must not overflow.
  std::int64_t year = static_cast<std::int64_t>(keys::ReadSetting(context.ProgramIni, keys::ReportYearOffset)) + 1998;
  // For the default OtchGod 10, 10 + 1998 gives "2008". Only the first four characters are kept,
  // so 20000 becomes "2000".
  values.ReportYear = std::to_string(year).substr(0, 4);
  values.BankTag = "Alfa";
}

void ComputeYearDir(AppContext& context) {
  StartupValues& values = context.values;
  values.FirmDir = ReadFirmDir(context);
  if (values.ReportYear == "1998") {
    values.YearDir = "work\\";
    return;
  }
  const std::string yearFolder = "work\\YEAR" + values.ReportYear;
  const std::string folderPath = values.ProgramDir + values.FirmDir + yearFolder;
  if (!PathExists(folderPath)) {
    // Only the last level is made: the organisation's "work" must be there.
    const std::string native = NativePath(folderPath);
    const std::size_t slash = native.find_last_of(NativeSeparator());
    // The parent is the path up to the last separator, the organisation's work folder.
    const std::string parent = ResolvePath(native.substr(0, slash + 1));
    std::error_code error;
    bool made = DirectoryExists(parent) &&
                fs::create_directory(DiskPath(WithTrailingSeparator(parent) + native.substr(slash + 1)), error);
    if (!made || error) throw IoError(Win1251("Не удалось создать каталог ") + native);
  }
  SetWorkingDirectory(values.ProgramDir);
  // YearDir stays relative to ProgramDir, which is now the working directory.
  values.YearDir = CutTo255(values.FirmDir + yearFolder + "\\");
}

}  // namespace sirta
