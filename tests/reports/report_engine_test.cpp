// The report engine with fixed metrics over in-memory records: display
// formats, positions of the bands, page breaks, growing bands, running
// numbers and sums, expressions and variables.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/errors.h"
#include "reports/dmod_rep.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"

namespace sirta {
namespace {

// Employees held in memory, walked like the master-data source.
struct Employees {
  struct Person {
    std::map<std::string, ReportValue> fields;  // ApTSpis fields
    std::map<std::string, ReportValue> ank;     // ApTAnk fields; empty: no questionnaire
    Money inHand;
  };
  std::vector<Person> people;
  size_t current = 0;
  ReportVariables variables;

  void Add(const char* surname, Money inHand) {
    Person person;
    person.fields["SURNAME"] = Win1251(surname);
    person.fields["NAME"] = Win1251("Иван");
    person.fields["PATRON"] = Win1251("Петрович");
    person.inHand = inHand;
    people.push_back(std::move(person));
  }

  ReportData Data(UserFunctionHandler functions = {}) {
    ReportData data;
    data.first = [this] { current = 0; };
    data.next = [this] { ++current; };
    data.eof = [this] { return current >= people.size(); };
    data.onRecord = [this] {
      variables.Set("InHand", people[current].inHand);
      variables.Set("SCH_MAN", Cp1251String("40817810000000000") + std::to_string(current));
    };
    data.field = [this](const std::string& table, const std::string& field, ValueKind kind) -> ReportValue {
      const auto& source = table == "ApTSpis" ? people[current].fields : people[current].ank;
      auto it = source.find(field);
      if (it != source.end()) return it->second;
      if (table != "ApTSpis" && table != "ApTAnk" && table != "ApTFirma") throw SirtaError("no table " + table);
      switch (kind) {
        case ValueKind::Logical: return false;
        case ValueKind::Date: return std::int32_t{0};
        case ValueKind::Number: return Money();
        default: return Cp1251String();
      }
    };
    data.variables = &variables;
    data.userFunction = std::move(functions);
    return data;
  }
};

// The text boxes of a page whose first line is `text`.
std::vector<const PreparedText*> Find(const PreparedPage& page, const Cp1251String& text) {
  std::vector<const PreparedText*> found;
  for (const auto& box : page.texts)
    if (box.HasText() && page.Lines(box).front() == text) found.push_back(&box);
  return found;
}

const PreparedText& One(const PreparedPage& page, const char* utf8) {
  auto found = Find(page, Win1251(utf8));
  if (found.size() != 1) throw std::runtime_error(std::string("not exactly one box: ") + utf8);
  return *found.front();
}

// Row numbers in the "№ №" column (left 72, in a box) of a page, in order.
std::vector<int> RowNumbers(const PreparedPage& page) {
  std::vector<int> numbers;
  for (const auto& box : page.texts)
    if (box.left == 72 && box.width == 40 && box.frames == kFrameBox && box.HasText() &&
        std::isdigit(static_cast<unsigned char>(page.Text(box)[0])))
      numbers.push_back(std::stoi(Cp1251String(page.Text(box))));
  return numbers;
}

TEST(ReportFormats, DisplayFormatsAsTheFormsPrintThem) {
  struct Case {
    ReportValue value;
    DisplayFormat format;
    bool hideZeros;
    const char* expected;
  };
  const DayNumber march15 = ToDayNumber(2010, 3, 15);
  const Case cases[] = {
      {Money::FromKopecks(123450), DisplayFormat::Number, false, "1 234,50"},
      {Money::FromTicks(12345678915), DisplayFormat::Number, false, "1 234 567,89"},  // 1234567.8915 rounds down
      {Money::FromTicks(50), DisplayFormat::Number, false, "0,01"},                   // half a kopeck rounds up
      {Money::FromKopecks(-100000), DisplayFormat::Number, false, "-1 000,00"},
      {Money(), DisplayFormat::Number, false, "0,00"},
      {Money(), DisplayFormat::Number, true, ""},
      {std::int32_t{999}, DisplayFormat::Number, false, "999,00"},
      {Cp1251String("1234.5"), DisplayFormat::Number, false, "1 234,50"},
      {Win1251("Итого"), DisplayFormat::Number, false, "Итого"},
      {std::int32_t{march15}, DisplayFormat::DateLong, false, "15 марта 2010"},
      {std::int32_t{ToDayNumber(2010, 1, 1)}, DisplayFormat::DateLong, false, "1 января 2010"},
      {std::int32_t{ToDayNumber(2011, 12, 31)}, DisplayFormat::DateLong, false, "31 декабря 2011"},
      {std::int32_t{march15}, DisplayFormat::DateDotted, false, "15.03.2010"},
      {std::int32_t{0}, DisplayFormat::DateDotted, true, ""},
      {std::int32_t{0}, DisplayFormat::DateDotted, false, "30.12.1899"},
      {std::int32_t{march15}, DisplayFormat::DateDotted, true, "15.03.2010"},
      {Money::FromKopecks(1050), DisplayFormat::None, false, "10.5"},
      {true, DisplayFormat::None, false, "True"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatValue(c.value, c.format, c.hideZeros), Win1251(c.expected)) << c.expected;
}

TEST(ReportLayout, TitleHeaderRowsAndSummaryStandWhereTheFormPutsThem) {
  Employees employees;
  employees.Add("Иванов", Money::FromKopecks(100000));
  employees.Add("Петров", Money::FromKopecks(23450));
  employees.Add("Сидоров", Money::FromKopecks(10000));
  employees.variables.Set("N_REESTR", Cp1251String("12"));
  employees.variables.Set("RecCount", std::int32_t{3});
  employees.variables.Set("DateSost", std::int32_t{ToDayNumber(2010, 3, 15)});
  PreparedReport report = PrepareReport(RegisterTemplate(), employees.Data());

  ASSERT_EQ(report.pages.size(), 1u);
  const PreparedPage& page = report.pages[0];
  EXPECT_EQ(page.paperWidth, 2100);
  EXPECT_EQ(page.paperHeight, 2970);
  // title at its design top 116
  EXPECT_EQ(One(page, "Реестр №").left, 73);
  EXPECT_EQ(One(page, "Реестр №").top, 116 + 24);
  EXPECT_EQ(One(page, "12").top, 116 + 24);
  EXPECT_EQ(One(page, "12").frames, kFrameBottom);
  EXPECT_EQ(One(page, "15 марта 2010").left, 328);
  // the page header keeps its design gap below the title
  EXPECT_EQ(One(page, "№ №").top, 356);
  EXPECT_EQ(One(page, "Сумма").left, 556);  // wrapped: "Сумма" / "перечислений"
  EXPECT_EQ(page.LineCount(One(page, "Сумма")), 2u);
  // rows one under the other, hanging right under the column heads
  EXPECT_EQ(One(page, "Иванов Иван Петрович").top, 396);
  EXPECT_EQ(One(page, "Петров Иван Петрович").top, 420);
  EXPECT_EQ(One(page, "Сидоров Иван Петрович").top, 444);
  EXPECT_EQ(One(page, "1 000,00").horizontal, HorizontalAlignment::Right);
  EXPECT_EQ(One(page, "234,50").top, 420);
  EXPECT_EQ(RowNumbers(page), (std::vector<int>{1, 2, 3}));
  // the summary follows the last row with its design gap of 12
  EXPECT_EQ(One(page, "Итого").top, 468 + 12);
  auto threes = Find(page, "3");  // the row number and the count
  ASSERT_EQ(threes.size(), 2u);
  EXPECT_EQ(threes[1]->left, 112);
  EXPECT_EQ(threes[1]->top, 480 + 20);
  EXPECT_EQ(One(page, "1 334,50").top, 480 + 40);
  auto signatures = Find(page, Win1251("(подпись)"));
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_EQ(signatures[0]->frames, kFrameTop);
  EXPECT_EQ(signatures[1]->top, 480 + 176);
}

// Rows on the first page of the register: data from 396 (under the heads),
// 24 units a row, the page ending kBottomMargin above the paper's edge; the
// last row needs room for the gap of 12 and the summary of 188 below it.
TEST(ReportLayout, LastRowIsNeverSeparatedFromTheSummary) {
  const double bottom = TenthsOfMillimetreToUnits(2970) - kBottomMargin;
  const int rowsWithSummary = static_cast<int>((bottom - 396 - 12 - 188) / 24);
  const int rowsPerFirstPage = static_cast<int>((bottom - 396) / 24);
  ASSERT_LT(rowsWithSummary, rowsPerFirstPage);
  // a chief accountant's name that wraps makes the summary taller than designed
  const char* longName = "Александровская-Константинопольская Елизавета-Мария Вильгельмовна "
                         "Александровская-Константинопольская";

  struct Case {
    int rows;
    const char* fioBux;
    size_t pages;
    std::vector<int> lastPageRows;
  };
  const Case cases[] = {
      {rowsWithSummary, "", 1, {}},                               // exactly one page
      {rowsWithSummary + 1, "", 2, {rowsWithSummary + 1}},        // the last row moves over with the summary
      {rowsPerFirstPage + 1, "", 2, {rowsPerFirstPage + 1}},      // page 1 full, one row left
      {rowsWithSummary, longName, 2, {rowsWithSummary}},          // the grown summary takes the last row along
  };
  for (const auto& c : cases) {
    Employees employees;
    for (int i = 0; i < c.rows; ++i) employees.Add("Кузнецов", Money::FromRoubles(1));
    employees.variables.Set("FioBux", Win1251(c.fioBux));
    PreparedReport report = PrepareReport(RegisterTemplate(), employees.Data());
    ASSERT_EQ(report.pages.size(), c.pages) << c.rows;
    const PreparedPage& last = report.pages.back();
    EXPECT_EQ(Find(last, Win1251("Итого")).size(), 1u);
    if (c.pages > 1) {
      EXPECT_EQ(RowNumbers(last), c.lastPageRows) << c.rows;
      // under a repeated column head at the top of the page
      EXPECT_EQ(One(last, "№ №").top, 116);
      EXPECT_EQ(One(last, Cp1251String(std::to_string(c.rows)).c_str()).top, 116 + 40);
      EXPECT_TRUE(Find(last, Win1251("Реестр №")).empty());
    }
  }
}

TEST(ReportLayout, ManyPagesNumberRowsAndSumAcrossPages) {
  Employees employees;
  Money total;
  for (int i = 1; i <= 150; ++i) {
    employees.Add("Смирнов", Money::FromKopecks(i * 101));
    total += Money::FromKopecks(i * 101);
  }
  PreparedReport report = PrepareReport(RegisterTemplate(), employees.Data());
  ASSERT_GT(report.pages.size(), 4u);
  std::vector<int> all;
  const double bottom = TenthsOfMillimetreToUnits(2970) - kBottomMargin;
  for (const auto& page : report.pages) {
    EXPECT_EQ(Find(page, Win1251("Ф.И.О. работника")).size(), 1u);
    for (const auto& box : page.texts) EXPECT_LE(box.top + box.height, bottom + 1e-6);
    auto rows = RowNumbers(page);
    all.insert(all.end(), rows.begin(), rows.end());
  }
  std::vector<int> expected(150);
  for (int i = 0; i < 150; ++i) expected[i] = i + 1;
  EXPECT_EQ(all, expected);
  EXPECT_EQ(Find(report.pages.back(), FormatValue(total, DisplayFormat::Number, false)).size(), 1u);
}

// A register total beyond what Money holds names the total, the amount that
// made it overflow and whose record it was (the line when the walk cannot
// tell).
TEST(ReportLayout, AnOverflowingTotalNamesItselfAndTheRecord) {
  for (bool described : {true, false}) {
    Employees employees;
    employees.Add("Абрамов", Money::FromRoubles(900'000'000'000'000));
    employees.Add("Гурвич", Money::FromRoubles(100'000'000'000'000));
    ReportData data = employees.Data();
    if (described)
      data.describeRecord = [&employees] {
        return Win1251("таблица SPIS.DBF, запись ") + std::to_string(employees.current + 1) + ", " +
               std::get<Cp1251String>(employees.people[employees.current].fields["SURNAME"]);
      };
    try {
      PrepareReport(RegisterTemplate(), data);
      ADD_FAILURE() << "prepared";
    } catch (const MoneyOverflow& error) {
      const std::string message = error.what();
      for (const std::string part :
           {std::string("SUM("), std::string("100000000000000.00"),
            Win1251(described ? "(таблица SPIS.DBF, запись 2, Гурвич)" : "(строка 2)")})
        EXPECT_NE(message.find(part), std::string::npos) << AnsiToUtf8(message);
    }
  }
}

// A screen shows the pages while the rest is prepared: every page handed
// out after it is finished is the page of the whole report, the first comes
// long before the last employee is read, and earlier pages read back while
// later ones are added, whether pages are kept in memory or packed.
TEST(ReportLayout, FinishedPagesAreHandedOutFinalWhileTheRestIsPrepared) {
  for (std::size_t budget : {std::size_t{64} << 20, std::size_t{0}}) {
    SCOPED_TRACE(budget);
    Employees employees;
    for (int i = 1; i <= 400; ++i) employees.Add("Смирнов", Money::FromKopecks(i * 101));
    ReportData data = employees.Data();
    data.pageStorage.memoryBudget = budget;
    std::vector<PreparedPage> seen;
    std::size_t readAtFirstPage = 0;
    data.pageFinished = [&](const PreparedPages& pages) {
      ASSERT_EQ(pages.size(), seen.size() + 1);
      if (seen.empty()) readAtFirstPage = employees.current;
      seen.push_back(*pages.Page(pages.size() - 1));
      for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(*pages.Page(i), seen[i]) << i;
    };
    PreparedReport report;
    report.title = "stale";
    report.pages.push_back(PreparedPage());
    PrepareReport(RegisterTemplate(), data, report);
    ASSERT_GT(report.pages.size(), 8u);
    ASSERT_EQ(seen.size(), report.pages.size());
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(report.pages[i], seen[i]) << i;
    EXPECT_LT(readAtFirstPage, 60u);
    employees.current = 0;  // the title reads the first record
    EXPECT_EQ(report, PrepareReport(RegisterTemplate(), employees.Data()));
  }
}

// A page handler that raises stops the walk: no record is read after it.
TEST(ReportLayout, APageHandlerThatRaisesStopsThePreparation) {
  Employees employees;
  for (int i = 1; i <= 400; ++i) employees.Add("Смирнов", Money::FromKopecks(i));
  ReportData data = employees.Data();
  std::size_t readWhenStopped = 0;
  data.pageFinished = [&](const PreparedPages& pages) {
    if (pages.size() == 2) {
      readWhenStopped = employees.current;
      throw CancelledError(Win1251("Подготовка прервана пользователем"));
    }
  };
  PreparedReport report;
  EXPECT_THROW(PrepareReport(RegisterTemplate(), data, report), CancelledError);
  EXPECT_EQ(employees.current, readWhenStopped);
  EXPECT_LT(employees.current, 120u);
}

TEST(ReportLayout, LongNameGrowsItsRowAndTheWholeRowKeepsOneHeight) {
  Employees employees;
  employees.Add("Константинопольский-Преображенский-Христорождественский", Money::FromRoubles(5));
  employees.Add("Орлов", Money::FromRoubles(6));
  PreparedReport report = PrepareReport(RegisterTemplate(), employees.Data());
  const PreparedPage& page = report.pages.at(0);
  const PreparedText* name = nullptr;
  for (const auto& box : page.texts)
    if (box.left == 112 && box.top == 396) name = &box;
  ASSERT_NE(name, nullptr);
  ASSERT_GE(page.LineCount(*name), 2u);
  // the grown box keeps air above and below its lines
  EXPECT_GE(name->height, name->lineHeight * static_cast<double>(page.LineCount(*name)) + 2);
  for (const auto& box : page.texts)
    if (box.top == 396) {
      EXPECT_EQ(box.height, name->height);
    }
  EXPECT_EQ(One(page, "Орлов Иван Петрович").top, 396 + name->height);
}

TEST(ReportLayout, WordsWrapAtBlanksAndOverlongWordsBetweenCharacters) {
  FixedFontMetrics metrics;
  auto lines = WrapText(Win1251("Адрес места жительства"), 60, 8, false, metrics);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), Win1251("Адрес"));
  for (const auto& line : lines) EXPECT_LE(metrics.TextWidth(line, 8, false), 60);
  auto broken = WrapText("12345678901234", 24, 8, false, metrics);
  ASSERT_GE(broken.size(), 2u);
  Cp1251String joined;
  for (const auto& piece : broken) joined += piece;
  EXPECT_EQ(joined, "12345678901234");
}

TEST(ReportExpressions, ProgramValuesOverTemplateDefaults) {
  ReportTemplate report;
  report.name = "test";
  TemplateBand band;
  band.kind = BandKind::ReportTitle;
  band.height = 20;
  for (const char* text : {"[N_Kard]", "<[FioDir]>", "[N_Schet]", "[IF(1 = 1, 'да', 'нет')]", "[RecCount - 2]"}) {
    TemplateField field;
    field.width = 300;
    field.height = 20;
    field.lines = {Win1251(text)};
    band.fields.push_back(field);
    field.top += 20;
  }
  report.bands.push_back(band);
  report.variables = {{"Man", true, {}}, {"N_Kard", false, "0"}, {"N_Schet", false, "0"}, {"FioDir", false, {}}};
  Employees employees;
  employees.variables.Set("n_schet", Cp1251String("40817"));
  employees.variables.Set("RECCOUNT", std::int32_t{5});
  PreparedReport prepared = PrepareReport(report, employees.Data());
  std::vector<Cp1251String> printed;
  const PreparedPage& page = prepared.pages.at(0);
  for (const auto& box : page.texts) printed.push_back(page.Lines(box).at(0));
  EXPECT_EQ(printed, (std::vector<Cp1251String>{"0", "<>", "40817", Win1251("да"), "3"}));
}

// A report of one band holding one field of these lines.
ReportTemplate OneFieldReport(const char* name, BandKind kind, std::vector<Cp1251String> lines, double width) {
  ReportTemplate report;
  report.name = name;
  TemplateBand band;
  band.kind = kind;
  band.height = 20;
  TemplateField field;
  field.width = width;
  field.height = 20;
  field.lines = std::move(lines);
  band.fields.push_back(field);
  report.bands.push_back(band);
  return report;
}

TEST(ReportExpressions, AnUnknownExpressionNamesTheField) {
  const char* bad[] = {"[DModBank.Foo.\"X\"]", "[NOSUCH(1)]", "[SUM(InHand]", "[LINE#2]", "[A + ]"};
  for (const char* text : bad) {
    const ReportTemplate report =
        OneFieldReport("frRepPlBank", BandKind::ReportSummary, {Win1251("Итог: ") + text}, 100);
    Employees employees;
    try {
      PrepareReport(report, employees.Data());
      ADD_FAILURE() << text;
    } catch (const SirtaError& error) {
      std::string message = error.what();
      EXPECT_NE(message.find("frRepPlBank"), std::string::npos) << message;
      EXPECT_NE(message.find(Win1251("Итог: ")), std::string::npos) << message;
    }
  }
}

// A person's stop that arrives while a field reads its tables (a report
// function looking an employee up) stops the report as it is: it is not
// turned into a fault of the field.
TEST(ReportExpressions, AStopWhileAFieldIsReadStaysAStop) {
  const ReportTemplate report = OneFieldReport("frRepPlBank", BandKind::ReportTitle, {"[LOOKUP(1)]"}, 100);
  Employees employees;
  ReportData data = employees.Data([](const std::string&, const Cp1251String&, const Cp1251String&,
                                      const Cp1251String&, std::optional<ReportValue>&, const ExpressionEvaluator&) {
    throw CancelledError(Win1251("Подготовка прервана пользователем"));
  });
  EXPECT_THROW(PrepareReport(report, data), CancelledError);
}

TEST(ReportExpressions, ReportFunctionsOfTheModule) {
  AppContext context;
  MasterDataSource source;
  TDModRep module(context, source, [] { return false; });
  const ReportTemplate report =
      OneFieldReport("test", BandKind::ReportTitle, {"[SUM_PROPIS(1000)]", "[sum_propis(Total)]"}, 700);
  Employees employees;
  employees.variables.Set("Total", Money::FromKopecks(250));
  ReportData data = employees.Data([&module](auto&&... arguments) { module.frRepPlBankUserFunction(arguments...); });
  PreparedReport prepared = PrepareReport(report, data);
  const auto lines = prepared.pages.at(0).Lines(prepared.pages.at(0).texts.at(0));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Win1251("Одна тысяча руб. 00 коп."));
  EXPECT_EQ(lines[1].substr(lines[1].size() - 7), Win1251("50 коп."));
  // other names leave the result empty: the engine reports the field
  std::optional<ReportValue> result;
  module.frRepPlBankUserFunction("OTHER", "1", "", "", result, [](const Cp1251String&) { return ReportValue(); });
  EXPECT_FALSE(result.has_value());
}

TEST(ReportLayout, AccountOpeningListCells) {
  Employees employees;
  employees.Add("Андреева", Money());
  employees.people[0].fields["MAN"] = false;
  employees.people[0].fields["REZIDENT"] = true;
  employees.people[0].ank["INDEX"] = Cp1251String("1");
  employees.Add("Борисов", Money());
  employees.people[1].fields["MAN"] = true;
  employees.people[1].fields["DAT_BORN"] = std::int32_t{ToDayNumber(1980, 5, 7)};
  employees.people[1].ank["INDEX"] = Cp1251String("2");
  // addresses as the per-record values set them
  auto base = employees.Data();
  ReportData data = base;
  data.onRecord = [&] {
    base.onRecord();
    employees.variables.Set("ADRPASP", Win1251("Москва, ул. Тверская") + std::to_string(employees.current));
    employees.variables.Set("ADRFACT", Win1251("Факт") + std::to_string(employees.current));
  };
  PreparedReport report = PrepareReport(AccountOpeningTemplate(), data);
  ASSERT_EQ(report.pages.size(), 1u);
  const PreparedPage& page = report.pages[0];
  EXPECT_EQ(page.paperWidth, 2970);
  auto cellAt = [&](int left, double top) -> Cp1251String {
    for (const auto& box : page.texts)
      if (box.left == left && box.top == top) {
        Cp1251String joined;
        for (const auto& line : page.Lines(box)) joined += (joined.empty() ? "" : "|") + line;
        return joined;
      }
    return "<none>";
  };
  // the rows hang under the column heads, which grow with their lines
  const double first = One(page, "N п/п").top + One(page, "N п/п").height, second = first + 24;
  EXPECT_EQ(cellAt(40, 240), Win1251("N п/п"));  // fits the column less the least padding
  EXPECT_EQ(cellAt(480, 240), Win1251("Код|орга-|низа-|ции"));
  EXPECT_EQ(cellAt(576, 240), Win1251("Зани-|мае-|мая|дол-|жность"));
  EXPECT_EQ(cellAt(612, 240), Win1251("Рабо-|чий|теле-|фон"));
  EXPECT_EQ(cellAt(252, first), Win1251("Ж"));
  EXPECT_EQ(cellAt(252, second), Win1251("М"));
  EXPECT_EQ(cellAt(276, first), "");  // no birth date
  EXPECT_EQ(cellAt(276, second), "07.05.1980");
  EXPECT_EQ(cellAt(644, first), "True");
  EXPECT_EQ(cellAt(644, second), "False");
  EXPECT_EQ(cellAt(576, first), Win1251("сот-|рудник"));  // a narrow column hyphenates the word
  EXPECT_EQ(cellAt(508, first), "");
  EXPECT_EQ(cellAt(664, first), Win1251("Факт0"));                   // INDEX 1: the actual address
  EXPECT_EQ(cellAt(664, second).substr(0, 6), Win1251("Москва"));    // otherwise the home address
  EXPECT_EQ(cellAt(72, 92 + 52).substr(0, 3), Win1251("от "));
}

}  // namespace
}  // namespace sirta
