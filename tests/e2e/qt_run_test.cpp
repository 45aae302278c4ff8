// The whole program on its windows (offscreen), in-process: a stand-in user
// presses the real buttons of the conditions dialog, the report preview and
// the question before the exchange file. What the run leaves must agree with
// the tables and with an unattended run of the same installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "e2e/support/e2e.h"

#ifdef SIRTA_WITH_QT
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "main/entry.h"
#include "settings/number_formats.h"
#include "support/manual_clock.h"
#include "support/qt_application.h"
#include "ui/qt/qt_user_interface.h"
#endif

namespace sirta::e2e {
namespace {

#ifdef SIRTA_WITH_QT

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return test::QtApplication([] { UseFixedNumberFormats(); });
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Acts like the user on whatever modal window is active: OK in the
// conditions dialog, Exit in the preview once the report is whole (it opens
// at the first page while the rest is prepared), Yes to the question; or,
// when told to, "Отмена" in the preview while the report is prepared.
// Anything else is noted and dismissed so that a wrong turn fails instead
// of hanging. Presses are queued: a press that opens the next window must
// not run inside the timer, which Qt does not re-enter.
class StandIn {
 public:
  // firmIni: the settings file, whose bytes are kept when the preview is
  // first seen (after the conditions dialog has saved them).
  explicit StandIn(bool stopPreparation = false, std::string firmIni = {})
      : stopPreparation_(stopPreparation), firmIni_(std::move(firmIni)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(20);
  }
  ~StandIn() { timer_.stop(); }
  const std::vector<std::string>& Seen() const { return seen_; }
  const std::string& SettingsAtPreview() const { return settingsAtPreview_; }

 private:
  static void Press(QAbstractButton* button) { QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection); }

  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == handled_) return;
    handled_ = modal;
    if (++actions_ > 30) {
      seen_.push_back("too many windows");
      QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
      return;
    }
    if (modal->objectName() == "TFormYslBnk") {
      auto* ok = modal->findChild<QPushButton*>("BitBtnOK");
      seen_.push_back(ok ? "conditions" : "conditions without OK");
      if (ok) Press(ok);
      else QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
      return;
    }
    if (modal->objectName() == "WrongAccountsWindow") {
      seen_.push_back("wrong accounts: " + modal->windowTitle().toStdString());
      if (auto* prepare = modal->findChild<QPushButton*>("prepare")) Press(prepare);
      else QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen_.push_back("message: " + box->text().toStdString());
      QAbstractButton* choice = nullptr;
      for (QAbstractButton* button : box->buttons())
        if (button->text() == Q(box->text() == Q("Подготовить файл с данными?") ? "Да" : "ОК")) choice = button;
      if (!choice) choice = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
      if (choice) Press(choice);
      return;
    }
    if (auto* close = modal->findChild<QPushButton*>("close")) {
      auto* print = modal->findChild<QPushButton*>("print");
      const bool whole = print && print->isEnabled();
      if (!firmIni_.empty() && settingsAtPreview_.empty()) settingsAtPreview_ = ReadBytes(firmIni_);
      if (!whole && stopPreparation_) {
        seen_.push_back("preview while preparing");
        if (auto* stop = modal->findChild<QPushButton*>("stopPreparing")) Press(stop);
        return;
      }
      if (!whole) {
        handled_ = nullptr;  // looked at again once the report is whole
        return;
      }
      std::string pages;
      for (QLabel* label : modal->findChildren<QLabel*>())
        if (label->text().startsWith(Q("Страница"))) pages = label->text().toStdString();
      seen_.push_back("preview: " + pages);
      Press(close);
      return;
    }
    seen_.push_back("unknown window: " + modal->objectName().toStdString() + " " +
                    modal->windowTitle().toStdString());
    QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
  }

  bool stopPreparation_ = false;
  std::string firmIni_;
  std::string settingsAtPreview_;
  QTimer timer_;
  QPointer<QWidget> handled_;
  int actions_ = 0;
  std::vector<std::string> seen_;
};

// The exchange file with the document's GUID blanked (it is new each run).
std::string WithoutGuid(std::string raw) {
  const std::string name = Win1251("ИдПервичногоДокумента=\"");
  size_t at = raw.find(name);
  if (at != std::string::npos) {
    size_t end = raw.find('"', at + name.size());
    if (end != std::string::npos) raw.replace(at + name.size(), end - at - name.size(), "GUID");
  }
  return raw;
}

// The settings with the installation's own folder put as a placeholder.
IniMap Relative(IniMap ini, const std::string& programDir) {
  const std::string bare = programDir.substr(0, programDir.size() - 1);
  for (auto& [section, keys] : ini)
    for (auto& [key, value] : keys)
      for (const std::string& dir : {programDir, bare})
        for (size_t at; (at = value.find(dir)) != std::string::npos;) value.replace(at, dir.size(), "<dir>");
  return ini;
}

class QtRuns : public ::testing::TestWithParam<int> {};

TEST_P(QtRuns, ButtonsPressedOnScreenGiveTheUnattendedResult) {
  const int mode = GetParam();
  App();
  sample::Installation data = Sample(24, 11);
  // The built-in preview, not an external viewer.
  data.firmIni.Set("Main", "bFRView", "0");
  if (mode == 0) {
    data.firmIni.Set("Main", "iFilSpis", "1");
    data.firmIni.Set("Main", "sShop", "3");
  }
  InstalledProgram onScreen(data), unattended(data);
  const IniMap firmBefore = ReadIni(onScreen.FirmIniPath());
  const std::string word = mode == 0 ? "REESTR_BANK" : "OPEN_BANK";

  const std::filesystem::path workingBefore = std::filesystem::current_path();
  int status = -1;
  std::vector<std::string> seen;
  {
    QtUserInterface ui;
    StandIn user;
    status = RunProgram({word, "1"}, onScreen.ProgramDir() + "sirta-bank", ui, &MakeProgramRunModules);
    seen = user.Seen();
  }
  std::filesystem::current_path(workingBefore);
  UseFixedNumberFormats();

  ASSERT_EQ(status, 0) << ::testing::PrintToString(seen);
  // The accounts the bank would return, in a box before the question.
  // The accounts the bank would return, in a window that asks the question
  // itself; then where the file went.
  const size_t faults = mode == 0 ? ExpectedAccountFaults(data, 1).size() : 0;
  ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[0], "conditions");
  EXPECT_EQ(seen[1].rfind("preview: Страница 1 из ", 0), 0u) << seen[1];
  if (faults)
    EXPECT_EQ(seen[2], "wrong accounts: Неверные лицевые счета (сотрудников: " + std::to_string(faults) + ")");
  else
    EXPECT_EQ(seen[2], "message: Подготовить файл с данными?");
  EXPECT_EQ(seen[3], "message: Файл с данными создан: " + onScreen.ExchangePath(mode));

  // The exchange file: well formed, one entry per selected employee.
  const std::string path = onScreen.ExchangePath(mode);
  ASSERT_TRUE(Exists(path)) << path;
  ExchangeDocument doc = ReadExchange(path);
  EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
  if (auto lint = XmlLint(path)) {
    EXPECT_TRUE(lint->first) << lint->second;
  }
  std::vector<std::string> expected, actual;
  for (const ExpectedEmployee& e : ExpectedSelection(data, 1))
    if (mode == 1 || e.net.RoundedToKopecks().IsPositive()) expected.push_back(e.surname + " " + e.name);
  for (const auto& entry : doc.entries)
    actual.push_back(EntryValue(entry, "Фамилия").value_or("?") + " " + EntryValue(entry, "Имя").value_or("?"));
  ASSERT_FALSE(expected.empty());
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);

  // Handed to the payroll library once.
  const std::string log = ReadBytes(onScreen.BankLogPath());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

  // The settings: well formed, nothing lost.
  std::vector<std::string> malformed;
  IniMap after = ReadIni(onScreen.FirmIniPath(), &malformed);
  EXPECT_TRUE(malformed.empty()) << ::testing::PrintToString(malformed);
  for (const auto& [section, keys] : firmBefore)
    for (const auto& [key, value] : keys) EXPECT_TRUE(after[section].count(key)) << section << " " << key;

  // The same installation run unattended gives the same file and settings:
  // the dialog's widgets carry every value through unchanged.
  RunResult run = unattended.Run({word, "1"});
  ASSERT_EQ(run.status, 0) << run.errorText;
  EXPECT_EQ(WithoutGuid(ReadBytes(path)), WithoutGuid(ReadBytes(unattended.ExchangePath(mode))));
  EXPECT_EQ(Relative(after, onScreen.ProgramDir()),
            Relative(ReadIni(unattended.FirmIniPath()), unattended.ProgramDir()));
}

// "Отмена" in the preview of a long register, pressed while the rest of it
// is prepared, stops the run as the progress window's does: the message
// says so, no exchange file is written, the library is told nothing, and
// the settings stay as the conditions dialog saved them.
TEST(QtRuns, StoppedInThePreviewWhileTheRegisterIsPrepared) {
  App();
  sample::Installation data = Sample(6000, 18);
  data.firmIni.Set("Main", "bFRView", "0");
  InstalledProgram onScreen(data);
  const std::filesystem::path workingBefore = std::filesystem::current_path();
  int status = -1;
  std::vector<std::string> seen;
  std::string settingsAtPreview;
  {
    // The progress window's second never passes: however slow the machine,
    // the preview is what stands while the register is prepared.
    test::ManualProgressClock clock;
    QtUserInterface ui;
    ui.SetProgressClock(clock);
    StandIn user(true, onScreen.FirmIniPath());
    status = RunProgram({"REESTR_BANK", "1"}, onScreen.ProgramDir() + "sirta-bank", ui, &MakeProgramRunModules);
    seen = user.Seen();
    settingsAtPreview = user.SettingsAtPreview();
  }
  std::filesystem::current_path(workingBefore);
  UseFixedNumberFormats();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"conditions", "preview while preparing",
                                            "message: Подготовка прервана пользователем. Файл с данными не создан."}));
  EXPECT_FALSE(Exists(onScreen.ExchangePath(0)));
  EXPECT_EQ(ReadBytes(onScreen.BankLogPath()), "");
  ASSERT_FALSE(settingsAtPreview.empty());
  EXPECT_EQ(ReadBytes(onScreen.FirmIniPath()), settingsAtPreview);
}

INSTANTIATE_TEST_SUITE_P(Modes, QtRuns, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "SalaryCredit" : "AccountOpening");
                         });

#else

TEST(QtRuns, NeedTheQtLayer) { GTEST_SKIP() << "built without Qt"; }

#endif

}  // namespace
}  // namespace sirta::e2e
