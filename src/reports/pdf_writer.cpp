#include "reports/pdf_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/version.h"
#include "reports/deflate.h"
#include "reports/font_metrics.h"
#include "reports/report_files.h"
#include "reports/truetype_font.h"
#include "reports/truetype_subset.h"

namespace fs = std::filesystem;

namespace sirta {

namespace {

// PDF points of one template unit.
constexpr double kPointsPerUnit = 72.0 / kTemplateUnitsPerInch;

// Compression of the page contents: the fastest level; page text is
// repetitive, and a register of a million employees writes gigabytes of it.
constexpr int kContentLevel = 1;
// The font subsets are small and written once: the default level, within a
// few bytes of the smallest at half its time (and a fraction of its
// compressor's memory).
constexpr int kFontLevel = 6;


std::optional<std::string> FileIn(const fs::path& directory, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (auto found = FindPathIgnoringCase((directory / name).string()); found && FileExists(*found)) return *found;
  return std::nullopt;
}

std::optional<ReportFontFiles> FontsIn(const fs::path& directory) {
  auto regular = FileIn(directory, {"LiberationSans-Regular.ttf", "arial.ttf"});
  auto bold = FileIn(directory, {"LiberationSans-Bold.ttf", "arialbd.ttf"});
  if (!regular || !bold) return std::nullopt;
  return ReportFontFiles{*regular, *bold};
}

// ---------------------------------------------------------------------------
// Writing

// A number as written: in hundredths, rounded half away from zero.
std::int64_t Hundredths(double value) { return static_cast<std::int64_t>(value * 100 + (value < 0 ? -0.5 : 0.5)); }

// Room a number takes at most in PutHundredths.
constexpr size_t kNumberRoom = 24;

// Writes a number of hundredths at p, with at most two decimals and a blank
// after it; gives its end. Done by hand, a register writes millions of them.
char* PutHundredths(char* p, std::int64_t hundredths) {
  if (hundredths >= 0 && hundredths < 100000) {
    // a place on a page: written straight on
    const auto value = static_cast<unsigned>(hundredths);
    const unsigned whole = value / 100, fraction = value % 100;
    if (whole >= 100) *p++ = static_cast<char>('0' + whole / 100);
    if (whole >= 10) *p++ = static_cast<char>('0' + whole / 10 % 10);
    *p++ = static_cast<char>('0' + whole % 10);
    if (fraction) {
      *p++ = '.';
      *p++ = static_cast<char>('0' + fraction / 10);
      if (fraction % 10) *p++ = static_cast<char>('0' + fraction % 10);
    }
    *p++ = ' ';
    return p;
  }
  char buffer[2 * kNumberRoom];
  char* end = buffer + kNumberRoom;
  char* q = end;
  *--q = ' ';
  const bool negative = hundredths < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  magnitude /= 100;
  if (fraction) {
    if (fraction % 10) *--q = static_cast<char>('0' + fraction % 10);
    *--q = static_cast<char>('0' + fraction / 10);
    *--q = '.';
  }
  do {
    *--q = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--q = '-';
  // copied in one piece of a fixed size, the end decides how much counts
  std::memcpy(p, q, kNumberRoom);
  return p + (end - q);
}

void AppendHundredths(std::string& out, std::int64_t hundredths) {
  char buffer[kNumberRoom];
  out.append(buffer, PutHundredths(buffer, hundredths));
}

void AppendNumber(std::string& out, double value) { AppendHundredths(out, Hundredths(value)); }

// Writes a text that the compiler knows the length of.
template <size_t N>
char* Put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// Page content, written through a pointer: Room(n) makes room for n more
// bytes and gives where they go, Keep(end) keeps what was written up to end.
// No call and check for each number or text, as a string's append has; the
// buffer is kept from page to page.
class ContentBuffer {
 public:
  char* Room(size_t bytes) {
    if (capacity_ - size_ < bytes) Grow(size_ + bytes);
    return data_.get() + size_;
  }
  void Keep(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  void Clear() { size_ = 0; }
  size_t Size() const { return size_; }
  std::string_view View() const { return std::string_view(data_.get(), size_); }

 private:
  void Grow(size_t needed) {
    const size_t capacity = std::max({needed, 2 * capacity_, size_t{64 * 1024}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

const char kHex[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, unsigned value) {
  const char digits[4] = {kHex[(value >> 12) & 15], kHex[(value >> 8) & 15], kHex[(value >> 4) & 15], kHex[value & 15]};
  out.append(digits, 4);
}

// One face as the page content sees it: embedded or a named simple font;
// either way a character is its 1251 byte (the embedded font's encoding
// maps bytes to glyphs), one byte where glyph numbers would take two.
struct Face {
  const TrueTypeFont* font = nullptr;  // nullptr: not embedded
  bool bold = false;
  std::array<double, 256> advance1000{};
  double ascentEm = 1854.0 / 2048, descentEm = 434.0 / 2048;

  double WidthEm(std::string_view text) const {
    double sum = 0;
    for (unsigned char c : text) sum += advance1000[c];
    return sum / 1000.0;
  }
  // Each 1251 byte as it stands in a PDF literal string, escaped where it
  // must be. Binary bytes take half the room of hexadecimal, and the stream
  // is compressed anyway.
  std::array<std::array<char, 2>, 256> code{};
  std::array<std::uint8_t, 256> codeLength{};

  // Room a line of a number of bytes takes at most in PutText.
  static constexpr size_t TextRoom(size_t bytes) { return 2 * bytes + 6; }
  // Writes "(codes) Tj" of a line at p, gives its end; marks the bytes drawn
  // in used.
  char* PutText(char* p, std::string_view text, std::array<bool, 256>& used) const {
    *p++ = '(';
    for (unsigned char c : text) {
      // both bytes copied, the length decides how many count
      std::memcpy(p, code[c].data(), 2);
      p += codeLength[c];
      used[c] = true;
    }
    return Put(p, ") Tj\n");
  }
};

// One byte of a literal string; a carriage return would be read as a line
// feed, so it is escaped with the delimiters and the backslash.
void AppendEscaped(std::array<char, 2>& code, std::uint8_t& length, unsigned value) {
  if (value == '(' || value == ')' || value == '\\') {
    code[length++] = '\\';
    code[length++] = static_cast<char>(value);
  } else if (value == '\r') {
    code[length++] = '\\';
    code[length++] = 'r';
  } else {
    code[length++] = static_cast<char>(value);
  }
}

Face MakeFace(const TrueTypeFont* font, bool bold) {
  Face face;
  face.font = font;
  face.bold = bold;
  for (int byte = 0; byte < 256; ++byte) {
    const auto index = static_cast<size_t>(byte);
    AppendEscaped(face.code[index], face.codeLength[index], static_cast<unsigned>(byte));
  }
  if (font) {
    for (int byte = 0; byte < 256; ++byte) face.advance1000[byte] = font->Advance1000(static_cast<unsigned char>(byte));
    face.ascentEm = font->AscentEm();
    face.descentEm = font->DescentEm();
  } else {
    // the engine's own Liberation Sans widths
    FixedFontMetrics metrics;
    for (int byte = 0; byte < 256; ++byte)
      face.advance1000[byte] =
          metrics.TextWidth(std::string(1, static_cast<char>(byte)), 1, bold) / PointsToUnits(1) * 1000.0;
  }
  return face;
}

class PdfFile {
 public:
  explicit PdfFile(std::ostream& out) : out_(out) {}

  int Reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
  }
  void Begin(int object) {
    offsets_[static_cast<size_t>(object - 1)] = written_;
    Put(std::to_string(object) + " 0 obj\n");
  }
  void Object(int object, const std::string& body) {
    Begin(object);
    Put(body);
    Put("\nendobj\n");
  }
  void Stream(int object, const std::string& dictionary, std::string_view data) {
    Begin(object);
    Put("<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
    Put(data);
    Put("\nendstream\nendobj\n");
  }
  // A stream stored compressed.
  void CompressedStream(int object, const std::string& dictionary, std::string_view data, Deflater& compressor) {
    Stream(object, (dictionary.empty() ? "" : dictionary + " ") + "/Filter /FlateDecode", compressor.Compress(data));
  }
  void Put(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    written_ += text.size();
  }
  void Finish(int catalog, const std::string& information) {
    const std::uint64_t xref = written_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    char line[24];
    for (auto offset : offsets_) {
      std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
      table += line;
    }
    Put(table);
    Put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(catalog) +
        " 0 R /Info " + information + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  }

 private:
  std::ostream& out_;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;
};

std::string Reference(int object) { return std::to_string(object) + " 0 R"; }

// A text string of the document information: UTF-16 with its byte order
// mark, written in hexadecimal (any Windows-1251 text, Cyrillic included).
std::string InfoText(const Cp1251String& text) {
  std::string out = "<FEFF";
  for (unsigned char c : text) AppendHex16(out, c < 0x20 ? 0x20 : AnsiToUnicode(c));
  return out + ">";
}

// A PDF name from a font file's name: letters, digits and '-'.
std::string FontName(const std::string& path) {
  std::string stem = fs::path(path).stem().string(), name;
  for (char c : stem)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') name += c;
  return name.empty() ? "Arial" : name;
}

void AppendHex8(std::string& out, unsigned value) {
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

// A CMap of one-byte codes: what follows "begincmap" (its system, name and
// type), then its entries in blocks of at most 100, as the format wants,
// each written by entry(map, i); kind is "bfchar" or "cidchar".
template <class Entry>
std::string OneByteCMap(const std::string& head, const char* kind, size_t count, Entry&& entry) {
  std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + head +
                    "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  for (size_t from = 0; from < count; from += 100) {
    const size_t upto = std::min(count, from + 100);
    map += std::to_string(upto - from) + " begin" + kind + "\n";
    for (size_t i = from; i < upto; ++i) entry(map, i);
    map += std::string("end") + kind + "\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

// Each 1251 byte drawn (pairs[].first) to its character (pairs[].second).
std::string UnicodeMap(const std::array<std::pair<unsigned, char16_t>, 256>& pairs, size_t count) {
  return OneByteCMap(
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n",
      "bfchar", count, [&](std::string& map, size_t i) {
        map += '<';
        AppendHex8(map, pairs[i].first);
        map += "> <";
        AppendHex16(map, pairs[i].second);
        map += ">\n";
      });
}

constexpr const char* kIdentitySystem = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

// The encoding of an embedded face: each 1251 byte drawn (pairs[].first) to
// its glyph number, which is its CID. Bytes without a glyph stay unmapped
// and draw the missing glyph.
std::string GlyphMap(const std::string& name, const std::array<std::pair<unsigned, char16_t>, 256>& pairs,
                     size_t count, const TrueTypeFont& font) {
  return OneByteCMap(std::string(kIdentitySystem) + " def\n/CMapName /" + name + " def\n/CMapType 1 def\n", "cidchar",
                     count, [&](std::string& map, size_t i) {
                       map += '<';
                       AppendHex8(map, pairs[i].first);
                       map += "> " + std::to_string(font.Glyph(static_cast<unsigned char>(pairs[i].first))) + "\n";
                     });
}

// The subset's name: six capital letters from the glyphs it holds, a "+"
// and the font's name, so that a reader tells different subsets apart.
std::string SubsetName(const std::string& name, const std::vector<std::uint16_t>& glyphs) {
  std::uint32_t hash = 2166136261u;
  for (auto glyph : glyphs) hash = (hash ^ glyph) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
  return tag + "+" + name;
}

// The objects of one face, the font dictionary under fontObject; only the
// characters the pages use (used[byte]) are embedded and mapped.
void WriteFont(PdfFile& pdf, int fontObject, const Face& face, const std::array<bool, 256>& used,
               Deflater& compressor) {
  std::array<std::pair<unsigned, char16_t>, 256> pairs{};
  size_t count = 0;
  if (face.font) {
    const TrueTypeFont& font = *face.font;
    const int cidFont = pdf.Reserve(), descriptor = pdf.Reserve(), file = pdf.Reserve(), toUnicode = pdf.Reserve(),
              encoding = pdf.Reserve();
    std::vector<std::uint16_t> glyphs;
    for (int byte = 0x20; byte < 256; ++byte)
      if (used[static_cast<size_t>(byte)]) glyphs.push_back(font.Glyph(static_cast<unsigned char>(byte)));
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    const std::string name = SubsetName(FontName(font.Path()), glyphs);
    // Each glyph's width given once; bytes that draw the same glyph read as
    // the first of them, as the glyph is one character to a reader.
    std::array<std::pair<unsigned, char16_t>, 256> firstOfGlyph{};
    size_t glyphCount = 0;
    std::string widths = "[";
    for (int byte = 0x20; byte < 256; ++byte) {
      if (!used[static_cast<size_t>(byte)]) continue;
      const std::uint16_t glyph = font.Glyph(static_cast<unsigned char>(byte));
      if (glyph == 0) continue;
      const auto end = firstOfGlyph.begin() + static_cast<std::ptrdiff_t>(glyphCount);
      auto first = std::find_if(firstOfGlyph.begin(), end, [&](const auto& pair) { return pair.first == glyph; });
      if (first == end) {
        *first = {glyph, AnsiToUnicode(static_cast<unsigned char>(byte))};
        ++glyphCount;
        widths += std::to_string(glyph) + " [";
        AppendNumber(widths, face.advance1000[static_cast<size_t>(byte)]);
        widths += "] ";
      }
      pairs[count++] = {static_cast<unsigned>(byte), first->second};
    }
    widths += "]";
    pdf.Object(fontObject, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding " + Reference(encoding) +
                               " /DescendantFonts [" + Reference(cidFont) + "] /ToUnicode " + Reference(toUnicode) +
                               " >>");
    pdf.Object(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                            " " + kIdentitySystem + " /FontDescriptor " +
                            Reference(descriptor) + " /CIDToGIDMap /Identity /DW 0 /W " + widths + " >>");
    std::string box;
    for (int value : font.Box()) AppendNumber(box, font.Scaled(value));
    std::string descriptorText = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" + box +
                                 "] /ItalicAngle 0 /Ascent ";
    AppendNumber(descriptorText, font.Scaled(font.Ascent()));
    descriptorText += "/Descent ";
    AppendNumber(descriptorText, font.Scaled(font.Descent()));
    descriptorText += "/CapHeight ";
    AppendNumber(descriptorText, font.Scaled(font.CapHeight()));
    descriptorText += std::string("/StemV ") + (face.bold ? "140" : "80") + " /FontFile2 " + Reference(file) + " >>";
    pdf.Object(descriptor, descriptorText);
    const std::string subset = SubsetTrueType(font.Data(), glyphs, font.Path());
    pdf.CompressedStream(file, "/Length1 " + std::to_string(subset.size()), subset, compressor);
    pdf.CompressedStream(toUnicode, "", UnicodeMap(pairs, count), compressor);
    const std::string encodingName = name + "-1251";
    pdf.CompressedStream(encoding, "/Type /CMap /CMapName /" + encodingName + " " + kIdentitySystem,
                         GlyphMap(encodingName, pairs, count, font), compressor);
    return;
  }
  // Not embedded: "Arial" by name, the 1251 bytes named through /Differences.
  const int toUnicode = pdf.Reserve();
  std::string differences = "[128";
  for (int byte = 0x80; byte < 256; ++byte) {
    const char16_t code = AnsiToUnicode(static_cast<unsigned char>(byte));
    if (byte == 0x98) {
      differences += " /.notdef";
      continue;
    }
    differences += " /uni";
    AppendHex16(differences, code);
  }
  differences += "]";
  for (int byte = 0x20; byte < 256; ++byte)
    if (byte != 0x98) pairs[count++] = {static_cast<unsigned>(byte), AnsiToUnicode(static_cast<unsigned char>(byte))};
  std::string widths = "[";
  for (int byte = 0x20; byte < 256; ++byte) AppendNumber(widths, face.advance1000[static_cast<size_t>(byte)]);
  widths += "]";
  pdf.Object(fontObject, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") +
                             (face.bold ? "Arial,Bold" : "Arial") + " /FirstChar 32 /LastChar 255 /Widths " + widths +
                             " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " +
                             differences + " >> /ToUnicode " + Reference(toUnicode) + " >>");
  pdf.CompressedStream(toUnicode, "", UnicodeMap(pairs, count), compressor);
}

// The content of one page, drawn as the Qt renderer draws it: every frame
// line in one path stroked once, then the text in one text object.
class PageContent {
 public:
  PageContent(const Face& regular, const Face& bold, double pageHeightPoints)
      : regular_(regular), bold_(bold), height_(pageHeightPoints) {}

  void SetPageHeight(double pageHeightPoints) { height_ = pageHeightPoints; }
  // The characters drawn so far, regular and bold.
  std::array<bool, 256> usedRegular{}, usedBold{};

  // Appends the page's content to out.
  void Draw(const PreparedPage& page, ContentBuffer& out) {
    out_ = &out;
    char* p = out.Room(32 + kNumberRoom);
    p = Put(p, "0 g 0 G\n");
    p = PutHundredths(p, Hundredths(kPointsPerUnit));
    out.Keep(Put(p, "w 2 J\n"));
    const size_t beforeFrames = out.Size();
    horizontal_.clear();
    vertical_.clear();
    for (const auto& text : page.texts) Frames(text);
    PutLines(horizontal_, false);
    PutLines(vertical_, true);
    if (out.Size() != beforeFrames) out.Keep(Put(out.Room(2), "S\n"));
    bool inText = false;
    const Face* current = nullptr;
    double currentSize = -1;
    for (const auto& text : page.texts) {
      if (!text.HasText()) continue;
      p = out.Room(16 + kNumberRoom);
      if (!inText) {
        p = Put(p, "BT\n");
        inText = true;
      }
      const Face& face = text.bold ? bold_ : regular_;
      if (&face != current || text.fontSize != currentSize) {
        p = Put(p, "/F1 ");
        p[-2] = text.bold ? '2' : '1';
        p = PutHundredths(p, Hundredths(text.fontSize));
        p = Put(p, "Tf\n");
        current = &face;
        currentSize = text.fontSize;
      }
      out.Keep(p);
      Lines(page, text, face);
    }
    if (inText) out.Keep(Put(out.Room(3), "ET\n"));
    out_ = nullptr;
  }

 private:
  double X(double units) const { return units * kPointsPerUnit; }
  double Y(double units) const { return height_ - units * kPointsPerUnit; }

  // A frame line across the page (at a height, from x to x) or down it (at
  // an x, from y to y), in hundredths of a point as written.
  struct Segment {
    std::int64_t at, from, to;
  };

  // Adds a line, joined to one gathered lately on the same row (column)
  // that it touches or overlaps: stroked with square ends, one line covers
  // what the two covered. Only the last few are looked at: cells come row
  // by row, and a line left unjoined is drawn all the same.
  static void Add(std::vector<Segment>& lines, std::int64_t at, std::int64_t a, std::int64_t b) {
    const Segment line = a <= b ? Segment{at, a, b} : Segment{at, b, a};
    constexpr size_t kLookBack = 24;
    const size_t stop = lines.size() > kLookBack ? lines.size() - kLookBack : 0;
    for (size_t i = lines.size(); i-- > stop;) {
      Segment& other = lines[i];
      if (other.at != line.at || line.from > other.to || line.to < other.from) continue;
      other.from = std::min(other.from, line.from);
      other.to = std::max(other.to, line.to);
      return;
    }
    lines.push_back(line);
  }

  // A box's frame lines are gathered, not written: an edge that two
  // neighbouring cells share is drawn once (Add). A whole frame is the
  // rectangle of its corner, width and height, each rounded, its far corner
  // their sum, as a reader computes a rectangle ("re") of the same numbers.
  void Frames(const PreparedText& text) {
    if (!text.frames) return;
    const double left = text.left, top = text.top, right = left + text.width, bottom = top + text.height;
    if (text.frames == kFrameBox) {
      const std::int64_t x = Hundredths(X(left)), y = Hundredths(Y(bottom));
      const std::int64_t width = Hundredths(text.width * kPointsPerUnit), height = Hundredths(text.height * kPointsPerUnit);
      if (width <= 0 || height <= 0) {
        // a rectangle without inside stays one: its turns are not a
        // line's square ends
        char* p = out_->Room(4 * kNumberRoom + 3);
        for (const std::int64_t value : {x, y, width, height}) p = PutHundredths(p, value);
        out_->Keep(Put(p, "re\n"));
        return;
      }
      Add(horizontal_, y, x, x + width);
      Add(horizontal_, y + height, x, x + width);
      Add(vertical_, x, y, y + height);
      Add(vertical_, x + width, y, y + height);
      return;
    }
    const std::int64_t x1 = Hundredths(X(left)), x2 = Hundredths(X(right));
    const std::int64_t y1 = Hundredths(Y(top)), y2 = Hundredths(Y(bottom));
    if (text.frames & kFrameLeft) Add(vertical_, x1, y1, y2);
    if (text.frames & kFrameTop) Add(horizontal_, y1, x1, x2);
    if (text.frames & kFrameRight) Add(vertical_, x2, y1, y2);
    if (text.frames & kFrameBottom) Add(horizontal_, y2, x1, x2);
  }

  void PutLines(const std::vector<Segment>& lines, bool down) {
    char* p = out_->Room(lines.size() * (4 * kNumberRoom + 4));
    for (const Segment& line : lines) {
      p = PutHundredths(p, down ? line.at : line.from);
      p = PutHundredths(p, down ? line.from : line.at);
      p = Put(p, "m ");
      p = PutHundredths(p, down ? line.at : line.to);
      p = PutHundredths(p, down ? line.to : line.at);
      p = Put(p, "l\n");
    }
    out_->Keep(p);
  }

  // Lines stacked in the box's own frame: along the text boxWidth, across it
  // boxHeight; each line centred on its line height, as Qt's AlignVCenter.
  // Each line's start is placed by a whole text matrix. (An offset from the
  // line before, Td, would be shorter, but a reader adds the offsets up in
  // floating point, and lines of one row would then differ in the last bits
  // of their baselines.)
  void Lines(const PreparedPage& page, const PreparedText& text, const Face& face) {
    const bool turned = text.rotation == 90;
    const double boxWidth = turned ? text.height : text.width, boxHeight = turned ? text.width : text.height;
    const double lineHeight = text.lineHeight;
    const double block = lineHeight * static_cast<double>(page.LineCount(text));
    double y = 0;
    switch (text.vertical) {
      case VerticalAlignment::Top: y = 0; break;
      case VerticalAlignment::Centre: y = (boxHeight - block) / 2; break;
      case VerticalAlignment::Bottom: y = boxHeight - block; break;
    }
    const double size = PointsToUnits(text.fontSize);  // the em in template units
    const double baseline = (lineHeight - (face.ascentEm + face.descentEm) * size) / 2 + face.ascentEm * size;
    const double room = boxWidth - 2 * text.padding;
    auto& used = text.bold ? usedBold : usedRegular;
    page.ForEachLine(text, [&](std::string_view line) {
      double x = text.padding;
      if (text.horizontal != HorizontalAlignment::Left) {
        const double width = face.WidthEm(line) * size;
        x += text.horizontal == HorizontalAlignment::Right ? room - width : (room - width) / 2;
      }
      const double along = x, across = y + baseline;
      char* p = out_->Room(16 + 2 * kNumberRoom + Face::TextRoom(line.size()));
      // turned: local x runs up the page from the box's bottom, local y rightwards
      if (turned) {
        p = Put(p, "0 1 -1 0 ");
        p = PutHundredths(p, Hundredths(X(text.left + across)));
        p = PutHundredths(p, Hundredths(Y(text.top + text.height - along)));
      } else {
        p = Put(p, "1 0 0 1 ");
        p = PutHundredths(p, Hundredths(X(text.left + along)));
        p = PutHundredths(p, Hundredths(Y(text.top + across)));
      }
      p = Put(p, "Tm ");
      out_->Keep(face.PutText(p, line, used));
      y += lineHeight;
    });
  }

  const Face& regular_;
  const Face& bold_;
  double height_;
  std::vector<Segment> horizontal_, vertical_;
  ContentBuffer* out_ = nullptr;
};

}  // namespace

std::optional<ReportFontFiles> FindReportFonts(const std::string& fontDirectory) {
  if (!fontDirectory.empty()) return FontsIn(NativePath(fontDirectory));
  if (auto directory = EnvironmentVariable("SIRTA_FONT_DIR"); directory && !directory->empty())
    if (auto found = FontsIn(NativePath(*directory))) return found;
  std::vector<fs::path> directories;
#ifdef _WIN32
  auto windows = EnvironmentVariable("WINDIR");
  directories.push_back(fs::path(windows && !windows->empty() ? *windows : std::string("C:\\Windows")) / "Fonts");
#else
  directories = {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
                 "/usr/share/fonts/liberation-sans", "/usr/share/fonts/TTF", "/usr/local/share/fonts",
                 "/Library/Fonts"};
#endif
  for (const auto& directory : directories)
    if (auto found = FontsIn(directory)) return found;
  return std::nullopt;
}

PdfWriteResult WritePdf(const PreparedReport& report, const std::string& path,
                        const std::optional<ReportFontFiles>& fonts) {
  std::optional<ReportFontFiles> files = fonts ? fonts : FindReportFonts();
  std::optional<TrueTypeFont> regularFont, boldFont;
  if (files && (files->regular.empty() || files->bold.empty())) files.reset();
  if (files) {
    regularFont.emplace(files->regular, false);
    boldFont.emplace(files->bold, true);
  }
  const Face regular = MakeFace(regularFont ? &*regularFont : nullptr, false);
  const Face bold = MakeFace(boldFont ? &*boldFont : nullptr, true);

  WriteReportFileWith(path, [&](std::ostream& stream) {
    PdfFile pdf(stream);
    pdf.Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const int catalog = pdf.Reserve(), pages = pdf.Reserve(), resources = pdf.Reserve(), information = pdf.Reserve();
    const int regularObject = pdf.Reserve(), boldObject = pdf.Reserve();
    std::string kids;
    // A report without pages still makes a file with one empty page.
    const PreparedPage blank;
    const size_t count = std::max<size_t>(report.pages.size(), 1);
    PageContent content(regular, bold, 0);
    // Each page is drawn, compressed and written before the next: its
    // content stays in the processor's cache, and the buffers are the same
    // for every page. (Compressing on a second thread while the next pages
    // were drawn saved less time than handing the pages over cost.)
    ContentBuffer drawn;
    Deflater deflater(kContentLevel);
    std::string pageText;
    for (size_t i = 0; i < count; ++i) {
      const auto held = report.pages.empty() ? nullptr : report.pages.Page(i);
      const PreparedPage& page = held ? *held : blank;
      const double width = page.paperWidth / 254.0 * 72.0, height = page.paperHeight / 254.0 * 72.0;
      content.SetPageHeight(height);
      drawn.Clear();
      content.Draw(page, drawn);
      const int pageObject = pdf.Reserve(), contentObject = pdf.Reserve();
      kids += Reference(pageObject) + " ";
      pageText = "<< /Type /Page /Parent " + Reference(pages) + " /MediaBox [0 0 ";
      AppendNumber(pageText, width);
      AppendNumber(pageText, height);
      pageText += "] /Resources " + Reference(resources) + " /Contents " + Reference(contentObject) + " >>";
      pdf.Object(pageObject, pageText);
      pdf.Stream(contentObject, "/Filter /FlateDecode", deflater.Compress(drawn.View()));
    }
    pdf.Object(pages, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    pdf.Object(resources, "<< /ProcSet [/PDF /Text] /Font << /F1 " + Reference(regularObject) + " /F2 " +
                              Reference(boldObject) + " >> >>");
    std::string info = "<< /Title " + InfoText(report.documentTitle.empty() ? report.title : report.documentTitle);
    if (!report.documentAuthor.empty()) info += " /Author " + InfoText(report.documentAuthor);
    info += " /Creator " + InfoText(Win1251("Сирта XML ") + ProgramVersion()) + " /Producer (sirta-bank) >>";
    pdf.Object(information, info);
    Deflater fontCompressor(kFontLevel);
    WriteFont(pdf, regularObject, regular, content.usedRegular, fontCompressor);
    WriteFont(pdf, boldObject, bold, content.usedBold, fontCompressor);
    pdf.Object(catalog, "<< /Type /Catalog /Pages " + Reference(pages) + " >>");
    pdf.Finish(catalog, Reference(information));
  });
  return PdfWriteResult{files.has_value()};
}

}  // namespace sirta
