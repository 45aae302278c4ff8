#include "tables/ntx_index.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_writer.h"
#include "common/text_utils.h"

namespace sirta {
namespace {

constexpr size_t kMaxCachedPages = 512;
constexpr size_t kMaxDepth = 64;

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutLe16(unsigned char* p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}
void PutLe32(unsigned char* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The key of an entry, cut to the length of the sought key, against that key.
int ComparePrefix(std::string_view entryKey, std::string_view key) {
  size_t length = std::min(entryKey.size(), key.size());
  int result = std::memcmp(entryKey.data(), key.data(), length);
  if (result != 0) return result;
  return entryKey.size() < key.size() ? -1 : 0;
}

}  // namespace

NtxLayout NtxLayoutFor(int keySize) {
  NtxLayout layout;
  layout.keySize = keySize;
  layout.itemSize = keySize + 8;
  // A page holds the item count, max+1 item offsets and max+1 items (the
  // last one only carries the right-most child).
  layout.maxItem = static_cast<int>((NtxIndex::kPageSize - 4) / (layout.itemSize + 2)) - 1;
  layout.halfPage = layout.maxItem / 2;
  return layout;
}

void NtxIndex::Damaged(const char* reason) const {
  throw TableError(Win1251("Поврежден индексный файл ") + path_ + ": " + Win1251(reason));
}

void NtxIndex::Open(const std::string& path) {
  Close();
  path_ = path;
  keyRead_ = false;
  keyExpression_.clear();
  const long long size = file_.Open(path) ? file_.Size() : -1;
  if (size < 0) {
    Close();
    throw TableError(Win1251("Не удалось открыть индексный файл ") + path);
  }
  fileSize_ = static_cast<std::uint64_t>(size);
  unsigned char header[kPageSize];
  if (fileSize_ < kPageSize || file_.ReadAt(0, header, kPageSize) != static_cast<long long>(kPageSize)) {
    Close();
    throw TableError(Win1251("Поврежден индексный файл ") + path + ": " + Win1251("файл короче заголовка"));
  }
  try {
    std::uint32_t signature = Le16(header);
    if (signature != 6 && signature != 3) Damaged("неизвестная подпись");
    root_ = Le32(header + 4);
    itemSize_ = static_cast<int>(Le16(header + 12));
    keySize_ = static_cast<int>(Le16(header + 14));
    keyDecimals_ = static_cast<int>(Le16(header + 16));
    maxItem_ = static_cast<int>(Le16(header + 18));
    if (keySize_ < 1 || keySize_ > 256) Damaged("неверный размер ключа");
    if (itemSize_ != keySize_ + 8) Damaged("размер элемента не согласован с размером ключа");
    if (maxItem_ < 2 || 2 + static_cast<std::uint64_t>(maxItem_ + 1) * (itemSize_ + 2) > kPageSize)
      Damaged("неверное число ключей на странице");
    const char* expression = reinterpret_cast<const char*>(header + 22);
    keyExpression_.assign(expression, std::find(expression, expression + 256, '\0'));
    keyExpression_.resize(TrimmedRight(keyExpression_, Blanks::Only).size());
    unique_ = header[278] != 0;
    descending_ = header[280] != 0;
    keyRead_ = true;
    if (root_ < kPageSize || static_cast<std::uint64_t>(root_) + kPageSize > fileSize_)
      Damaged("корневая страница вне файла");
    view_.Map(file_, fileSize_);
  } catch (...) {
    Close();
    throw;
  }
}

void NtxIndex::Close() {
  view_.Unmap();
  file_.Close();
  cache_.clear();
  stack_.clear();
}

const NtxIndex::Page& NtxIndex::LoadPage(std::uint32_t offset) {
  auto found = cache_.find(offset);
  if (found != cache_.end()) return found->second;
  if (offset < kPageSize || static_cast<std::uint64_t>(offset) + kPageSize > fileSize_)
    Damaged("ссылка на страницу вне файла");
  Page page;
  page.bytes.resize(kPageSize);
  // A view refuses a page the file no longer holds, and shows zeros for one
  // cut off within its last memory page: the offset of a page's first item
  // is never zero. Then the file itself says whether the page is there.
  const bool copied = view_.CopyAt(offset, page.bytes.data(), kPageSize) &&
                      (page.bytes[2] != 0 || page.bytes[3] != 0);
  if (!copied && file_.ReadAt(offset, page.bytes.data(), kPageSize) != static_cast<long long>(kPageSize))
    Damaged("не читается страница");
  page.count = static_cast<int>(Le16(page.bytes.data()));
  if (page.count > maxItem_) Damaged("на странице больше ключей, чем допускает заголовок");
  for (int i = 0; i <= page.count; ++i) {
    std::uint32_t itemOffset = Le16(page.bytes.data() + 2 + 2 * i);
    if (itemOffset < 2 || itemOffset + static_cast<std::uint32_t>(itemSize_) > kPageSize)
      Damaged("элемент страницы вне страницы");
  }
  if (cache_.size() >= kMaxCachedPages) {
    // Pages on the cursor's path stay valid: they are looked up again by offset.
    cache_.clear();
  }
  return cache_.emplace(offset, std::move(page)).first->second;
}

const unsigned char* NtxIndex::Item(const Page& page, int item) const {
  return page.bytes.data() + Le16(page.bytes.data() + 2 + 2 * item);
}

std::uint32_t NtxIndex::Child(const Page& page, int item) const { return Le32(Item(page, item)); }

void NtxIndex::Push(std::uint32_t offset, int item) {
  // A tree deeper than this, or a walk entering more pages than the file
  // holds, can only come from pages that point back at each other.
  bool onPath = std::any_of(stack_.begin(), stack_.end(), [&](const Frame& frame) { return frame.page == offset; });
  if (onPath || stack_.size() >= kMaxDepth || ++pagesEntered_ > fileSize_ / kPageSize + 1) {
    stack_.clear();
    Damaged("страницы ссылаются друг на друга по кругу");
  }
  stack_.push_back({offset, item});
}

void NtxIndex::StartWalk() {
  stack_.clear();
  backward_ = false;
  pagesEntered_ = 0;
}

void NtxIndex::DescendLeftmost(std::uint32_t offset) {
  while (true) {
    Push(offset, 0);
    const Page& page = LoadPage(offset);
    std::uint32_t child = Child(page, 0);
    if (child == 0) break;
    offset = child;
  }
  SettleForward();
}

void NtxIndex::DescendRightmost(std::uint32_t offset) {
  while (true) {
    const Page& page = LoadPage(offset);
    Push(offset, page.count);
    std::uint32_t child = Child(page, page.count);
    if (child == 0) break;
    offset = child;
  }
  stack_.back().item -= 1;
  SettleBackward();
}

void NtxIndex::SettleForward() {
  while (!stack_.empty() && stack_.back().item >= LoadPage(stack_.back().page).count) stack_.pop_back();
}

void NtxIndex::SettleBackward() {
  while (!stack_.empty() && stack_.back().item < 0) {
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().item -= 1;
  }
}

bool NtxIndex::First() {
  StartWalk();
  DescendLeftmost(root_);
  return Valid();
}

bool NtxIndex::Last() {
  StartWalk();
  backward_ = true;
  DescendRightmost(root_);
  return Valid();
}

bool NtxIndex::Next() {
  if (stack_.empty()) return false;
  // A walk in one direction enters every page at most once; the count of
  // entered pages starts again when the direction changes.
  if (backward_) pagesEntered_ = 0;
  backward_ = false;
  Frame& top = stack_.back();
  const Page& page = LoadPage(top.page);
  top.item += 1;
  std::uint32_t child = top.item <= page.count ? Child(page, top.item) : 0;
  if (child != 0) DescendLeftmost(child);
  else SettleForward();
  return Valid();
}

bool NtxIndex::Prev() {
  if (stack_.empty()) return false;
  if (!backward_) pagesEntered_ = 0;
  backward_ = true;
  Frame& top = stack_.back();
  const Page& page = LoadPage(top.page);
  std::uint32_t child = Child(page, top.item);
  if (child != 0) {
    DescendRightmost(child);
  } else {
    top.item -= 1;
    SettleBackward();
  }
  return Valid();
}

bool NtxIndex::LowerBound(std::string_view key, bool strictlyGreater) {
  StartWalk();
  std::uint32_t offset = root_;
  while (true) {
    const Page& page = LoadPage(offset);
    // Binary search for the first item not below the key.
    int low = 0;
    int high = page.count;
    while (low < high) {
      int middle = (low + high) / 2;
      std::string_view entry(reinterpret_cast<const char*>(Item(page, middle)) + 8, static_cast<size_t>(keySize_));
      int result = ComparePrefix(entry, key);
      if (result < 0 || (strictlyGreater && result == 0)) low = middle + 1;
      else high = middle;
    }
    Push(offset, low);
    std::uint32_t child = Child(page, low);
    if (child == 0) break;
    offset = child;
  }
  SettleForward();
  return Valid();
}

std::string_view NtxIndex::CurrentKey() {
  if (stack_.empty()) return {};
  const Page& page = LoadPage(stack_.back().page);
  return std::string_view(reinterpret_cast<const char*>(Item(page, stack_.back().item)) + 8,
                          static_cast<size_t>(keySize_));
}

std::uint32_t NtxIndex::CurrentRecord() {
  if (stack_.empty()) return 0;
  const Page& page = LoadPage(stack_.back().page);
  return Le32(Item(page, stack_.back().item) + 4);
}

namespace {

// Writes pages one after another through a large buffer; page 0 is the
// header, written last.
class PageWriter {
 public:
  PageWriter(std::ostream& stream, const NtxLayout& layout) : stream_(stream), layout_(layout) {
    buffer_.reserve(kBufferBytes);
  }

  // One page with the given entries and, unless it is a leaf, their children
  // (one more than the entries). Returns its offset.
  std::uint32_t Write(const NtxKeyRef* entries, size_t count, const std::uint32_t* children) {
    const size_t at = buffer_.size();
    buffer_.resize(at + NtxIndex::kPageSize, 0);
    unsigned char* page = reinterpret_cast<unsigned char*>(buffer_.data() + at);
    PutLe16(page, static_cast<std::uint32_t>(count));
    const size_t itemsStart = 2 + 2 * static_cast<size_t>(layout_.maxItem + 1);
    for (int slot = 0; slot <= layout_.maxItem; ++slot)
      PutLe16(page + 2 + 2 * slot, static_cast<std::uint32_t>(itemsStart + slot * layout_.itemSize));
    for (size_t i = 0; i <= count; ++i) {
      unsigned char* item = page + itemsStart + i * layout_.itemSize;
      PutLe32(item, children ? children[i] : 0);
      if (i < count) {
        PutLe32(item + 4, entries[i].record);
        std::memcpy(item + 8, entries[i].key, static_cast<size_t>(layout_.keySize));
      }
    }
    if (buffer_.size() >= kBufferBytes) Flush();
    std::uint32_t offset = next_;
    next_ += NtxIndex::kPageSize;
    return offset;
  }

  void Flush() {
    stream_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr size_t kBufferBytes = 1 << 20;
  std::ostream& stream_;
  NtxLayout layout_;
  std::vector<char> buffer_;
  std::uint32_t next_ = NtxIndex::kPageSize;
};

// Asks the processor to fetch a key about to be copied (no effect elsewhere).
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// Builds one level: `count` entries (with count + 1 children unless this is
// the leaf level) are cut into pages of nearly equal fill, each page but the
// last followed by one entry that moves up to the next level. Returns the
// offsets of the pages written; the entries moved up go to `up`.
std::vector<std::uint32_t> WriteLevel(PageWriter& writer, const NtxLayout& layout, const NtxKeyRef* entries,
                                      size_t count, const std::vector<std::uint32_t>& children,
                                      std::vector<NtxKeyRef>& up) {
  const size_t max = static_cast<size_t>(layout.maxItem);
  const size_t pages = std::max<size_t>(1, (count + 1 + max) / (max + 1));  // ceil((count + 1) / (max + 1))
  const size_t inPages = count - (pages - 1);
  const size_t base = inPages / pages;
  const size_t extra = inPages % pages;
  std::vector<std::uint32_t> offsets;
  offsets.reserve(pages);
  size_t position = 0;
  size_t child = 0;
  for (size_t page = 0; page < pages; ++page) {
    const size_t fill = base + (page < extra ? 1 : 0);
    // The keys lie in record order, scattered: fetch the next page's early.
    for (size_t ahead = position + fill + 1; ahead < std::min(count, position + 2 * fill + 2); ++ahead)
      Prefetch(entries[ahead].key);
    offsets.push_back(writer.Write(entries + position, fill, children.empty() ? nullptr : children.data() + child));
    position += fill;
    child += fill + 1;
    if (page + 1 < pages) up.push_back(entries[position++]);
  }
  return offsets;
}

// The index file's bytes: a header page, then the pages level by level.
void WriteNtxContent(std::ostream& stream, const NtxLayout& layout, const std::string& keyExpression, int keySize,
                     int keyDecimals, bool unique, const NtxKeyRef* entries, std::size_t count) {
  unsigned char header[NtxIndex::kPageSize] = {};
  stream.write(reinterpret_cast<const char*>(header), sizeof header);

  PageWriter writer(stream, layout);
  std::vector<std::uint32_t> children;
  std::vector<NtxKeyRef> level;
  const NtxKeyRef* current = entries;
  size_t currentCount = count;
  std::uint32_t root = 0;
  while (true) {
    std::vector<NtxKeyRef> up;
    std::vector<std::uint32_t> offsets = WriteLevel(writer, layout, current, currentCount, children, up);
    if (offsets.size() == 1) {
      root = offsets.front();
      break;
    }
    children = std::move(offsets);
    level = std::move(up);
    current = level.data();
    currentCount = level.size();
  }
  writer.Flush();
  if (!stream) return;

  PutLe16(header, 6);      // Clipper 5 signature
  PutLe16(header + 2, 1);  // indexing version
  PutLe32(header + 4, root);
  PutLe32(header + 8, 0);  // no free pages
  PutLe16(header + 12, static_cast<std::uint32_t>(layout.itemSize));
  PutLe16(header + 14, static_cast<std::uint32_t>(keySize));
  PutLe16(header + 16, static_cast<std::uint32_t>(keyDecimals));
  PutLe16(header + 18, static_cast<std::uint32_t>(layout.maxItem));
  PutLe16(header + 20, static_cast<std::uint32_t>(layout.halfPage));
  std::memcpy(header + 22, keyExpression.data(), keyExpression.size());
  header[278] = unique ? 1 : 0;
  stream.seekp(0);
  stream.write(reinterpret_cast<const char*>(header), sizeof header);
}

}  // namespace

void WriteNtxFile(const std::string& path, const std::string& keyExpression, int keySize, int keyDecimals,
                  bool unique, const NtxKeyRef* entries, std::size_t count) {
  if (keySize < 1 || keySize > 256)
    throw TableError(Win1251("Недопустимая длина ключа индекса ") + path + ": " + std::to_string(keySize));
  if (keyExpression.size() > 255)
    throw TableError(Win1251("Слишком длинное ключевое выражение индекса ") + path);
  const NtxLayout layout = NtxLayoutFor(keySize);

  // The whole index goes through one temporary file: a reader never meets a
  // half-written index, and a failure leaves the old one as it was.
  const bool written = WriteFileByRename(path, [&](std::ostream& stream) {
    WriteNtxContent(stream, layout, keyExpression, keySize, keyDecimals, unique, entries, count);
  });
  if (!written) throw TableError(Win1251("Не удалось записать индексный файл ") + path);
}

}  // namespace sirta
