#pragma once
// The pages of a prepared report, wherever they are kept. The first pages
// stay in memory as they are; once they take more than a budget, every
// later page is packed (each box as what differs from the box before it,
// the page's text as it is) and written to a scratch file that nobody else
// sees and the system removes whatever happens (common/scratch_file.h).
// A list of a million employees then holds a few tens of megabytes instead
// of a gigabyte and more.
//
// Readers ask for a page by its number (Page) and get it whole, unpacked
// when it was packed; a few pages read last are kept unpacked, so a preview
// drawing one page again and again reads it once. Not for use by two
// threads at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/scratch_file.h"
#include "reports/prepared_page.h"

namespace sirta {

// Where the pages of a report are kept.
struct PageStorage {
  // Pages are kept as they are while they take at most this many bytes.
  std::size_t memoryBudget = 64u << 20;
  // The folder of the scratch file; empty: the system's temporary folder.
  std::string directory;
};

class PreparedPages {
 public:
  PreparedPages() = default;
  explicit PreparedPages(PageStorage storage) : storage_(std::move(storage)) {}
  ~PreparedPages();
  PreparedPages(const PreparedPages& other);
  PreparedPages& operator=(const PreparedPages& other);
  PreparedPages(PreparedPages&& other) noexcept;
  PreparedPages& operator=(PreparedPages&& other) noexcept;

  std::size_t size() const { return held_.size() + packed_.size(); }
  bool empty() const { return size() == 0; }
  // Adds a finished page. Raises IoError when the scratch file cannot be
  // made or written (a full disk says so).
  void push_back(PreparedPage page);
  void clear();

  // The page (0-based; the index must be below size()). Raises IoError when
  // the scratch file cannot be read.
  std::shared_ptr<const PreparedPage> Page(std::size_t index) const;
  // Copies of a page, for code that wants a page of its own.
  PreparedPage operator[](std::size_t index) const { return *Page(index); }
  PreparedPage at(std::size_t index) const;  // raises std::out_of_range
  PreparedPage front() const { return (*this)[0]; }
  PreparedPage back() const { return (*this)[size() - 1]; }

  // Pages packed into the scratch file, the bytes of the pages kept in
  // memory as they are, and the bytes of the packed pages.
  std::size_t PackedCount() const { return packed_.size(); }
  std::size_t HeldBytes() const { return heldBytes_; }
  std::uint64_t PackedBytes() const { return written_ + pending_.size(); }

  // Walks copies of the pages in order.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PreparedPage;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = PreparedPage;
    const_iterator() = default;
    const_iterator(const PreparedPages* pages, std::size_t index) : pages_(pages), index_(index) {}
    PreparedPage operator*() const { return (*pages_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

   private:
    const PreparedPages* pages_ = nullptr;
    std::size_t index_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  friend bool operator==(const PreparedPages& a, const PreparedPages& b);

 private:
  void Pack(const PreparedPage& page);
  void Flush();

  PageStorage storage_;
  std::vector<std::shared_ptr<const PreparedPage>> held_;
  std::size_t heldBytes_ = 0;
  // Packed pages: where each starts in the scratch file; the last ones,
  // not yet written, are in pending_ from written_ on.
  std::unique_ptr<ScratchFile> file_;
  std::vector<std::uint64_t> packed_;
  std::uint64_t written_ = 0;
  std::string pending_;

  // Pages unpacked last, the buffers of one nobody holds used again.
  struct Unpacked {
    std::size_t index = 0;
    std::uint64_t used = 0;
    std::shared_ptr<PreparedPage> page;
  };
  mutable std::array<Unpacked, 4> unpacked_;
  mutable std::uint64_t uses_ = 0;
  mutable std::string readBuffer_;
};

// The packed form of a page, and the page back from it (raises IoError for
// bytes that are not a packed page).
void PackPage(const PreparedPage& page, std::string& out);
void UnpackPage(std::string_view packed, PreparedPage& page);

}  // namespace sirta
