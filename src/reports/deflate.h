#pragma once
// Data compressed whole in the zlib format, as a PDF stream's /FlateDecode
// holds it. The build chooses the library: libdeflate where it has it
// (whole buffers at once, about three times as fast as zlib at the fastest
// level, for about the same size), else zlib (the Windows build: MinGW has
// no libdeflate).
#include <memory>
#include <string>
#include <string_view>

namespace sirta {

class Deflater {
 public:
  // level: 1 (fastest) to 9 (smallest).
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // The compressed data, valid until the next call. Raises SirtaError when
  // the library fails (out of memory).
  std::string_view Compress(std::string_view data);

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  std::string out_;
};

}  // namespace sirta
