#pragma once
// A TrueType font file as the PDF writer reads it: the bytes of the file,
// read big-endian with every offset checked, its table directory, and the
// few tables a PDF font needs (metrics, the Unicode character map).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace sirta {

// Reads within the bytes of a font file; anything outside them, and Fail,
// raise SirtaError naming the file ("Файл шрифта поврежден: ...").
class TrueTypeReader {
 public:
  TrueTypeReader(std::string_view data, std::string path) : data_(data), path_(std::move(path)) {}

  [[noreturn]] void Fail() const;
  void Need(size_t at, size_t count) const {
    if (at > data_.size() || count > data_.size() - at) Fail();
  }
  std::uint16_t U16(size_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>((static_cast<unsigned char>(data_[at]) << 8) |
                                      static_cast<unsigned char>(data_[at + 1]));
  }
  std::int16_t S16(size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(size_t at) const { return (std::uint32_t{U16(at)} << 16) | U16(at + 2); }
  std::string_view Bytes(size_t at, size_t count) const {
    Need(at, count);
    return data_.substr(at, count);
  }
  // The tables of the file by tag, each within the file (of two with one
  // tag, the later counts).
  std::map<std::string, std::string_view> Tables() const;
  // Where a table of Tables() starts in the file.
  size_t OffsetOf(std::string_view table) const { return static_cast<size_t>(table.data() - data_.data()); }
  const std::string& Path() const { return path_; }

 private:
  std::string_view data_;
  std::string path_;
};

class TrueTypeFont {
 public:
  TrueTypeFont(const std::string& path, bool bold);
  TrueTypeFont(const TrueTypeFont&) = delete;  // the reader looks into data_
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  const std::string& Data() const { return data_; }
  const std::string& Path() const { return path_; }
  bool Bold() const { return bold_; }
  std::uint16_t Glyph(unsigned char byte) const { return glyph_[byte]; }
  // Advance of a byte in 1/1000 em.
  double Advance1000(unsigned char byte) const { return advance_[byte] * 1000.0 / unitsPerEm_; }
  double Scaled(int value) const { return value * 1000.0 / unitsPerEm_; }
  double AscentEm() const { return static_cast<double>(ascent_) / unitsPerEm_; }
  double DescentEm() const { return static_cast<double>(-descent_) / unitsPerEm_; }
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int CapHeight() const { return capHeight_; }
  const std::array<int, 4>& Box() const { return box_; }
  double WidthEm(std::string_view text) const {
    std::int64_t sum = 0;
    for (unsigned char c : text) sum += advance_[c];
    return static_cast<double>(sum) / unitsPerEm_;
  }

 private:
  // The Windows Unicode subtable (format 4).
  void FindUnicodeMap();
  std::uint16_t GlyphOf(char32_t code) const;
  std::uint16_t Advance(std::uint16_t glyph) const;

  std::string path_;
  bool bold_;
  std::string data_;
  TrueTypeReader read_;
  size_t head_ = 0, hhea_ = 0, hmtx_ = 0, hmtxLength_ = 0, cmap_ = 0, maxp_ = 0, os2_ = 0, os2Length_ = 0;
  size_t unicodeMap_ = 0;
  std::uint16_t unitsPerEm_ = 0, metricsCount_ = 0, glyphCount_ = 0;
  std::array<int, 4> box_{};
  int ascent_ = 0, descent_ = 0, capHeight_ = 0;
  std::array<std::uint16_t, 256> glyph_{};
  std::array<std::uint16_t, 256> advance_{};
};

}  // namespace sirta
