/*
 * Compresses one whole buffer into zlib-format data per call, with libdeflate or zlib as the build
 * chooses. Library holds that library's state for the object's life; out_ only grows and is
 * reused, so each returned view lasts until the next Compress. Library failures throw SirtaError
 * through Fail.
 */
#include "reports/deflate.h"

#include "common/codepage.h"
#include "common/errors.h"

#if SIRTA_WITH_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace sirta {

namespace {

[[noreturn]] void Fail() { throw SirtaError(Win1251("Не удалось сжать данные файла PDF")); }

}  // namespace

#if SIRTA_WITH_LIBDEFLATE

struct Deflater::Library {
  libdeflate_compressor* compressor = nullptr;
  ~Library() { libdeflate_free_compressor(compressor); }
};

Deflater::Deflater(int level) : library_(std::make_unique<Library>()) {
  library_->compressor = libdeflate_alloc_compressor(level);
  if (!library_->compressor) Fail();
}

std::string_view Deflater::Compress(std::string_view data) {
  // The worst-case size, so one call has room for the whole output; a 0 result means it did not
  // fit.
  const size_t bound = libdeflate_zlib_compress_bound(library_->compressor, data.size());
  if (out_.size() < bound) out_.resize(bound);
  const size_t size = libdeflate_zlib_compress(library_->compressor, data.data(), data.size(), out_.data(), out_.size());
  if (size == 0) Fail();
  return std::string_view(out_.data(), size);
}

#else

// One stream, reset between uses rather than made anew for each.
struct Deflater::Library {
  z_stream stream{};
  ~Library() { deflateEnd(&stream); }
};

Deflater::Deflater(int level) : library_(std::make_unique<Library>()) {
  // Window bits 15 write the zlib header and checksum, not raw deflate or gzip.
  if (deflateInit2(&library_->stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Fail();
}

std::string_view Deflater::Compress(std::string_view data) {
  z_stream& stream = library_->stream;
  // Reset keeps the stream's memory and zeroes total_out, so total_out is this call's size.
  if (deflateReset(&stream) != Z_OK) Fail();
  const size_t bound = deflateBound(&stream, static_cast<uLong>(data.size()));
  if (out_.size() < bound) out_.resize(bound);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out_.data());
  stream.avail_out = static_cast<uInt>(out_.size());
  // Z_FINISH with room for the bound must end the stream in one call.
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) Fail();
  return std::string_view(out_.data(), stream.total_out);
}

#endif

Deflater::~Deflater() = default;

}  // namespace sirta
