#pragma once
// A prepared page: positioned text boxes with their frame lines, ready to
// be drawn on screen, paper or PDF. Geometry is in template units
// (1/91.6256 inch) from the paper's top-left corner; texts are Windows-1251
// and already broken into lines by the engine, so every renderer prints the
// same lines.
//
// A register of a million employees holds millions of boxes, so a box is
// kept small: float geometry, one-byte look, its lines kept in its page's
// one string of text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"

namespace sirta {

inline constexpr double kTemplateUnitsPerInch = 91.6256;

enum class HorizontalAlignment : std::uint8_t { Left, Centre, Right };
enum class VerticalAlignment : std::uint8_t { Top, Centre, Bottom };

// Frame lines of a box, a bitwise or of these.
enum FrameLine : unsigned {
  kFrameNone = 0,
  kFrameLeft = 1u << 0,
  kFrameTop = 1u << 1,
  kFrameRight = 1u << 2,
  kFrameBottom = 1u << 3,
  kFrameBox = kFrameLeft | kFrameTop | kFrameRight | kFrameBottom,
};

// A box: where it is, how its text looks and where its lines are in its
// page's text (PreparedPage::Text).
struct PreparedText {
  float left = 0, top = 0, width = 0, height = 0;
  float fontSize = 10;    // points
  float lineHeight = 0;   // template units between two lines
  float padding = 0;      // template units kept free inside the box, left and right
  std::uint32_t textStart = 0, textSize = 0;  // its lines within PreparedPage::lines
  bool bold : 1 = false;  // bit fields: the look in one byte
  HorizontalAlignment horizontal : 2 = HorizontalAlignment::Left;
  VerticalAlignment vertical : 2 = VerticalAlignment::Top;
  std::uint8_t rotation = 0;  // 0, or 90: the text runs upwards
  std::uint8_t frames = kFrameNone;

  bool HasText() const { return textSize != 0; }
  friend bool operator==(const PreparedText&, const PreparedText&) = default;
};

// A page: its boxes, and the lines of all of them in one string (no string
// of its own for each box: a register of a million employees has millions).
struct PreparedPage {
  int paperWidth = 2100;   // tenths of a millimetre
  int paperHeight = 2970;
  std::vector<PreparedText> texts;
  // The boxes' lines one after another; a box's lines are each ended by
  // '\n' but the last; a box without text has none.
  Cp1251String lines;

  // Adds a box with its text (lines separated by '\n').
  PreparedText& Add(PreparedText box, std::string_view text) {
    box.textStart = static_cast<std::uint32_t>(lines.size());
    box.textSize = static_cast<std::uint32_t>(text.size());
    lines.append(text);
    texts.push_back(box);
    return texts.back();
  }
  // Adds a line to the last box added (its text is the last in lines):
  // its first line when first, else one more after a '\n'.
  void AddLineToLast(std::string_view line, bool first) {
    PreparedText& box = texts.back();
    if (!first) lines += '\n';
    lines.append(line);
    box.textSize = static_cast<std::uint32_t>(lines.size() - box.textStart);
  }

  std::string_view Text(const PreparedText& box) const {
    return std::string_view(lines).substr(box.textStart, box.textSize);
  }
  size_t LineCount(const PreparedText& box) const {
    const std::string_view text = Text(box);
    if (text.empty()) return 0;
    size_t count = 1;
    for (char c : text) count += c == '\n';
    return count;
  }
  // Calls f(std::string_view) for each line of the box in order.
  template <class F>
  void ForEachLine(const PreparedText& box, F&& f) const {
    const std::string_view text = Text(box);
    if (text.empty()) return;
    size_t start = 0;
    while (true) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) {
        f(text.substr(start));
        return;
      }
      f(text.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<Cp1251String> Lines(const PreparedText& box) const {
    std::vector<Cp1251String> result;
    ForEachLine(box, [&](std::string_view line) { result.emplace_back(line); });
    return result;
  }
  friend bool operator==(const PreparedPage&, const PreparedPage&) = default;
};

// Template units of a length in tenths of a millimetre.
inline double TenthsOfMillimetreToUnits(int tenths) { return tenths / 254.0 * kTemplateUnitsPerInch; }

}  // namespace sirta
