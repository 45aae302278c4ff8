// Faults around a real run: the bank's folder gone or not writable, damaged
// tables, the payroll program writing the settings file at the same time,
// and the program stopped while it writes the exchange file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <set>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/codepage.h"
#include "e2e/support/e2e.h"
#include "settings/ini_file.h"
#include "tables/ntx_index.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  }
};

// The bank's folder is not there: the stored conditions are refused before
// anything is prepared, naming the folder; no file under the final name, no
// report, nothing handed to the payroll library, status 1.
TEST_F(Faults, ExchangeFolderThatIsNotThereIsRefusedWithTheConditions) {
  struct Case {
    const char* name;
    std::string folder;  // relative to ProgramDir unless absolute
  };
  const std::vector<Case> cases = {
      {"missing", "no-such-folder"},
      {"a file in its place", "VELTA.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample::Installation data = Sample(6);
    data.firmIni.Set("Bank", "sPathBank", "%PROGRAMDIR%" + c.folder);
    InstalledProgram program(data);
    RunResult run = program.Run({"REESTR_BANK", "1"});
    EXPECT_EQ(run.status, 1) << run.errorText;
    EXPECT_NE(run.errorText.find("(путь записи файла) не найдена"), std::string::npos) << run.errorText;
    EXPECT_NE(run.errorText.find(c.folder + "\" (путь"), std::string::npos) << run.errorText;
    EXPECT_EQ(run.errorText.find("НЕ создан файл"), std::string::npos) << run.errorText;
    EXPECT_FALSE(fs::is_regular_file(program.ExchangePath(0)));
    EXPECT_FALSE(Exists(program.PdfPath(0)));
    EXPECT_FALSE(Exists(program.BankLogPath()));
  }
}

// The bank's folder cannot take the file: a clear message naming it, no file
// under the final name, nothing handed to the payroll library, status 1 (a
// script must not take the run for one that handed its file over).
TEST_F(Faults, ExchangeFolderThatCannotTakeTheFile) {
  struct Case {
    const char* name;
    std::string folder;  // relative to ProgramDir unless absolute
    std::string reason;  // part of the second line
  };
  // Root may write anywhere it has permissions for; /proc takes no file even
  // from root.
  const std::vector<Case> cases = {
      {"read-only", "/proc", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample::Installation data = Sample(6);
    std::string folder = c.folder;
    if (folder[0] != '/') folder = "%PROGRAMDIR%" + folder;
    data.firmIni.Set("Bank", "sPathBank", folder);
    InstalledProgram program(data);
    RunResult run = program.Run({"REESTR_BANK", "1"});
    const std::string path = program.ExchangePath(0);
    EXPECT_EQ(run.status, 1) << run.errorText;
    const size_t at = run.errorText.find("НЕ создан файл " + path);
    ASSERT_NE(at, std::string::npos) << run.errorText;
    // The reason on the next line.
    const size_t reasonAt = at + std::string("НЕ создан файл " + path).size();
    ASSERT_LT(reasonAt, run.errorText.size()) << run.errorText;
    EXPECT_EQ(run.errorText[reasonAt], '\n') << run.errorText;
    EXPECT_GT(run.errorText.find_first_not_of(" \n", reasonAt), reasonAt) << run.errorText;
    EXPECT_NE(run.errorText.find(c.reason), std::string::npos) << run.errorText;
    EXPECT_FALSE(fs::is_regular_file(path)) << path;
    EXPECT_FALSE(Exists(program.BankLogPath()));
  }
}

// A run that fails before its preview leaves no report of an earlier run
// where its own would stand: the register beside a failure is never one
// of another day.
TEST_F(Faults, AFailedRunLeavesNoReportOfAnEarlierOne) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const char* word = mode == 0 ? "REESTR_BANK" : "OPEN_BANK";
    InstalledProgram program(Sample(6));
    RunResult first = program.Run({word, "1"});
    ASSERT_EQ(first.status, 0) << first.errorText;
    ASSERT_TRUE(Exists(program.PdfPath(mode)));
    const std::string ledger = program.Paths().yearDir + "LEDGER.DBF";
    ASSERT_TRUE(Exists(ledger));
    fs::remove(ledger);
    RunResult failed = program.Run({word, "1"});
    EXPECT_EQ(failed.status, 1) << failed.errorText;
    EXPECT_FALSE(Exists(program.PdfPath(mode))) << failed.errorText;
  }
}

// Stored conditions that choose nobody stop an unattended run as the
// dialog's OK does: the message, status 1, and the bank's file of the
// previous run stays as it was.
TEST_F(Faults, IncompleteStoredChoicesStopTheRunAndKeepThePreviousFile) {
  sample::Installation data = Sample(6);
  long deletedRecord = 0;
  for (size_t i = 0; i < data.spis.rows.size() && !deletedRecord; ++i)
    if (i > 0) {
      data.spis.rows[i].deleted = true;
      deletedRecord = static_cast<long>(i + 1);
    }
  ASSERT_GT(deletedRecord, 0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> mainKeys;  // written into [Main]
    std::string record;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"department never chosen", {{"iFilSpis", "1"}, {"sShop", ""}}, "1", "Отдел не выбран"},
      {"the command line's employee deleted", {{"iFilSpis", "2"}}, std::to_string(deletedRecord),
       "Сотрудник не выбран"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledProgram program(data);
    RunResult first = program.Run({"REESTR_BANK", "1"});
    ASSERT_EQ(first.status, 0) << first.errorText;
    const std::string path = program.ExchangePath(0);
    const std::string before = ReadBytes(path);
    ASSERT_FALSE(before.empty());
    {
      IniFile settings(program.FirmIniPath());
      for (const auto& [key, value] : c.mainKeys) settings.WriteString("Main", key, value);
    }
    RunResult second = program.Run({"REESTR_BANK", c.record});
    EXPECT_EQ(second.status, 1) << second.errorText;
    EXPECT_NE(second.errorText.find(c.message), std::string::npos) << second.errorText;
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(LineCount(ReadBytes(program.BankLogPath())), 1u);  // only the first run's
  }
}

TEST_F(Faults, ExchangeFolderRemovedBetweenRuns) {
  InstalledProgram program(Sample(6));
  RunResult first = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(first.status, 0) << first.errorText;
  const std::string path = program.ExchangePath(0);
  ASSERT_TRUE(Exists(path));
  fs::remove_all(fs::path(path).parent_path());

  RunResult second = program.Run({"REESTR_BANK", "1"});
  EXPECT_EQ(second.status, 1) << second.errorText;
  EXPECT_NE(second.errorText.find("(путь записи файла) не найдена"), std::string::npos) << second.errorText;
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(LineCount(ReadBytes(program.BankLogPath())), 1u);  // only the first run's
}

// A damaged table or index: an error naming the file, status 1, no exchange
// file and no hand-over.
struct DamageCase {
  const char* name;
  std::string file;  // relative to the year directory
  enum { Truncate, Garbage, Remove } damage;
  const char* mode = "REESTR_BANK";
};

void ExpectDamageStopsTheRun(const std::vector<DamageCase>& cases) {
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledProgram program(Sample(30));
    const std::string path = program.Paths().yearDir + c.file;
    std::string bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    if (c.damage == DamageCase::Truncate) {
      WriteBytes(path, bytes.substr(0, bytes.size() / 2 + 7));
    } else if (c.damage == DamageCase::Garbage) {
      for (size_t i = 0; i < std::min<size_t>(bytes.size(), 64); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
      WriteBytes(path, bytes);
    } else {
      fs::remove(path);
    }
    RunResult run = program.Run({c.mode, "1"});
    EXPECT_EQ(run.status, 1) << run.errorText;
    EXPECT_NE(run.errorText.find(c.file), std::string::npos) << run.errorText;
    EXPECT_FALSE(Exists(program.ExchangePath(0)));
    EXPECT_FALSE(Exists(program.ExchangePath(1)));
    EXPECT_FALSE(Exists(program.BankLogPath()));
    EXPECT_EQ(run.signal, 0);
  }
}

TEST_F(Faults, DamagedTableOrIndexNamesTheFile) {
  ExpectDamageStopsTheRun({
      {"employee table header garbage", "SPIS.DBF", DamageCase::Garbage},
      {"ledger garbage", "LEDGER.DBF", DamageCase::Garbage},
      {"ledger missing", "LEDGER.DBF", DamageCase::Remove},
      // the account-opening list prints each employee's amount too
      {"ledger missing, account opening", "LEDGER.DBF", DamageCase::Remove, "OPEN_BANK"},
  });
}

// A table that holds fewer records than its header counts is refused: the
// missing employees are never silently left out.
TEST_F(Faults, TruncatedTableNamesTheFile) {
  ExpectDamageStopsTheRun({
      {"employee table cut in half", "SPIS.DBF", DamageCase::Truncate},
      {"card table cut in half", "EXT_SPIS.DBF", DamageCase::Truncate},
  });
}

// A copy of an employee's record with another surname: the ledger, keyed by
// UNIC, cannot tell the two apart, so the run pays neither twice: it ends
// with status 1 naming both records, and no file reaches the bank.
TEST_F(Faults, TwoLiveEmployeesWithOneUnicStopTheRun) {
  sample::Installation installation = Sample(15);
  sample::Row& first = installation.spis.rows.front();
  first.deleted = false;
  first.values["INSERT"] = "1";
  sample::Row copy = first;
  copy.values["SURNAME"] = Win1251("Двойников");
  installation.spis.rows.push_back(copy);
  InstalledProgram program(installation);
  RunResult run = program.Run({"REESTR_BANK", "1"});
  EXPECT_EQ(run.status, 1) << run.errorText;
  EXPECT_NE(run.errorText.find("UNIC"), std::string::npos) << run.errorText;
  EXPECT_NE(run.errorText.find("Двойников"), std::string::npos) << run.errorText;
  EXPECT_FALSE(Exists(program.ExchangePath(0)));
  EXPECT_FALSE(Exists(program.BankLogPath()));
  EXPECT_EQ(run.signal, 0);
}

// A damaged index of the employee, card or questionnaire table never stops
// a run whose tables are whole: every selected employee is paid once, in
// the order computed from the table, the user is told once which index to
// rebuild, and the index file is left as it was.
TEST_F(Faults, DamagedIndexesDoNotStopTheRun) {
  struct Case {
    const char* name;
    const char* file;
    bool inAnkDir;
    enum { Empty, Garbage, CutShort } damage;
  };
  const Case cases[] = {
      {"employee index garbage", "spis_fio.ntx", false, Case::Garbage},
      {"employee index empty", "spis_fio.ntx", false, Case::Empty},
      {"employee index cut short", "spis_fio.ntx", false, Case::CutShort},
      {"card index empty", "ext_spis.ntx", false, Case::Empty},
      {"card index garbage", "ext_spis.ntx", false, Case::Garbage},
      {"questionnaire index garbage", "ank.ntx", true, Case::Garbage},
  };
  const sample::Installation data = Sample(30);
  std::multiset<std::string> expected;
  for (const ExpectedEmployee& e : ExpectedSelection(data, 1))
    if (e.net.RoundedToKopecks().IsPositive()) expected.insert(e.surname + " " + e.name + " " + e.patron);
  ASSERT_FALSE(expected.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledProgram program(data);
    const std::string index = (c.inAnkDir ? program.Paths().ankDir : program.Paths().yearDir) + c.file;
    std::string bytes = ReadBytes(index);
    ASSERT_GT(bytes.size(), 1024u) << index;
    if (c.damage == Case::Empty) bytes.clear();
    else if (c.damage == Case::CutShort) bytes.resize(bytes.size() / 2 + 3);
    else
      for (size_t i = 0; i < 64; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    WriteBytes(index, bytes);

    RunResult run = program.Run({"REESTR_BANK", "1"});
    EXPECT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.signal, 0);
    EXPECT_NE(run.errorText.find(c.file), std::string::npos) << run.errorText;
    const size_t first = run.errorText.find("Переиндексируйте");
    EXPECT_NE(first, std::string::npos) << run.errorText;
    EXPECT_EQ(run.errorText.find("Переиндексируйте", first + 1), std::string::npos) << run.errorText;
    EXPECT_EQ(ReadBytes(index), bytes);

    std::multiset<std::string> paid;
    ExchangeDocument doc = ReadExchange(program.ExchangePath(0));
    for (const auto& entry : doc.entries)
      paid.insert(EntryValue(entry, "Фамилия").value_or("?") + " " + EntryValue(entry, "Имя").value_or("?") + " " +
                  EntryValue(entry, "Отчество").value_or("?"));
    EXPECT_EQ(paid, expected);
    EXPECT_EQ(doc.trailer["КоличествоЗаписей"], std::to_string(expected.size()));
  }
}

// The employee index disagrees with SPIS.DBF (an employee appended without
// re-indexing, an entry pointing at another employee): every selected
// employee is paid once, the user is told which index to rebuild, and the
// payroll program's index is left as it was.
TEST_F(Faults, EmployeeIndexThatDisagreesWithTheTable) {
  struct Case {
    const char* name;
    bool appended;  // else an entry points at the next entry's employee
  };
  for (const Case& c : {Case{"employee appended without re-indexing", true},
                        Case{"entry pointing at another employee", false}}) {
    SCOPED_TRACE(c.name);
    const sample::Installation data = Sample(30);
    sample::Installation installed = data;
    if (c.appended) installed.spis.rows.pop_back();  // the indexes know one employee less
    InstalledProgram program(installed);
    const std::string index = program.Paths().yearDir + "spis_fio.ntx";
    if (c.appended) {
      sample::WriteDbf(data.spis, program.Paths().yearDir + "SPIS.DBF");
    } else {
      NtxIndex reader;
      reader.Open(index);
      std::vector<std::string> keys;
      std::vector<std::uint32_t> records;
      for (bool valid = reader.First(); valid; valid = reader.Next()) {
        keys.emplace_back(reader.CurrentKey());
        records.push_back(reader.CurrentRecord());
      }
      const int keySize = reader.KeySize();
      const std::string expression = reader.KeyExpression();
      reader.Close();
      records[10] = records[11];
      std::vector<NtxKeyRef> entries;
      for (size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i].data(), records[i]});
      WriteNtxFile(index, expression, keySize, 0, false, entries.data(), entries.size());
    }
    const std::string indexBytes = ReadBytes(index);

    RunResult run = program.Run({"REESTR_BANK", "1"});
    EXPECT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("spis_fio.ntx"), std::string::npos) << run.errorText;
    EXPECT_NE(run.errorText.find("Переиндексируйте"), std::string::npos) << run.errorText;
    EXPECT_EQ(ReadBytes(index), indexBytes);

    std::multiset<std::string> expected, paid;
    bool lastIsPaid = false;
    for (const ExpectedEmployee& e : ExpectedSelection(data, 1)) {
      if (!e.net.RoundedToKopecks().IsPositive()) continue;
      expected.insert(e.surname + " " + e.name + " " + e.patron);
      lastIsPaid = lastIsPaid || e.record == static_cast<long>(data.spis.rows.size());
    }
    if (c.appended) ASSERT_TRUE(lastIsPaid) << "the appended employee is to be paid";
    ExchangeDocument doc = ReadExchange(program.ExchangePath(0));
    for (const auto& entry : doc.entries)
      paid.insert(EntryValue(entry, "Фамилия").value_or("?") + " " + EntryValue(entry, "Имя").value_or("?") + " " +
                  EntryValue(entry, "Отчество").value_or("?"));
    EXPECT_EQ(paid, expected);
    EXPECT_EQ(doc.trailer["КоличествоЗаписей"], std::to_string(expected.size()));
  }
}

// The payroll program writes the organisation's settings file the whole
// time: every run still ends well, the file is never left broken and no key
// is lost.
void ExpectSettingsSurviveAConcurrentWriter(bool writerRenames) {
  sample::Installation data = Sample(10);
  data.firmIni.Set("Payroll", "iPayrollTick", "0");
  InstalledProgram program(data);
  const std::string iniPath = program.FirmIniPath();
  const IniMap before = ReadIni(iniPath);

  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  std::thread payroll([&] {
    const std::string key = "iPayrollTick=";
    while (!stop) {
      std::string text = ReadBytes(iniPath);
      size_t at = text.find(key);
      if (at == std::string::npos) continue;  // caught between two writes
      text.replace(at, text.find("\r\n", at) - at, key + std::to_string(rewrites.load()));
      if (writerRenames) {
        WriteBytes(iniPath + ".payroll", text);
        fs::rename(iniPath + ".payroll", iniPath);
      } else {
        WriteBytes(iniPath, text);  // truncated, then written: a reader may catch it half-way
      }
      ++rewrites;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<RunResult> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(program.Run({i % 2 ? "OPEN_BANK" : "REESTR_BANK", "1"}));
  stop = true;
  payroll.join();
  // Two writers that do not take turns may each replace what the other
  // wrote just before (the payroll program writes back a copy it read before
  // our write): a key of ours may be lost to that, a key of the payroll
  // program never to a text of ours cut short. The last run writes alone.
  runs.push_back(program.Run({"OPEN_BANK", "1"}));

  for (const RunResult& run : runs) EXPECT_EQ(run.status, 0) << run.errorText;
  EXPECT_GT(rewrites.load(), 10);
  std::vector<std::string> malformed;
  IniMap after = ReadIni(iniPath, &malformed);
  EXPECT_TRUE(malformed.empty()) << ::testing::PrintToString(malformed);
  for (const auto& [section, keys] : before)
    for (const auto& [key, value] : keys) EXPECT_TRUE(after[section].count(key)) << "lost: " << section << " " << key;
  EXPECT_TRUE(after["MAIN"].count("SFILSPIS"));
}

TEST_F(Faults, SettingsReplacedByThePayrollProgramMeanwhile) { ExpectSettingsSurviveAConcurrentWriter(true); }

// The payroll program rewrites the file in place: a read may catch it
// half-way, which must never be written back as the whole file.
TEST_F(Faults, SettingsRewrittenInPlaceByThePayrollProgramMeanwhile) {
  ExpectSettingsSurviveAConcurrentWriter(false);
}

// Stopped while writing: the bank's folder holds the
// old complete file or the new complete file, never a part of one.
TEST_F(Faults, StoppedWhileWritingTheExchangeFile) {
  InstalledProgram program(Sample(3000));
  RunResult first = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(first.status, 0) << first.errorText;
  const std::string path = program.ExchangePath(0);
  const std::string old = ReadBytes(path);
  ASSERT_FALSE(old.empty());
  const std::string entries = program.ProgramDir() + "man.txt";
  const std::string document = program.ProgramDir() + "tmp.txt";
  const std::string folder = fs::path(path).parent_path().string();

  // Stop points: while entries are written, once the document is being put
  // together, once a temporary copy appears in the bank's folder.
  std::vector<std::function<bool()>> points = {
      [&] { return fs::exists(entries) && fs::file_size(entries) > 20000; },
      [&] { return fs::exists(document); },
      [&] {
        for (const auto& item : fs::directory_iterator(folder))
          if (item.path() != fs::path(path)) return true;
        return false;
      },
  };
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE("stop point " + std::to_string(i));
    RunResult run = program.Run({"REESTR_BANK", "1"}, "1", {}, [&] {
      try {
        return points[i]();
      } catch (...) {
        return false;
      }
    });
    // Ended by the signal, or finished before it came.
    EXPECT_TRUE(run.signal == SIGTERM || run.status == 0) << run.status << " " << run.signal;
    // The stop took the temporary copy with it; the folder holds the
    // exchange file alone (the previous one, when the stop came first).
    for (const auto& item : fs::directory_iterator(folder)) EXPECT_EQ(item.path(), fs::path(path));
    if (Exists(path)) {
      ExchangeDocument doc = ReadExchange(path);
      EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
      EXPECT_EQ(doc.trailer["КоличествоЗаписей"], std::to_string(doc.entries.size()));
      if (auto lint = XmlLint(path)) {
      EXPECT_TRUE(lint->first) << lint->second;
    }
    }
  }
}

}  // namespace
}  // namespace sirta::e2e
