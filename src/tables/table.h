#pragma once
// One xBase table as the program uses it: a DBF file (dBASE III / Clipper)
// with Clipper NTX index files, opened shared, with deleted records hidden,
// SET EXACT OFF, SET SOFTSEEK OFF and optional OEM-to-ANSI translation.
// Errors raise TableError (or IoError) naming the file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/day_number.h"
#include "common/money.h"

namespace sirta {

class Table {
 public:
  explicit Table(std::string componentName);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& ComponentName() const { return componentName_; }

  // Where the next Open looks; either separator, any letter case on disk.
  void SetDirectory(const std::string& directory);
  const std::string& Directory() const { return directory_; }
  void SetFileName(const std::string& fileName);
  const std::string& FileName() const { return fileName_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Run at every Open: before touching the file, and once it is open.
  std::function<void(Table&)> beforeOpen;
  std::function<void(Table&)> afterOpen;
  // When set, the controlling index file is compared with the table before
  // it is walked or sought (once for each record count): an entry whose
  // record is outside the table or met twice, whose key is not the key
  // expression on its record, keys out of order, or fewer or more entries
  // than records. On any disagreement the table is walked in the order
  // computed in memory from the table itself, the file is left untouched,
  // and this is called with the index file's path. A damaged index file
  // disagrees too: one whose header, root or any page cannot be read, or
  // whose key length is not its expression's, is stood in for the same way
  // instead of stopping the table (OpenIndex).
  std::function<void(const std::string& indexPath)> onIndexDisagrees;
  // With onIndexDisagrees set: false for a table whose index order nothing
  // relies on, whose index files are then only read through (not compared
  // with the table), so that only a damaged one is stood in for.
  bool compareIndexWithTable = true;

  void Open();
  void Close();  // closing a closed table does nothing
  bool IsOpen() const;
  // The full path of the table file as found on disk (after Open).
  std::string FilePath() const;

  // Index files, relative to Directory() unless given with a directory.
  void CloseAllIndexes();
  // A damaged file raises TableError naming it, unless onIndexDisagrees is
  // set: then its order is computed from the table by the key in its header
  // or, when the header cannot be read, by `knownKey` (the key the payroll
  // program builds the file with; empty: none known, and the error stands).
  void OpenIndex(const std::string& fileName, const std::string& knownKey = {});
  // Creates (through a temporary file and a rename) and opens the index.
  void CreateIndex(const std::string& fileName, const std::string& keyExpression, bool unique);
  int IndexCount() const;
  std::string IndexKeyExpression(int position) const;  // 1-based
  std::string IndexFilePath(int position) const;        // 1-based
  // Makes the index at `position` (1-based) controlling; 0, or a position
  // with no index, means physical record order.
  void SetOrder(int position);
  int Order() const;

  void SetTranslation(bool oemToAnsi);
  void Refresh();  // re-reads the current record (and the record count)
  // Raises TableError naming the file when another program cut, replaced or
  // wrote it since its record count was last read (by Open, First,
  // RecordCount or Refresh): a table read through once calls it at the end,
  // so that all it read comes from one state of the file.
  void RequireUnchanged();

  // Navigation in the controlling order, honouring filter and deleted records.
  void First();
  void Skip(int count = 1);
  bool Eof() const;
  long RecordCount();       // records that pass the filter
  // Records in the file as of its last header read, deleted ones and those
  // the filter hides included; reads nothing.
  long PhysicalRecordCount() const;
  void GoTo(long recordNumber);  // a physical record; out of range: end of table
  long RecNo() const;            // the physical record number (0 at end of table)
  // Seek in the controlling index, SET EXACT OFF (the key may be a prefix of
  // the index key), SOFTSEEK OFF: on failure the table stands at end of file,
  // where every field reads blank.
  bool Seek(const std::string& key);

  // An xBase logical expression; empty clears. An invalid one raises
  // TableError naming it and leaves the filter as it was.
  void SetFilter(const std::string& expression);
  const std::string& Filter() const;

  bool HasField(const std::string& name) const;
  std::vector<std::string> FieldNames() const;
  int FieldWidth(const std::string& name) const;
  // Reading a field that the table lacks raises TableError naming it.
  // Text: trailing blanks removed, translated when translation is on.
  std::string FieldText(const std::string& name) const;
  // N/F fields: the exact decimal value (at most four decimals kept); a
  // blank field reads 0, and text that is not a number (or is beyond what
  // Money holds) raises TableError naming the file, the record and the field.
  Money FieldMoney(const std::string& name) const;
  double FieldNumber(const std::string& name) const;
  // Rounded half away from zero.
  std::int64_t FieldInteger(const std::string& name) const;
  // Empty or impossible dates read 0.
  DayNumber FieldDate(const std::string& name) const;
  bool FieldLogical(const std::string& name) const;

  // For reading the same fields of many records: the position of a field
  // (-1 when the open table lacks it), valid until the table is opened
  // again, and its text as FieldText gives it, written into `out` so that
  // a reused buffer is not allocated again.
  int FieldIndex(const std::string& name) const;
  void FieldTextAt(int index, std::string& out) const;
  // The stored bytes of a field of the current record (empty at end of
  // table), and how FieldText makes its text of such bytes; a caller may
  // keep the bytes and make the text later, after the table is closed.
  std::string_view FieldBytesAt(int index) const;
  char FieldTypeAt(int index) const;
  // The text of the field at a position of a physical record, as GoTo and
  // FieldTextAt would give it, without moving to the record: only the
  // field is copied. False (and `out` empty) when the file lacks the record.
  bool FieldTextOfRecord(long recordNumber, int index, std::string& out);
  // FieldMoney and FieldInteger of the field at a position (FieldIndex).
  Money FieldMoneyAt(int index) const;
  std::int64_t FieldIntegerAt(int index) const;
  bool Translation() const;
  static void TextOfFieldBytes(std::string_view bytes, char type, bool translate, std::string& out);
  // Changes at every Open (of any table): field positions read while it
  // stays the same are still valid.
  std::uint64_t OpenSerial() const;

 private:
  struct State;
  std::string componentName_;
  std::string directory_;
  std::string fileName_;
  bool readOnly_ = true;
  std::unique_ptr<State> state_;
};

}  // namespace sirta
