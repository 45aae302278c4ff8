#pragma once
// A view in memory of a file opened for reading only, so that records read
// in an order that jumps about the file cost a copy instead of a system
// call each. Other programs may still write, append to or cut the file
// meanwhile: a copy from a part of the view that the file no longer holds
// is refused, never a crash.
//
// Views are made where the system reports such a fault as a signal the copy
// can survive (POSIX systems). Elsewhere, or when the system refuses the
// view, Map() gives false and the file is read with positioned reads.
#include <cstddef>

#include "common/platform.h"

namespace sirta {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `size` bytes of the open file (its size as last read),
  // for files that are going to be read through: the whole view is made
  // present at once where the system can. False when there is no view;
  // nothing is kept then.
  bool Map(const ReadOnlyFile& file, unsigned long long size);
  void Unmap();
  bool IsMapped() const { return data_ != nullptr; }
  unsigned long long Size() const { return size_; }

  // Copies `size` bytes at `offset` of the view; false when they lie
  // outside it or the file was cut short under them.
  bool CopyAt(unsigned long long offset, void* buffer, std::size_t size) const;

 private:
  const char* data_ = nullptr;
  unsigned long long size_ = 0;
};

}  // namespace sirta
