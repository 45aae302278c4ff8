#pragma once
// The report engine: evaluates the expressions of a template and lays its
// bands out on pages. No screen: the result is a PreparedReport.
//
// Expressions (inside square brackets in a field's text):
//   [Name]                        a report variable, else the template's default
//   [DModSpis.ApTSpis."FIELD"]    a field of the current record of a table
//   [LINE#]                       running number of the master-data band
//   [SUM(expression)]             sum over the master-data bands printed so far
//   [IF(condition, 'a', 'b')]
//   [NAME(arguments)]             any other function: the user-function handler
// plus numbers, quoted texts, + and -, and the comparisons = <> < > <= >=.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "reports/font_metrics.h"
#include "reports/prepared_report.h"
#include "reports/report_template.h"
#include "reports/report_variables.h"

namespace sirta {

// How a field value is wanted: the table's field is read in that kind.
enum class ValueKind { Text, Number, Date, Logical };

// Evaluates the text of an expression (without brackets) in the engine.
using ExpressionEvaluator = std::function<ReportValue(const Cp1251String& expression)>;

// A report function the engine does not know itself. The arguments are the
// texts of the argument expressions; a handler that does not know the name
// leaves result empty.
using UserFunctionHandler =
    std::function<void(const std::string& name, const Cp1251String& first, const Cp1251String& second,
                       const Cp1251String& third, std::optional<ReportValue>& result,
                       const ExpressionEvaluator& evaluate)>;

// Everything the engine reads while it prepares.
struct ReportData {
  // The master-data walk: first record, next record, end of data.
  std::function<void()> first;
  std::function<void()> next;
  std::function<bool()> eof;
  // Raised after the walk has moved to a record, before the record is printed.
  std::function<void()> onRecord;
  // The current master record as a message names it (table, record and
  // whose record it is); not set: the line number alone.
  std::function<Cp1251String()> describeRecord;
  // A field of the current record of a table by component name ("ApTSpis").
  // Raises SirtaError for an unknown table or field.
  std::function<ReportValue(const std::string& table, const std::string& field, ValueKind kind)> field;
  ReportVariables* variables = nullptr;
  UserFunctionHandler userFunction;
  const FontMetrics* metrics = nullptr;  // nullptr: FixedFontMetrics
  // Where the prepared pages are kept.
  PageStorage pageStorage;
  // Told after every finished page, with the pages so far. A page handed
  // out is final: later pages change none of it, so a screen may show the
  // pages while the rest is prepared. May raise (CancelledError to stop):
  // the preparation ends with that error.
  std::function<void(const PreparedPages& pages)> pageFinished;
};

// Layout constants in template units.
inline constexpr double kTextPadding = 2;      // kept free left and right inside a field
inline constexpr double kLeastTextPadding = 0.5;  // what a one-line text that needs it leaves of that
inline constexpr double kBottomMargin = 36;    // about 10 mm above the paper's bottom edge
inline constexpr double kGrowPadding = 2;      // above and below the lines of a field that grew

// Prepares the report. Raises SirtaError naming the report and the field for
// an expression the engine does not know.
PreparedReport PrepareReport(const ReportTemplate& report, const ReportData& data);
// The same into a report of the caller's, which then holds the pages as
// they are finished (a reference to it stays valid throughout): its title
// and document fields are set before the first page. After an error it
// holds what was prepared until then.
void PrepareReport(const ReportTemplate& report, const ReportData& data, PreparedReport& out);

// Display formats of fields, also used by the tests.
Cp1251String FormatValue(const ReportValue& value, DisplayFormat format, bool hideZeros);
// The value as money (texts read as decimal numbers); nothing for a text
// that is not a number.
std::optional<Money> ValueAsMoney(const ReportValue& value);
// The value as text with no display format.
Cp1251String ValueText(const ReportValue& value);

// Lines of a text broken at word boundaries to fit the width. A word longer
// than the width is broken between syllables with a hyphen (Russian), after
// a hyphen of its own, or else between characters (digits, for example).
// brokeWord, when given, tells whether a word had to be broken.
std::vector<Cp1251String> WrapText(const Cp1251String& text, double width, double sizePoints, bool bold,
                                   const FontMetrics& metrics, bool* brokeWord = nullptr);

}  // namespace sirta
