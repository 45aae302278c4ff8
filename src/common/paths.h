#pragma once
// Paths: Windows-1251 text, as the settings hold them (common/file_system
// turns them into the system's names). The settings and the payroll program
// write Windows paths with "\";
// installations are copied from Windows, so file names may differ in letter
// case from what the program asks for. Both separators are accepted
// everywhere; what the program builds uses the native one.
#include <optional>
#include <string>

namespace sirta {

char NativeSeparator();
// Every "\" and "/" replaced by the native separator.
std::string NativePath(const std::string& path);
// The directory with exactly one separator at its end (unless empty).
std::string WithTrailingSeparator(const std::string& directory);
bool IsSeparator(char c);

// The existing file or directory whose path matches `path` when letter case
// is ignored, component by component (exact matches are preferred). Nothing
// when there is none.
std::optional<std::string> FindPathIgnoringCase(const std::string& path);
// FindPathIgnoringCase, or the native form of `path` when nothing matches
// (so that an error message names what was asked for).
std::string ResolvePath(const std::string& path);
bool PathExists(const std::string& path);     // any letter case
bool FileExists(const std::string& path);     // a regular file, any letter case
bool DirectoryExists(const std::string& path);  // any letter case

// A path as Windows-1251 text for a message or a log. Paths inside the
// program are that text already (the file system's own names are met only
// in common/file_system), so this is the path itself.
std::string PathText1251(const std::string& path);

}  // namespace sirta
