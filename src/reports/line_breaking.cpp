/*
 * Collects WrapLines' lines into strings: an emitted view may point into buffers WrapLines reuses,
 * so each is copied at once.
 */
#include "reports/line_breaking.h"

#include <string>
#include <vector>

#include "reports/report_engine.h"

namespace sirta {

using report_parts::WrapLines;

std::vector<Cp1251String> WrapText(const Cp1251String& text, double width, double sizePoints, bool bold,
                                   const FontMetrics& metrics, bool* brokeWord) {
  std::vector<Cp1251String> lines;
  WrapLines(text, width, sizePoints, bold, metrics, brokeWord,
            [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace sirta
