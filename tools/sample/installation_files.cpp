/*
 * Puts the directories, settings files, index files and skins of an installation on disk, for both
 * the whole and the streaming installation writer. Settings files go through WriteFileThroughTemp,
 * which writes them under a ".tmp~" name beside the target and then renames them over it, keeping
 * the spelling of an existing file of another letter case. IniText turns an IniData into CR LF
 * text and replaces the program-directory token. WriteInstallationIni decides whether program and
 * firm settings share one file. Index files are built by opening the already written table with
 * the table engine, so they must come after the DBF.
 */
#include "sample/installation_files.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/file_system.h"
#include "common/paths.h"
#include "settings/look.h"
#include "tables/table.h"

namespace sirta::sample {
namespace {

// An existing file of the same name in another letter case is overwritten under its own spelling.
// The temporary file sits beside the target with ".tmp~" added, and the rename replaces the
// target.
void WriteFileThroughTemp(const std::string& path, const std::string& content) {
  namespace fs = std::filesystem;
  std::string target = FindPathIgnoringCase(path).value_or(NativePath(path));
  std::string temp = target + ".tmp~";
  {
    std::ofstream out(fs::path(temp), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after close, because close flushes and a failed flush shows only then. The temporary
    // file is removed before raising.
    if (!out) {
      std::error_code ignored;
      fs::remove(fs::path(temp), ignored);
      throw std::runtime_error("cannot write " + temp);
    }
  }
  std::error_code error;
  fs::rename(fs::path(temp), fs::path(target), error);
  if (error) throw std::runtime_error("cannot rename " + temp + " to " + target + ": " + error.message());
}

}  // namespace

void CreateDirectoryOrThrow(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(directory), error);
  if (error || !std::filesystem::is_directory(std::filesystem::path(directory)))
    throw std::runtime_error("cannot create the directory " + directory);
}

std::string IniText(const IniData& ini, const std::string& programDir) {
  static const std::string kToken = "%PROGRAMDIR%";
  // The settings hold the folder as Windows-1251 text, as the payroll program writes it.
  const std::string folder = PathFromDisk(std::filesystem::path(programDir));
  std::string text;
  for (const auto& [section, keys] : ini.sections) {
    if (!text.empty()) text += "\r\n";
    text += "[" + section + "]\r\n";
    for (auto [key, value] : keys) {
      // The search resumes after the inserted folder, so a folder that itself contains the token
      // is not replaced again. value is a copy, so the IniData stays untouched;
      // "%PROGRAMDIR%exchange" becomes the folder followed by exchange.
      for (size_t at = value.find(kToken); at != std::string::npos; at = value.find(kToken, at + folder.size()))
        value.replace(at, kToken.size(), folder);
      text += key + "=" + value + "\r\n";
    }
  }
  return text;
}

void WriteInstallationIni(const Installation& installation, const InstallationPaths& paths) {
  // With an empty firmDir, merged.Set lets a firm key replace a program key of the same name in
  // any letter case, and appends the firm keys that are new.
  if (installation.firmDir.empty()) {
    // Program and organisation settings are one file then.
    IniData merged = installation.programIni;
    for (const auto& [section, keys] : installation.firmIni.sections)
      for (const auto& [key, value] : keys) merged.Set(section, key, value);
    WriteFileThroughTemp(paths.programDir + "VELTA.INI", IniText(merged, paths.programDir));
  } else {
    WriteFileThroughTemp(paths.programDir + "VELTA.INI", IniText(installation.programIni, paths.programDir));
    WriteFileThroughTemp(paths.firmDir + "VELTA.INI", IniText(installation.firmIni, paths.programDir));
  }
  WriteFileThroughTemp(paths.programDir + "MYORG.INI", IniText(installation.orgIni, paths.programDir));
}

void WriteIndexFiles(const std::string& directory, const std::string& tableFile, const std::vector<IndexDef>& indexes) {
  // With no indexes, the table is not opened at all.
  if (indexes.empty()) return;
  Table table("sample");
  table.SetDirectory(PathFromDisk(std::filesystem::path(directory)));  // the program's paths are Windows-1251
  table.SetFileName(tableFile);
  try {
    table.Open();
    for (const auto& index : indexes) table.CreateIndex(index.fileName, index.keyExpression, index.unique);
    table.Close();
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot create the index files of " + directory + tableFile + ": " + error.what());
  }
}

void RemoveFilesIgnoringCase(const std::string& directory, const std::vector<std::string>& fileNames) {
  for (const auto& name : fileNames) {
    // Loops because a case-sensitive file system may hold several spellings of one name. Each pass
    // removes one of them, and a failed removal raises instead of finding the same file again.
    while (auto found = FindPathIgnoringCase(directory + name)) {
      std::error_code error;
      if (!std::filesystem::remove(std::filesystem::path(*found), error) || error)
        throw std::runtime_error("cannot remove " + *found);
    }
  }
}

void WriteSkinFiles(const std::string& skinsDirectory) {
  CreateDirectoryOrThrow(skinsDirectory);
  WriteStandardSkins(PathFromDisk(std::filesystem::path(skinsDirectory)));
}

}  // namespace sirta::sample
