#pragma once
// The exchange file's name and folder, the working files in ProgramDir and
// the safe hand-over of the finished document into the bank's folder.
#include <functional>
#include <string>

#include "common/codepage.h"
#include "exchange/exchange_settings.h"

namespace sirta {

// sOtdBank's first 4 characters, sNomReestr's first 3 padded with "0" to 3,
// "z" (mode 0) or "o" (mode 1), ".XML".
Cp1251String ExchangeFileName(const ExchangeSettings& settings, int mode);
// True when the name can stand as one file in a folder on Windows: no path
// separator, none of < > : " | ? *, no control character.
bool IsPlainFileName(const std::string& fileName);
// sPathBank without its trailing separator (found whatever its letter case),
// the native separator and the file name.
std::string ExchangeFilePath(const ExchangeSettings& settings, const std::string& fileName);
// The folder part of ExchangeFilePath.
std::string ExchangeFolder(const ExchangeSettings& settings);

// Working files in ProgramDir.
inline constexpr const char* kEntriesFileName = "man.txt";
inline constexpr const char* kDocumentFileName = "tmp.txt";
inline constexpr const char* kFooterFileName = "pdv.txt";

// Creates an empty working file; false when anything has the name already.
bool CreateWorkingFile(const std::string& path);
// Copies the document into the exchange file's folder under a temporary
// name, checks the copy byte for byte and renames it over the previous
// exchange file. On failure the previous file (if any) is as it was, no
// temporary file is left, `reason` (when given) gets the reason and false is
// returned.
bool PublishExchangeFile(const std::string& documentPath, const std::string& exchangePath,
                         Cp1251String* reason = nullptr);
// Called with the finished copy's temporary path before the comparison
// (tests change a byte of it there); empty: none.
void SetPublishedCopyHookForTests(std::function<void(const std::string& temporaryPath)> hook);

}  // namespace sirta
