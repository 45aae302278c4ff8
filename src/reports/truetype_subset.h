#pragma once
// A TrueType font cut down to the glyphs a document draws, for embedding in
// a PDF file. Our own small subsetter, the same on every platform (Linux and
// the MinGW build for Windows alike): glyph numbers stay as they are (the PDF
// refers to glyphs by number through an identity map), the outlines of the
// glyphs not drawn are emptied, the parts of composite glyphs are kept, and
// only the tables a PDF reader needs are written (no character map, names,
// kerning or layout tables; "post" without glyph names).
#include <cstdint>
#include <string>
#include <vector>

namespace sirta {

// The font file data with only the outlines of `glyphs` (glyph 0, the
// missing-character box, always kept). Raises SirtaError naming `path` for a
// font file it cannot read.
std::string SubsetTrueType(const std::string& data, const std::vector<std::uint16_t>& glyphs, const std::string& path);

}  // namespace sirta
