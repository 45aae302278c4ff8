#pragma once
// The template of a printed form: one page with bands of text fields, and the
// template's own list of report variables with their defaults. The file
// format ("bank\Reestr.frf", "bank\ForOpen.frf") is a readable text format
// described in docs/report_formats.md.
#include <string>
#include <vector>

#include "common/codepage.h"
#include "reports/prepared_report.h"

namespace sirta {

enum class BandKind { ReportTitle, PageHeader, MasterData, ReportSummary };

enum class DisplayFormat {
  None,
  Number,       // "1 234,50"
  DateLong,     // "15 марта 2010"
  DateDotted,   // "15.03.2010"
};

struct TemplateField {
  int left = 0, top = 0, width = 0, height = 0;  // template units; top from the band's top
  double fontSize = 10;                          // "Arial", points
  bool bold = false;
  HorizontalAlignment horizontal = HorizontalAlignment::Left;
  VerticalAlignment vertical = VerticalAlignment::Top;
  unsigned frames = kFrameNone;
  DisplayFormat format = DisplayFormat::None;
  bool hideZeros = false;
  int rotation = 0;  // 0 or 90
  // Text lines; parts in square brackets are expressions.
  std::vector<Cp1251String> lines;
  // Run before the field is printed:
  //   if <expression> <> <value> then <variable> := <expression>
  // (also "=" for "<>"); empty for none.
  Cp1251String script;
  friend bool operator==(const TemplateField&, const TemplateField&) = default;
};

struct TemplateBand {
  BandKind kind = BandKind::MasterData;
  int top = 0;     // design top, from the paper's top edge
  int height = 0;
  int width = 0;
  Cp1251String dataSource;  // master data only: "DModBank.frDBDataSetSpis"
  std::vector<TemplateField> fields;
  friend bool operator==(const TemplateBand&, const TemplateBand&) = default;
};

struct TemplateVariable {
  Cp1251String name;
  bool isGroup = false;        // a group heading, not a variable
  Cp1251String defaultValue;   // an expression; empty: prints empty
  friend bool operator==(const TemplateVariable&, const TemplateVariable&) = default;
};

struct ReportTemplate {
  Cp1251String name;       // "frRepPlBank"
  int paperWidth = 2100;   // tenths of a millimetre
  int paperHeight = 2970;
  std::vector<TemplateBand> bands;
  std::vector<TemplateVariable> variables;
  // The document's title and author for a PDF viewer's title bar and
  // properties; texts with [expressions], evaluated before the first record.
  Cp1251String documentTitle;
  Cp1251String documentAuthor;

  const TemplateBand* Band(BandKind kind) const;
  // The default of a template variable, or nullptr when the template has no
  // such variable (names without regard to letter case).
  const Cp1251String* VariableDefault(const std::string& name) const;
  friend bool operator==(const ReportTemplate&, const ReportTemplate&) = default;
};

Cp1251String TemplateToText(const ReportTemplate& report);
// Raises SirtaError naming the line for a text that is not a template.
ReportTemplate TemplateFromText(const Cp1251String& text);

// Writes the template file through a temporary file (raises IoError).
void SaveTemplate(const ReportTemplate& report, const std::string& path);
// Raises IoError for a file that cannot be read or is not a template.
ReportTemplate LoadTemplate(const std::string& path);

}  // namespace sirta
