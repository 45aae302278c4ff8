#include "exchange/working_files.h"

#include <array>
#include <fstream>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_utils.h"
#include "common/file_writer.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/text_utils.h"

namespace sirta {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// Copies the source into the stream; a failed read fails the stream.
void CopyBytes(const std::string& source, std::ostream& out) {
  std::ifstream in(DiskPath(source), std::ios::binary);
  if (!in) {
    out.setstate(std::ios::failbit);
    return;
  }
  std::array<char, kChunk> buffer;
  while (in && out) {
    in.read(buffer.data(), buffer.size());
    const auto got = in.gcount();
    if (got > 0) out.write(buffer.data(), got);
  }
  if (in.bad()) out.setstate(std::ios::failbit);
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
  bool copyDiffers = false;
  FileWriteOptions options;
  options.checkBeforeRename = [&](const std::string& temporary) {
    copyDiffers = !SameFileContent(documentPath, temporary);
    return !copyDiffers;
  };
  if (WriteFileByRename(exchangePath, [&](std::ostream& out) { CopyBytes(documentPath, out); }, options)) return true;
  if (reason) {
    const int errorCode = LastSystemError();
    if (copyDiffers)
      *reason = Win1251("Записанная копия не совпадает с подготовленным файлом ") + PathText1251(documentPath) + ".";
    else
      *reason = errorCode != 0 ? SystemErrorText(errorCode) : Win1251("Ошибка записи.");
  }
  return false;
}

}  // namespace sirta
