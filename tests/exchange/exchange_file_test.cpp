// How the exchange file is named, placed, replaced and refused, and what the
// run tells the payroll library and the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/paths.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_settings.h"
#include "exchange/working_files.h"
#include "exchange/support/exchange_fixture.h"

namespace fs = std::filesystem;

namespace sirta::exchange_test {
namespace {

// Converts UTF-8 literals into the Windows-1251 bytes the exchange code reads and writes.
std::string W(const char* utf8) { return Win1251(utf8); }

// Adds employees with tab numbers 1..count; the surnames repeat after six, so larger counts give
// duplicate surnames.
sample::Installation WithEmployees(int count) {
  sample::Installation inst = BaseInstallation();
  const char* surnames[] = {"Алексеев", "Борисов", "Васильев", "Григорьев", "Дмитриев", "Егоров"};
  for (int i = 0; i < count; ++i)
    AddEmployee(inst, {.tabNumber = std::to_string(i + 1), .surname = surnames[i % 6], .name = "Иван",
                       .patronymic = "Иванович"});
  return inst;
}

// Amounts are keyed by record number, which here runs 1..count in the order WithEmployees added
// the employees.
void PayEveryone(ExchangeRun& run, int count, Money amount) {
  for (int i = 1; i <= count; ++i) run.library.amounts[i] = amount;
}

// The name is the office code cut to its first four characters, then the register number cut to
// three characters and zero-padded on the left, then 'z' for mode 0 or 'o' for mode 1. For example
// "123456" and "12345" give "1234" + "123" + "z"; "12" and "7" give "12" + "007" + "z"; empty
// inputs give "000o.XML".
TEST(ExchangeFileName, FromOfficeCodeRegisterNumberAndMode) {
  struct Case {
    const char* office;
    const char* registerNumber;
    int mode;
    const char* name;
  } cases[] = {
      {"0000", "1", 0, "0000001z.XML"},   {"0000", "1", 1, "0000001o.XML"},
      {"12", "7", 0, "12007z.XML"},       {"123456", "12345", 0, "1234123z.XML"},
      {"", "", 1, "000o.XML"},
  };
  for (const Case& c : cases) {
    ExchangeSettings settings;
    settings.bankOffice = c.office;
    settings.registerNumber = c.registerNumber;
    EXPECT_EQ(ExchangeFileName(settings, c.mode), c.name) << c.office << " " << c.registerNumber;
  }
}

// Cyrillic bytes pass. Backslash, slash, a drive colon, the wildcards * and ?, quote, <, >, | and
// control characters such as TAB are each refused.
TEST(ExchangeFileName, OnlyPlainNamesPass) {
  EXPECT_TRUE(IsPlainFileName("0000001z.XML"));
  EXPECT_TRUE(IsPlainFileName(W("Отд1001z.XML")));
  for (const char* bad : {"..\\01z.XML", "a/b001z.XML", "C:01001z.XML", "1*2001z.XML", "1?2001z.XML",
                          "1\"2001z.XML", "1<2001z.XML", "1>2001z.XML", "1|2001z.XML", "1\t2001z.XML"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

// A trailing separator of either kind is ignored, and the folder and the name are joined with the
// native separator.
TEST(ExchangeFilePath, TrailingSeparatorOfTheFolderMakesNoDifference) {
  ExchangeSettings settings;
  settings.bankFolder = "/tmp/bank";
  const std::string plain = ExchangeFilePath(settings, "0000001z.XML");
  settings.bankFolder = "/tmp/bank\\";
  EXPECT_EQ(ExchangeFilePath(settings, "0000001z.XML"), plain);
  settings.bankFolder = "/tmp/bank/";
  EXPECT_EQ(ExchangeFilePath(settings, "0000001z.XML"), plain);
  EXPECT_EQ(plain, NativePath("/tmp/bank/0000001z.XML"));
}

// A register number or office code that would put the file elsewhere.
TEST(ExchangeFile, NameWithPathCharactersIsRefused) {
  // Each office code carries a path character. The run must stop before it walks any record: one
  // error message starting "НЕ создан файл ", the not-created flag set, nothing handed to the
  // library, and the selection filter still removed.
  for (const char* office : {"..\\..", "a/b", "C:", "1|2"}) {
    sample::Installation inst = WithEmployees(1);
    inst.firmIni.Set("BankAlfa", "sOtdBank", office);
    ExchangeRun run(inst);
    PayEveryone(run, 1, Money::FromRoubles(5));
    run.Write(0);
    ASSERT_EQ(run.ui.messages.size(), 1u) << office;
    EXPECT_EQ(run.ui.messages[0].text.rfind(W("НЕ создан файл "), 0), 0u);
    // A failure is told as an error, never with a question's look.
    EXPECT_EQ(run.ui.messages[0].kind, MessageKind::Error);
    EXPECT_FALSE(run.ui.messages[0].question);
    EXPECT_TRUE(run.context.exchangeFileNotCreated);
    EXPECT_TRUE(run.library.handedOver.empty());
    EXPECT_TRUE(run.library.visited.empty());
    EXPECT_TRUE(run.catalogue->ApTSpis.Filter().empty());
  }
  {
    // A register number of "../" would give the name "0000../o.XML". The check makes sure nothing
    // of that name appears two levels above the program folder.
    sample::Installation inst = WithEmployees(1);
    inst.firmIni.Set("Bank", "sNomReestr", "../");
    ExchangeRun run(inst);
    run.Write(1);
    ASSERT_EQ(run.ui.messages.size(), 1u);
    EXPECT_TRUE(run.library.handedOver.empty());
    EXPECT_FALSE(fs::exists(fs::path(run.ProgramDir()).parent_path().parent_path() / "0000../o.XML"));
  }
}

TEST(ExchangeFile, MissingFolderGivesTheMessageAndNothingElse) {
  sample::Installation inst = WithEmployees(2);
  // %PROGRAMDIR% is replaced by the program folder, which ends with a separator, as the expected
  // path below shows by plain concatenation.
  inst.firmIni.Set("Bank", "sPathBank", "%PROGRAMDIR%no such folder");
  ExchangeRun run(inst);
  PayEveryone(run, 2, Money::FromRoubles(5));
  run.Write(0);
  // The message names the full path the file would have had, the folder joined to the name with
  // the native separator.
  const std::string path = run.ProgramDir() + "no such folder" + NativeSeparator() + "0000001z.XML";
  ASSERT_EQ(run.ui.messages.size(), 1u);
  // The reason on a second line, naming the folder.
  EXPECT_EQ(run.ui.messages[0].text, W("НЕ создан файл ") + path + "\n" + W("Папка для файлов банка не найдена: ") +
                                         run.ProgramDir() + "no such folder");
  EXPECT_EQ(run.ui.messages[0].kind, MessageKind::Error);
  EXPECT_FALSE(run.ui.messages[0].question);
  // Only an OK button is offered, to match the error kind.
  EXPECT_EQ(run.ui.messages[0].buttons, unsigned{kButtonOk});
  EXPECT_TRUE(run.context.exchangeFileNotCreated);  // the program's status tells it too
  EXPECT_TRUE(run.library.handedOver.empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST(ExchangeFile, ReadOnlyOldFileIsReplacedAndWorkingFilesStay) {
  sample::Installation inst = WithEmployees(2);
  ExchangeRun run(inst);
  PayEveryone(run, 2, Money::FromRoubles(5));
  // With the base installation's settings the exchange file goes to the program folder.
  const std::string path = run.ProgramDir() + "0000001z.XML";
  std::ofstream(path, std::ios::binary) << "old content";
  // The old file is made read-only, yet the run must still replace it.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Old working files with text of an earlier run.
  for (const char* working : {kEntriesFileName, kDocumentFileName, kFooterFileName})
    std::ofstream(run.ProgramDir() + working, std::ios::binary) << "earlier run";
  run.Write(0);
  // No message at all is expected on success, and the not-created flag stays clear.
  EXPECT_TRUE(run.ui.messages.empty());
  EXPECT_FALSE(run.context.exchangeFileNotCreated);
  const std::string document = ReadBytes(path);
  EXPECT_EQ(document.find("old content"), std::string::npos);
  EXPECT_EQ(Entries(document).size(), 2u);
  // The document working file keeps exactly the bytes that were published.
  EXPECT_EQ(ReadBytes(run.ProgramDir() + kDocumentFileName), document);
  EXPECT_EQ(ReadBytes(run.ProgramDir() + kEntriesFileName).find("earlier run"), std::string::npos);
  EXPECT_EQ(ReadBytes(run.ProgramDir() + kFooterFileName).find("earlier run"), std::string::npos);
  // No ".tmp" file next to the target is left behind.
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// A name that cannot be cleared away (here a folder with something inside).
TEST(ExchangeFile, OldFileThatCannotGoIsNeverHandedOver) {
  sample::Installation inst = WithEmployees(1);
  ExchangeRun run(inst);
  PayEveryone(run, 1, Money::FromRoubles(5));
  const std::string path = run.ProgramDir() + "0000001z.XML";
  // A non-empty folder under the file's name cannot be removed, so the run must refuse with a
  // message that starts with that path.
  fs::create_directories(fs::path(path) / "inside");
  run.Write(0);
  ASSERT_EQ(run.ui.messages.size(), 1u);
  EXPECT_EQ(run.ui.messages[0].text.rfind(W("НЕ создан файл ") + path, 0), 0u);
  EXPECT_TRUE(run.library.handedOver.empty());
}

// A run that fails on the way leaves the bank the file it had: the new file
// replaces the old one only whole, by its rename.
TEST(ExchangeFile, PreviousFileStaysUntilTheNewOneIsComplete) {
  sample::Installation inst = WithEmployees(1);
  ExchangeRun run(inst);
  PayEveryone(run, 1, Money::FromRoubles(5));
  const std::string path = run.ProgramDir() + "0000001z.XML";
  std::ofstream(path, std::ios::binary) << "old content";
  // Blocking the document working file with a non-empty folder makes the run fail before it
  // publishes anything.
  fs::create_directories(fs::path(run.ProgramDir() + kDocumentFileName) / "inside");
  run.Write(0);
  ASSERT_EQ(run.ui.messages.size(), 1u);
  EXPECT_EQ(ReadBytes(path), "old content");
  EXPECT_TRUE(run.library.handedOver.empty());
  // No entry whose name starts with '~' may be left in the program folder.
  for (const auto& item : fs::directory_iterator(run.ProgramDir()))
    EXPECT_NE(item.path().filename().string()[0], '~') << item.path();
}

// The copy in the bank's folder is made by the system and compared with the
// document before its rename: a copy that differs in any byte (changed,
// added or missing) is refused, the bank keeps the file it had, and no
// temporary copy stays.
TEST(ExchangeFile, CopyThatDiffersInAnyByteIsNeverHandedOver) {
  // Each case changes the published copy in a different way: a flipped bit at the start or in the
  // middle, a replaced last byte, an extra byte, or a missing byte.
  struct Case {
    const char* fault;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"first byte", [](std::string& bytes) { bytes[0] = static_cast<char>(bytes[0] ^ 1); }},
      {"middle byte", [](std::string& bytes) { bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40); }},
      {"last byte", [](std::string& bytes) { bytes.back() = 'x'; }},
      {"byte added", [](std::string& bytes) { bytes += '\n'; }},
      {"last byte lost", [](std::string& bytes) { bytes.pop_back(); }},
  };
  for (const Case& c : cases) {
    sample::Installation inst = WithEmployees(3);
    ExchangeRun run(inst);
    PayEveryone(run, 3, Money::FromRoubles(5));
    const std::string path = run.ProgramDir() + "0000001z.XML";
    std::ofstream(path, std::ios::binary) << "old content";
    int copies = 0;
    // The hook gets the path of the temporary copy after the system has copied it and before the
    // comparison. It rewrites that copy with the changed bytes and counts how often it is called.
    SetPublishedCopyHookForTests([&](const std::string& temporary) {
      ++copies;
      std::string bytes = ReadBytes(temporary);
      ASSERT_FALSE(bytes.empty());
      c.change(bytes);
      std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes;
    });
    run.Write(0);
    // The hook is cleared after each run so that later runs publish unaltered.
    SetPublishedCopyHookForTests({});
    EXPECT_EQ(copies, 1) << c.fault;
    ASSERT_EQ(run.ui.messages.size(), 1u) << c.fault;
    EXPECT_NE(run.ui.messages[0].text.find(W("не совпадает с подготовленным файлом")), std::string::npos)
        << c.fault;
    EXPECT_EQ(ReadBytes(path), "old content") << c.fault;
    EXPECT_TRUE(run.library.handedOver.empty()) << c.fault;
    // The document working file stays even though publishing was refused.
    EXPECT_TRUE(fs::exists(run.ProgramDir() + kDocumentFileName)) << c.fault;
    for (const auto& item : fs::directory_iterator(run.ProgramDir()))
      EXPECT_NE(item.path().filename().string()[0], '~') << c.fault << " " << item.path();
  }
}

// A document of several megabytes (past the copy's blocks) reaches the bank's
// folder byte for byte, replacing the previous file.
TEST(ExchangeFile, LargeDocumentIsPublishedWhole) {
  test::TempDir dir("publish");
  // The size is 5 MiB plus 3 bytes, so the last block is only partly filled. The pattern cycles
  // every 256 bytes through all byte values and shifts every 4099 bytes, so a block written at the
  // wrong offset would not match.
  std::string document((5 << 20) + 3, '\0');
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  std::ofstream(dir / kDocumentFileName, std::ios::binary) << document;
  std::ofstream(dir / "0000001z.XML", std::ios::binary) << "old content";
  Cp1251String reason;
  // The reason is printed only if publishing fails.
  ASSERT_TRUE(PublishExchangeFile(dir / kDocumentFileName, dir / "0000001z.XML", &reason)) << reason;
  EXPECT_TRUE(ReadBytes(dir / "0000001z.XML") == document);
  // Publishing leaves the source document in place.
  EXPECT_TRUE(ReadBytes(dir / kDocumentFileName) == document);
}

TEST(ExchangeFile, WorkingFileThatCannotGoStopsTheRun) {
  // Each working file in turn is blocked by a non-empty folder. The message must name that file,
  // nothing may be handed over, and no exchange file may be created.
  for (const char* working : {kEntriesFileName, kDocumentFileName, kFooterFileName}) {
    sample::Installation inst = WithEmployees(1);
    ExchangeRun run(inst);
    PayEveryone(run, 1, Money::FromRoubles(5));
    fs::create_directories(fs::path(run.ProgramDir() + working) / "inside");
    run.Write(0);
    ASSERT_EQ(run.ui.messages.size(), 1u) << working;
    EXPECT_NE(run.ui.messages[0].text.find(W("Не удается удалить рабочий файл ") + run.ProgramDir() + working),
              std::string::npos);
    EXPECT_TRUE(run.library.handedOver.empty());
    EXPECT_FALSE(fs::exists(run.ProgramDir() + "0000001z.XML"));
  }
}

TEST(ExchangeFile, TwoRunsGiveTwoDocumentIdentifiers) {
  sample::Installation inst = WithEmployees(1);
  ExchangeRun run(inst);
  PayEveryone(run, 1, Money::FromRoubles(5));
  const std::string path = run.ProgramDir() + "0000001z.XML";
  // The identifier is read from the root element's attributes in each run's file.
  const Cp1251String id = W("ИдПервичногоДокумента");
  run.Write(0);
  const auto root1 = ParseLines(ReadBytes(path)).at(0).name;
  // The first run removed the selection filter, so a filter is set again before the second run
  // walks the employees.
  run.catalogue->ApTSpis.SetFilter("1=1");
  run.Write(0);
  const auto root2 = ParseLines(ReadBytes(path)).at(0).name;
  // The identifier is 36 characters long and must differ between runs.
  EXPECT_EQ(AttributeOf(root1, id).size(), 36u);
  EXPECT_NE(AttributeOf(root1, id), AttributeOf(root2, id));
  EXPECT_EQ(run.library.handedOver.size(), 2u);
}

TEST(ExchangeFile, EndsWithTheRootEndTagAndAnEmptyLine) {
  for (int mode : {0, 1}) {
    sample::Installation inst = WithEmployees(2);
    ExchangeRun run(inst);
    PayEveryone(run, 2, Money::FromRoubles(5));
    run.Write(mode);
    const std::string document = ReadBytes(run.ProgramDir() + (mode == 0 ? "0000001z.XML" : "0000001o.XML"));
    // Both modes must end with the root end tag, CRLF and then an empty CRLF line, and must start
    // with the windows-1251 XML declaration.
    const std::string end = "</" + W("СчетаПК") + ">\r\n\r\n";
    ASSERT_GE(document.size(), end.size());
    EXPECT_EQ(document.substr(document.size() - end.size()), end) << mode;
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n", 0), 0u);
  }
}

// Numbering follows the written entries; the control sum is the exact sum
// of the written amounts, each rounded to kopecks once.
TEST(ExchangeFile, NumberingAndControlSumsFollowTheWrittenEntries) {
  sample::Installation inst = WithEmployees(6);
  ExchangeRun run(inst);
  // Each amount is rounded to kopecks first. "0" and "0.0049" (which rounds to 0.00) are not
  // written, "200.205" becomes 200.21 and "0.005" becomes 0.01. So four entries are numbered 1..4
  // with no gaps, and 100.10 + 200.21 + 300.30 + 0.01 = 600.62.
  const char* amounts[] = {"100.10", "0", "200.205", "0.0049", "300.30", "0.005"};
  for (int i = 0; i < 6; ++i) run.library.amounts[i + 1] = *Money::Parse(amounts[i]);
  run.Write(0);
  const std::string document = ReadBytes(run.ProgramDir() + "0000001z.XML");
  const auto entries = Entries(document);
  const std::vector<std::string> expected = {"100.10", "200.21", "300.30", "0.01"};
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].at("@" + W("Нпп")), std::to_string(i + 1));
    EXPECT_EQ(entries[i].at(W("Сумма")), expected[i]);
  }
  EXPECT_EQ(FirstValue(document, W("КоличествоЗаписей")), "4");
  EXPECT_EQ(FirstValue(document, W("СуммаИтого")), "600.62");
  // All six records are still visited, including those that write no entry.
  EXPECT_EQ(run.library.visited.size(), 6u);
}

TEST(ExchangeFile, OpeningListTakesEveryEmployeeWhateverTheAmount) {
  sample::Installation inst = WithEmployees(5);
  // With an empty bookkeeper phone no entry may carry a РабочийТелефон element.
  inst.firmIni.Set("Firma", "sTelBuh", "");
  ExchangeRun run(inst);
  // Only three of the five records have amounts, and two of those are zero or negative; opening
  // mode must still write an entry for each of the five.
  run.library.amounts = {{1, Money::FromRoubles(10)}, {2, Money()}, {3, Money::FromRoubles(-3)}};
  run.Write(1);
  const std::string document = ReadBytes(run.ProgramDir() + "0000001o.XML");
  const auto entries = Entries(document);
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& entry : entries) EXPECT_EQ(entry.count(W("РабочийТелефон")), 0u);
  EXPECT_EQ(FirstValue(document, W("КоличествоЗаписей")), "5");
  // The total is written as "0", without kopecks, when no amount counts.
  EXPECT_EQ(FirstValue(document, W("СуммаИтого")), "0");
  EXPECT_EQ(XmlLintComplaint(run.ProgramDir() + "0000001o.XML"), "");
}

TEST(ExchangeFile, SelectionIsWalkedAndTheFilterRemoved) {
  sample::Installation inst = WithEmployees(4);
  // With iFilVidNY set to 1, the kinds in sVidNY are passed to the library at each visit, as are
  // the writ kinds from sVidIspList.
  inst.firmIni.Set("Main", "iLastMes", "2");
  inst.firmIni.Set("Vedom", "iFilVidNY", "1");
  inst.firmIni.Set("Vedom", "sVidNY", W("ЗП,ПР"));
  inst.firmIni.Set("Bank", "sVidIspList", W("ИСП"));
  // The filter selects tab numbers 2 and 4, so only those records are visited, in that order, and
  // only their entries are written.
  ExchangeRun run(inst, "TAB_N = \"2\" .OR. TAB_N = \"4\"");
  PayEveryone(run, 4, Money::FromRoubles(7));
  run.Write(0);
  EXPECT_EQ(run.library.visited, (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(run.library.netKinds, (std::vector<Cp1251String>{W("ЗП,ПР"), W("ЗП,ПР")}));
  EXPECT_EQ(run.library.writKinds, (std::vector<Cp1251String>{W("ИСП"), W("ИСП")}));
  EXPECT_TRUE(run.catalogue->ApTSpis.Filter().empty());
  EXPECT_EQ(Entries(ReadBytes(run.ProgramDir() + "0000001z.XML")).size(), 2u);
}

// The entries' working file is never written through a link slipped in
// under its name: the link's target keeps its bytes and the walk stops.
TEST(ExchangeFile, EntriesAreNeverWrittenThroughALink) {
  // A symlink under the entries name points at another file. Writing the entries must throw
  // IoError, leave the target's bytes unchanged and leave the link in place.
  ExchangeRun run(WithEmployees(2));
  PayEveryone(run, 2, Money::FromRoubles(7));
  const std::string target = run.ProgramDir() + "elsewhere.txt";
  test::WriteBytes(target, "kept");
  const std::string entries = run.ProgramDir() + "entries.txt";
  fs::create_symlink(target, entries);
  Money total;
  int count = 0;
  EXPECT_THROW(WriteEmployeeEntries(run.context, ReadExchangeSettings(run.context), entries, 0, total, count),
               IoError);
  EXPECT_EQ(test::ReadBytes(target), "kept");
  EXPECT_TRUE(fs::is_symlink(entries));
}

// The account of the bank chosen in the dialog, or of the salary bank.
TEST(ExchangeFile, AccountFollowsTheBankChoice) {
  // With iFilBik "0" the first account is used. With "1", sBikMan chooses the account: "044525225"
  // matches BIK_2 and gives CARD_2, "044525593" gives the first account, and "000000000" gives an
  // empty account.
  struct Case {
    const char* filBik;
    const char* bikMan;
    const char* account;
  } cases[] = {{"0", "", "40817810000000000001"},
               {"1", "044525225", "40817810000000000002"},
               {"1", "044525593", "40817810000000000001"},
               {"1", "000000000", ""}};
  for (const Case& c : cases) {
    sample::Installation inst = WithEmployees(1);
    AddCardAccount(inst, "1", "40817810000000000001");
    // rows.back() is the extra row just added by AddCardAccount, which receives the second bank's
    // BIK and card.
    inst.extSpis.rows.back().values["BIK_2"] = "044525225";
    inst.extSpis.rows.back().values["CARD_2"] = "40817810000000000002";
    inst.firmIni.Set("Bank", "iFilBik", c.filBik);
    inst.firmIni.Set("Bank", "sBikMan", c.bikMan);
    ExchangeRun run(inst);
    PayEveryone(run, 1, Money::FromRoubles(5));
    run.Write(0);
    const auto entries = Entries(ReadBytes(run.ProgramDir() + "0000001z.XML"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at(W("ЛицевойСчет")), c.account) << c.filBik << " " << c.bikMan;
  }
}

// Bytes XML does not allow are dropped, TAB stays, the one byte Windows-1251
// has no character for (an OEM pseudo-graphic in the table) becomes "?"; the
// rest is kept as it is.
TEST(ExchangeFile, BytesAParserRejectsAreMended) {
  for (int mode : {0, 1}) {
    sample::Installation inst = BaseInstallation();
    // The bytes 0x01, 0x1F and 0x1A must disappear while the TAB stays. In both modes the document
    // must parse without complaint.
    AddEmployee(inst, {.tabNumber = "1", .surname = "Ива\x01нов\tМ\x1f", .name = "Ив\x1aан",
                       .patronymic = "'\"'", .street = "Ленина\xC2\x98 ул"});
    SetOrganisation(inst, {{"NAME", "ООО \xC2\x98Ромашка"}});
    inst.firmIni.Set("BankAlfa", "sKodFirm", "N\x98");
    ExchangeRun run(inst);
    run.library.amounts = {{1, Money::FromRoubles(1)}};
    run.Write(mode);
    const std::string path = run.ProgramDir() + (mode == 0 ? "0000001z.XML" : "0000001o.XML");
    EXPECT_EQ(XmlLintComplaint(path), "") << mode;
    const std::string document = ReadBytes(path);
    EXPECT_EQ(document.find('\x98'), std::string::npos) << mode;
    const auto root = ParseLines(document).at(0).name;
    EXPECT_EQ(AttributeOf(root, W("НаименованиеОрганизации")), W("ООО ?Ромашка"));
    // The contract number set straight in Windows-1251 is mended the same way as the organisation
    // name.
    EXPECT_EQ(AttributeOf(root, W("НомерДоговора")), "N?");
    const auto entries = Entries(document);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at(W("Фамилия")), W("Иванов\tМ"));
    EXPECT_EQ(entries[0].at(W("Имя")), W("Иван"));
    // Quotes in a text value are read back unchanged once parsed.
    EXPECT_EQ(entries[0].at(W("Отчество")), "'\"'");
    if (mode == 1) {
      // The street is checked only in opening mode. The blank splits off "ул" as the abbreviation,
      // so the name is just the mended "Ленина?".
      EXPECT_EQ(entries[0].at(W("АдресПрописки/Улица/УлицаНазвание")), W("Ленина?"));
    }
  }
}

// A generated installation: every entry read back and compared with its row.
TEST(ExchangeFile, GeneratedInstallationEntriesMatchTheirRows) {
  sample::SampleOptions options;
  options.employees = 30;
  // A fixed seed makes the generated installation the same on every run.
  options.seed = 7;
  sample::Installation inst = sample::MakeSampleInstallation(options);
  ExchangeRun run(inst);
  std::map<std::int32_t, Money> byRecord;
  for (std::int32_t record = 1; record <= static_cast<std::int32_t>(inst.spis.rows.size()); ++record)
    byRecord[record] = Money::FromKopecks(record % 4 == 0 ? 0 : 100000 + record * 137);
  run.library.amounts = byRecord;
  run.Write(0);
  // If nothing was handed over, the first message is shown to explain why.
  ASSERT_EQ(run.library.handedOver.size(), 1u) << (run.ui.messages.empty() ? "" : AnsiToUtf8(run.ui.messages[0].text));
  const std::string path = run.library.handedOver[0];
  EXPECT_EQ(XmlLintComplaint(path), "");
  const auto entries = Entries(ReadBytes(path));
  // Walk the visited records in order and match each paid one with its entry.
  std::size_t next = 0;
  Money sum;
  for (std::int32_t record : run.library.visited) {
    // Unpaid records write no entry, so they are skipped to keep the entries and the visited
    // records aligned.
    if (!byRecord[record].IsPositive()) continue;
    ASSERT_LT(next, entries.size());
    const auto& row = inst.spis.rows.at(record - 1).values;
    auto field = [&](const char* name) {
      auto it = row.find(name);
      std::string value = it == row.end() ? std::string() : it->second;
      while (!value.empty() && value.back() == ' ') value.pop_back();
      return value;
    };
    EXPECT_EQ(entries[next].at(W("Фамилия")), field("SURNAME")) << record;
    EXPECT_EQ(entries[next].at(W("Имя")), field("NAME")) << record;
    EXPECT_EQ(entries[next].at(W("Отчество")), field("PATRON")) << record;
    EXPECT_EQ(*Money::Parse(entries[next].at(W("Сумма"))), byRecord[record]) << record;
    sum += byRecord[record];
    ++next;
  }
  // Every entry must have matched a paid record, with none left over.
  EXPECT_EQ(next, entries.size());
  // The total must be the exact sum of the amounts, each of which here is already whole kopecks.
  EXPECT_EQ(*Money::Parse(FirstValue(ReadBytes(path), W("СуммаИтого"))), sum);
}

}  // namespace
}  // namespace sirta::exchange_test
