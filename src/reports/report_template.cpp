/*
 * Converts a ReportTemplate to and from its line-based text form, and reads or writes it as a
 * file. TemplateToText writes a header line, a template line, an optional document line and the
 * variables in order, then each band followed by its fields and each field's text and script
 * lines, and ends with "end". TemplateFromText reads the same shape back: every field attaches to
 * the last band read, and every text or script line attaches to that band's last field.
 * LoadTemplate and SaveTemplate wrap these two with the report file helpers.
 */
#include "reports/report_template.h"

#include "common/errors.h"

#include "common/paths.h"
#include "common/text_utils.h"

#include "reports/report_files.h"
#include "reports/text_format.h"

namespace sirta {

// Returns the first band of the kind, or nullptr; when a template has two bands of one kind, only
// the earlier one is ever returned here.
const TemplateBand* ReportTemplate::Band(BandKind kind) const {
  for (const auto& band : bands)
    if (band.kind == kind) return &band;
  return nullptr;
}

// Group headings are skipped even when their name matches, and the first matching variable wins.
const Cp1251String* ReportTemplate::VariableDefault(const std::string& wanted) const {
  for (const auto& variable : variables)
    if (!variable.isGroup && SameAsciiName(variable.name, wanted)) return &variable.defaultValue;
  return nullptr;
}

namespace {

// The first line of every file; the reader compares it as the line's keyword plus its first word,
// so the keyword must be "sirta-report-template" and the word "1".
constexpr const char* kHeader = "sirta-report-template 1";

// Each array is indexed by the underlying value of BandKind, HorizontalAlignment,
// VerticalAlignment or DisplayFormat, so its order must follow its enum's order. The writer
// indexes the arrays directly, and the reader turns a found index back into the enum.
struct Names {
  const char* band[4] = {"title", "header", "data", "summary"};
  const char* horizontal[3] = {"left", "centre", "right"};
  const char* vertical[3] = {"top", "centre", "bottom"};
  const char* format[4] = {"none", "number", "date-long", "date-dotted"};
};
const Names kNames;

// Writes the letters in the fixed order l, t, r, b. The reader accepts them in any order, so
// kFrameLeft plus kFrameBottom is written as "lb".
std::string FrameText(unsigned frames) {
  std::string text;
  if (frames & kFrameLeft) text += 'l';
  if (frames & kFrameTop) text += 't';
  if (frames & kFrameRight) text += 'r';
  if (frames & kFrameBottom) text += 'b';
  return text;
}

// Returns the word's position in a names table, or -1 when it is absent; every caller treats -1 as
// a format error.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& word) {
  for (size_t i = 0; i < N; ++i)
    if (word == names[i]) return static_cast<int>(i);
  return -1;
}

// Write one field: its geometry and look, then its text lines and script.
void WriteField(Cp1251String& out, const TemplateField& field) {
  // Geometry and font are always written. Bold, frame, format, hidezeros and rotation appear only
  // when they differ from the values the reader assumes when they are missing.
  out += "  field left=" + std::to_string(field.left) + " top=" + std::to_string(field.top) +
         " width=" + std::to_string(field.width) + " height=" + std::to_string(field.height) +
         " font=" + textformat::Number(field.fontSize);
  if (field.bold) out += " bold";
  out += std::string(" align=") + kNames.horizontal[static_cast<int>(field.horizontal)];
  out += std::string(" valign=") + kNames.vertical[static_cast<int>(field.vertical)];
  if (field.frames) out += " frame=" + FrameText(field.frames);
  if (field.format != DisplayFormat::None) out += std::string(" format=") + kNames.format[static_cast<int>(field.format)];
  if (field.hideZeros) out += " hidezeros";
  if (field.rotation) out += " rotation=" + std::to_string(field.rotation);
  out += "\r\n";
  // One text line per entry keeps the field's lines in order; an empty script writes no script
  // line.
  for (const auto& line : field.lines) out += "    text " + textformat::Quote(line) + "\r\n";
  if (!field.script.empty()) out += "    script " + textformat::Quote(field.script) + "\r\n";
}

}  // namespace

Cp1251String TemplateToText(const ReportTemplate& report) {
  Cp1251String out = std::string(kHeader) + "\r\n";
  out += "template " + textformat::Quote(report.name) + " paper-width=" + std::to_string(report.paperWidth) +
         " paper-height=" + std::to_string(report.paperHeight) + "\r\n";
  // The document line is left out only when both title and author are empty; the reader then keeps
  // both empty.
  if (!report.documentTitle.empty() || !report.documentAuthor.empty())
    out += "document " + textformat::Quote(report.documentTitle) + " " + textformat::Quote(report.documentAuthor) +
           "\r\n";
  for (const auto& variable : report.variables) {
    if (variable.isGroup)
      out += "group " + textformat::Quote(variable.name) + "\r\n";
    else
      out += "variable " + textformat::Quote(variable.name) + " " + textformat::Quote(variable.defaultValue) + "\r\n";
  }
  for (const auto& band : report.bands) {
    out += std::string("band ") + kNames.band[static_cast<int>(band.kind)] + " top=" + std::to_string(band.top) +
           " height=" + std::to_string(band.height) + " width=" + std::to_string(band.width);
    // A band without a data source gets no quoted text, which is how the reader knows that
    // dataSource is empty.
    if (!band.dataSource.empty()) out += " " + textformat::Quote(band.dataSource);
    out += "\r\n";
    for (const auto& field : band.fields) WriteField(out, field);
  }
  out += "end\r\n";
  return out;
}

ReportTemplate TemplateFromText(const Cp1251String& text) {
  const Cp1251String what = Win1251("Шаблон отчета");
  auto lines = textformat::ParseLines(text, what);
  ReportTemplate report;
  // Bounds every coordinate and size read below. Field offsets may go down to minus this value;
  // band sizes may not be negative, and paper sizes must be at least 1.
  constexpr int kMaxUnits = 100000;
  bool ended = false;
  // An empty text, or one whose first line is not exactly the header, is rejected before any other
  // line is read.
  if (lines.empty() || lines.front().keyword + " " + (lines.front().words.empty() ? "" : lines.front().words[0]) != kHeader)
    throw SirtaError(what + Win1251(": файл не является шаблоном отчета"));
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto& line = lines[i];
    textformat::LineReader read(line, what);
    // Any line after "end" is rejected, so "end" must be the last line.
    if (ended) read.Fail(Win1251("текст после end"));
    if (line.keyword == "template") {
      report.name = read.Text(0);
      report.paperWidth = read.Integer("paper-width", 1, kMaxUnits);
      report.paperHeight = read.Integer("paper-height", 1, kMaxUnits);
    } else if (line.keyword == "document") {
      report.documentTitle = read.Text(0);
      // The author is optional: a document line with one quoted text leaves it empty.
      report.documentAuthor = line.texts.size() > 1 ? read.Text(1) : Cp1251String();
    } else if (line.keyword == "group") {
      report.variables.push_back({read.Text(0), true, {}});
    } else if (line.keyword == "variable") {
      report.variables.push_back({read.Text(0), false, line.texts.size() > 1 ? read.Text(1) : Cp1251String()});
    } else if (line.keyword == "band") {
      TemplateBand band;
      // The band kind is the first bare word; a missing or unknown word is rejected rather than
      // given a default.
      int kind = line.words.empty() ? -1 : IndexOf(kNames.band, line.words[0]);
      if (kind < 0) read.Fail(Win1251("неизвестный вид полосы"));
      band.kind = static_cast<BandKind>(kind);
      band.top = read.Integer("top", 0, kMaxUnits);
      band.height = read.Integer("height", 0, kMaxUnits);
      band.width = read.Integer("width", 0, kMaxUnits);
      if (!line.texts.empty()) band.dataSource = read.Text(0);
      report.bands.push_back(std::move(band));
    } else if (line.keyword == "field") {
      // A field belongs to the most recently read band, so a field line before any band line is an
      // error.
      if (report.bands.empty()) read.Fail(Win1251("поле вне полосы"));
      TemplateField field;
      field.left = read.Integer("left", -kMaxUnits, kMaxUnits);
      field.top = read.Integer("top", -kMaxUnits, kMaxUnits);
      field.width = read.Integer("width", 0, kMaxUnits);
      field.height = read.Integer("height", 0, kMaxUnits);
      field.fontSize = read.Real("font", 1, 200);
      field.bold = read.Has("bold");
      // A missing align, valign or format falls back to left, top or none, which matches what
      // WriteField writes.
      int horizontal = IndexOf(kNames.horizontal, read.Word("align", "left"));
      int vertical = IndexOf(kNames.vertical, read.Word("valign", "top"));
      int format = IndexOf(kNames.format, read.Word("format", "none"));
      if (horizontal < 0 || vertical < 0 || format < 0) read.Fail(Win1251("неизвестное выравнивание или формат"));
      field.horizontal = static_cast<HorizontalAlignment>(horizontal);
      field.vertical = static_cast<VerticalAlignment>(vertical);
      field.format = static_cast<DisplayFormat>(format);
      // Each letter adds its frame line; a repeated letter changes nothing, and any other letter
      // is rejected.
      for (char c : read.Word("frame", "")) {
        switch (c) {
          case 'l': field.frames |= kFrameLeft; break;
          case 't': field.frames |= kFrameTop; break;
          case 'r': field.frames |= kFrameRight; break;
          case 'b': field.frames |= kFrameBottom; break;
          default: read.Fail(Win1251("неизвестная линия рамки"));
        }
      }
      field.hideZeros = read.Has("hidezeros");
      // The range check allows 0 to 90, and the next line narrows that to exactly 0 or 90; a
      // missing rotation reads as 0.
      field.rotation = read.IntegerOr("rotation", 0, 0, 90);
      if (field.rotation != 0 && field.rotation != 90) read.Fail(Win1251("поворот бывает 0 или 90"));
      report.bands.back().fields.push_back(std::move(field));
    } else if (line.keyword == "text" || line.keyword == "script") {
      if (report.bands.empty() || report.bands.back().fields.empty()) read.Fail(Win1251("текст вне поля"));
      auto& field = report.bands.back().fields.back();
      // Text lines add up on the last field, while a second script line replaces the first.
      if (line.keyword == "text")
        field.lines.push_back(read.Text(0));
      else
        field.script = read.Text(0);
    } else if (line.keyword == "end") {
      ended = true;
    } else {
      read.Fail(Win1251("неизвестное слово ") + line.keyword);
    }
  }
  // A text cut short before its "end" line is rejected, even when every line read so far was
  // valid.
  if (!ended) throw SirtaError(what + Win1251(": файл оборван (нет end)"));
  return report;
}

void SaveTemplate(const ReportTemplate& report, const std::string& path) {
  WriteReportFile(path, TemplateToText(report));
}

ReportTemplate LoadTemplate(const std::string& path) {
  // Errors from reading the file occur outside the try block and pass on unchanged.
  std::string text = ReadReportFile(path);
  try {
    return TemplateFromText(text);
  } catch (const IoError&) {
    throw;
  } catch (const SirtaError& error) {
    throw IoError(ResolvePath(path) + ": " + error.what());
  }
}

}  // namespace sirta
