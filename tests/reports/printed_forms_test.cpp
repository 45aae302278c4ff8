// The two printed forms as an accountant checks them on paper: dates on one
// line, a long organisation name pushing down what lies below it, row numbers
// of a large register on one line, and a huge value laid out at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/codepage.h"
#include "common/day_number.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"

namespace sirta {
namespace {

// A few employees; the organisation's name, birth and passport dates as given.
struct Forms {
  Cp1251String organisation = Win1251("ООО «Ромашка»");
  DayNumber date = 0;
  size_t count = 2;
  size_t current = 0;
  ReportVariables variables;

  ReportData Data() {
    ReportData data;
    data.first = [this] { current = 0; };
    data.next = [this] { ++current; };
    data.eof = [this] { return current >= count; };
    data.onRecord = [this] {
      variables.Set("InHand", Money::FromKopecks(100000));
      variables.Set("SCH_MAN", Cp1251String("40817810000000000001"));
    };
    data.field = [this](const std::string& table, const std::string& field, ValueKind kind) -> ReportValue {
      if (table == "ApTFirma") return organisation;
      if (kind == ValueKind::Date) return std::int32_t{date};
      if (kind == ValueKind::Logical) return true;
      if (field == "SURNAME") return Win1251("Иванов");
      return Cp1251String();
    };
    data.variables = &variables;
    return data;
  }
};

const PreparedText* Starting(const PreparedPage& page, const char* utf8) {
  const Cp1251String text = Win1251(utf8);
  for (const auto& box : page.texts)
    if (page.Text(box).substr(0, text.size()) == text) return &box;
  return nullptr;
}

double Bottom(const PreparedText& box) { return box.top + box.height; }

TEST(PrintedForms, DatesOfEveryMonthPrintOnOneLine) {
  struct Case {
    bool registerForm;
    const char* variable;  // empty: a table date (birth and passport dates)
    const char* format;    // the printed text for 28 <month> 2010
  };
  const Case cases[] = {{true, "DateSost", "long"}, {true, "D_PPOR", "long"}, {false, "", "dotted"}};
  for (const auto& c : cases)
    for (int month = 1; month <= 12; ++month) {
      Forms forms;
      const DayNumber day = ToDayNumber(2010, month, 28);
      forms.date = day;
      if (*c.variable) forms.variables.Set(c.variable, std::int32_t{day});
      const ReportTemplate form = c.registerForm ? RegisterTemplate() : AccountOpeningTemplate();
      const PreparedReport report = PrepareReport(form, forms.Data());
      const Cp1251String printed =
          FormatValue(std::int32_t{day}, std::string(c.format) == "long" ? DisplayFormat::DateLong : DisplayFormat::DateDotted,
                      false);
      SCOPED_TRACE(AnsiToUtf8(printed) + " " + c.variable);
      size_t found = 0;
      FixedFontMetrics metrics;
      const PreparedPage& page = report.pages[0];
      for (const auto& box : page.texts) {
        if (page.Text(box) != printed) continue;
        ++found;
        EXPECT_EQ(page.LineCount(box), 1u);
        EXPECT_LE(metrics.TextWidth(printed, box.fontSize, box.bold), box.width - 2 * box.padding + 1e-3);
        EXPECT_GE(box.padding, kLeastTextPadding);
      }
      // a date broken onto two lines would not be found whole: register, the
      // one date field asked for; list, birth and passport date of each row
      EXPECT_EQ(found, c.registerForm ? 1u : 2 * forms.count);
      if (c.registerForm) {
        // the line below the dates stays where the form puts it
        EXPECT_EQ(Starting(report.pages[0], "согласно платежному")->top, 116 + 164);
      }
    }
}

// An organisation's full legal name of one, two and three lines: what lies
// below the name in the title moves down with it, nothing overlaps.
TEST(PrintedForms, LongOrganisationNamePushesDownWhatLiesBelow) {
  const char* const names[] = {
      "ООО «Ромашка»",
      "Общество с ограниченной ответственностью «Производственно-коммерческая фирма "
      "Ромашка и партнеры по оптовой торговле»",
      "Общество с ограниченной ответственностью «Производственно-коммерческая фирма "
      "Ромашка и партнеры по оптовой и розничной торговле продовольственными товарами, "
      "сельскохозяйственной продукцией и техникой в Московской области»",
  };
  struct Case {
    bool registerForm;
    int nameLeft;
    std::vector<const char*> below;  // starts of texts below the name, top to bottom
    const char* head;                // a column head of the page header
  };
  const Case cases[] = {
      {true, 72, {"(Полное наименование", "в АО «АЛЬФА-БАНК»", "согласно платежному"}, "Ф.И.О. работника"},
      {false, 340, {"на открытие карточных счетов", "от "}, "Фамилия Имя Отчество"},
  };
  for (const auto& c : cases)
    for (size_t lines = 1; lines <= 3; ++lines) {
      SCOPED_TRACE(std::to_string(lines) + (c.registerForm ? " register" : " list"));
      Forms forms;
      forms.organisation = Win1251(names[lines - 1]);
      const PreparedReport report =
          PrepareReport(c.registerForm ? RegisterTemplate() : AccountOpeningTemplate(), forms.Data());
      const PreparedPage& page = report.pages[0];
      const PreparedText* name = nullptr;
      for (const auto& box : page.texts)
        if (box.left == c.nameLeft && box.bold) name = &box;
      ASSERT_TRUE(name);
      if (c.registerForm) EXPECT_EQ(page.LineCount(*name), lines) << AnsiToUtf8(page.Text(*name));
      else EXPECT_GE(page.LineCount(*name), lines) << AnsiToUtf8(page.Text(*name));
      const double growth = name->height - (c.registerForm ? 16 : 20);
      EXPECT_EQ(growth > 0, page.LineCount(*name) > 1);
      double previousBottom = Bottom(*name);
      for (const char* text : c.below) {
        const PreparedText* box = Starting(page, text);
        ASSERT_TRUE(box) << text;
        EXPECT_GE(box->top, previousBottom - 1e-3) << text;
        previousBottom = Bottom(*box);
      }
      const PreparedText* head = Starting(page, c.head);
      ASSERT_TRUE(head);
      EXPECT_GE(head->top, previousBottom) << "the page header overlaps the title";
    }
}

// Row numbers of a large register fit the "№ №" column on one line, in a
// smaller font once they would not.
TEST(PrintedForms, RowNumbersOfALargeRegisterKeepOneLine) {
  ReportTemplate form = RegisterTemplate();
  // only the rows' number column, on a long page: the walk stays quick
  form.bands.erase(std::remove_if(form.bands.begin(), form.bands.end(),
                                  [](const TemplateBand& band) { return band.kind != BandKind::MasterData; }),
                   form.bands.end());
  auto& fields = form.bands[0].fields;
  fields.erase(std::remove_if(fields.begin(), fields.end(), [](const TemplateField& f) { return f.left != 72; }),
               fields.end());
  form.paperHeight = 99999;
  Forms forms;
  forms.count = 1000000;
  ReportData data = forms.Data();
  data.onRecord = nullptr;
  const PreparedReport report = PrepareReport(form, data);
  std::map<int, std::pair<size_t, size_t>> rows;  // the page and the box of a number
  for (size_t p = 0; p < report.pages.size(); ++p) {
    const auto page = report.pages.Page(p);
    for (size_t k = 0; k < page->texts.size(); ++k) {
      const int number = std::atoi(Cp1251String(page->Text(page->texts[k])).c_str());
      if (number == 99999 || number == 100000 || number == 999999 || number == 1000000) rows[number] = {p, k};
    }
  }
  const struct {
    int number;
    bool smaller;
  } cases[] = {{99999, false}, {100000, true}, {999999, true}, {1000000, true}};
  FixedFontMetrics metrics;
  for (const auto& c : cases) {
    ASSERT_TRUE(rows.count(c.number)) << c.number;
    const auto held = report.pages.Page(rows[c.number].first);
    const PreparedPage& page = *held;
    const PreparedText& box = page.texts[rows[c.number].second];
    EXPECT_EQ(page.LineCount(box), 1u) << c.number;
    EXPECT_EQ(box.height, 24) << c.number;
    EXPECT_EQ(box.fontSize < 10, c.smaller) << c.number;
    EXPECT_LE(metrics.TextWidth(Cp1251String(page.Text(box)), box.fontSize, false), box.width - 2 * box.padding + 1e-3)
        << c.number;
  }
}

// A value of a megabyte (a damaged organisation name) is laid out, words or
// one endless word; wrapping takes time in proportion to the text.
TEST(PrintedForms, AMegabyteValueIsLaidOut) {
  Cp1251String words;
  while (words.size() < (1u << 20)) words += Win1251("Общество с ограниченной ответственностью ");
  const Cp1251String cases[] = {words, Cp1251String(1u << 20, 'W')};
  for (const auto& value : cases) {
    Forms forms;
    forms.organisation = value;
    const PreparedReport report = PrepareReport(RegisterTemplate(), forms.Data());
    const PreparedPage first = report.pages[0];
    const PreparedText* name = nullptr;
    for (const auto& box : first.texts)
      if (box.left == 72 && box.top == 116 + 72) name = &box;
    ASSERT_TRUE(name);
    EXPECT_GT(first.LineCount(*name), 1000u);
    EXPECT_NEAR(Starting(first, "(Полное наименование")->top, Bottom(*name), 0.01);
  }
}

}  // namespace
}  // namespace sirta
