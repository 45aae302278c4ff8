#pragma once
// A small dBASE III writer (version byte 0x03, as Clipper writes it):
//   header, 32 bytes: version, last update YY MM DD (YY = year - 1900),
//     record count (uint32 LE), header size (uint16 LE), record size
//     (uint16 LE), zeros, language driver 0x65 (code page 866) at byte 29;
//   one 32-byte descriptor per field: name (11 bytes, NUL-padded), type,
//     4 zero bytes, length, decimals, 14 zero bytes;
//   0x0D; the records, each a deletion flag (' ' or '*') and the fields at
//     their widths; 0x1A at the end.
// The file is written under a temporary name beside the target and renamed
// when finished, so a failure never leaves a half-written table.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sample/installation.h"

namespace sirta::sample {

class DbfWriter {
 public:
  DbfWriter(std::vector<FieldDef> fields, std::string path, int lastUpdate);
  ~DbfWriter();  // removes the temporary file when Finish was not reached
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  void Append(const Row& row);
  // Values in field order (missing trailing ones are blank).
  void AppendValues(const std::vector<std::string>& values, bool deleted = false);
  void Finish();
  std::uint32_t RecordCount() const { return count_; }

 private:
  void EncodeField(size_t index, const std::string& value, char* out) const;
  void WriteRecord();

  std::vector<FieldDef> fields_;
  std::vector<size_t> offsets_;
  std::string path_, tempPath_;
  std::ofstream out_;
  std::string record_;
  std::uint32_t count_ = 0;
  bool finished_ = false;
};

// The text of a number as an N field of that width and decimals holds it
// (rounded half away from zero, right-aligned); raises when it does not fit.
// Text that is not a number comes back right-aligned and cut to the width.
std::string FormatNumberField(const std::string& value, int length, int decimals, const std::string& fieldName);

}  // namespace sirta::sample
