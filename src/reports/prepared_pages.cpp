/*
 * Packs report pages into a compact byte form and unpacks them, and keeps a growing list of pages.
 * Early pages stay in memory as shared constant pages until their estimated size would pass the
 * storage budget. From then on every page is packed and goes to a scratch file. push_back picks
 * between held_ and Pack. Pack records each page's start in packed_ and appends its bytes to
 * pending_, which Flush writes once it reaches about a megabyte. Page returns held pages directly,
 * and otherwise finds or fills one of four unpacked slots, reading from pending_ or from the file.
 */
#include "reports/prepared_pages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/scratch_file.h"

namespace sirta {

namespace {

// Packed pages are written in pieces of about this size.
constexpr std::size_t kWriteBytes = 1u << 20;

// Base-128 digits, low seven bits first, with the top bit set on every byte but the last. For
// example, 300 is written as 0xAC 0x02: the low bits 0x2C with 0x80 added, then 300 >> 7 = 2.
// Values below 128 take one byte.
void PutNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Signed numbers with the sign in the lowest bit.
void PutSigned(std::string& out, std::int64_t value) {
  // Zigzag form: 0→0, -1→1, 1→2, -2→3. Negating value + 1 rather than value keeps the most
  // negative int64 from overflowing. For example, -3 gives 2 << 1 | 1 = 5.
  PutNumber(out, value < 0 ? (static_cast<std::uint64_t>(-(value + 1)) << 1) | 1 : static_cast<std::uint64_t>(value) << 1);
}

// Reads the packed form front to back over a view that must outlive it. Running past the end or
// reading an over-long number raises IoError through Fail, so UnpackPage needs no bounds checks of
// its own.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Number() {
    std::uint64_t value = 0;
    // At most ten bytes (shifts 0 to 63). A number whose tenth byte still carries the continuation
    // bit fails instead of shifting past 64 bits.
    for (int shift = 0; shift < 64; shift += 7) {
      const unsigned char c = Byte();
      value |= static_cast<std::uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) return value;
    }
    Fail();
  }
  std::int64_t Signed() {
    const std::uint64_t value = Number();
    // Undoes PutSigned: odd values are negative, so 5 gives -(5 >> 1) - 1 = -3.
    return (value & 1) ? -static_cast<std::int64_t>(value >> 1) - 1 : static_cast<std::int64_t>(value >> 1);
  }
  unsigned char Byte() {
    if (at_ >= bytes_.size()) Fail();
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  std::string_view Bytes(std::size_t count) {
    // The count is checked against the bytes left, not as at_ + count, so a huge count cannot wrap
    // around.
    if (count > bytes_.size() - at_) Fail();
    const std::string_view piece = bytes_.substr(at_, count);
    at_ += count;
    return piece;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }
  [[noreturn]] static void Fail() { throw IoError(Win1251("Временный файл отчета поврежден")); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The geometry of a box, field by field, in the order of the packed form's
// bits.
constexpr float PreparedText::*kGeometry[] = {&PreparedText::left,     &PreparedText::top,        &PreparedText::width,
                                               &PreparedText::height,   &PreparedText::fontSize,   &PreparedText::lineHeight,
                                               &PreparedText::padding};
// Bits 0 to 6 of the flags byte mark the changed geometry fields in kGeometry's order. This bit
// says that the look, rotation and frames bytes follow.
constexpr unsigned kLookChanged = 1u << 7;

// Floats are compared by bit pattern, so 0.0 and -0.0 count as different and each value
// round-trips exactly.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

unsigned Look(const PreparedText& box) {
  // Bold is bit 0, horizontal alignment bits 1–2 and vertical alignment bits 3–4. UnpackPage
  // rejects an alignment of 3 and any bit from 5 up.
  return (box.bold ? 1u : 0u) | static_cast<unsigned>(box.horizontal) << 1 | static_cast<unsigned>(box.vertical) << 3;
}

bool SameLook(const PreparedText& a, const PreparedText& b) {
  return Look(a) == Look(b) && a.rotation == b.rotation && a.frames == b.frames;
}

// What a page takes in memory as it is, near enough.
std::size_t BytesOf(const PreparedPage& page) {
  // An estimate from capacities rather than sizes, so trimming a page's buffers lowers it.
  return sizeof(PreparedPage) + 32 + page.texts.capacity() * sizeof(PreparedText) + page.lines.capacity();
}

}  // namespace

// A page packed: its paper, the count of boxes and the size of its text,
// then each box as the fields that differ from the box before it (the
// first from a box of default fields): one byte of flags, the changed
// floats as they are, the look in three bytes when it changed, then the
// size of the box's text (and where it starts, when not right after the
// text of the box before); at last the page's text as it is.
void PackPage(const PreparedPage& page, std::string& out) {
  PutSigned(out, page.paperWidth);
  PutSigned(out, page.paperHeight);
  PutNumber(out, page.texts.size());
  PutNumber(out, page.lines.size());
  // The first box is packed against a default box. UnpackPage starts from the same default, so
  // both sides rely on PreparedText's defaults matching.
  PreparedText previous;
  std::uint64_t nextStart = 0;
  for (const PreparedText& box : page.texts) {
    unsigned flags = 0;
    for (size_t k = 0; k < std::size(kGeometry); ++k)
      if (Bits(box.*kGeometry[k]) != Bits(previous.*kGeometry[k])) flags |= 1u << k;
    if (!SameLook(box, previous)) flags |= kLookChanged;
    out += static_cast<char>(flags);
    for (size_t k = 0; k < std::size(kGeometry); ++k)
      if (flags & (1u << k)) {
        char bytes[sizeof(float)];
        std::memcpy(bytes, &(box.*kGeometry[k]), sizeof bytes);
        out.append(bytes, sizeof bytes);
      }
    if (flags & kLookChanged) {
      out += static_cast<char>(Look(box));
      out += static_cast<char>(box.rotation);
      out += static_cast<char>(box.frames);
    }
    // The size is shifted left one bit, and the low bit says whether an explicit start follows.
    // Example: after a box ending at 10, a box at start 10 with size 5 writes only 10; the same
    // box at start 20 writes 11, then 20.
    if (box.textStart == nextStart) {
      PutNumber(out, static_cast<std::uint64_t>(box.textSize) << 1);
    } else {
      PutNumber(out, static_cast<std::uint64_t>(box.textSize) << 1 | 1);
      PutNumber(out, box.textStart);
    }
    nextStart = static_cast<std::uint64_t>(box.textStart) + box.textSize;
    previous = box;
  }
  out.append(page.lines);
}

void UnpackPage(std::string_view packed, PreparedPage& page) {
  Reader read(packed);
  page.paperWidth = static_cast<int>(read.Signed());
  page.paperHeight = static_cast<int>(read.Signed());
  const std::uint64_t count = read.Number(), textBytes = read.Number();
  // every box takes at least two bytes
  if (count > packed.size() / 2 || textBytes > packed.size()) Reader::Fail();
  page.texts.resize(count);
  PreparedText previous;
  std::uint64_t nextStart = 0;
  for (PreparedText& box : page.texts) {
    // Starting from the previous box lets fields whose flag bit is clear keep its values.
    box = previous;
    const unsigned flags = read.Byte();
    for (size_t k = 0; k < std::size(kGeometry); ++k)
      if (flags & (1u << k)) std::memcpy(&(box.*kGeometry[k]), read.Bytes(sizeof(float)).data(), sizeof(float));
    if (flags & kLookChanged) {
      const unsigned look = read.Byte();
      if ((look >> 1 & 3) > 2 || (look >> 3 & 3) > 2 || look >> 5) Reader::Fail();
      box.bold = look & 1;
      box.horizontal = static_cast<HorizontalAlignment>(look >> 1 & 3);
      box.vertical = static_cast<VerticalAlignment>(look >> 3 & 3);
      box.rotation = read.Byte();
      box.frames = read.Byte();
    }
    const std::uint64_t size = read.Number();
    const std::uint64_t start = (size & 1) ? read.Number() : nextStart;
    // Each box's text range must lie inside the page's text, which is read last.
    if (start + (size >> 1) > textBytes) Reader::Fail();
    box.textStart = static_cast<std::uint32_t>(start);
    box.textSize = static_cast<std::uint32_t>(size >> 1);
    nextStart = start + (size >> 1);
    previous = box;
  }
  page.lines.assign(read.Bytes(static_cast<std::size_t>(textBytes)));
  // Leftover bytes after the page's text mean the bytes are not one packed page.
  if (!read.AtEnd()) Reader::Fail();
}

PreparedPages::~PreparedPages() = default;

// The copy re-adds every page through push_back under the same storage settings. It therefore
// decides afresh which pages it holds and packs the rest into a scratch file of its own.
PreparedPages::PreparedPages(const PreparedPages& other) : storage_(other.storage_) {
  for (std::size_t i = 0; i < other.size(); ++i) push_back(*other.Page(i));
}

PreparedPages& PreparedPages::operator=(const PreparedPages& other) {
  if (this != &other) {
    // The copy is built first, so a copy that throws leaves *this as it was.
    PreparedPages copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Members start default-initialised; the move assignment then takes everything over.
PreparedPages::PreparedPages(PreparedPages&& other) noexcept { *this = std::move(other); }

PreparedPages& PreparedPages::operator=(PreparedPages&& other) noexcept {
  if (this == &other) return *this;
  storage_ = std::move(other.storage_);
  held_ = std::move(other.held_);
  heldBytes_ = std::exchange(other.heldBytes_, 0);
  file_ = std::move(other.file_);
  packed_ = std::move(other.packed_);
  written_ = std::exchange(other.written_, 0);
  pending_ = std::move(other.pending_);
  unpacked_ = std::move(other.unpacked_);
  // uses_ is copied because the moved slots carry use stamps relative to it.
  uses_ = other.uses_;
  // Leaves the source empty and usable. Its storage_ settings stay as they were.
  other.clear();
  return *this;
}

void PreparedPages::clear() {
  held_.clear();
  heldBytes_ = 0;
  file_.reset();  // the file goes with its handle
  packed_.clear();
  written_ = 0;
  pending_.clear();
  // Dropping the slots releases the cached pages; pointers that callers still hold stay valid.
  unpacked_ = {};
}

void PreparedPages::push_back(PreparedPage page) {
  // Once any page is packed, later pages are packed too even if they would fit. Held pages thus
  // stay a prefix, and indexes from held_.size() on map to packed_ in order.
  if (packed_.empty() && heldBytes_ + BytesOf(page) <= storage_.memoryBudget) {
    // a page that grew past what was reserved for it gives the rest back
    if (page.texts.capacity() > page.texts.size() + page.texts.size() / 8) page.texts.shrink_to_fit();
    if (page.lines.capacity() > page.lines.size() + page.lines.size() / 8) page.lines.shrink_to_fit();
    heldBytes_ += BytesOf(page);
    held_.push_back(std::make_shared<const PreparedPage>(std::move(page)));
    return;
  }
  Pack(page);
}

void PreparedPages::Pack(const PreparedPage& page) {
  // The scratch file is made only when the first page is packed.
  if (!file_) {
    auto file = std::make_unique<ScratchFile>();
    file->Create(storage_.directory);
    file_ = std::move(file);
  }
  // A page's start is the bytes already written plus the bytes pending. The next page's start, or
  // the total for the last page, marks where it ends.
  packed_.push_back(written_ + pending_.size());
  PackPage(page, pending_);
  // Smaller remainders stay in pending_ and are read from there by Page.
  if (pending_.size() >= kWriteBytes) Flush();
}

void PreparedPages::Flush() {
  if (pending_.empty()) return;
  // All pending bytes are written at once, so each page lies wholly in the file or wholly in
  // pending_.
  file_->WriteAt(written_, pending_.data(), pending_.size());
  written_ += pending_.size();
  pending_.clear();
}

PreparedPage PreparedPages::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("PreparedPages::at");
  return (*this)[index];
}

std::shared_ptr<const PreparedPage> PreparedPages::Page(std::size_t index) const {
  if (index < held_.size()) return held_[index];
  // A hit stamps the slot as most recently used.
  for (auto& entry : unpacked_)
    if (entry.page && entry.index == index) {
      entry.used = ++uses_;
      return entry.page;
    }
  // the slot used longest ago, its page's buffers again when nobody holds it
  Unpacked& slot = *std::min_element(unpacked_.begin(), unpacked_.end(),
                                     [](const Unpacked& a, const Unpacked& b) { return a.used < b.used; });
  // A page a caller still holds is left alone and a new one is made. Otherwise the old page's
  // vectors are refilled, keeping their room.
  if (!slot.page || slot.page.use_count() > 1) slot.page = std::make_shared<PreparedPage>();
  slot.index = index;
  slot.used = ++uses_;
  const std::size_t k = index - held_.size();
  const std::uint64_t start = packed_[k];
  const std::uint64_t end = k + 1 < packed_.size() ? packed_[k + 1] : written_ + pending_.size();
  std::string_view bytes;
  // A start at or past written_ means the whole page is still in pending_ (see Flush).
  if (start >= written_) {
    bytes = std::string_view(pending_).substr(static_cast<std::size_t>(start - written_),
                                              static_cast<std::size_t>(end - start));
  } else {
    // readBuffer_ is reused between reads, so its room grows to the largest page read.
    readBuffer_.resize(static_cast<std::size_t>(end - start));
    file_->ReadAt(start, readBuffer_.data(), readBuffer_.size());
    bytes = readBuffer_;
  }
  try {
    UnpackPage(bytes, *slot.page);
  } catch (...) {
    // The half-filled page is dropped, so a later call for this index unpacks again instead of
    // finding broken content.
    slot.page.reset();
    throw;
  }
  return slot.page;
}

bool operator==(const PreparedPages& a, const PreparedPages& b) {
  // Compares page contents only: lists that store the same pages differently are equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(*a.Page(i) == *b.Page(i))) return false;
  return true;
}

}  // namespace sirta
