#pragma once
// A TrueType font file read for the PDF writer: the few tables a PDF font
// needs (metrics, the Unicode character map), checked as they are read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_utils.h"

namespace sirta {

class TrueTypeFont {
 public:
  TrueTypeFont(const std::string& path, bool bold) : path_(path), bold_(bold), data_(ReadWholeFile(path)) {
    const size_t tables = U16(4);
    for (size_t i = 0; i < tables; ++i) {
      const size_t entry = 12 + 16 * i;
      std::string tag = Bytes(entry, 4);
      const size_t offset = U32(entry + 8), length = U32(entry + 12);
      if (offset > data_.size() || length > data_.size() - offset) Fail();
      if (tag == "head") head_ = offset;
      if (tag == "hhea") hhea_ = offset;
      if (tag == "hmtx") hmtx_ = offset, hmtxLength_ = length;
      if (tag == "cmap") cmap_ = offset;
      if (tag == "maxp") maxp_ = offset;
      if (tag == "OS/2") os2_ = offset, os2Length_ = length;
    }
    if (!head_ || !hhea_ || !hmtx_ || !cmap_ || !maxp_) Fail();
    unitsPerEm_ = U16(head_ + 18);
    if (unitsPerEm_ == 0) Fail();
    for (int i = 0; i < 4; ++i) box_[i] = S16(head_ + 36 + 2 * i);
    ascent_ = S16(hhea_ + 4);
    descent_ = S16(hhea_ + 6);
    metricsCount_ = U16(hhea_ + 34);
    glyphCount_ = U16(maxp_ + 4);
    if (metricsCount_ == 0 || size_t{metricsCount_} * 4 > hmtxLength_) Fail();
    capHeight_ = ascent_;
    if (os2_ && os2Length_ >= 90 && U16(os2_) >= 2) capHeight_ = S16(os2_ + 88);
    FindUnicodeMap();
    for (int byte = 0; byte < 256; ++byte) {
      glyph_[byte] = byte < 0x20 ? 0 : GlyphOf(AnsiToUnicode(static_cast<unsigned char>(byte)));
      advance_[byte] = Advance(glyph_[byte]);
    }
  }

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
  [[noreturn]] void Fail() const { throw SirtaError(Win1251("Файл шрифта поврежден: ") + path_); }
  void Need(size_t at, size_t count) const {
    if (at > data_.size() || count > data_.size() - at) Fail();
  }
  std::uint16_t U16(size_t at) const {
    Need(at, 2);
    return static_cast<std::uint16_t>((static_cast<unsigned char>(data_[at]) << 8) | static_cast<unsigned char>(data_[at + 1]));
  }
  std::int16_t S16(size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(size_t at) const { return (std::uint32_t{U16(at)} << 16) | U16(at + 2); }
  std::string Bytes(size_t at, size_t count) const {
    Need(at, count);
    return data_.substr(at, count);
  }

  // The Windows Unicode subtable (format 4).
  void FindUnicodeMap() {
    const size_t count = U16(cmap_ + 2);
    for (size_t i = 0; i < count; ++i) {
      const size_t record = cmap_ + 4 + 8 * i;
      const std::uint16_t platform = U16(record), encoding = U16(record + 2);
      const size_t offset = cmap_ + U32(record + 4);
      if (((platform == 3 && encoding == 1) || platform == 0) && U16(offset) == 4) {
        unicodeMap_ = offset;
        if (platform == 3) return;
      }
    }
    if (!unicodeMap_) Fail();
  }

  std::uint16_t GlyphOf(char32_t code) const {
    if (code > 0xFFFF) return 0;
    const size_t table = unicodeMap_;
    const size_t segments = U16(table + 6) / 2;
    const size_t ends = table + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                 ranges = deltas + 2 * segments;
    for (size_t i = 0; i < segments; ++i) {
      if (U16(ends + 2 * i) < code) continue;
      const std::uint16_t start = U16(starts + 2 * i);
      if (start > code) return 0;
      const std::uint16_t delta = U16(deltas + 2 * i), range = U16(ranges + 2 * i);
      if (range == 0) return static_cast<std::uint16_t>(code + delta);
      std::uint16_t glyph = U16(ranges + 2 * i + range + 2 * (code - start));
      return glyph ? static_cast<std::uint16_t>(glyph + delta) : 0;
    }
    return 0;
  }

  std::uint16_t Advance(std::uint16_t glyph) const {
    if (glyph >= glyphCount_) glyph = 0;
    const size_t index = glyph < metricsCount_ ? glyph : metricsCount_ - 1u;
    return U16(hmtx_ + 4 * index);
  }

  std::string path_;
  bool bold_;
  std::string data_;
  size_t head_ = 0, hhea_ = 0, hmtx_ = 0, hmtxLength_ = 0, cmap_ = 0, maxp_ = 0, os2_ = 0, os2Length_ = 0;
  size_t unicodeMap_ = 0;
  std::uint16_t unitsPerEm_ = 0, metricsCount_ = 0, glyphCount_ = 0;
  std::array<int, 4> box_{};
  int ascent_ = 0, descent_ = 0, capHeight_ = 0;
  std::array<std::uint16_t, 256> glyph_{};
  std::array<std::uint16_t, 256> advance_{};
};

}  // namespace sirta
