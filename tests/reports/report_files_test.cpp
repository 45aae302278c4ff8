// The template file and the prepared-report file: round trips and damaged
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/errors.h"
#include "reports/prepared_report_file.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"
#include "support/temp_dir.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Builds a prepared report over rows in-memory records. The data callbacks step current through
// amounts, and onRecord sets InHand to 12345 kopecks times the row number, so row 3 gives 37035.
// SURNAME returns text holding a double quote and a backslash followed by the row index, so the
// text format must escape both. Any other field comes back empty. The lambdas capture locals by
// reference, and PrepareReport runs inside the return, before those locals end.
PreparedReport SampleReport(int rows) {
  std::vector<Money> amounts;
  for (int i = 0; i < rows; ++i) amounts.push_back(Money::FromKopecks(12345 * (i + 1)));
  size_t current = 0;
  ReportVariables variables;
  ReportData data;
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= amounts.size(); };
  data.onRecord = [&] { variables.Set("InHand", amounts[current]); };
  data.field = [&](const std::string&, const std::string& field, ValueKind) -> ReportValue {
    return field == "SURNAME" ? Win1251("Фёдоров \"Ф\" \\") + std::to_string(current) : Cp1251String();
  };
  data.variables = &variables;
  return PrepareReport(RegisterTemplate(), data);
}

// Each stored template must survive a round trip both through text and through a saved file, and
// equality shows nothing is lost either way.
TEST(ReportFiles, StoredTemplatesReadBackUnchanged) {
  TempDir dir;
  for (const auto& stored : {RegisterTemplate(), AccountOpeningTemplate()}) {
    Cp1251String text = TemplateToText(stored);
    EXPECT_EQ(TemplateFromText(text), stored);
    const std::string path = dir.File(stored.name + ".frf");
    SaveTemplate(stored, path);
    EXPECT_EQ(LoadTemplate(path), stored);
  }
  // a readable file: the field's expression is there as written
  EXPECT_NE(TemplateToText(RegisterTemplate()).find("text \"[DModSpis.ApTSpis.\\\"SURNAME\\\"]"), std::string::npos);
}

TEST(ReportFiles, PreparedReportReadsBackUnchanged) {
  TempDir dir;
  PreparedReport report = SampleReport(70);
  // Seventy rows must spill past one page, so the round trip also covers page breaks.
  ASSERT_GT(report.pages.size(), 1u);
  WritePreparedReport(report, dir.File("ved.frp"));
  EXPECT_EQ(ReadPreparedReport(dir.File("VED.FRP")), report);  // any letter case
}

TEST(ReportFiles, DamagedFilesAreRefusedWithAMessage) {
  Cp1251String good = PreparedReportToText(SampleReport(2));
  Cp1251String goodTemplate = TemplateToText(RegisterTemplate());
  struct Case {
    const char* name;
    Cp1251String text;
    bool isTemplate;
  };
  // Only the first occurrence of from is replaced, so each case damages a single spot of an
  // otherwise good file.
  auto replaced = [](Cp1251String text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // 1e999 overflows a double to infinity, "other file" hands a template to the prepared-report
  // reader, and the "open quote" case drops a closing quote at a line end.
  const Case cases[] = {
      {"empty", "", false},
      {"other file", goodTemplate, false},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"no end", good.substr(0, good.rfind("end")), false},
      {"bad number", replaced(good, "top=", "top=x"), false},
      {"infinite number", replaced(good, "width=", "width=1e999"), false},
      {"page count", replaced(good, "pages=1", "pages=7"), false},
      {"unknown word", replaced(good, "page ", "pagina "), false},
      {"open quote", replaced(good, "\"\r\n", "\r\n"), false},
      {"template truncated", goodTemplate.substr(0, goodTemplate.size() / 3), true},
      {"template bad band", replaced(goodTemplate, "band title", "band footer"), true},
      {"template bad frame", replaced(goodTemplate, "frame=b", "frame=x"), true},
      {"template negative size", replaced(goodTemplate, "width=275", "width=-5"), true},
  };
  // Every damaged text must raise SirtaError, and the case name is streamed so a failure shows
  // which case passed unrefused.
  for (const auto& c : cases) {
    if (c.isTemplate)
      EXPECT_THROW(TemplateFromText(c.text), SirtaError) << c.name;
    else
      EXPECT_THROW(PreparedReportFromText(c.text), SirtaError) << c.name;
  }
  TempDir dir;
  // A file that does not exist is reported as IoError, not as damaged content.
  EXPECT_THROW(ReadPreparedReport(dir.File("missing.frp")), IoError);
}

TEST(ReportFiles, AReadOnlyPreparedReportIsNotReplaced) {
  TempDir dir;
  const std::string path = dir.File("ved.frp");
  { std::ofstream(path) << "old"; }
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The file is read-only for owner, group and others, so the write must fail and leave the old
  // content in place.
  EXPECT_THROW(WritePreparedReport(SampleReport(1), path), IoError);
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
}

}  // namespace
}  // namespace sirta
