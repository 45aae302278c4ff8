// Both printed forms prepared by the report module over the real DBF tables
// of a generated installation: the rows carry the employees' own fields, the
// title the organisation's name, and ANK_GO_SP finds the questionnaire.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "common/errors.h"
#include "common/user_interface.h"
#include "lookups/lookups.h"
#include "reports/dmod_rep.h"
#include "reports/report_variables.h"
#include "reports/template_report.h"
#include "sample/installation.h"
#include "settings/startup.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "tables/catalogue.h"
#include "tables/record_helpers.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// "YYYYMMDD" as the forms print it: "DD.MM.YYYY"; empty stays empty.
std::string Dotted(const std::string& date) {
  if (date.size() != 8) return {};
  return date.substr(6, 2) + "." + date.substr(4, 2) + "." + date.substr(0, 4);
}

class FormsOverTables : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::SampleOptions options;
    options.employees = employeeCount_;
    options.seed = 7;
    installation_ = sample::MakeSampleInstallation(options);
    installation_.ankIndexes.clear();
    if (ankIndexKey_) installation_.ankIndexes.push_back({"ank.ntx", ankIndexKey_, false});
    sample::WriteInstallation(installation_, dir_.string() + "/");
    RunStartup(context_, (dir_ / "sirta-bank").string());
    context_.variables = &variables_;
    catalogue_ = std::make_unique<TDModSpis>(context_);
    context_.catalogue = catalogue_.get();
    for (Table* table : {&catalogue_->ApTSpis, &catalogue_->ApTFirma, &catalogue_->ApTAnk}) table->Open();
    for (const auto& row : installation_.ank.rows)
      if (!row.deleted) withQuestionnaire_.insert(TrimRight(row.values.at("UNIC")));
    for (const auto& row : installation_.spis.rows)
      if (!row.deleted) employees_[TrimRight(row.values.at("UNIC"))] = row.values;
  }

  void TearDown() override {
    context_.catalogue = nullptr;
    catalogue_.reset();
  }

  // Prepares a form; every record sets the amount and positions the
  // questionnaire through ANK_GO_SP, noting what it found.
  PreparedReport Prepare(bool register_) {
    source_.table = &catalogue_->ApTSpis;
    TDModRep module(context_, source_, [this] { return GoToQuestionnaire(context_, catalogue_->ApTAnk); });
    visited_.clear();
    source_.onRecord = [&] {
      Table& spis = catalogue_->ApTSpis;
      context_.variables->Set("InHand", Money::FromKopecks(100 * spis.RecNo() + 5));
      context_.variables->Set("SCH_MAN", Cp1251String("40817810") + std::to_string(spis.RecNo()));
      context_.variables->Set("ADRPASP", Cp1251String("home ") + std::to_string(spis.RecNo()));
      context_.variables->Set("ADRFACT", Cp1251String("actual ") + std::to_string(spis.RecNo()));
      std::optional<ReportValue> found;
      module.frRepPlBankUserFunction("ank_go_sp", "0", "", "", found, [](const Cp1251String&) { return ReportValue(); });
      visited_.push_back({TrimRight(UnicKey(spis)), found && std::get<bool>(*found), spis.RecNo()});
    };
    context_.variables->Set("RecCount", static_cast<std::int32_t>(employees_.size()));
    auto& form = static_cast<TemplateReport&>(register_ ? module.frRepPlBank() : module.frRepForOpen());
    form.PrepareReport();
    return form.Prepared();
  }

  // The data rows of a prepared form in order: cell text by left edge.
  static std::vector<std::map<int, std::string>> Rows(const PreparedReport& report, int numberLeft, int dataTop) {
    std::vector<std::map<int, std::string>> rows;
    for (size_t p = 0; p < report.pages.size(); ++p) {
      std::map<double, std::map<int, std::string>> byTop;
      for (const auto& box : report.pages[p].texts) {
        if (box.frames != kFrameBox || (p == 0 && box.top < dataTop)) continue;
        std::string joined;
        for (const auto& line : report.pages[p].Lines(box)) joined += (joined.empty() ? "" : " ") + line;
        byTop[box.top][static_cast<int>(box.left)] = joined;
      }
      for (auto& [top, cells] : byTop)
        if (!cells[numberLeft].empty() && std::isdigit(static_cast<unsigned char>(cells[numberLeft][0])))
          rows.push_back(cells);
    }
    return rows;
  }

  struct Visit {
    std::string unic;
    bool found;
    long recordNumber;
  };

  const char* ankIndexKey_ = "UNIC";  // nullptr: no ank.ntx
  int employeeCount_ = 24;
  test::TempDir temp_{"reports"};
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
  sample::Installation installation_;
  ReportVariables variables_;
  AppContext context_;
  std::unique_ptr<TDModSpis> catalogue_;
  MasterDataSource source_;
  std::set<std::string> withQuestionnaire_;
  std::map<std::string, std::map<std::string, std::string>> employees_;  // by UNIC
  std::vector<Visit> visited_;
};

TEST_F(FormsOverTables, RegisterPrintsEveryEmployeeOfTheTable) {
  PreparedReport report = Prepare(true);
  auto rows = Rows(report, 72, 396);
  ASSERT_EQ(rows.size(), employees_.size());
  ASSERT_EQ(visited_.size(), employees_.size());
  Money total;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& employee = employees_.at(visited_[i].unic);
    EXPECT_EQ(rows[i][72], std::to_string(i + 1));
    EXPECT_EQ(rows[i][112], TrimRight(employee.at("SURNAME")) + " " + TrimRight(employee.at("NAME")) + " " +
                                TrimRight(employee.at("PATRON")));
    EXPECT_EQ(rows[i][396], "40817810" + std::to_string(visited_[i].recordNumber));
    Money amount = Money::FromKopecks(100 * visited_[i].recordNumber + 5);
    EXPECT_EQ(rows[i][556], FormatValue(amount, DisplayFormat::Number, false));
    total += amount;
  }
  // the organisation's name from FIRMA.DBF in the title, the total at the end
  const std::string firm = TrimRight(installation_.firma.Get(0, "NAME"));
  bool titled = false, summed = false;
  const PreparedPage& first = report.pages.front();
  for (const auto& box : first.texts) titled = titled || (box.HasText() && first.Lines(box).front() == firm && box.bold);
  const PreparedPage& last = report.pages.back();
  for (const auto& box : last.texts)
    summed = summed || (box.HasText() && last.Lines(box).front() == FormatValue(total, DisplayFormat::Number, false) &&
                        box.left == 112);
  EXPECT_TRUE(titled) << firm;
  EXPECT_TRUE(summed);
}

TEST_F(FormsOverTables, OpeningListReadsEmployeeAndQuestionnaireFields) {
  PreparedReport report = Prepare(false);
  auto rows = Rows(report, 40, 292);
  ASSERT_EQ(rows.size(), employees_.size());
  int found = 0, missing = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Visit& visit = visited_[i];
    const auto& employee = employees_.at(visit.unic);
    SCOPED_TRACE(visit.unic);
    // ANK_GO_SP finds exactly the employees who filled a questionnaire
    EXPECT_EQ(visit.found, withQuestionnaire_.count(visit.unic) == 1);
    EXPECT_EQ(rows[i][252], Win1251(employee.at("MAN") == "T" ? "М" : "Ж"));
    EXPECT_EQ(rows[i][276], Dotted(employee.count("DAT_BORN") ? employee.at("DAT_BORN") : ""));
    EXPECT_EQ(rows[i][536], TrimRight(employee.at("TAB_N")));
    if (!visit.found) {
      ++missing;
      continue;
    }
    ++found;
    const sample::Row* ank = nullptr;
    for (const auto& row : installation_.ank.rows)
      if (!row.deleted && TrimRight(row.values.at("UNIC")) == visit.unic) ank = &row;
    ASSERT_NE(ank, nullptr);
    auto value = [&](const char* field) { return ank->values.count(field) ? ank->values.at(field) : std::string(); };
    EXPECT_EQ(rows[i][880], Dotted(value("PSP_DATE")));
    // the registration address: the actual one only when INDEX is 1
    const std::string number = std::to_string(visit.recordNumber);
    EXPECT_EQ(rows[i][664], (TrimRight(value("INDEX")) == "1" ? "actual " : "home ") + number);
  }
  EXPECT_GT(found, 0);
  EXPECT_GT(missing, 0);  // the sample leaves some employees without a questionnaire
}

// ANK_GO_SP finds the questionnaire by UNIC whatever ank.ntx is: missing,
// or keyed on another field (a seek through it would find nobody).
class QuestionnaireIndex : public FormsOverTables, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ankIndexKey_ = GetParam();
    FormsOverTables::SetUp();
  }
};

TEST_P(QuestionnaireIndex, AnkGoSpFindsEveryQuestionnaire) {
  Prepare(false);
  ASSERT_EQ(visited_.size(), employees_.size());
  int found = 0;
  for (const Visit& visit : visited_) {
    EXPECT_EQ(visit.found, withQuestionnaire_.count(visit.unic) == 1) << visit.unic;
    found += visit.found;
  }
  EXPECT_GT(found, 0);
}

INSTANTIATE_TEST_SUITE_P(AnkIndex, QuestionnaireIndex, ::testing::Values(nullptr, "MBD"),
                         [](const auto& info) { return std::string(info.param ? "KeyedOnMBD" : "Missing"); });

// A screen that notes what the preview is told while the report is
// prepared, and stops it when asked to.
class PreviewScreen : public test::RecordingUi {
 public:
  std::vector<std::string> events;
  std::size_t stopAtPage = 0;  // 0: never
  const PreparedReport* offered = nullptr;
  std::size_t pagesWhenShown = 0;
  long recordAtFirstPage = 0;
  std::function<long()> currentRecord;

  void OpenGrowingReport(const PreparedReport& report) override {
    offered = &report;
    recordAtFirstPage = currentRecord ? currentRecord() : 0;
    events.push_back("open " + std::to_string(report.pages.size()));
  }
  bool GrowingReport(std::size_t pageCount) override {
    if (events.back().rfind("grow", 0) != 0) events.push_back("grow");
    EXPECT_EQ(pageCount, offered->pages.size());
    return stopAtPage == 0 || pageCount < stopAtPage;
  }
  void CloseGrowingReport() override { events.push_back("close"); }
  void ShowReportPreview(const PreparedReport& report, const std::string& path) override {
    EXPECT_EQ(&report, offered);
    pagesWhenShown = report.pages.size();
    events.push_back("show " + path);
  }
};

// The engine's own preview is offered the report at its first page, told of
// every later one, and shown whole at the end; a stop or an error closes it
// before the error leaves, with no report kept.
class PreviewWhilePreparing : public FormsOverTables {
 protected:
  PreviewWhilePreparing() { employeeCount_ = 120; }

  // Shows the register through the module, a record failing when failAt
  // says so; the error it raised, if any.
  std::string Show(PreviewScreen& screen, long failAt = 0) {
    context_.ui = &screen;
    source_.table = &catalogue_->ApTSpis;
    TDModRep module(context_, source_, [] { return false; });
    long read = 0;
    source_.onRecord = [&] {
      ++read;
      context_.variables->Set("InHand", Money::FromKopecks(100 * read));
      if (read == failAt) throw SirtaError(Win1251("Сбой чтения"));
    };
    screen.currentRecord = [&] { return read; };
    auto& form = static_cast<TemplateReport&>(module.frRepPlBank());
    std::string error;
    try {
      form.ShowReport("out.pdf");
    } catch (const CancelledError&) {
      error = "cancelled";
    } catch (const SirtaError& raised) {
      error = AnsiToUtf8(raised.what());
    }
    recordsRead_ = read;
    keptPages_ = form.Prepared().pages.size();
    context_.ui = nullptr;
    return error;
  }

  long recordsRead_ = 0;
  std::size_t keptPages_ = 0;
};

TEST_F(PreviewWhilePreparing, OfferedAtTheFirstPageAndShownWhole) {
  PreviewScreen screen;
  EXPECT_EQ(Show(screen), "");
  EXPECT_EQ(screen.events, (std::vector<std::string>{"open 1", "grow", "show out.pdf"}));
  EXPECT_LT(screen.recordAtFirstPage, 40);
  EXPECT_EQ(recordsRead_, static_cast<long>(employees_.size()));
  EXPECT_GT(screen.pagesWhenShown, 2u);
  EXPECT_EQ(keptPages_, screen.pagesWhenShown);
}

TEST_F(PreviewWhilePreparing, AStopOrAnErrorClosesThePreviewAndKeepsNoReport) {
  struct Case {
    const char* name;
    std::size_t stopAtPage;
    long failAt;
    std::string error;
  };
  for (const Case& c : {Case{"stop at page 2", 2, 0, "cancelled"}, Case{"a record fails", 0, 70, "Сбой чтения"},
                        Case{"a record fails before the first page", 0, 3, "Сбой чтения"}}) {
    SCOPED_TRACE(c.name);
    PreviewScreen screen;
    screen.stopAtPage = c.stopAtPage;
    EXPECT_EQ(Show(screen, c.failAt), c.error);
    if (c.failAt == 3) {
      EXPECT_TRUE(screen.events.empty());  // nothing was offered, nothing to close
    } else {
      ASSERT_FALSE(screen.events.empty());
      EXPECT_EQ(screen.events.front(), "open 1");
      EXPECT_EQ(screen.events.back(), "close");
    }
    EXPECT_LT(recordsRead_, static_cast<long>(employees_.size()));
    EXPECT_EQ(keptPages_, 0u);
  }
}

}  // namespace
}  // namespace sirta
