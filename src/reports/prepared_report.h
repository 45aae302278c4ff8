#pragma once
// A prepared report: pages of positioned text boxes with their frame lines,
// ready to be drawn on screen, paper or PDF. Geometry is in template units
// (1/91.6256 inch) from the paper's top-left corner; texts are Windows-1251
// and already broken into lines by the engine, so every renderer prints the
// same lines.
#include <string>
#include <vector>

#include "common/codepage.h"

namespace sirta {

inline constexpr double kTemplateUnitsPerInch = 91.6256;

enum class HorizontalAlignment { Left, Centre, Right };
enum class VerticalAlignment { Top, Centre, Bottom };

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
  double left = 0, top = 0, width = 0, height = 0;
  double fontSize = 10;  // points
  bool bold = false;
  HorizontalAlignment horizontal = HorizontalAlignment::Left;
  VerticalAlignment vertical = VerticalAlignment::Top;
  int rotation = 0;        // 0, or 90: the text runs upwards
  unsigned frames = kFrameNone;
  double lineHeight = 0;   // template units between two lines
  double padding = 0;      // template units kept free inside the box, left and right
  std::vector<Cp1251String> lines;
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
  std::vector<PreparedPage> pages;
  friend bool operator==(const PreparedReport&, const PreparedReport&) = default;
};

// Template units of a length in tenths of a millimetre.
inline double TenthsOfMillimetreToUnits(int tenths) { return tenths / 254.0 * kTemplateUnitsPerInch; }

}  // namespace sirta
