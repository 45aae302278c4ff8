#pragma once
// Prepared reports as PDF 1.4 files, without Qt: the pages drawn as the Qt
// renderer draws them (same positions, alignment, lines, frames one unit
// wide, turned texts), "Arial" embedded as TrueType from Liberation Sans
// Regular/Bold (or Arial itself on Windows), with a Unicode map so the text
// can be searched and copied.
#include <optional>
#include <string>

#include "reports/prepared_report.h"

namespace sirta {

struct ReportFontFiles {
  std::string regular;
  std::string bold;
};

// The font files for "Arial": in fontDirectory when given, else in the
// directory named by SIRTA_FONT_DIR, else in the system's font folders
// (Liberation Sans on Linux, Arial on Windows). Nothing when not found.
std::optional<ReportFontFiles> FindReportFonts(const std::string& fontDirectory = {});

struct PdfWriteResult {
  // False: no font files were found and the file names "Arial" without
  // embedding it (the reader's own font then draws the text).
  bool fontsEmbedded = false;
};

// Writes the report through a temporary file and a rename. Raises IoError
// naming the file when it cannot be written, SirtaError for a damaged font
// file. fonts: nothing to look them up with FindReportFonts; empty file
// names to name "Arial" without embedding it.
PdfWriteResult WritePdf(const PreparedReport& report, const std::string& path,
                        const std::optional<ReportFontFiles>& fonts = std::nullopt);

}  // namespace sirta
