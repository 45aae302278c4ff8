/*
 * Writes DBF tables, one record at a time, through a temporary file that replaces the target only
 * when finished. The DbfWriter constructor checks the field list, works out each field's byte
 * offset, and writes the header with a zero record count. Append (by name) and AppendValues (by
 * position) encode each field into one reused record buffer and write it. Finish adds the end
 * marker 0x1A, patches the count at byte 4, and renames the temporary file over the target.
 * Without a Finish call, the destructor deletes the temporary file. WriteDbf runs that whole
 * sequence for a TableData.
 */
#include "sample/dbf_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/codepage.h"
#include "common/paths.h"

namespace sirta::sample {
namespace {

constexpr unsigned char kLanguageDriver866 = 0x65;

// For N/F, a nonzero decimals must leave room for the point and one digit: N 5,3 passes, N 4,3
// fails.
void CheckField(const FieldDef& field) {
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("DBF field " + field.name + ": " + why);
  };
  if (field.name.empty() || field.name.size() > 10) fail("name must have 1 to 10 characters");
  switch (field.type) {
    case 'C':
      if (field.length < 1 || field.length > 254) fail("C width must be 1..254");
      break;
    case 'N':
    case 'F':
      if (field.length < 1 || field.length > 20) fail("N width must be 1..20");
      if (field.decimals < 0 || (field.decimals > 0 && field.decimals > field.length - 2)) fail("bad decimals");
      break;
    case 'D':
      if (field.length != 8) fail("D width must be 8");
      break;
    case 'L':
      if (field.length != 1) fail("L width must be 1");
      break;
    default:
      fail("unknown type");
  }
}

// Strips only spaces; tabs and other whitespace stay.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string RightAligned(const std::string& text, int width) {
  // Longer text keeps its leftmost width characters, so the cut drops the tail.
  if (static_cast<int>(text.size()) >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace

// Normalises decimal text to exactly decimals places, right aligned in length. Example: "12.345"
// as N 8,2 gives digits "1234"; fraction[2] is '5', so they become "1235" and the result is "
// 12.35". Blank input gives all spaces.
std::string FormatNumberField(const std::string& value, int length, int decimals, const std::string& fieldName) {
  std::string text = Trim(value);
  if (text.empty()) return std::string(length, ' ');
  bool negative = false;
  size_t pos = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    pos = 1;
  }
  std::string whole, fraction;
  // A lone sign leaves nothing to parse, so valid starts false and "-" falls through to the
  // raw-text path.
  bool point = false, valid = pos < text.size();
  for (; pos < text.size() && valid; ++pos) {
    char c = text[pos];
    if (c == '.' && !point) {
      point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      (point ? fraction : whole) += c;
    } else {
      valid = false;
    }
  }
  // Text that is not a plain decimal number is stored as given, right aligned, instead of being
  // rejected.
  if (!valid || (whole.empty() && fraction.empty())) return RightAligned(text, length);

  // Round the decimal text to `decimals` places, half away from zero.
  std::string digits = whole + fraction.substr(0, std::min<size_t>(fraction.size(), decimals));
  digits += std::string(decimals - std::min<int>(static_cast<int>(fraction.size()), decimals), '0');
  if (static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5') {
    int i = static_cast<int>(digits.size()) - 1;
    // A carry runs through trailing nines: "9.996" at 2 places turns "999" into "000", then gets a
    // leading 1, giving "10.00".
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[i];
  }
  std::string intPart = digits.substr(0, digits.size() - decimals);
  std::string fracPart = digits.substr(digits.size() - decimals);
  size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
  // A value that rounds to zero loses its sign, so "-0.001" at 2 places is written as "0.00".
  bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero ? "-" : "") + intPart + (decimals > 0 ? "." + fracPart : "");
  // A number too wide for the field throws instead of being cut, since a cut would change its
  // value.
  if (static_cast<int>(out.size()) > length)
    throw std::runtime_error("DBF field " + fieldName + ": the number " + value + " does not fit N " +
                             std::to_string(length) + "," + std::to_string(decimals));
  return RightAligned(out, length);
}

DbfWriter::DbfWriter(std::vector<FieldDef> fields, std::string path, int lastUpdate)
    : fields_(std::move(fields)), path_(std::move(path)) {
  if (fields_.empty()) throw std::runtime_error("DBF " + path_ + ": no fields");
  size_t recordSize = 1;
  for (const auto& field : fields_) {
    CheckField(field);
    for (const auto& other : fields_)
      if (&other != &field && other.name == field.name) throw std::runtime_error("DBF field " + field.name + " twice");
    // Offsets start at 1 because byte 0 of each record is the deletion flag.
    offsets_.push_back(recordSize);
    recordSize += static_cast<size_t>(field.length);
  }
  // The header stores the record size in two bytes.
  if (recordSize > 65535) throw std::runtime_error("DBF " + path_ + ": record too long");
  record_.assign(recordSize, ' ');

  // Replace a table already there under another letter case rather than
  // leaving two of them side by side.
  if (auto existing = FindPathIgnoringCase(path_)) path_ = *existing;
  else path_ = NativePath(path_);
  tempPath_ = path_ + ".tmp~";
  out_.open(std::filesystem::path(tempPath_), std::ios::binary | std::ios::trunc);
  if (!out_) throw std::runtime_error("cannot create " + tempPath_);

  // 32 bytes of table header, 32 per field descriptor, and one 0x0D terminator.
  const size_t headerSize = 32 + 32 * fields_.size() + 1;
  std::string header(headerSize, '\0');
  header[0] = 0x03;
  // lastUpdate is read as the decimal digits YYYYMMDD; the year is stored as an offset from 1900,
  // clamped into one byte.
  int year = lastUpdate / 10000, month = lastUpdate / 100 % 100, day = lastUpdate % 100;
  header[1] = static_cast<char>(std::clamp(year - 1900, 0, 255));
  header[2] = static_cast<char>(month);
  header[3] = static_cast<char>(day);
  header[8] = static_cast<char>(headerSize & 0xFF);
  header[9] = static_cast<char>(headerSize >> 8);
  header[10] = static_cast<char>(recordSize & 0xFF);
  header[11] = static_cast<char>(recordSize >> 8);
  header[29] = static_cast<char>(kLanguageDriver866);
  for (size_t i = 0; i < fields_.size(); ++i) {
    char* d = header.data() + 32 + 32 * i;
    // The name is at most 10 bytes, so byte 10 of the zero-filled descriptor stays as its
    // terminator.
    std::memcpy(d, fields_[i].name.data(), fields_[i].name.size());
    d[11] = fields_[i].type;
    d[16] = static_cast<char>(fields_[i].length);
    d[17] = static_cast<char>(fields_[i].decimals);
  }
  header[headerSize - 1] = 0x0D;
  // Bytes 4..7, the record count, stay zero until Finish patches them.
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
}

DbfWriter::~DbfWriter() {
  if (!finished_) {
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(tempPath_), ignored);
  }
}

void DbfWriter::EncodeField(size_t index, const std::string& value, char* out) const {
  const FieldDef& field = fields_[index];
  const size_t width = static_cast<size_t>(field.length);
  std::string text;
  switch (field.type) {
    case 'C':
      // C values are cut to the field width before AnsiToOem converts them.
      text = AnsiToOem(value.size() > width ? std::string_view(value).substr(0, width) : std::string_view(value));
      break;
    case 'N':
    case 'F':
      text = FormatNumberField(value, field.length, field.decimals, field.name);
      break;
    case 'D':
      text = value;
      break;
    case 'L': {
      // An empty L value is written as 'F'; otherwise the first character is upper-cased and
      // stored unchecked.
      char c = value.empty() ? 'F' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
      text.assign(1, c);
      break;
    }
  }
  std::memset(out, ' ', width);
  // The slot is space-filled first, so shorter text is left aligned and longer text is cut at
  // width.
  std::memcpy(out, text.data(), std::min(width, text.size()));
}

void DbfWriter::WriteRecord() {
  out_.write(record_.data(), static_cast<std::streamsize>(record_.size()));
  if (!out_) throw std::runtime_error("cannot write " + tempPath_);
  // The count must fit the 4-byte header field.
  if (count_ == UINT32_MAX) throw std::runtime_error("DBF " + path_ + ": too many records");
  ++count_;
}

void DbfWriter::Append(const Row& row) {
  record_[0] = row.deleted ? '*' : ' ';
  static const std::string kBlank;
  size_t used = 0;
  for (size_t i = 0; i < fields_.size(); ++i) {
    auto it = row.values.find(fields_[i].name);
    if (it != row.values.end()) ++used;
    // Fields missing from the row are encoded from an empty string: blanks for C and N, 'F' for L.
    EncodeField(i, it == row.values.end() ? kBlank : it->second, record_.data() + offsets_[i]);
  }
  // Counting matches avoids a second scan in the usual case; a mismatch can only mean the row
  // names a field the table lacks.
  if (used != row.values.size()) {
    // A value for a field the table lacks is a mistake of the caller.
    for (const auto& [name, value] : row.values) {
      bool known = std::any_of(fields_.begin(), fields_.end(), [&](const FieldDef& f) { return f.name == name; });
      if (!known) throw std::runtime_error("DBF " + path_ + ": no field " + name);
    }
  }
  WriteRecord();
}

void DbfWriter::AppendValues(const std::vector<std::string>& values, bool deleted) {
  // Missing trailing values are encoded as blank, the same as absent fields in Append.
  if (values.size() > fields_.size()) throw std::runtime_error("DBF " + path_ + ": too many values");
  record_[0] = deleted ? '*' : ' ';
  static const std::string kBlank;
  for (size_t i = 0; i < fields_.size(); ++i)
    EncodeField(i, i < values.size() ? values[i] : kBlank, record_.data() + offsets_[i]);
  WriteRecord();
}

void DbfWriter::Finish() {
  // A repeat call does nothing, so calling Finish twice is harmless.
  if (finished_) return;
  out_.put(0x1A);
  unsigned char count[4] = {static_cast<unsigned char>(count_), static_cast<unsigned char>(count_ >> 8),
                            static_cast<unsigned char>(count_ >> 16), static_cast<unsigned char>(count_ >> 24)};
  out_.seekp(4);
  out_.write(reinterpret_cast<const char*>(count), 4);
  out_.close();
  // Stream errors persist, so this one check also reports any failed write since the file was
  // opened.
  if (!out_) throw std::runtime_error("cannot write " + tempPath_);
  std::error_code error;
  // The rename replaces any existing file at path_, so readers see either the old table or the
  // complete new one.
  std::filesystem::rename(std::filesystem::path(tempPath_), std::filesystem::path(path_), error);
  if (error) throw std::runtime_error("cannot rename " + tempPath_ + " to " + path_ + ": " + error.message());
  // Set only after a successful rename, so after any failure the destructor still deletes the
  // temporary file.
  finished_ = true;
}

void WriteDbf(const TableData& table, const std::string& path) {
  DbfWriter writer(table.fields, path, table.lastUpdate);
  for (const auto& row : table.rows) writer.Append(row);
  writer.Finish();
}

}  // namespace sirta::sample
