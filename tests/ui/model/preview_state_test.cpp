// The report preview's state without a window: paging, zoom limits, the
// buttons it allows and the labels it shows.
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "reports/prepared_report.h"
#include "ui/model/preview_state.h"
#include "ui/model/progress_texts.h"

namespace sirta {
namespace {

TEST(PreviewState, PagesAreClampedAndButtonsFollowThePage) {
  PreviewState state(3);
  EXPECT_EQ(state.PageIndex(), 0);
  EXPECT_FALSE(state.CanGoBack());
  EXPECT_TRUE(state.CanGoForward());
  EXPECT_EQ(state.PageLabel(), Win1251("Страница 1 из 3"));

  struct Step {
    PreviewKey key;
    int page;
    bool back, forward;
  };
  const Step steps[] = {
      {PreviewKey::PageDown, 1, true, true},  {PreviewKey::PageDown, 2, true, false},
      {PreviewKey::PageDown, 2, true, false},  // stays on the last page
      {PreviewKey::FirstPage, 0, false, true}, {PreviewKey::PageUp, 0, false, true},
      {PreviewKey::LastPage, 2, true, false},  {PreviewKey::PageUp, 1, true, true},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(state.PressKey(step.key));
    EXPECT_EQ(state.PageIndex(), step.page);
    EXPECT_EQ(state.CanGoBack(), step.back) << step.page;
    EXPECT_EQ(state.CanGoForward(), step.forward) << step.page;
  }
  state.ShowPage(-7);
  EXPECT_EQ(state.PageIndex(), 0);
  state.ShowPage(99);
  EXPECT_EQ(state.PageLabel(), Win1251("Страница 3 из 3"));
}

TEST(PreviewState, AnEmptyReportAllowsNeitherPagingNorPrinting) {
  PreparedReport empty;
  PreviewState state(empty);
  EXPECT_EQ(state.PageCount(), 0);
  state.NextPage();
  state.PressKey(PreviewKey::LastPage);
  EXPECT_EQ(state.PageIndex(), 0);
  EXPECT_FALSE(state.CanGoBack());
  EXPECT_FALSE(state.CanGoForward());
  EXPECT_FALSE(state.CanPrint());
  EXPECT_FALSE(state.CanSave());
  EXPECT_EQ(state.PageLabel(), Win1251("Страница 0 из 0"));
}

TEST(PreviewState, ZoomStaysWithinItsLimitsAndTheButtonsKnowIt) {
  PreviewState state(1);
  EXPECT_EQ(state.ZoomLabel(), "100 %");
  state.ZoomIn();
  EXPECT_DOUBLE_EQ(state.Zoom(), 1.25);
  EXPECT_EQ(state.ZoomLabel(), "125 %");
  for (int i = 0; i < 20; ++i) state.ZoomIn();
  EXPECT_DOUBLE_EQ(state.Zoom(), PreviewState::kMaxZoom);
  EXPECT_FALSE(state.CanZoomIn());
  EXPECT_TRUE(state.CanZoomOut());
  for (int i = 0; i < 40; ++i) state.PressKey(PreviewKey::ZoomOut);
  EXPECT_DOUBLE_EQ(state.Zoom(), PreviewState::kMinZoom);
  EXPECT_FALSE(state.CanZoomOut());
  EXPECT_EQ(state.ZoomLabel(), "25 %");
  state.SetZoom(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(state.Zoom(), PreviewState::kMinZoom);
}

TEST(PreviewState, FitWidthFillsTheWindowWithThePaper) {
  PreviewState state(1);
  const double a4Width = TenthsOfMillimetreToUnits(2100);
  // A4 is 8.27 inches: at 96 dpi 794 pixels hold it at the real size.
  state.FitWidth(a4Width, 2100 / 254.0 * 96, 96);
  EXPECT_NEAR(state.Zoom(), 1.0, 1e-9);
  EXPECT_NEAR(a4Width * state.PixelsPerUnit(96), 2100 / 254.0 * 96, 1e-6);
  state.FitWidth(a4Width, 2100 / 254.0 * 144, 96);
  EXPECT_NEAR(state.Zoom(), 1.5, 1e-9);
  // A window of no width keeps the zoom; a huge one is held to the limit.
  state.FitWidth(a4Width, 0, 96);
  EXPECT_NEAR(state.Zoom(), 1.5, 1e-9);
  state.FitWidth(a4Width, 1e6, 96);
  EXPECT_DOUBLE_EQ(state.Zoom(), PreviewState::kMaxZoom);
}

// A report shown while it is prepared: the pages there are can be paged
// through as more come, the page shown stays, printing and saving wait for
// the whole report, the progress reads as in the progress window, and
// closing asks the work to stop until the report is whole.
TEST(PreviewState, AReportStillPreparedGrowsAndStopsInsteadOfClosing) {
  PreviewState state(1);
  state.StartPreparing();
  EXPECT_TRUE(state.Preparing());
  EXPECT_TRUE(state.ShowsProgress());
  EXPECT_TRUE(state.CanFitWidth());
  EXPECT_EQ(state.ProgressText(), Win1251("Подготовка отчета\nОбработано сотрудников: 0"));
  EXPECT_EQ(state.ProgressMaximum(), 0);

  struct Step {
    int pages;        // the count of pages ready, then
    PreviewKey key;   // what the person presses
    int page;         // the page shown after it
    const char* label;
  };
  const Step steps[] = {
      {1, PreviewKey::PageDown, 0, "Страница 1 из 1"},   {3, PreviewKey::PageDown, 1, "Страница 2 из 3"},
      {36, PreviewKey::LastPage, 35, "Страница 36 из 36"}, {80, PreviewKey::PageDown, 36, "Страница 37 из 80"},
      {81, PreviewKey::FirstPage, 0, "Страница 1 из 81"},
  };
  for (const Step& step : steps) {
    state.SetPageCount(step.pages);
    state.PressKey(step.key);
    EXPECT_EQ(state.PageIndex(), step.page) << step.label;
    EXPECT_EQ(state.PageLabel(), Win1251(step.label));
    EXPECT_FALSE(state.CanPrint()) << step.label;
    EXPECT_FALSE(state.CanSave()) << step.label;
  }

  state.SetProgress(Win1251("Подготовка отчета"), 150000, 1000000);
  EXPECT_EQ(state.ProgressText(), ProgressLabel(Win1251("Подготовка отчета"), 150000, 1000000));
  EXPECT_EQ(state.ProgressMaximum(), 1000000);
  EXPECT_EQ(state.ProgressValue(), 150000);
  state.SetProgress(Win1251("Подготовка отчета"), 5'000'000'000, 5'000'000'000);  // past an int
  EXPECT_EQ(state.ProgressMaximum(), 2147483647);
  EXPECT_EQ(state.ProgressValue(), 2147483647);

  // "Отмена" or closing: the work is asked to stop, the window stays until it has
  EXPECT_TRUE(state.CanStop());
  EXPECT_FALSE(state.Close());
  EXPECT_TRUE(state.StopRequested());
  EXPECT_FALSE(state.CanStop());
  EXPECT_FALSE(state.Close());

  // A report that became whole prints, saves and closes; the page shown stays.
  PreviewState whole(2);
  whole.StartPreparing();
  whole.NextPage();
  whole.SetPageCount(5);
  whole.FinishPreparing(7);
  EXPECT_FALSE(whole.Preparing());
  EXPECT_FALSE(whole.ShowsProgress());
  EXPECT_EQ(whole.PageLabel(), Win1251("Страница 2 из 7"));
  EXPECT_TRUE(whole.CanPrint());
  EXPECT_TRUE(whole.CanSave());
  EXPECT_FALSE(whole.CanStop());
  whole.RequestStop();
  EXPECT_FALSE(whole.StopRequested());
  EXPECT_TRUE(whole.Close());
}

// "Сохранить в PDF..." starts from the report's title and the day, in
// characters every file system takes.
TEST(PreviewState, ThePdfNameProposedIsTheReportsTitleAndTheDay) {
  const DayNumber day = ToDayNumber(2026, 12, 14);
  struct Case {
    const char* title;
    const char* name;
    const char* proposed;
  };
  const Case cases[] = {
      {"Реестр № 12 для перечисления денежных средств Работникам", "frRepPlBank",
       "Реестр № 12 для перечисления денежных средств Работникам 14.12.2026.pdf"},
      {"", "frRepForOpen", "frRepForOpen 14.12.2026.pdf"},
      {"", "", "Отчет 14.12.2026.pdf"},
      {"Список: 1/2 \"А\" <Б>?*|\\ ", "x", "Список 1 2 А Б 14.12.2026.pdf"},
      {"...", "x", "Отчет 14.12.2026.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProposedPdfFileName(Win1251(c.title), c.name, day), Win1251(c.proposed)) << c.proposed;
  // A very long title is cut at a word, so that the whole path stays short.
  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "слово ";
  const Cp1251String proposed = ProposedPdfFileName(Win1251(longTitle.c_str()), "", day);
  EXPECT_LE(proposed.size(), 100u + 15u);
  EXPECT_EQ(proposed.substr(proposed.size() - 16), Win1251(" 14.12.2026.pdf").insert(0, Win1251("о")));
}

}  // namespace
}  // namespace sirta

namespace sirta {
namespace {

// Ctrl+P and Ctrl+S run printing and saving only when the buttons could.
TEST(PreviewState, PrintAndSaveKeysFollowTheirButtons) {
  PreviewState empty(0);
  EXPECT_FALSE(empty.PressKey(PreviewKey::Print));
  EXPECT_FALSE(empty.PressKey(PreviewKey::SavePdf));
  PreviewState growing(2);
  growing.StartPreparing();
  EXPECT_FALSE(growing.PressKey(PreviewKey::Print));
  EXPECT_FALSE(growing.PressKey(PreviewKey::SavePdf));
  growing.FinishPreparing(3);
  EXPECT_TRUE(growing.PressKey(PreviewKey::Print));
  EXPECT_TRUE(growing.PressKey(PreviewKey::SavePdf));
  EXPECT_EQ(growing.PageIndex(), 0);
}

}  // namespace
}  // namespace sirta
