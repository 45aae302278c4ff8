#pragma once
// Font metrics for laying out report texts. The core lays out with fixed
// metrics (the advance widths of Liberation Sans, which shares Arial's
// metrics), so every build breaks lines in the same places; the program may
// hand in other metrics.
#include "common/codepage.h"

namespace sirta {

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  // Width of a one-line text in template units: the sum of the widths of
  // its characters (no kerning), so that lines can be measured piece by piece.
  virtual double TextWidth(const Cp1251String& text, double sizePoints, bool bold) const = 0;
  // Width of one character in template units.
  virtual double CharWidth(unsigned char c, double sizePoints, bool bold) const {
    return TextWidth(Cp1251String(1, static_cast<char>(c)), sizePoints, bold);
  }
  // Distance between two lines in template units.
  virtual double LineHeight(double sizePoints, bool bold) const = 0;
};

// "Arial" as Liberation Sans measures it; Windows-1251 bytes.
class FixedFontMetrics : public FontMetrics {
 public:
  double TextWidth(const Cp1251String& text, double sizePoints, bool bold) const override;
  double CharWidth(unsigned char c, double sizePoints, bool bold) const override;
  double LineHeight(double sizePoints, bool bold) const override;
};

// Template units of a length in points.
inline double PointsToUnits(double points) { return points / 72.0 * 91.6256; }

}  // namespace sirta
