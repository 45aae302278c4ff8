/*
 * Checks the program's entry layer from command-line parsing to the final exit status.
 * ParseCommandLine turns the argument words into an EntryRequest, and bad record numbers raise a
 * SirtaError. RunBankModule is driven through RecordingModules, a fake that logs every set-up and
 * take-down step into a shared event list and can throw at a chosen step, so the tests can compare
 * exact call orders. The Program fixture calls RunProgram with a counting module factory and a
 * recording UI to cover the installation lock and exit statuses. RunGuarded is checked for the
 * message and status each kind of thrown value produces.
 */
#include "main/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/platform.h"
#include "common/version.h"
#include "settings/app_context.h"
#include "support/recording_library.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "tables/payroll_library.h"

namespace sirta {
namespace {

using Events = std::vector<std::string>;

// Only the exact upper-case words REESTR_BANK (mode 0) and OPEN_BANK (mode 1) give Run. An empty
// or missing first argument gives the title box, and any other word gives Nothing. A missing or
// empty second argument means record 1, and arguments after the second are ignored. For example
// "007" becomes 7 and "+3" becomes 3.
TEST(CommandLine, ModeWordsAndRecordNumber) {
  struct Case {
    std::vector<std::string> arguments;
    EntryAction action;
    int mode;
    std::int32_t record;
  };
  const Case cases[] = {
      {{}, EntryAction::TitleBox, 0, 1},
      {{""}, EntryAction::TitleBox, 0, 1},
      {{"", "57"}, EntryAction::TitleBox, 0, 1},
      {{"REESTR_BANK"}, EntryAction::Run, 0, 1},
      {{"REESTR_BANK", ""}, EntryAction::Run, 0, 1},
      {{"REESTR_BANK", "57"}, EntryAction::Run, 0, 57},
      {{"REESTR_BANK", "0"}, EntryAction::Run, 0, 0},
      {{"REESTR_BANK", "007"}, EntryAction::Run, 0, 7},
      {{"REESTR_BANK", "+3"}, EntryAction::Run, 0, 3},
      {{"REESTR_BANK", "-3"}, EntryAction::Run, 0, -3},
      {{"REESTR_BANK", "2147483647"}, EntryAction::Run, 0, 2147483647},
      {{"REESTR_BANK", "5", "extra"}, EntryAction::Run, 0, 5},
      {{"OPEN_BANK", "12"}, EntryAction::Run, 1, 12},
      {{"OPEN_BANK"}, EntryAction::Run, 1, 1},
      {{"reestr_bank", "12"}, EntryAction::Nothing, 0, 1},
      {{"Open_Bank"}, EntryAction::Nothing, 0, 1},
      {{" REESTR_BANK"}, EntryAction::Nothing, 0, 1},
      {{"REESTR_BANK "}, EntryAction::Nothing, 0, 1},
      {{"PRINT", "abc"}, EntryAction::Nothing, 0, 1},  // argument 2 is not looked at
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets around each argument make empty and space-padded arguments visible in a failure
    // message, e.g. {"", "57"} prints as [][57].
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    EntryRequest request = ParseCommandLine(c.arguments);
    EXPECT_EQ(request.action, c.action) << shown;
    // Mode and record are checked only for Run, because the table gives meaningful values for them
    // only in that case.
    if (c.action != EntryAction::Run) continue;
    EXPECT_EQ(request.mode, c.mode) << shown;
    EXPECT_EQ(request.recordNumber, c.record) << shown;
  }
}

// The rejected strings include values one past the int32 range on each side (2147483648 and
// -2147483649), leading or trailing spaces, hex and fraction forms, and bare signs.
TEST(CommandLine, RecordNumberThatIsNoPlainDecimalIsAnError) {
  for (const char* bad : {"abc", "12x", " 12", "12 ", "0x1F", "1.5", "-", "+", "2147483648", "-2147483649",
                          "99999999999999999999"}) {
    try {
      ParseCommandLine({"OPEN_BANK", bad});
      ADD_FAILURE() << "accepted " << bad;
    } catch (const SirtaError& error) {
      // The error text must contain the rejected argument itself, so the user can see which value
      // was refused.
      EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
    }
  }
}

// Records every step; fails at the step named in failAt.
class RecordingModules : public RunModules {
 public:
  // The recording library shares the same event list, so its own calls (VeltaDataModCreat,
  // SpisGoTo, VeltaDataModDestroy) interleave with the module steps in one recorded order.
  explicit RecordingModules(Events& events) : events_(events) { library_.events = &events; }
  // Logging destruction lets the Program tests check that the modules object is released after
  // every other step, including the error box.
  ~RecordingModules() override { events_.push_back("modules gone"); }

  // An empty failAt never matches, because every step event is a non-empty string.
  std::string failAt;                // e.g. "open ApTShop", "RunPreparation 0"
  // EmployeeRecordNumber returns this value after ApTSpis opens; the record-0 case expects
  // SpisGoTo(5) because of it.
  std::int32_t recordAfterOpen = 5;  // where opening leaves the employee table
  std::function<void()> duringPreparation;  // what the preparation does besides

  PayrollLibrary& Library() override { return library_; }
  void CreateCatalogue() override { Step("create TDModSpis"); }
  void OpenTable(const std::string& name) override {
    Step("open " + name);
    // Only opening ApTSpis sets the position, so the employee table's starting record is known to
    // the test.
    if (name == "ApTSpis") position_ = recordAfterOpen;
  }
  void CloseTable(const std::string& name) override { Step("close " + name); }
  void MoveEmployeeTable(std::int32_t recordNumber) override {
    Step("go to " + std::to_string(recordNumber));
    position_ = recordNumber;
  }
  std::int32_t EmployeeRecordNumber() override { return position_; }
  void CreateBankModule() override { Step("create TDModBank"); }
  void CreateReportModule() override { Step("create TDModRep"); }
  void RunPreparation(int mode) override {
    Step("RunPreparation " + std::to_string(mode));
    if (duringPreparation) duringPreparation();
  }
  void DestroyBankModule() override { Step("destroy TDModBank"); }
  void DestroyReportModule() override { Step("destroy TDModRep"); }

  test::RecordingLibrary& RecordingLibraryRef() { return library_; }

 private:
  // The event is pushed before the throw, so the failing step itself is the last module step in
  // the expected list.
  void Step(const std::string& event) {
    events_.push_back(event);
    if (event == failAt) throw SirtaError("failed at " + event);
  }
  Events& events_;
  test::RecordingLibrary library_;
  std::int32_t position_ = 0;
};

// Concatenates the parts in order; used to build expected sequences from the shared opened and
// closed blocks.
Events Join(std::initializer_list<Events> parts) {
  Events all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// On success all six tables close in the order they opened, and the library is destroyed last.
// With record 0 there is no "go to" step, but SpisGoTo still gets the position opening left (5). A
// failure while opening goes straight to VeltaDataModDestroy without closing the tables already
// open. A failure in preparation still destroys both modules, but closes no table.
TEST(RunBankModule, OrderOfSetUpAndTakeDown) {
  struct Case {
    const char* name;
    std::int32_t record;
    int mode;
    std::string failAt;
    bool libraryFails;
    Events expected;
  };
  const Events opened = {"VeltaDataModCreat", "create TDModSpis", "open ApTSpis", "open ApTExtSpis",
                         "open ApTFirma",     "open ApTShop",     "open ApTSprYder", "open ApTAnk"};
  const Events closed = {"close ApTSpis", "close ApTExtSpis", "close ApTFirma",
                         "close ApTShop", "close ApTSprYder", "close ApTAnk"};
  const Case cases[] = {
      {"normal run", 57, 0, "", false,
       Join({opened,
             {"go to 57", "SpisGoTo(57)", "create TDModBank", "create TDModRep", "RunPreparation 0",
              "destroy TDModBank", "destroy TDModRep"},
             closed,
             {"VeltaDataModDestroy"}})},
      {"record 0 leaves the table where opening left it", 0, 1, "", false,
       Join({opened,
             {"SpisGoTo(5)", "create TDModBank", "create TDModRep", "RunPreparation 1", "destroy TDModBank",
              "destroy TDModRep"},
             closed,
             {"VeltaDataModDestroy"}})},
      {"error while the tables open", 1, 0, "open ApTShop", false,
       {"VeltaDataModCreat", "create TDModSpis", "open ApTSpis", "open ApTExtSpis", "open ApTFirma", "open ApTShop",
        "VeltaDataModDestroy"}},
      {"error inside the preparation: tables stay open", 3, 0, "RunPreparation 0", false,
       Join({opened,
             {"go to 3", "SpisGoTo(3)", "create TDModBank", "create TDModRep", "RunPreparation 0",
              "destroy TDModBank", "destroy TDModRep", "VeltaDataModDestroy"}})},
      {"error of the library's own creation", 1, 0, "", true, {"VeltaDataModCreat", "VeltaDataModDestroy"}},
  };
  for (const auto& c : cases) {
    Events events;
    {
      // The inner scope destroys modules after the comparison, so its "modules gone" event never
      // appears in an expected list.
      RecordingModules modules(events);
      modules.failAt = c.failAt;
      modules.RecordingLibraryRef().failCreate = c.libraryFails;
      bool failed = false;
      try {
        RunBankModule(c.record, c.mode, modules);
      } catch (const SirtaError&) {
        failed = true;
      }
      // A case must throw exactly when a failing step or a failing library creation is configured.
      EXPECT_EQ(failed, !c.failAt.empty() || c.libraryFails) << c.name;
      EXPECT_EQ(events, c.expected) << c.name;
    }
  }
}

class Program : public ::testing::Test {
 protected:
  // The UI writes into the same event list, so message boxes ("box: ...") appear in sequence with
  // the module steps. The destructor restores the directory saved here, so a run that changes it
  // does not affect later tests.
  Program() : previousDirectory_(WorkingDirectory()) { ui_.events = &events_; }
  ~Program() override { SetWorkingDirectory(previousDirectory_); }

  int Run(const std::vector<std::string>& arguments, const std::string& failAt = "",
          const std::function<void(AppContext&)>& duringPreparation = {}) {
    // RunProgram calls the factory only when it actually runs the module, so factoryCalls_ counts
    // real runs. The checks inside show that start-up has already filled the bank tag and the
    // context carries this UI.
    return RunProgram(arguments, dir_ / "sirta-bank", ui_, [&](AppContext& context) {
      ++factoryCalls_;
      EXPECT_EQ(context.values.BankTag, "Alfa");  // start-up came first
      EXPECT_EQ(context.ui, &ui_);
      auto modules = std::make_unique<RecordingModules>(events_);
      modules->failAt = failAt;
      // The lambda captures context by reference, which holds while RunPreparation runs inside the
      // same RunProgram call.
      if (duringPreparation) modules->duringPreparation = [&context, duringPreparation] { duringPreparation(context); };
      return modules;
    });
  }

  test::TempDir dir_;
  Events events_;
  test::RecordingUi ui_;
  int factoryCalls_ = 0;

 private:
  std::string previousDirectory_;
};

TEST_F(Program, NoArgumentsShowsOnlyTheTitle) {
  EXPECT_EQ(Run({}), 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The title box shows the program name and version with no factory call; the expected text is
  // built with Win1251 to match the UI's encoding.
  EXPECT_EQ(ui_.messages[0].text, Win1251("Сирта XML\nверсия ") + ProgramVersion());
  EXPECT_EQ(ui_.messages[0].caption, Win1251("Банк"));
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::Plain);
  EXPECT_EQ(factoryCalls_, 0);
}

TEST_F(Program, UnknownWordEndsQuietly) {
  EXPECT_EQ(Run({"reestr_bank"}), 0);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(factoryCalls_, 0);
}

TEST_F(Program, BadRecordNumberIsShownAsAnErrorWithStatus1) {
  // A bad record number fails during parsing, before any module is made, and gives status 1 and an
  // error box that names the argument.
  EXPECT_EQ(Run({"REESTR_BANK", "abc"}), 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::Error);
  EXPECT_NE(ui_.messages[0].text.find("abc"), std::string::npos);
  EXPECT_EQ(factoryCalls_, 0);
}

// A huge argument is not repeated in full: the message stays readable.
TEST_F(Program, HugeBadRecordNumberIsCutInTheMessage) {
  // The argument is about 100 KiB of 'x' after two digits. The message must stay under 300
  // characters but still show the quoted start of the argument.
  const std::string argument = "12" + std::string(100 * 1024, 'x');
  EXPECT_EQ(Run({"REESTR_BANK", argument}), 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  const std::string& text = ui_.messages[0].text;
  EXPECT_LT(text.size(), 300u) << text.size();
  EXPECT_NE(text.find("\"12xxxxxxxx"), std::string::npos) << text;
  EXPECT_EQ(factoryCalls_, 0);
}

// While another run holds the installation's lock, a run ends at once with
// status 1 and a message, and sets up nothing; once it is free, it runs.
TEST_F(Program, RunWhileAnotherHoldsTheInstallationIsRefused) {
  // A second FileLock holding the installation lock file in dir_ stands for a concurrent run, so
  // the program's own lock attempt there fails.
  FileLock other;
  ASSERT_EQ(other.TryLock(dir_ / kInstallationLockFileName), FileLock::Outcome::Locked);
  for (const char* word : {"REESTR_BANK", "OPEN_BANK"}) {
    EXPECT_EQ(Run({word, "1"}), 1);
    EXPECT_EQ(factoryCalls_, 0);
    // Only message-box events may be recorded, which proves that no module step was taken.
    EXPECT_TRUE(std::all_of(events_.begin(), events_.end(), [](const std::string& event) {
      return event.rfind("box: ", 0) == 0;
    })) << ::testing::PrintToString(events_);
  }
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_NE(ui_.messages[0].text.find(Win1251("уже идет другая подготовка")), std::string::npos);
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::Error);
  // The title box and unknown words need no lock.
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Run({"other"}), 0);
  other.Unlock();
  ui_.messages.clear();
  EXPECT_EQ(Run({"REESTR_BANK", "1"}), 0);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(factoryCalls_, 1);
  // Released at the end of the run: the next one gets it again.
  EXPECT_EQ(Run({"OPEN_BANK", "1"}), 0);
  EXPECT_EQ(factoryCalls_, 2);
}

TEST_F(Program, RunHandsModeAndRecordOn) {
  EXPECT_EQ(Run({"OPEN_BANK", "12"}), 0);
  EXPECT_EQ(factoryCalls_, 1);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_NE(std::find(events_.begin(), events_.end(), "SpisGoTo(12)"), events_.end());
  EXPECT_NE(std::find(events_.begin(), events_.end(), "RunPreparation 1"), events_.end());
}

// A run that told "НЕ создан файл" ends with status 1 after its normal
// take-down, whatever the screen; the next run starts afresh.
TEST_F(Program, RunWhoseFileWasNotCreatedEndsWithStatus1) {
  for (const char* word : {"REESTR_BANK", "OPEN_BANK"}) {
    SCOPED_TRACE(word);
    events_.clear();
    // Setting exchangeFileNotCreated during preparation gives status 1 without any exception and
    // without an extra box. Take-down still reaches the last table close and the destruction of
    // the modules.
    EXPECT_EQ(Run({word, "1"}, "", [](AppContext& context) { context.exchangeFileNotCreated = true; }), 1);
    EXPECT_TRUE(ui_.messages.empty());  // the run's own message says it all
    EXPECT_NE(std::find(events_.begin(), events_.end(), "close ApTAnk"), events_.end());
    EXPECT_EQ(events_.back(), "modules gone");
  }
  EXPECT_EQ(Run({"REESTR_BANK", "1"}), 0);
}

TEST_F(Program, ErrorOfTheRunIsShownWhileTheTablesAreStillOpen) {
  EXPECT_EQ(Run({"REESTR_BANK", "2"}, "RunPreparation 0"), 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "failed at RunPreparation 0");
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::Error);
  // After a preparation error the library is destroyed first, then the error box is shown, then
  // the modules object is released.
  const Events tail(events_.end() - 3, events_.end());
  EXPECT_EQ(tail, (Events{"VeltaDataModDestroy", "box: failed at RunPreparation 0", "modules gone"}));
}

// An IoError shows its own text and a std::runtime_error shows what(). A bad_alloc and a
// non-exception value such as 42 each show a fixed message. Every case gives status 1 with one
// Error box, and a normal return passes its status through with no message.
TEST(TopLevelHandler, EveryKindOfErrorGivesAMessageAndStatus1) {
  struct Case {
    std::function<int()> body;
    std::string expectedPart;
  };
  const Case cases[] = {
      {[]() -> int { throw IoError(Win1251("Нет файла X")); }, Win1251("Нет файла X")},
      {[]() -> int { throw std::runtime_error("disk on fire"); }, "disk on fire"},
      {[]() -> int { throw std::bad_alloc(); }, Win1251("Недостаточно памяти")},
      {[]() -> int { throw 42; }, Win1251("Непредвиденная ошибка")},
  };
  for (const auto& c : cases) {
    test::RecordingUi ui;
    EXPECT_EQ(RunGuarded(ui, c.body), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(c.expectedPart), std::string::npos) << c.expectedPart;
    EXPECT_EQ(ui.messages[0].kind, MessageKind::Error);
  }
  test::RecordingUi ui;
  EXPECT_EQ(RunGuarded(ui, [] { return 0; }), 0);
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace sirta
