/*
 * Finds paths on disk whose letter case may differ from what was asked for, and turns either
 * separator into the native one. FindPathIgnoringCase first tries the path as given. It then
 * splits the path into a root and components and rebuilds it one component at a time, scanning a
 * directory only when a component does not exist as written. ResolvePath and the existence checks
 * are all built on that search.
 */
#include "common/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/codepage.h"
#include "common/file_system.h"
#include "common/text_utils.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

// Latin and Cyrillic letters alike ("Обмен" is "ОБМЕН").
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

// Any error, such as a directory that may not be read, counts as not existing.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(DiskPath(path), error);
}

}  // namespace

char NativeSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (auto& c : out)
    if (IsSeparator(c)) c = NativeSeparator();
  return out;
}

std::string WithTrailingSeparator(const std::string& directory) {
  std::string out = NativePath(directory);
  // An empty directory stays empty. A trailing run of separators collapses to one and a missing
  // one is added, so "data//" ends in exactly one native separator; a lone "/" stays as it is.
  if (out.empty()) return out;
  while (out.size() > 1 && IsSeparator(out.back()) && IsSeparator(out[out.size() - 2])) out.pop_back();
  if (!IsSeparator(out.back())) out += NativeSeparator();
  return out;
}

std::optional<std::string> FindPathIgnoringCase(const std::string& path) {
  std::string native = NativePath(path);
  if (native.empty()) return std::nullopt;
  std::error_code error;
  if (Exists(native)) return native;

  // Walk the components, matching each one in its directory without regard
  // to letter case.
  std::vector<std::string> parts;
  std::string current;
  std::string root;
  size_t start = 0;
#ifdef _WIN32
  // A drive such as "C:" becomes part of the root, so it is never matched against a directory
  // listing.
  if (native.size() >= 2 && native[1] == ':') {
    root = native.substr(0, 2);
    start = 2;
  }
#endif
  if (start < native.size() && IsSeparator(native[start])) {
    root += NativeSeparator();
    ++start;
  }
  // Running i up to size() inclusive flushes the last component; doubled separators produce empty
  // components, which are dropped.
  for (size_t i = start; i <= native.size(); ++i) {
    if (i == native.size() || IsSeparator(native[i])) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += native[i];
    }
  }
  std::string built = root;
  for (size_t index = 0; index < parts.size(); ++index) {
    const std::string& part = parts[index];
    std::string candidate = built + part;
    // The first component of a relative path is looked up in the working directory.
    std::string base = built.empty() ? std::string(".") : built;
    // "." and ".." are kept as written; the check after the loop confirms that the whole path
    // exists.
    if (part == "." || part == ".." || Exists(candidate)) {
      built = candidate;
    } else {
      std::optional<std::string> found;
      // The first name in directory order that matches is taken; a read error ends the scan, and
      // the path is then not found.
      for (fs::directory_iterator it(DiskPath(base), error), end; !error && it != end; it.increment(error)) {
        std::string name = PathFromDisk(it->path().filename());
        if (EqualIgnoringCase(name, part)) {
          found = name;
          break;
        }
      }
      if (!found) return std::nullopt;
      built += *found;
    }
    if (index + 1 < parts.size()) built += NativeSeparator();
  }
  if (!Exists(built)) return std::nullopt;
  return built;
}

std::string ResolvePath(const std::string& path) {
  auto found = FindPathIgnoringCase(path);
  return found ? *found : NativePath(path);
}

bool PathExists(const std::string& path) { return FindPathIgnoringCase(path).has_value(); }

bool FileExists(const std::string& path) {
  auto found = FindPathIgnoringCase(path);
  std::error_code error;
  return found && fs::is_regular_file(DiskPath(*found), error);
}

bool DirectoryExists(const std::string& path) {
  auto found = FindPathIgnoringCase(path);
  std::error_code error;
  return found && fs::is_directory(DiskPath(*found), error);
}

std::string PathText1251(const std::string& path) { return path; }

}  // namespace sirta
