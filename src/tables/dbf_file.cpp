#include "tables/dbf_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/text_utils.h"

namespace sirta {
namespace {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kCacheBlocks = 8;

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The name packed into two words, as given; false when it is too long to be
// a field name.
bool PackName(std::string_view name, std::uint64_t& low, std::uint64_t& high) {
  if (name.empty() || name.size() > 16) return false;
  unsigned char bytes[16] = {};
  std::memcpy(bytes, name.data(), name.size());
  low = high = 0;
  for (int i = 7; i >= 0; --i) low = (low << 8) | bytes[i];
  for (int i = 15; i >= 8; --i) high = (high << 8) | bytes[i];
  return true;
}

bool HasLowerCase(std::string_view name) {
  for (char c : name)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

size_t NameHash(std::uint64_t low, std::uint64_t high) {
  std::uint64_t hash = (low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full);
  return static_cast<size_t>(hash ^ (hash >> 29));
}

}  // namespace

void DbfFile::Open(const std::string& path) {
  Close();
  path_ = path;
  // Records are copied from a view of the file, or cached here and read
  // with one positioned read each.
  if (!file_.Open(path)) throw TableError(Win1251("Не удалось открыть файл таблицы ") + path);
  try {
    ReadHeader(true);
  } catch (...) {
    file_.Close();
    throw;
  }
  open_ = true;
}

void DbfFile::Close() {
  view_.Unmap();
  file_.Close();
  open_ = false;
  fields_.clear();
  nameSlots_.clear();
  cache_.clear();
  viewBlock_ = Block{};
  recordCount_ = 0;
  headerSize_ = -1;
  headerTime_ = -1;
}

int DbfFile::FieldIndex(const std::string& name) const {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (nameSlots_.empty() || !PackName(name, low, high)) return -1;
  const size_t mask = nameSlots_.size() - 1;
  for (size_t slot = NameHash(low, high) & mask;; slot = (slot + 1) & mask) {
    const NameSlot& entry = nameSlots_[slot];
    if (entry.field < 0) break;
    // The length tells "AB" from "AB" followed by a zero byte.
    if (entry.low == low && entry.high == high &&
        fields_[static_cast<size_t>(entry.field)].name.size() == name.size())
      return entry.field;
  }
  // Names are kept in upper case; a name asked in lower case is rare.
  return HasLowerCase(name) ? FieldIndex(AsciiUpper(name)) : -1;
}

void DbfFile::RefreshHeader() {
  if (!open_) return;
  ReadHeader(false);
}

void DbfFile::ReadHeader(bool initial) {
  auto damaged = [&](const char* reason) {
    return TableError(Win1251("Поврежден файл таблицы ") + path_ + ": " + Win1251(reason));
  };
  const long long size = file_.Size();
  if (size < 0) throw TableError(Win1251("Не удалось прочитать файл таблицы ") + path_);
  const auto fileSize = static_cast<std::uintmax_t>(size);
  cache_.clear();
  viewBlock_ = Block{};
  lastIndex_ = -2;
  sequentialRun_ = 0;

  unsigned char head[32];
  if (fileSize < 32) throw damaged("файл короче заголовка");
  if (file_.ReadAt(0, head, 32) != 32) throw damaged("не читается заголовок");
  std::uint32_t count = Le32(head + 4);
  std::uint32_t headerLength = Le16(head + 8);
  std::uint32_t recordLength = Le16(head + 10);

  if (initial) {
    static const unsigned char kVersions[] = {0x03, 0x83, 0x8B, 0x30, 0x31, 0xF5};
    if (std::find(std::begin(kVersions), std::end(kVersions), head[0]) == std::end(kVersions))
      throw damaged("неизвестная версия формата");
    if (headerLength < 32 + 32 + 1 || headerLength > fileSize) throw damaged("неверная длина заголовка");
    if (recordLength < 2) throw damaged("неверная длина записи");

    std::vector<unsigned char> header(headerLength);
    if (file_.ReadAt(0, header.data(), headerLength) != static_cast<long long>(headerLength)) throw damaged("не читается заголовок");
    std::vector<DbfField> fields;
    int offset = 1;
    std::uint32_t position = 32;
    for (; position < headerLength && header[position] != 0x0D; position += 32) {
      if (position + 32 > headerLength) throw damaged("описание поля выходит за заголовок");
      const unsigned char* descriptor = header.data() + position;
      DbfField field;
      for (int i = 0; i < 11 && descriptor[i] != 0; ++i) field.name += static_cast<char>(descriptor[i]);
      field.name.resize(TrimmedRight(field.name, Blanks::Only).size());
      field.name = AsciiUpper(field.name);
      if (field.name.empty()) throw damaged("поле без имени");
      field.type = AsciiUpper(static_cast<char>(descriptor[11]));
      field.length = descriptor[16];
      field.decimals = descriptor[17];
      // Clipper keeps the high byte of a long character field's length in
      // the decimals byte.
      if (field.type == 'C') {
        field.length += field.decimals * 256;
        field.decimals = 0;
      }
      if (field.length == 0) throw damaged("поле нулевой длины");
      field.offset = offset;
      offset += field.length;
      if (static_cast<std::uint32_t>(offset) > recordLength) throw damaged("поля не помещаются в запись");
      fields.push_back(field);
    }
    if (fields.empty()) throw damaged("нет ни одного поля");
    // The descriptors end with 0x0D, and the records start right after it
    // (Clipper adds one 0x00, FoxPro a block of zeros). Anything else there
    // means the header length is wrong, and every field would be read
    // shifted.
    if (position >= headerLength) throw damaged("нет признака конца заголовка (0x0D)");
    for (std::uint32_t rest = position + 1; rest < headerLength; ++rest)
      if (header[rest] != 0) throw damaged("длина заголовка не совпадает с концом описаний полей (0x0D)");
    fields_ = std::move(fields);
    // At least twice as many slots as fields, so that a look-up ends soon at
    // an empty slot. The first field of a name wins, as before.
    size_t slots = 16;
    while (slots < fields_.size() * 2) slots *= 2;
    nameSlots_.assign(slots, NameSlot{});
    for (size_t i = 0; i < fields_.size(); ++i) {
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      if (!PackName(fields_[i].name, low, high)) continue;
      for (size_t slot = NameHash(low, high) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
        NameSlot& entry = nameSlots_[slot];
        if (entry.field < 0) {
          entry = NameSlot{low, high, static_cast<int>(i)};
          break;
        }
        if (entry.low == low && entry.high == high) break;
      }
    }
    headerLength_ = headerLength;
    recordLength_ = static_cast<int>(recordLength);
    recordsPerBlock_ = std::max<long>(1, static_cast<long>(kBlockBytes / recordLength));
  } else if (headerLength != headerLength_ || recordLength != static_cast<std::uint32_t>(recordLength_)) {
    throw damaged("заголовок изменился после открытия");
  }

  // The header's count and the whole records in the file must agree. Fewer
  // records than counted means records were lost; more means a record
  // whose count is not yet written (another program appending right now),
  // or a count that lost one. Either way some record would be silently left
  // out. Later, the count may only grow: a file that shrank under us (cut,
  // packed, or copied over) no longer holds what was already read.
  const std::uintmax_t present = fileSize > headerLength_ ? (fileSize - headerLength_) / recordLength_ : 0;
  const auto counted = static_cast<std::uintmax_t>(recordCount_);
  if (initial && count > present) throw damaged("в файле меньше записей, чем указано в заголовке");
  if (!initial && present < counted)
    Changed(Win1251("в файле осталось ") + std::to_string(present) + Win1251(" записей из ") +
            std::to_string(counted));
  if (!initial && count < counted)
    Changed(Win1251("в заголовке ") + std::to_string(count) + Win1251(" записей вместо ") + std::to_string(counted));
  if (count > present)
    Changed(Win1251("в файле меньше записей (") + std::to_string(present) + Win1251("), чем указано в заголовке (") +
            std::to_string(count) + ")");
  if (count < present) {
    const std::string reason = Win1251("в файле больше записей (") + std::to_string(present) +
                               Win1251("), чем указано в заголовке (") + std::to_string(count) +
                               Win1251("): запись добавляется другой программой или заголовок поврежден");
    if (initial) throw TableError(Win1251("Поврежден файл таблицы ") + path_ + ": " + reason +
                                  Win1251(". Повторите подготовку, когда запись будет закончена."));
    Changed(reason);
  }
  if (count > 0x7FFFFFFF) throw damaged("слишком много записей");
  recordCount_ = static_cast<long>(count);
  headerSize_ = size;
  headerTime_ = file_.ModifiedTime();

  // The view covers the file as it is now; records appended later are read
  // from a new one, made at the next header read.
  const unsigned long long needed =
      headerLength_ + static_cast<unsigned long long>(recordCount_) * static_cast<unsigned>(recordLength_);
  if (recordCount_ > 0 && view_.Size() < needed) view_.Map(file_, fileSize);
  viewRecord_.resize(static_cast<size_t>(recordLength_));
}

void DbfFile::Changed(const std::string& reason) const {
  throw TableError(Win1251("Таблица ") + path_ + Win1251(" изменилась во время подготовки (") + reason +
                   Win1251("). Файл с данными не подготовлен; повторите подготовку, когда программа расчета "
                           "зарплаты закончит работу с таблицей."));
}

void DbfFile::Unreadable(long index) {
  const unsigned long long end =
      headerLength_ + (static_cast<unsigned long long>(index) + 1) * static_cast<unsigned>(recordLength_);
  const long long size = file_.Size();
  if (size >= 0 && static_cast<unsigned long long>(size) < end)
    Changed(Win1251("файл стал короче: запись ") + std::to_string(index + 1) + Win1251(" из ") +
            std::to_string(recordCount_) + Win1251(" пропала"));
  throw TableError(Win1251("Не читается запись ") + std::to_string(index + 1) + Win1251(" таблицы ") + path_);
}

void DbfFile::RequireUnchanged() {
  if (!open_) return;
  const long long size = file_.Size();
  if (size < 0) throw TableError(Win1251("Не удалось прочитать файл таблицы ") + path_);
  if (size != headerSize_) Changed(Win1251("изменился размер файла"));
  if (file_.ModifiedTime() != headerTime_) Changed(Win1251("файл записан заново"));
}

bool DbfFile::CopyFromView(long index, char* out) {
  if (!view_.IsMapped()) return false;
  const unsigned long long at =
      headerLength_ + static_cast<unsigned long long>(index) * static_cast<unsigned>(recordLength_);
  if (at + static_cast<unsigned>(recordLength_) > view_.Size()) return false;
  if (!view_.CopyAt(at, out, static_cast<size_t>(recordLength_))) return false;
  // Past the end of a file cut short under it, a view reads zeros up to
  // the end of the page. A record starts with its deletion flag, a blank
  // or "*", and seldom ends in a zero: where it does, or where the copy
  // was refused, the file itself tells whether the record is there.
  return out[0] != '\0' && out[recordLength_ - 1] != '\0';
}

bool DbfFile::Sequential(long index) {
  sequentialRun_ = index == lastIndex_ + 1 ? sequentialRun_ + 1 : 0;
  lastIndex_ = index;
  return sequentialRun_ > 0;
}

const char* DbfFile::FromViewBlock(long index) {
  Block& block = viewBlock_;
  if (block.first >= 0 && index >= block.first && index < block.first + block.count)
    return block.bytes.data() + static_cast<size_t>(index - block.first) * recordLength_;
  // Only a walk that has gone on for a few records gets blocks: a walk in
  // index order meets neighbours now and then and wants one record alone.
  if (sequentialRun_ < 2) return nullptr;
  const unsigned long long at =
      headerLength_ + static_cast<unsigned long long>(index) * static_cast<unsigned>(recordLength_);
  long wanted = std::min(recordsPerBlock_, recordCount_ - index);
  if (at < view_.Size())
    wanted = std::min<long>(wanted, static_cast<long>((view_.Size() - at) / static_cast<unsigned>(recordLength_)));
  else
    wanted = 0;
  block.first = -1;
  block.count = 0;
  if (wanted <= 0) return nullptr;
  block.bytes.resize(static_cast<size_t>(wanted) * recordLength_);
  if (!view_.CopyAt(at, block.bytes.data(), block.bytes.size())) return nullptr;
  // As for one record: a record with a zero at either end (past the end of
  // a file cut short, or seldom a record of its own) ends the block, and
  // the file itself is asked for it.
  long good = 0;
  for (; good < wanted; ++good) {
    const char* record = block.bytes.data() + static_cast<size_t>(good) * recordLength_;
    if (record[0] == '\0' || record[recordLength_ - 1] == '\0') break;
  }
  if (good == 0) return nullptr;
  block.first = index;
  block.count = good;
  return block.bytes.data();
}

const char* DbfFile::Record(long recordNumber) {
  if (!open_ || recordNumber < 1 || recordNumber > recordCount_) return nullptr;
  const long index = recordNumber - 1;
  const bool sequential = Sequential(index);
  if (view_.IsMapped()) {
    if (sequential) {
      if (const char* bytes = FromViewBlock(index)) return bytes;
    }
    if (CopyFromView(index, viewRecord_.data())) return viewRecord_.data();
  }
  if (const char* bytes = FromFile(index, sequential)) return bytes;
  Unreadable(index);
}

bool DbfFile::CopyRecord(long recordNumber, std::string& out) {
  if (!open_ || recordNumber < 1 || recordNumber > recordCount_) return false;
  const long index = recordNumber - 1;
  const bool sequential = Sequential(index);
  out.resize(static_cast<size_t>(recordLength_));
  const char* bytes = nullptr;
  if (view_.IsMapped()) {
    if (sequential) bytes = FromViewBlock(index);
    if (!bytes && CopyFromView(index, out.data())) return true;
  }
  if (!bytes) bytes = FromFile(index, sequential);
  if (!bytes) Unreadable(index);
  std::memcpy(out.data(), bytes, static_cast<size_t>(recordLength_));
  return true;
}

bool DbfFile::CopyFieldBytes(long recordNumber, const std::vector<int>& fields, std::string& out) {
  out.clear();
  if (!open_ || recordNumber < 1 || recordNumber > recordCount_) return false;
  const long index = recordNumber - 1;
  if (view_.IsMapped()) {
    const unsigned long long at =
        headerLength_ + static_cast<unsigned long long>(index) * static_cast<unsigned>(recordLength_);
    // As for a whole record: its first and last bytes tell a record that is
    // there from the zeros past the end of a file cut short.
    char ends[2] = {0, 0};
    bool copied = at + static_cast<unsigned>(recordLength_) <= view_.Size() && view_.CopyAt(at, ends, 1) &&
                  view_.CopyAt(at + static_cast<unsigned>(recordLength_) - 1, ends + 1, 1) && ends[0] != '\0' &&
                  ends[1] != '\0';
    for (size_t i = 0; copied && i < fields.size(); ++i) {
      const DbfField& field = fields_[static_cast<size_t>(fields[i])];
      const size_t start = out.size();
      out.resize(start + static_cast<size_t>(field.length));
      copied = view_.CopyAt(at + static_cast<unsigned>(field.offset), out.data() + start,
                            static_cast<size_t>(field.length));
    }
    if (copied) return true;
    out.clear();
  }
  const char* bytes = FromFile(index, index == lastIndex_ + 1);
  if (!bytes) Unreadable(index);
  for (int position : fields) {
    const DbfField& field = fields_[static_cast<size_t>(position)];
    out.append(bytes + field.offset, static_cast<size_t>(field.length));
  }
  return true;
}

const char* DbfFile::FromFile(long index, bool sequential) {
  for (size_t i = 0; i < cache_.size(); ++i) {
    size_t slot = (lastHit_ + i) % cache_.size();
    const Block& block = cache_[slot];
    if (block.first >= 0 && index >= block.first && index < block.first + block.count) {
      lastHit_ = slot;
      return block.bytes.data() + static_cast<size_t>(index - block.first) * recordLength_;
    }
  }
  // A walk in physical order reads large blocks; a walk in index order or a
  // look-up by number jumps about the file and reads just the record asked
  // for: its neighbours are seldom wanted next, and copying them costs more
  // than the read itself.
  if (cache_.empty()) cache_.resize(kCacheBlocks);
  Block& block = cache_[nextSlot_];
  lastHit_ = nextSlot_;
  nextSlot_ = (nextSlot_ + 1) % cache_.size();
  long wanted = sequential || index == 0 ? recordsPerBlock_ : 1;
  wanted = std::min(wanted, recordCount_ - index);
  block.bytes.resize(static_cast<size_t>(wanted) * recordLength_);
  const long long got =
      file_.ReadAt(headerLength_ + static_cast<unsigned long long>(index) * static_cast<unsigned>(recordLength_),
                   block.bytes.data(), block.bytes.size());
  // The file may have shrunk since the header was read: keep what arrived
  // (the caller refuses a counted record that did not).
  block.count = got > 0 ? static_cast<long>(got / recordLength_) : 0;
  block.first = index;
  if (block.count == 0) {
    block.first = -1;
    return nullptr;
  }
  return block.bytes.data();
}

}  // namespace sirta
