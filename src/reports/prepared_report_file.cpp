/*
 * Turns a prepared report into a line-based text and back, and writes it to or reads it from a
 * file. WriteReportText emits a version header, a report line, an optional document line, then for
 * each page a page line followed by a text line and quoted line lines per box, and finally end. It
 * hands the text to a callback one page at a time, so a file is written without holding the whole
 * text. PreparedReportFromText parses the lines back and builds each page, adding it to the report
 * when the next page or end starts. It then checks the page count given in the header.
 */
#include "reports/prepared_report_file.h"

#include <charconv>

#include "common/errors.h"
#include "reports/report_files.h"
#include "reports/text_format.h"

namespace sirta {

namespace {

constexpr const char* kHeader = "sirta-prepared-report";
constexpr const char* kVersion = "1";
// Positions match the alignment enums' values, which the writer casts to int and the reader maps
// back through IndexOf, so the order must stay.
const char* const kHorizontal[3] = {"left", "centre", "right"};
const char* const kVertical[3] = {"top", "centre", "bottom"};

template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& word) {
  for (size_t i = 0; i < N; ++i)
    if (word == names[i]) return static_cast<int>(i);
  return -1;
}

void AppendNumber(Cp1251String& out, float value) {
  char buffer[64];
  // to_chars writes the shortest form that reads back to the same float.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendNumber(Cp1251String& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Write one text box: geometry and look on one line, then its lines. Pieces
// go straight onto the output: a register of thousands of rows writes
// hundreds of thousands of them.
void WriteText(Cp1251String& out, const PreparedPage& page, const PreparedText& text) {
  out += "text left=";
  AppendNumber(out, text.left);
  out += " top=";
  AppendNumber(out, text.top);
  out += " width=";
  AppendNumber(out, text.width);
  out += " height=";
  AppendNumber(out, text.height);
  out += " font=";
  AppendNumber(out, text.fontSize);
  if (text.bold) out += " bold";
  out += " align=";
  out += kHorizontal[static_cast<int>(text.horizontal)];
  out += " valign=";
  out += kVertical[static_cast<int>(text.vertical)];
  // Written only when nonzero; the reader takes a missing rotation as 0.
  if (text.rotation) {
    out += " rotation=";
    AppendNumber(out, static_cast<int>(text.rotation));
  }
  out += " frame=";
  AppendNumber(out, static_cast<int>(text.frames));
  out += " line-height=";
  AppendNumber(out, text.lineHeight);
  out += " padding=";
  AppendNumber(out, text.padding);
  out += "\r\n";
  page.ForEachLine(text, [&](std::string_view line) {
    out += "line \"";
    // quoted as textformat::Quote does, without a temporary
    size_t from = 0;
    // Each quote or backslash gets a backslash before it and is then copied with the next piece,
    // since from is left pointing at it. For example, a"b becomes a\"b.
    for (size_t i = line.find_first_of("\"\\"); i != std::string::npos; i = line.find_first_of("\"\\", i + 1)) {
      out.append(line, from, i - from);
      out += '\\';
      from = i;
    }
    out.append(line, from, std::string::npos);
    out += "\"\r\n";
  });
}

// The file in pieces of about a page each, handed to put as they are made.
template <class Put>
void WriteReportText(const PreparedReport& report, Put&& put) {
  Cp1251String out;
  out += std::string(kHeader) + " " + kVersion + "\r\n";
  out += "report " + textformat::Quote(report.title) + " pages=" + std::to_string(report.pages.size()) + "\r\n";
  // With neither known, the line is left out and the reader leaves both empty.
  if (!report.documentTitle.empty() || !report.documentAuthor.empty())
    out += "document " + textformat::Quote(report.documentTitle) + " " + textformat::Quote(report.documentAuthor) +
           "\r\n";
  for (size_t i = 0; i < report.pages.size(); ++i) {
    // Holding the shared pointer keeps a packed page alive while its boxes are written, even if
    // its cache slot is reused.
    const auto held = report.pages.Page(i);
    const PreparedPage& page = *held;
    out += "page paper-width=" + std::to_string(page.paperWidth) + " paper-height=" + std::to_string(page.paperHeight) +
           "\r\n";
    for (const auto& text : page.texts) WriteText(out, page, text);
    // One piece per page keeps memory near the size of one page's text.
    put(out);
    out.clear();
  }
  out += "end\r\n";
  put(out);
}

}  // namespace

Cp1251String PreparedReportToText(const PreparedReport& report) {
  Cp1251String whole;
  WriteReportText(report, [&](const Cp1251String& piece) { whole += piece; });
  return whole;
}

PreparedReport PreparedReportFromText(const Cp1251String& source) {
  const Cp1251String what = Win1251("Подготовленный отчет");
  auto lines = textformat::ParseLines(source, what);
  // The first line must be the header with exactly the one version word.
  if (lines.empty() || lines.front().keyword != kHeader || lines.front().words.size() != 1 ||
      lines.front().words[0] != kVersion)
    throw SirtaError(what + Win1251(": файл не является подготовленным отчетом"));
  PreparedReport report;
  constexpr double kLimit = 1e6;
  // Stays -1 without a report line, and then the page-count check at the end always fails.
  int expectedPages = -1;
  bool ended = false;
  size_t linesOfText = 0;
  // the page being read; it goes to the report when the next one starts
  PreparedPage page;
  bool inPage = false;
  // Pushes only a page that was opened and always resets, so end after a page or without one both
  // work.
  auto finishPage = [&] {
    if (inPage) report.pages.push_back(std::move(page));
    page = PreparedPage();
    inPage = false;
  };
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto& line = lines[i];
    textformat::LineReader read(line, what);
    // Any line after end is rejected.
    if (ended) read.Fail(Win1251("текст после end"));
    if (line.keyword == "report") {
      report.title = read.Text(0);
      expectedPages = read.Integer("pages", 0, 1000000);
    } else if (line.keyword == "document") {
      report.documentTitle = read.Text(0);
      report.documentAuthor = line.texts.size() > 1 ? read.Text(1) : Cp1251String();
    } else if (line.keyword == "page") {
      finishPage();
      inPage = true;
      page.paperWidth = read.Integer("paper-width", 1, 100000);
      page.paperHeight = read.Integer("paper-height", 1, 100000);
    } else if (line.keyword == "text") {
      if (!inPage) read.Fail(Win1251("текст вне страницы"));
      PreparedText text;
      text.left = static_cast<float>(read.Real("left", -kLimit, kLimit));
      text.top = static_cast<float>(read.Real("top", -kLimit, kLimit));
      text.width = static_cast<float>(read.Real("width", 0, kLimit));
      text.height = static_cast<float>(read.Real("height", 0, kLimit));
      text.fontSize = static_cast<float>(read.Real("font", 0.5, 500));
      text.bold = read.Has("bold");
      int horizontal = IndexOf(kHorizontal, read.Word("align", "left"));
      int vertical = IndexOf(kVertical, read.Word("valign", "top"));
      if (horizontal < 0 || vertical < 0) read.Fail(Win1251("неизвестное выравнивание"));
      text.horizontal = static_cast<HorizontalAlignment>(horizontal);
      text.vertical = static_cast<VerticalAlignment>(vertical);
      // Read in the range 0–90, then only 0 and 90 are accepted.
      text.rotation = static_cast<std::uint8_t>(read.IntegerOr("rotation", 0, 0, 90));
      if (text.rotation != 0 && text.rotation != 90) read.Fail(Win1251("поворот бывает 0 или 90"));
      text.frames = static_cast<std::uint8_t>(read.Integer("frame", 0, kFrameBox));
      text.lineHeight = static_cast<float>(read.Real("line-height", 0, kLimit));
      text.padding = static_cast<float>(read.Real("padding", 0, kLimit));
      // The box starts with no text; the following line lines fill it through AddLineToLast.
      page.Add(text, {});
      linesOfText = 0;
    } else if (line.keyword == "line") {
      if (!inPage || page.texts.empty()) read.Fail(Win1251("строка вне текста"));
      // The second argument is true only for a box's first line, since linesOfText was reset by
      // its text line.
      page.AddLineToLast(read.Text(0), linesOfText++ == 0);
    } else if (line.keyword == "end") {
      finishPage();
      ended = true;
    } else {
      read.Fail(Win1251("неизвестное слово ") + line.keyword);
    }
  }
  if (!ended) throw SirtaError(what + Win1251(": файл оборван (нет end)"));
  // Also catches a missing report line (see expectedPages).
  if (expectedPages != static_cast<int>(report.pages.size()))
    throw SirtaError(what + Win1251(": число страниц не совпадает с заголовком"));
  return report;
}

void WritePreparedReport(const PreparedReport& report, const std::string& path) {
  // Pieces go straight to the stream, page by page.
  WriteReportFileWith(path, [&](std::ostream& stream) {
    WriteReportText(report, [&](const Cp1251String& piece) {
      stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  });
}

PreparedReport ReadPreparedReport(const std::string& path) {
  std::string text = ReadReportFile(path);
  try {
    return PreparedReportFromText(text);
  } catch (const IoError&) {
    throw;
  } catch (const SirtaError& error) {
    throw IoError(path + ": " + error.what());
  }
}

}  // namespace sirta
