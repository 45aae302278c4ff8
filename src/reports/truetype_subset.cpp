/*
 * Builds a smaller TrueType file for embedding. It finds the glyphs to keep, following composite
 * parts, and rebuilds glyf and loca so every other glyph is empty but keeps its number. It zeroes
 * the metrics of glyphs not kept, copies a fixed set of tables, and writes a new directory and
 * checksums. The input is read only through TrueTypeReader, so any offset outside the data raises
 * SirtaError naming path.
 */
#include "reports/truetype_subset.h"

#include <algorithm>
#include <map>

#include "common/codepage.h"
#include "common/errors.h"
#include "reports/truetype_font.h"

namespace sirta {

namespace {

void PutU16(std::string& out, unsigned value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}
void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xFFFF);
}
void SetU16(std::string& out, size_t at, unsigned value) {
  out[at] = static_cast<char>((value >> 8) & 0xFF);
  out[at + 1] = static_cast<char>(value & 0xFF);
}
void SetU32(std::string& out, size_t at, std::uint32_t value) {
  SetU16(out, at, value >> 16);
  SetU16(out, at + 2, value & 0xFFFF);
}

// Adds big-endian 32-bit words modulo 2^32 and pads the last partial word with zeros: "ABCDE" sums
// 0x41424344 and 0x45000000.
std::uint32_t Checksum(std::string_view data) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// Flags of a composite glyph's component record.
constexpr unsigned kArgsAreWords = 0x0001, kHaveScale = 0x0008, kMoreComponents = 0x0020, kHaveXYScale = 0x0040,
                   kHaveTwoByTwo = 0x0080;

}  // namespace

std::string SubsetTrueType(const std::string& data, const std::vector<std::uint16_t>& glyphs, const std::string& path) {
  const TrueTypeReader font(data, path);
  std::map<std::string, std::string_view> tables = font.Tables();
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"})
    if (!tables.count(tag)) font.Fail();
  const std::string_view head = tables["head"], maxp = tables["maxp"], hhea = tables["hhea"];
  const std::string_view loca = tables["loca"], glyf = tables["glyf"], hmtx = tables["hmtx"];
  // These sizes keep the reads at head offset 50, maxp offset 4 and hhea offset 34, and the later
  // writes into head, inside their tables.
  if (head.size() < 54 || maxp.size() < 6 || hhea.size() < 36) font.Fail();
  const size_t headAt = static_cast<size_t>(head.data() - data.data());
  const size_t locaAt = static_cast<size_t>(loca.data() - data.data());
  const size_t glyfAt = static_cast<size_t>(glyf.data() - data.data());
  const bool longOffsets = font.U16(headAt + 50) != 0;
  const size_t glyphCount = font.U16(static_cast<size_t>(maxp.data() - data.data()) + 4);
  const size_t metricsCount = font.U16(static_cast<size_t>(hhea.data() - data.data()) + 34);
  // loca must hold glyphCount + 1 offsets, and hmtx must hold the long metrics plus a bearing for
  // each later glyph, so every index used below stays in range.
  if (loca.size() < (glyphCount + 1) * (longOffsets ? 4 : 2) || metricsCount == 0 || metricsCount > glyphCount ||
      hmtx.size() < metricsCount * 4 + (glyphCount - metricsCount) * 2)
    font.Fail();
  auto glyphRange = [&](size_t glyph) {
    // A short loca holds half the byte offset.
    const size_t begin = longOffsets ? font.U32(locaAt + 4 * glyph) : size_t{font.U16(locaAt + 2 * glyph)} * 2;
    const size_t end = longOffsets ? font.U32(locaAt + 4 * glyph + 4) : size_t{font.U16(locaAt + 2 * glyph + 2)} * 2;
    if (begin > end || end > glyf.size()) font.Fail();
    return std::pair{begin, end};
  };

  // The glyphs kept: those asked for, glyph 0 and the parts of composites.
  std::vector<bool> keep(glyphCount, false);
  // Glyph 0 is always kept. Requested numbers beyond the font are dropped, and the keep flags end
  // repeated or cyclic references.
  std::vector<size_t> pending{0};
  for (auto glyph : glyphs)
    if (glyph < glyphCount) pending.push_back(glyph);
  while (!pending.empty()) {
    const size_t glyph = pending.back();
    pending.pop_back();
    if (keep[glyph]) continue;
    keep[glyph] = true;
    const auto [begin, end] = glyphRange(glyph);
    // A glyph is composite only if it has a full 10-byte header and a negative contour count; its
    // component records follow that header.
    if (end - begin < 10 || static_cast<std::int16_t>(font.U16(glyfAt + begin)) >= 0) continue;
    size_t at = glyfAt + begin + 10;
    unsigned flags = 0;
    do {
      if (at + 4 > glyfAt + end) font.Fail();
      flags = font.U16(at);
      const size_t component = font.U16(at + 2);
      if (component >= glyphCount) font.Fail();
      pending.push_back(component);
      // Each record holds flags and a glyph index, then two arguments as words or bytes, then
      // zero, one, two or four scale values.
      at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
      if (flags & kHaveScale) at += 2;
      else if (flags & kHaveXYScale) at += 4;
      else if (flags & kHaveTwoByTwo) at += 8;
    } while (flags & kMoreComponents);
  }

  // glyf and loca: the kept outlines, each on a four-byte boundary.
  std::string newGlyf;
  std::vector<std::uint32_t> offsets;
  offsets.reserve(glyphCount + 1);
  for (size_t glyph = 0; glyph < glyphCount; ++glyph) {
    // A glyph not kept gets the same offset as the next glyph, so it is empty and the glyph
    // numbers do not shift.
    offsets.push_back(static_cast<std::uint32_t>(newGlyf.size()));
    if (!keep[glyph]) continue;
    const auto [begin, end] = glyphRange(glyph);
    newGlyf.append(glyf.substr(begin, end - begin));
    newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
  }
  offsets.push_back(static_cast<std::uint32_t>(newGlyf.size()));
  // Offsets are multiples of four, so the largest below 0x20000 is 0x1FFFC, and half of it
  // (0xFFFE) fits in 16 bits.
  const bool shortLoca = newGlyf.size() < 0x20000;
  std::string newLoca;
  for (auto offset : offsets) shortLoca ? PutU16(newLoca, offset / 2) : PutU32(newLoca, offset);

  // hmtx: the metrics of glyphs not kept zeroed, so that they pack well.
  std::string newHmtx(hmtx.substr(0, metricsCount * 4 + (glyphCount - metricsCount) * 2));
  for (size_t glyph = 0; glyph < glyphCount; ++glyph) {
    if (keep[glyph]) continue;
    if (glyph < metricsCount)
      SetU32(newHmtx, glyph * 4, 0);
    else
      SetU16(newHmtx, metricsCount * 4 + (glyph - metricsCount) * 2, 0);
  }
  // The widths of glyphs past the metrics count are those of the last
  // metric: keep that one as it was.
  newHmtx.replace((metricsCount - 1) * 4, 4, hmtx.substr((metricsCount - 1) * 4, 4));

  std::string newHead(head);
  SetU32(newHead, 8, 0);  // checkSumAdjustment, set at the end
  // indexToLocFormat must match the loca built above.
  SetU16(newHead, 50, shortLoca ? 0 : 1);

  std::map<std::string, std::string> out;
  out["head"] = std::move(newHead);
  out["hhea"] = std::string(hhea);
  out["maxp"] = std::string(maxp);
  out["hmtx"] = std::move(newHmtx);
  out["loca"] = std::move(newLoca);
  out["glyf"] = std::move(newGlyf);
  for (const char* tag : {"cvt ", "fpgm", "prep", "gasp", "OS/2"})
    if (tables.count(tag)) out[tag] = std::string(tables[tag]);
  // A post table shorter than its 32-byte header is left out.
  if (tables.count("post") && tables["post"].size() >= 32) {
    std::string post(tables["post"].substr(0, 32));
    SetU32(post, 0, 0x00030000);  // version 3: no glyph names
    out["post"] = std::move(post);
  }

  // The file: offset table, table records in tag order, the tables.
  const size_t count = out.size();
  unsigned power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  std::string file;
  PutU32(file, 0x00010000);
  PutU16(file, static_cast<unsigned>(count));
  PutU16(file, power * 16);
  PutU16(file, log2);
  PutU16(file, static_cast<unsigned>(count * 16 - power * 16));
  size_t offset = 12 + 16 * count;
  // std::map orders tags bytewise, the sorted order the directory needs. Each offset advances by
  // the table length rounded up to four, matching the padding the next loop writes.
  for (const auto& [tag, table] : out) {
    file += tag;
    PutU32(file, Checksum(table));
    PutU32(file, static_cast<std::uint32_t>(offset));
    PutU32(file, static_cast<std::uint32_t>(table.size()));
    offset += (table.size() + 3) / 4 * 4;
  }
  size_t headOffset = 0;
  for (const auto& [tag, table] : out) {
    if (tag == "head") headOffset = file.size();
    file += table;
    file.append((4 - file.size() % 4) % 4, '\0');
  }
  // The head field was zeroed, so the sum over the whole file does not include the adjustment
  // itself.
  SetU32(file, headOffset + 8, 0xB1B0AFBAu - Checksum(file));
  return file;
}

}  // namespace sirta
