/*
 * Loads a TrueType file whole and reads the metrics a PDF font needs through TrueTypeReader's
 * bounds-checked big-endian reads. The constructor finds the tables by tag. It then fills two
 * 256-entry arrays, glyph and advance for each byte, so later width lookups need no parsing.
 */
#include "reports/truetype_font.h"

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_utils.h"

namespace sirta {

void TrueTypeReader::Fail() const { throw SirtaError(Win1251("Файл шрифта поврежден: ") + path_); }

std::map<std::string, std::string_view> TrueTypeReader::Tables() const {
  std::map<std::string, std::string_view> tables;
  // Records start at byte 12, 16 bytes each: the tag, then offset at +8 and length at +12. Bytes
  // rejects any table that runs past the file.
  const size_t count = U16(4);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 12 + 16 * i;
    tables[std::string(Bytes(entry, 4))] = Bytes(U32(entry + 8), U32(entry + 12));
  }
  return tables;
}

TrueTypeFont::TrueTypeFont(const std::string& path, bool bold)
    : path_(path), bold_(bold), data_(ReadWholeFile(path)), read_(data_, path) {
  for (const auto& [tag, table] : read_.Tables()) {
    const size_t offset = read_.OffsetOf(table), length = table.size();
    if (tag == "head") head_ = offset;
    if (tag == "hhea") hhea_ = offset;
    if (tag == "hmtx") hmtx_ = offset, hmtxLength_ = length;
    if (tag == "cmap") cmap_ = offset;
    if (tag == "maxp") maxp_ = offset;
    if (tag == "OS/2") os2_ = offset, os2Length_ = length;
  }
  // An offset of zero means the table was not found.
  if (!head_ || !hhea_ || !hmtx_ || !cmap_ || !maxp_) read_.Fail();
  unitsPerEm_ = read_.U16(head_ + 18);
  if (unitsPerEm_ == 0) read_.Fail();
  for (int i = 0; i < 4; ++i) box_[i] = read_.S16(head_ + 36 + 2 * i);
  ascent_ = read_.S16(hhea_ + 4);
  descent_ = read_.S16(hhea_ + 6);
  metricsCount_ = read_.U16(hhea_ + 34);
  glyphCount_ = read_.U16(maxp_ + 4);
  // Advance reads 4-byte entries up to metricsCount, so at least one entry must exist and all of
  // them must fit in hmtx.
  if (metricsCount_ == 0 || size_t{metricsCount_} * 4 > hmtxLength_) read_.Fail();
  capHeight_ = ascent_;
  // sCapHeight is taken only from OS/2 version 2 or later with at least 90 bytes; otherwise the
  // ascent is used.
  if (os2_ && os2Length_ >= 90 && read_.U16(os2_) >= 2) capHeight_ = read_.S16(os2_ + 88);
  FindUnicodeMap();
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes below 0x20 draw glyph 0.
    glyph_[byte] = byte < 0x20 ? 0 : GlyphOf(AnsiToUnicode(static_cast<unsigned char>(byte)));
    advance_[byte] = Advance(glyph_[byte]);
  }
}

void TrueTypeFont::FindUnicodeMap() {
  const size_t count = read_.U16(cmap_ + 2);
  for (size_t i = 0; i < count; ++i) {
    const size_t record = cmap_ + 4 + 8 * i;
    const std::uint16_t platform = read_.U16(record), encoding = read_.U16(record + 2);
    const size_t offset = cmap_ + read_.U32(record + 4);
    // A format-4 subtable on platform 3, encoding 1 ends the search; a platform 0 one is kept only
    // until such a record follows.
    if (((platform == 3 && encoding == 1) || platform == 0) && read_.U16(offset) == 4) {
      unicodeMap_ = offset;
      if (platform == 3) return;
    }
  }
  if (!unicodeMap_) read_.Fail();
}

std::uint16_t TrueTypeFont::GlyphOf(char32_t code) const {
  if (code > 0xFFFF) return 0;
  const size_t table = unicodeMap_;
  const size_t segments = read_.U16(table + 6) / 2;
  const size_t ends = table + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
               ranges = deltas + 2 * segments;
  for (size_t i = 0; i < segments; ++i) {
    if (read_.U16(ends + 2 * i) < code) continue;
    const std::uint16_t start = read_.U16(starts + 2 * i);
    // Segments are sorted by end code, so the first segment whose end reaches the code decides; if
    // its start is above the code, no segment holds the code.
    if (start > code) return 0;
    const std::uint16_t delta = read_.U16(deltas + 2 * i), range = read_.U16(ranges + 2 * i);
    // The sum wraps at 16 bits: code 0x41 with delta 0xFFE3 gives glyph 36.
    if (range == 0) return static_cast<std::uint16_t>(code + delta);
    std::uint16_t glyph = read_.U16(ranges + 2 * i + range + 2 * (code - start));
    return glyph ? static_cast<std::uint16_t>(glyph + delta) : 0;
  }
  return 0;
}

std::uint16_t TrueTypeFont::Advance(std::uint16_t glyph) const {
  if (glyph >= glyphCount_) glyph = 0;
  // Glyphs past metricsCount share the last advance: with 3 metrics, glyph 7 reads entry 2. Glyphs
  // outside the font take glyph 0's advance.
  const size_t index = glyph < metricsCount_ ? glyph : metricsCount_ - 1u;
  return read_.U16(hmtx_ + 4 * index);
}

}  // namespace sirta
