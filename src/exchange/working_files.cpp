#include "exchange/working_files.h"

#include <filesystem>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/text_utils.h"

namespace fs = std::filesystem;

namespace sirta {

namespace {

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(fs::path(path), error));
}

}  // namespace

Cp1251String ExchangeFileName(const ExchangeSettings& settings, int mode) {
  return settings.bankOffice.substr(0, 4) + PadLeft(settings.registerNumber, 3, '0') + (mode == 0 ? "z" : "o") +
         ".XML";
}

bool IsPlainFileName(const std::string& fileName) {
  if (fileName.empty()) return false;
  for (const char c : fileName) {
    if (static_cast<unsigned char>(c) < 32) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string ExchangeFolder(const ExchangeSettings& settings) {
  std::string folder = NativePath(StripTrailingSlash(settings.bankFolder));
  // Settings made on Windows may spell the folder in another letter case.
  if (!folder.empty()) {
    if (auto found = FindPathIgnoringCase(folder)) folder = *found;
  }
  return folder;
}

std::string ExchangeFilePath(const ExchangeSettings& settings, const std::string& fileName) {
  return ExchangeFolder(settings) + NativeSeparator() + fileName;
}

bool ClearAwayFile(const std::string& path) {
  if (!Exists(path)) return true;
  MakeFileWritable(path);
  std::error_code error;
  fs::remove(fs::path(path), error);
  return !Exists(path);
}

bool PublishExchangeFile(const std::string& documentPath, const std::string& exchangePath) {
  // Not ".XML", so that nothing watching the folder takes the half-written copy.
  const std::string temporary = exchangePath + ".tmp";
  if (!ClearAwayFile(temporary)) return false;
  bool done = CopyFileTo(documentPath, temporary) && SameFileContent(documentPath, temporary);
  if (done) {
    std::error_code error;
    fs::rename(fs::path(temporary), fs::path(exchangePath), error);
    done = !error;
  }
  if (!done) ClearAwayFile(temporary);
  return done;
}

}  // namespace sirta
