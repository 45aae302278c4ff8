/*
 * Parses a DBF file byte by byte: the fixed 32-byte header, then 32-byte field descriptors up to
 * the 0x0D terminator. It checks that the header size, record size and file size agree with those
 * descriptors and that the file ends in 0x1A. The whole file is kept in bytes, so the RawDbf
 * accessors can slice records out of it later. Field finds a descriptor by name. Raw cuts a field
 * out of a record, and Text trims it and converts C fields with OemToAnsi.
 */
#include "tools/support/read_dbf.h"

#include <stdexcept>

#include "common/codepage.h"
#include "support/temp_dir.h"

namespace sirta::testing {

RawDbf ReadDbf(const std::string& path) {
  RawDbf dbf;
  dbf.bytes = test::ReadBytes(path);
  const std::string& b = dbf.bytes;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b.at(i)); };
  // The header takes 32 bytes and the loop reads byte 32, so 33 bytes is the least that can hold
  // even an empty descriptor list.
  if (b.size() < 33) throw std::runtime_error(path + ": too short");
  dbf.version = byte(0);
  dbf.year = 1900 + byte(1);
  dbf.month = byte(2);
  dbf.day = byte(3);
  // The record count is little-endian. The top byte is widened to uint32 so that a value of 0x80
  // or more is not shifted into an int's sign bit.
  dbf.count = byte(4) | byte(5) << 8 | byte(6) << 16 | static_cast<std::uint32_t>(byte(7)) << 24;
  dbf.headerSize = byte(8) | byte(9) << 8;
  dbf.recordSize = byte(10) | byte(11) << 8;
  dbf.languageDriver = byte(29);
  // Byte 0 of every record is the deletion flag, so the first field starts at 1.
  size_t offset = 1;
  // Without a 0x0D terminator, b.at throws std::out_of_range at the end of the data instead of
  // running past it.
  for (size_t at = 32; byte(at) != 0x0D; at += 32) {
    RawField f;
    // Names are 11 bytes padded with NULs, and c_str cuts the copy at the first NUL.
    f.name = std::string(b.data() + at, 11).c_str();
    f.type = b.at(at + 11);
    f.length = byte(at + 16);
    f.decimals = byte(at + 17);
    f.offset = offset;
    offset += static_cast<size_t>(f.length);
    dbf.fields.push_back(f);
  }
  // For example, two fields give 32 + 64 + 1 = 97.
  if (dbf.headerSize != static_cast<int>(32 + 32 * dbf.fields.size() + 1)) throw std::runtime_error(path + ": header size");
  if (dbf.recordSize != static_cast<int>(offset)) throw std::runtime_error(path + ": record size");
  // For example, a header of 97 and 3 records of 20 bytes give 97 + 60 + 1 = 158 bytes, the last
  // being 0x1A.
  if (b.size() != static_cast<size_t>(dbf.headerSize) + size_t{dbf.count} * dbf.recordSize + 1 || b.back() != 0x1A)
    throw std::runtime_error(path + ": file size or end marker");
  return dbf;
}

bool RawDbf::Deleted(size_t record) const {
  char flag = bytes.at(headerSize + record * recordSize);
  if (flag != ' ' && flag != '*') throw std::runtime_error("bad deletion flag");
  // A blank flag means a live record and '*' a deleted one; any other byte throws.
  return flag == '*';
}

const RawField& RawDbf::Field(const std::string& name) const {
  for (const auto& f : fields)
    if (f.name == name) return f;
  throw std::runtime_error("no field " + name);
}

std::string RawDbf::Raw(size_t record, const std::string& field) const {
  if (record >= count) throw std::runtime_error("no record " + std::to_string(record));
  const RawField& f = Field(field);
  // f.offset already counts the flag byte, so no +1 is added here.
  return bytes.substr(headerSize + record * recordSize + f.offset, f.length);
}

std::string RawDbf::Text(size_t record, const std::string& field) const {
  std::string raw = Raw(record, field);
  size_t end = raw.find_last_not_of(' ');
  // A field of only blanks has no non-blank character, so npos yields an empty string.
  raw = end == std::string::npos ? std::string() : raw.substr(0, end + 1);
  // Numbers are padded on the left, so "   12" becomes "12". For an empty string npos is clamped
  // to size 0 by std::min, so substr gets a valid start.
  if (Field(field).type == 'N') raw = raw.substr(std::min(raw.size(), raw.find_first_not_of(' ')));
  // Only C fields are translated; numbers and other types are returned as stored.
  return Field(field).type == 'C' ? OemToAnsi(raw) : raw;
}

}  // namespace sirta::testing
