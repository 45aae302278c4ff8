#pragma once
// Clipper NTX index files (layout in docs/xbase_format.md): a B-tree of
// 1024-byte pages whose items carry a left-page offset, a record number and
// the key. The reader walks and seeks with a cursor; every page offset is
// checked against the file and a walk that visits more pages than the file
// holds is stopped as a loop. The writer builds a balanced tree from sorted
// keys in one pass, through a temporary file and a rename.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/mapped_file.h"
#include "common/platform.h"

namespace sirta {

class NtxIndex {
 public:
  static constexpr std::uint32_t kPageSize = 1024;

  // Raises TableError naming the file when it is missing or damaged.
  void Open(const std::string& path);
  void Close();
  const std::string& Path() const { return path_; }
  const std::string& KeyExpression() const { return keyExpression_; }
  int KeySize() const { return keySize_; }
  int KeyDecimals() const { return keyDecimals_; }
  bool Unique() const { return unique_; }
  bool Descending() const { return descending_; }
  // After an Open that raised: whether the header's key (expression, size,
  // decimals, flags) was read before the damage was met, and may be used to
  // compute the order the file should have held.
  bool KeyRead() const { return keyRead_; }

  // Cursor, in ascending key order. Each returns whether it stands on an entry.
  bool First();
  bool Last();
  bool Next();
  bool Prev();
  // The first entry whose key, cut to the length of `key`, is not less than
  // `key` (or greater than it when `strictlyGreater`).
  bool LowerBound(std::string_view key, bool strictlyGreater = false);
  bool Valid() const { return !stack_.empty(); }
  std::string_view CurrentKey();
  std::uint32_t CurrentRecord();

 private:
  struct Page {
    std::vector<unsigned char> bytes;
    int count = 0;
  };
  struct Frame {
    std::uint32_t page;
    int item;
  };
  const Page& LoadPage(std::uint32_t offset);
  const unsigned char* Item(const Page& page, int item) const;
  std::uint32_t Child(const Page& page, int item) const;
  void Push(std::uint32_t offset, int item);
  void DescendLeftmost(std::uint32_t offset);
  void DescendRightmost(std::uint32_t offset);
  void SettleForward();
  void SettleBackward();
  void StartWalk();
  [[noreturn]] void Damaged(const char* reason) const;

  std::string path_;
  ReadOnlyFile file_;
  MappedFile view_;  // pages are copied from it when the system gives one
  std::uint64_t fileSize_ = 0;
  std::uint32_t root_ = 0;
  int itemSize_ = 0;
  int keySize_ = 0;
  int keyDecimals_ = 0;
  int maxItem_ = 0;
  bool unique_ = false;
  bool descending_ = false;
  bool keyRead_ = false;
  std::string keyExpression_;
  std::unordered_map<std::uint32_t, Page> cache_;
  std::vector<Frame> stack_;
  std::uint64_t pagesEntered_ = 0;
  bool backward_ = false;
};

// One entry to write: the key (keySize bytes) and its record number.
struct NtxKeyRef {
  const char* key;
  std::uint32_t record;
};

struct NtxLayout {
  int keySize = 0;
  int itemSize = 0;
  int maxItem = 0;
  int halfPage = 0;
};
NtxLayout NtxLayoutFor(int keySize);

// Writes a complete NTX file from entries already in index order (and
// without repeated keys for a unique index). Writes a temporary file beside
// `path` and renames it over `path`; raises TableError naming the file.
void WriteNtxFile(const std::string& path, const std::string& keyExpression, int keySize, int keyDecimals,
                  bool unique, const NtxKeyRef* entries, std::size_t count);

}  // namespace sirta
