#pragma once
// Pieces shared by the installation writers (whole and streaming).
#include <string>
#include <vector>

#include "sample/installation.h"

namespace sirta::sample {

// Bank identification codes have nine digits; the bank directory holds
// them whole, so a bank chosen in the dialog matches the card table.
constexpr int kBikCodeWidth = 9;

std::vector<FieldDef> SpisFields();
std::vector<FieldDef> FirmaFields();
std::vector<FieldDef> BikFields();
std::vector<FieldDef> ExtSpisFields();
std::vector<FieldDef> AnkFields();
std::vector<FieldDef> ShopFields();
std::vector<FieldDef> SprYderFields();
std::vector<FieldDef> LedgerFields();

void CreateDirectoryOrThrow(const std::string& directory);
// The three settings files (Windows-1251, CR LF), each through a temporary
// file and a rename.
void WriteInstallationIni(const Installation& installation, const InstallationPaths& paths);
std::string IniText(const IniData& ini, const std::string& programDir);
// Creates the index files of a written table with the table engine; raises
// naming the table when it cannot.
void WriteIndexFiles(const std::string& directory, const std::string& tableFile, const std::vector<IndexDef>& indexes);
void WriteSkinFiles(const std::string& skinsDirectory);
// Removes these files of the directory, whatever their letter case on disk.
void RemoveFilesIgnoringCase(const std::string& directory, const std::vector<std::string>& fileNames);

}  // namespace sirta::sample
