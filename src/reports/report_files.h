#pragma once
// Whole-file reads and writes of the report files (templates, prepared
// reports). Writes go through a temporary file and a rename, so a failed
// write leaves the old file whole.
#include <functional>
#include <ostream>
#include <string>

namespace sirta {

// Raises IoError naming the file.
void WriteReportFile(const std::string& path, const std::string& content);
// The same, the content written piece by piece by write (large files are
// never held whole in memory). An IoError or SirtaError raised by write
// leaves no file behind and goes on to the caller.
void WriteReportFileWith(const std::string& path, const std::function<void(std::ostream&)>& write);
// Any letter case of the name; raises IoError naming the file.
std::string ReadReportFile(const std::string& path);

}  // namespace sirta
