#pragma once
// A plain reader of the DBF files the generator writes, independent of the
// table engine: header fields, descriptors and raw records.
#include <cstdint>
#include <string>
#include <vector>

namespace sirta::testing {

struct RawField {
  std::string name;
  char type = 0;
  int length = 0, decimals = 0;
  size_t offset = 0;  // in the record, after the deletion flag
};

struct RawDbf {
  std::string bytes;  // the whole file
  int version = 0, year = 0, month = 0, day = 0, languageDriver = 0;
  std::uint32_t count = 0;
  int headerSize = 0, recordSize = 0;
  std::vector<RawField> fields;

  bool Deleted(size_t record) const;
  // The field's bytes as stored (code page 866 for text), unpadded.
  std::string Raw(size_t record, const std::string& field) const;
  // Trailing blanks removed (leading ones too for N), text translated to 1251.
  std::string Text(size_t record, const std::string& field) const;
  const RawField& Field(const std::string& name) const;
};

// Reads and checks the layout (raises std::runtime_error when broken).
RawDbf ReadDbf(const std::string& path);

}  // namespace sirta::testing
