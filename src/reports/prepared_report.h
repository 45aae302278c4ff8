#pragma once
// A prepared report: pages of positioned text boxes with their frame lines,
// ready to be drawn on screen, paper or PDF. Geometry is in template units
// (1/91.6256 inch) from the paper's top-left corner; texts are Windows-1251
// and already broken into lines by the engine, so every renderer prints the
// same lines.
//
// A register of a million employees holds millions of boxes, so a box is
// kept small: float geometry, one-byte look, its lines in one string.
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

struct PreparedText {
  float left = 0, top = 0, width = 0, height = 0;
  float fontSize = 10;    // points
  float lineHeight = 0;   // template units between two lines
  float padding = 0;      // template units kept free inside the box, left and right
  bool bold = false;
  HorizontalAlignment horizontal = HorizontalAlignment::Left;
  VerticalAlignment vertical = VerticalAlignment::Top;
  std::uint8_t rotation = 0;  // 0, or 90: the text runs upwards
  std::uint8_t frames = kFrameNone;
  // The lines, each ended by '\n' but the last; empty: no lines at all.
  Cp1251String text;

  size_t LineCount() const {
    if (text.empty()) return 0;
    size_t count = 1;
    for (char c : text) count += c == '\n';
    return count;
  }
  // Calls f(std::string_view) for each line in order.
  template <class F>
  void ForEachLine(F&& f) const {
    if (text.empty()) return;
    size_t start = 0;
    while (true) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        f(std::string_view(text).substr(start));
        return;
      }
      f(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<Cp1251String> Lines() const {
    std::vector<Cp1251String> lines;
    ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }
  friend bool operator==(const PreparedText&, const PreparedText&) = default;
};

struct PreparedPage {
  int paperWidth = 2100;   // tenths of a millimetre
  int paperHeight = 2970;
  std::vector<PreparedText> texts;
  friend bool operator==(const PreparedPage&, const PreparedPage&) = default;
};

class PreparedReport {
 public:
  Cp1251String title;  // the report component's name
  // The document's title and author as a reader shows them ("Реестр № 12
  // ..."); empty: not known.
  Cp1251String documentTitle;
  Cp1251String documentAuthor;
  std::vector<PreparedPage> pages;
  friend bool operator==(const PreparedReport&, const PreparedReport&) = default;
};

// Template units of a length in tenths of a millimetre.
inline double TenthsOfMillimetreToUnits(int tenths) { return tenths / 254.0 * kTemplateUnitsPerInch; }

}  // namespace sirta
