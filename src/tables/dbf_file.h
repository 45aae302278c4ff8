#pragma once
// Reading a dBASE III / Clipper DBF file (layout in docs/xbase_format.md).
// Every length and offset taken from the file is checked against the file's
// size; records are copied from a view of the file in memory where the
// system gives one, otherwise read through a small cache of blocks; the
// table is never read whole into memory. The file is opened for reading
// only and shared with other programs.
#include <cstdint>
#include <string>
#include <vector>

#include "common/mapped_file.h"
#include "common/platform.h"

namespace sirta {

struct DbfField {
  std::string name;  // upper case
  char type = 'C';
  int length = 0;
  int decimals = 0;
  int offset = 0;  // within the record, after the deletion flag
};

class DbfFile {
 public:
  // Raises TableError naming the file when it is missing or damaged.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  const std::vector<DbfField>& Fields() const { return fields_; }
  // -1 when there is no such field; the name in any letter case.
  int FieldIndex(const std::string& name) const;
  int RecordLength() const { return recordLength_; }
  // Records the header counted at its last read; the file held exactly as
  // many then.
  long RecordCount() const { return recordCount_; }

  // Re-reads the record count and size (another program may append) and
  // forgets cached records. The count may only grow, and only with the
  // records themselves: a file that now holds fewer records than were
  // counted, or whose header and size disagree, raises TableError naming the
  // file ("... изменилась во время подготовки ...").
  void RefreshHeader();
  // Raises TableError naming the file when it was cut, replaced or written
  // since its header was last read (its size or time of writing differ): a
  // table read through once checks at the end that every record it read
  // came from one state of the file.
  void RequireUnchanged();
  // The bytes of a record (1-based), deletion flag first; nullptr when the
  // record is beyond RecordCount(). Valid until the next call. A counted
  // record that cannot be read (the file cut short under us, a read error)
  // raises TableError naming the file: it is never taken for an absent one.
  const char* Record(long recordNumber);
  // The same bytes copied into `out` (resized to the record's length); false
  // when the record is beyond RecordCount(). A walk keeps its record this way
  // with one copy of it instead of two.
  bool CopyRecord(long recordNumber, std::string& out);
  // The stored bytes of the given fields (positions in Fields()) of a
  // record, one after the other, into `out`; false when the record is
  // beyond RecordCount(). Copies a few fields instead of a long record.
  bool CopyFieldBytes(long recordNumber, const std::vector<int>& fields, std::string& out);

 private:
  struct Block {
    long first = -1;  // 0-based record index of the first record held
    long count = 0;
    std::vector<char> bytes;
  };
  void ReadHeader(bool initial);
  // The error for a table whose file changed under us.
  [[noreturn]] void Changed(const std::string& reason) const;
  // The error for a counted record that could not be read.
  [[noreturn]] void Unreadable(long index);

  // Copies the record at `index` (0-based) from the view into `out`
  // (RecordLength() bytes); false when it is to be read from the file.
  bool CopyFromView(long index, char* out);
  // The record at `index` from the cached blocks or read from the file.
  const char* FromFile(long index, bool sequential);
  // The record at `index` of a walk in file order, from a block of records
  // copied from the view at once; nullptr when it is to be read otherwise.
  const char* FromViewBlock(long index);
  // Whether the read of `index` goes on a walk in file order.
  bool Sequential(long index);

  std::string path_;
  ReadOnlyFile file_;
  MappedFile view_;
  std::vector<char> viewRecord_;
  bool open_ = false;
  std::vector<DbfField> fields_;
  // Field names packed into two words (a name has at most eleven bytes), in
  // an open-addressed table: a look-up by name neither allocates nor hashes
  // a string.
  struct NameSlot {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    int field = -1;
  };
  std::vector<NameSlot> nameSlots_;
  std::uint32_t headerLength_ = 0;
  int recordLength_ = 0;
  long recordCount_ = 0;
  // The file's size and time of writing at the last header read.
  long long headerSize_ = -1;
  long long headerTime_ = -1;
  long recordsPerBlock_ = 1;
  std::vector<Block> cache_;
  Block viewBlock_;  // records of a walk in file order, copied from the view
  int sequentialRun_ = 0;
  size_t nextSlot_ = 0;
  size_t lastHit_ = 0;
  long lastIndex_ = -2;
};

}  // namespace sirta
