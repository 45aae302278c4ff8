#pragma once
// A view in memory of a file opened for reading only, so that records read
// in an order that jumps about the file cost a copy instead of a system
// call each. Other programs may still write, append to or cut the file
// meanwhile: a copy from a part of the view that the file no longer holds
// is refused, never a crash.
//
// POSIX systems map the whole file once; such a fault arrives as a signal
// the copy survives. On Windows the file is mapped in windows of a few MB,
// mapped when first copied from and all released again once the file has
// not been copied from for a moment: while a view of a file exists, no
// program can cut it short there, and the payroll program must be able to
// pack its tables while this one waits for the user. A page that fails
// there is an exception the copy survives likewise. When the system refuses
// a view, the copy gives false and the file is read with positioned reads.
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
  bool IsMapped() const { return IsMappedHere(); }
  unsigned long long Size() const { return size_; }

  // Copies `size` bytes at `offset` of the view; false when they lie
  // outside it or the file was cut short under them.
  bool CopyAt(unsigned long long offset, void* buffer, std::size_t size) const;

  // Releases the views of every file not copied from for at least
  // `idleMilliseconds` (Windows; elsewhere nothing). A thread of the
  // program does this on its own every few tens of milliseconds.
  static void ReleaseIdleViews(unsigned idleMilliseconds);

#ifdef _WIN32
  struct Windows;  // the section and the windows mapped of it (mapped_file.cpp)
#endif

 private:
#ifdef _WIN32
  Windows* windows_ = nullptr;
  bool IsMappedHere() const { return windows_ != nullptr; }
#else
  bool IsMappedHere() const { return data_ != nullptr; }
#endif
  const char* data_ = nullptr;
  unsigned long long size_ = 0;
};

}  // namespace sirta
