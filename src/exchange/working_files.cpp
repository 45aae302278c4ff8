#include "exchange/working_files.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_utils.h"
#include "common/file_writer.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/text_utils.h"

namespace sirta {

namespace {

// Called with the finished copy before it is compared (tests).
std::function<void(const std::string&)>& CopyHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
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

bool CreateWorkingFile(const std::string& path) {
  OutputFile file;
  return file.CreateNew(path) && file.Close();
}

bool PublishExchangeFile(const std::string& documentPath, const std::string& exchangePath, Cp1251String* reason) {
  // The copy is checked byte for byte before its rename replaces the
  // previous exchange file, which stays until then.
  // The copy is made by the system (no byte of it through this program).
  bool copyDiffers = false;
  FileWriteOptions options;
  options.checkBeforeRename = [&](const std::string& temporary) {
    if (CopyHook()) CopyHook()(temporary);
    copyDiffers = !SameFileContent(documentPath, temporary);
    return !copyDiffers;
  };
  const auto copy = [&](OutputFile& file) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(ResolvePath(documentPath), "rb"), &std::fclose);
    return in && file.CopyFrom(in.get());
  };
  if (FillFileByRename(exchangePath, copy, options)) return true;
  if (reason) {
    const int errorCode = LastSystemError();
    if (copyDiffers)
      *reason = Win1251("Записанная копия не совпадает с подготовленным файлом ") + PathText1251(documentPath) + ".";
    else
      *reason = errorCode != 0 ? SystemErrorText(errorCode) : Win1251("Ошибка записи.");
  }
  return false;
}

void SetPublishedCopyHookForTests(std::function<void(const std::string& temporaryPath)> hook) {
  CopyHook() = std::move(hook);
}

}  // namespace sirta
