// The whole program, unattended: the payroll program changes the ledger, the
// card table, the employee table or a setting while the register is shown
// (by a report viewer "ShowFR" standing in for the person at the register,
// which makes the change and ends). When the entries of the file would no
// longer match the register, the run lists the employees on standard error,
// writes no file and ends with status 1; otherwise the file is written as an
// untouched run writes it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/money.h"
#include "e2e/support/e2e.h"

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

const char* ModeWord(int mode) { return mode == 0 ? "REESTR_BANK" : "OPEN_BANK"; }

// Quoted for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every file of the installation written an hour ago, as a working
// installation's are.
void AgeFiles(const std::string& directory) {
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& item : fs::recursive_directory_iterator(directory))
    if (item.is_regular_file()) fs::last_write_time(item.path(), past);
}

// A viewer that writes the prepared bytes over the files, in place, as the
// payroll program writes its tables, and ends.
void InstallChangingViewer(const InstalledProgram& program, const std::vector<std::pair<std::string, std::string>>& files) {
  std::string script = "#!/bin/sh\n";
  int n = 0;
  for (const auto& [path, bytes] : files) {
    const std::string prepared = program.ProgramDir() + "prepared-" + std::to_string(n++);
    WriteBytes(prepared, bytes);
    script += "cat " + Quoted(prepared) + " > " + Quoted(path) + " || exit 1\n";
  }
  const std::string path = program.ProgramDir() + "ShowFR";
  WriteBytes(path, script);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string DbfBytes(const sample::TableData& table, const std::string& scratch) {
  sample::WriteDbf(table, scratch);
  std::string bytes = ReadBytes(scratch);
  fs::remove(scratch);
  return bytes;
}

// The first employee of the selection paid in the period with an account.
const ExpectedEmployee* Paid(const std::vector<ExpectedEmployee>& selection) {
  for (const ExpectedEmployee& e : selection)
    if (e.net.RoundedToKopecks().IsPositive() && !e.account.empty()) return &e;
  return nullptr;
}

std::string Unic(const sample::Installation& data, long record) {
  return Trimmed(data.spis.Get(static_cast<size_t>(record - 1), "UNIC"));
}

struct Change {
  std::string path;   // the file the payroll program writes
  std::string bytes;  // what it writes there
};

struct Case {
  const char* what;
  // The change, on the installation as written; ok false when none fits.
  std::function<Change(const InstalledProgram&, const ExpectedEmployee&)> change;
  const char* problem[2];  // by mode; null: the file goes out as if untouched
};

TEST(OneWalkUnattended, DataChangedWhileTheRegisterIsShown) {
  const sample::Installation data = Sample(14, 23);
  const std::vector<ExpectedEmployee> selection = ExpectedSelection(data, 1);
  const ExpectedEmployee* paid = Paid(selection);
  ASSERT_NE(paid, nullptr);
  const std::string unic = Unic(data, paid->record);

  const Case cases[] = {
      {"the ledger: one more amount of an employee",
       [&](const InstalledProgram& program, const ExpectedEmployee& employee) {
         // A row of the employee in the period, once more: the amount changes.
         for (size_t i = 0; i < data.ledger.rows.size(); ++i) {
           if (data.ledger.rows[i].deleted || Trimmed(data.ledger.Get(i, "UNIC")) != unic) continue;
           sample::Installation changed = data;
           changed.ledger.rows.push_back(changed.ledger.rows[i]);
           for (const ExpectedEmployee& e : ExpectedSelection(changed, 1))
             if (e.record == employee.record && e.net.RoundedToKopecks() != employee.net.RoundedToKopecks())
               return Change{program.Paths().yearDir + "LEDGER.DBF",
                             DbfBytes(changed.ledger, program.ProgramDir() + "scratch.dbf")};
         }
         ADD_FAILURE() << "no ledger row of the period";
         return Change{};
       },
       {"сумма в реестре", nullptr}},
      {"the card table: another account",
       [&](const InstalledProgram& program, const ExpectedEmployee&) {
         sample::Installation changed = data;
         for (size_t i = 0; i < changed.extSpis.rows.size(); ++i)
           if (!changed.extSpis.rows[i].deleted && Trimmed(changed.extSpis.Get(i, "UNIC")) == unic) {
             std::string account = changed.extSpis.Get(i, "BNK_SCHET");
             account.back() = account.back() == '1' ? '2' : '1';
             changed.extSpis.Set(i, "BNK_SCHET", account);
           }
         return Change{program.Paths().yearDir + "EXT_SPIS.DBF",
                       DbfBytes(changed.extSpis, program.ProgramDir() + "scratch.dbf")};
       },
       {"счет в реестре", nullptr}},
      {"the employee table: an employee deleted",
       [&](const InstalledProgram& program, const ExpectedEmployee& employee) {
         sample::Installation changed = data;
         changed.spis.rows[static_cast<size_t>(employee.record - 1)].deleted = true;
         return Change{program.Paths().yearDir + "SPIS.DBF",
                       DbfBytes(changed.spis, program.ProgramDir() + "scratch.dbf")};
       },
       {"нет в текущих данных", "нет в текущих данных"}},
      {"the settings: another bank branch",
       [&](const InstalledProgram& program, const ExpectedEmployee&) {
         std::string ini = ReadBytes(program.FirmIniPath());
         const std::string key = "sFilBank=";
         size_t at = ini.find(key);
         EXPECT_NE(at, std::string::npos);
         if (at != std::string::npos) ini.replace(at + key.size(), 4, "0777");
         return Change{program.FirmIniPath(), ini};
       },
       {"изменились другие данные сотрудника для банка", "изменились данные сотрудника для открытия счета"}},
      {"the employee table written again unchanged",
       [&](const InstalledProgram& program, const ExpectedEmployee&) {
         return Change{program.Paths().yearDir + "SPIS.DBF", ReadBytes(program.Paths().yearDir + "SPIS.DBF")};
       },
       {nullptr, nullptr}},
  };

  for (int mode : {0, 1}) {
    // The file of an untouched run.
    InstalledProgram untouched(data, "one-walk");
    AgeFiles(untouched.ProgramDir());
    const RunResult plain = untouched.Run({ModeWord(mode), "1"});
    ASSERT_EQ(plain.status, 0) << plain.errorText;
    const ExchangeDocument expected = ReadExchange(untouched.ExchangePath(mode));
    ASSERT_FALSE(expected.entries.empty());

    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
      InstalledProgram program(data, "one-walk");
      const Change change = c.change(program, *paid);
      ASSERT_FALSE(change.path.empty());
      InstallChangingViewer(program, {{change.path, change.bytes}});
      AgeFiles(program.ProgramDir());
      const RunResult run = program.Run({ModeWord(mode), "1"});
      const std::string exchange = program.ExchangePath(mode);
      if (!c.problem[mode]) {
        EXPECT_EQ(run.status, 0) << run.errorText;
        EXPECT_EQ(run.errorText.find("изменились"), std::string::npos) << run.errorText;
        ASSERT_TRUE(Exists(exchange));
        const ExchangeDocument written = ReadExchange(exchange);
        EXPECT_EQ(written.entries.size(), expected.entries.size());
        for (size_t i = 0; i < written.entries.size() && i < expected.entries.size(); ++i)
          for (size_t j = 0; j < written.entries[i].size() && j < expected.entries[i].size(); ++j)
            EXPECT_EQ(written.entries[i][j].value, expected.entries[i][j].value) << written.entries[i][j].tag;
        EXPECT_EQ(written.trailer, expected.trailer);
        continue;
      }
      // Told, with the employee and what changed; no file; status 1.
      EXPECT_EQ(run.status, 1) << run.errorText;
      EXPECT_NE(run.errorText.find(mode == 0 ? "реестр не совпадает с файлом для банка"
                                             : "список не совпадает с файлом для банка"),
                std::string::npos)
          << run.errorText;
      EXPECT_NE(run.errorText.find(paid->surname), std::string::npos) << run.errorText;
      EXPECT_NE(run.errorText.find(c.problem[mode]), std::string::npos) << run.errorText;
      EXPECT_FALSE(Exists(exchange)) << exchange;
      for (const char* working : {"man.txt", "tmp.txt", "pdv.txt"})
        EXPECT_FALSE(Exists(program.ProgramDir() + working)) << working;
    }
  }
}

}  // namespace
}  // namespace sirta::e2e
