#pragma once
// The prepared-report file ("ved.frp"): the prepared pages in a readable
// text format described in docs/report_formats.md; written by the program,
// read by the viewer.
#include <string>

#include "reports/prepared_report.h"

namespace sirta {

Cp1251String PreparedReportToText(const PreparedReport& report);
// Raises SirtaError naming the line for a text that is not a prepared report.
PreparedReport PreparedReportFromText(const Cp1251String& text);

// Through a temporary file and a rename; raises IoError.
void WritePreparedReport(const PreparedReport& report, const std::string& path);
// Raises IoError for a missing, unreadable or damaged file.
PreparedReport ReadPreparedReport(const std::string& path);

}  // namespace sirta
