#pragma once
// Whole-file reads and writes of the report files (templates, prepared
// reports). Writes go through a temporary file and a rename, so a failed
// write leaves the old file whole.
#include <string>

namespace sirta {

// Raises IoError naming the file.
void WriteReportFile(const std::string& path, const std::string& content);
// Any letter case of the name; raises IoError naming the file.
std::string ReadReportFile(const std::string& path);

}  // namespace sirta
