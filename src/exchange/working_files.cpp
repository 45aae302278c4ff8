#include "exchange/working_files.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/text_utils.h"

namespace fs = std::filesystem;

namespace sirta {

namespace {

constexpr std::size_t kChunk = 1 << 16;


bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(fs::path(path), error));
}

// Copies source to destination (created anew); false on any failure, with
// the system's error code of the step that failed.
bool CopyBytes(const std::string& source, const std::string& destination, int& errorCode) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    errorCode = LastSystemError();
    return false;
  }
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  if (!out) {
    errorCode = LastSystemError();
    return false;
  }
  std::array<char, kChunk> buffer;
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = in.gcount();
    if (got > 0 && !out.write(buffer.data(), got)) {
      errorCode = LastSystemError();
      return false;
    }
  }
  if (in.bad()) return false;
  out.close();
  if (out.fail()) {
    errorCode = LastSystemError();  // a full disk shows when the last piece is written out
    return false;
  }
  return true;
}

void SetReason(Cp1251String* reason, int errorCode) {
  if (reason) *reason = errorCode != 0 ? SystemErrorText(errorCode) : Win1251("Ошибка записи.");
}

bool SameBytes(const std::string& first, const std::string& second) {
  std::ifstream a(first, std::ios::binary);
  std::ifstream b(second, std::ios::binary);
  if (!a || !b) return false;
  std::array<char, kChunk> left;
  std::array<char, kChunk> right;
  for (;;) {
    a.read(left.data(), left.size());
    b.read(right.data(), right.size());
    const auto gotA = a.gcount();
    if (gotA != b.gcount()) return false;
    if (!std::equal(left.begin(), left.begin() + gotA, right.begin())) return false;
    if (gotA == 0 || !a || !b) return !a.bad() && !b.bad() && a.eof() == b.eof();
  }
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

bool ClearAwayFile(const std::string& path, Cp1251String* reason) {
  if (!Exists(path)) return true;
  MakeFileWritable(path);
  std::error_code error;
  fs::remove(fs::path(path), error);
  if (!Exists(path)) return true;
  SetReason(reason, error.value());
  return false;
}

bool PublishExchangeFile(const std::string& documentPath, const std::string& exchangePath, Cp1251String* reason) {
  // Not ".XML", so that nothing watching the folder takes the half-written copy.
  const std::string temporary = exchangePath + ".tmp";
  if (!ClearAwayFile(temporary, reason)) return false;
  int errorCode = 0;
  bool done = CopyBytes(documentPath, temporary, errorCode);
  if (done && !SameBytes(documentPath, temporary)) {
    done = false;
    if (reason)
      *reason = Win1251("Записанная копия не совпадает с подготовленным файлом ") + PathText1251(documentPath) + ".";
  } else if (!done) {
    SetReason(reason, errorCode);
  }
  if (done) {
    std::error_code error;
    fs::rename(fs::path(temporary), fs::path(exchangePath), error);
    done = !error;
    if (error) SetReason(reason, error.value());
  }
  if (!done) ClearAwayFile(temporary);
  return done;
}

}  // namespace sirta
