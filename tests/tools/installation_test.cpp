/*
 * Tests the sample installation. MakeEmptyInstallation and MakeSampleInstallation build an
 * Installation of TableData and IniData in memory. WriteInstallation lays it out as a directory
 * tree of INI files, DBF tables, index files and skins, and WriteSampleInstallation builds and
 * writes in one go. Written files are read back raw through ReadDbf, or through Table with its
 * indexes, and the generated data is checked for field layouts, determinism by seed, plausible
 * people, bank accounts and ledger entries. IniData is checked on its own for case-insensitive
 * names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/account_key.h"
#include "common/codepage.h"
#include "common/day_number.h"
#include "sample/installation.h"
#include "support/temp_dir.h"
#include "tables/table.h"
#include "tools/support/read_dbf.h"

namespace fs = std::filesystem;
using sirta::Win1251;
using sirta::AccountCheck;
using sirta::CheckAccount;
using namespace sirta::sample;
using sirta::testing::RawDbf;
using sirta::testing::ReadDbf;
using sirta::test::ReadBytes;

namespace {

class InstallationTest : public ::testing::Test {
 protected:
  std::string Dir(const std::string& name) const { return (root_ / name).string(); }

  sirta::test::TempDir temp_{"installation"};
  // Each test writes its trees under the TempDir's parent, one subdirectory per name given to Dir.
  fs::path root_ = fs::path(temp_.Path()).parent_path();
};

// Joins the field names with single spaces, so the whole order compares as one string.
std::string Names(const TableData& table) {
  std::string names;
  for (const auto& f : table.fields) names += (names.empty() ? "" : " ") + f.name;
  return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first, so the compare offset cannot wrap below zero.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(InstallationTest, TablesHaveThePayrollProgramsStructure) {
  Installation inst = MakeEmptyInstallation();
  EXPECT_EQ(Names(inst.spis),
            "TAB_N SHOP SURNAME NAME PATRON KOD_DOC PSP_SERIES PSP_NUMBER PSP_DATE DAT_BORN KOD_STATE FACE_PI "
            "KOD_REGION DISTRICT TOWN PUNKT TYPE STREET HOUSE KOR FLAT L_MAIN DOP_ADRS DOP_PASP REZIDENT L_SVID INN "
            "INSERT SUMDOX NALOGYD VZISK_GNI CHILD LGOT PASP KOD_GNI NALOGYD_F SINGL_ROD DATA_IN DATA_OUT KAT_PF "
            "NOM_PF UNIC R_KOEF N_SPRAV CODE_DIS CODE_PUNKT NO_ESN SKID_ESN CODE_STREE L_KLADR MAN L_KL_STREE "
            "PENSONLY BLIST_MES BLIST_DAY BEZZP_MES BEZZP_DAY GRAJD AUTOVICH OLD_TERR OLD_RK INVAL SOVP_NDFL "
            "CHILD_INV OKATO KVAL_REZ HAND_DOLG DATE_REZ DATE_NEREZ ST_NERZ L_ST_NERZ CHILD1 CHILD2 CHILD3 CHILD4 "
            "LG_SPIS_PF TRAVM_DOG R_K");
  // 78 names in all.
  EXPECT_EQ(inst.spis.fields.size(), 78u);
  EXPECT_EQ(Names(inst.firma),
            "NAME INN POST_IDX ADR TELEFON SURNAME NAME2 PATRON KOD_STATE FACE_PI KOD_REGION DISTRICT PUNKT TYPE "
            "STREET HOUSE KOR FLAT DOLJ TOWN KOD_GNI SUMMA SVIN SKOD KOD_PRICH IDDD REG_PF FIO_DIR DOLJ_DIR AKST "
            "OKATO DIR CODE_DIS CODE_PUNKT CODE_STREE L_KLADR L_KL_STREE");
  EXPECT_EQ(Names(inst.ledger), "UNIC MONTH HALF TYPE KOD SUMMA");
  EXPECT_EQ(Names(inst.bik), "KOD NAME KOD_ZATR KOD_1C");

  // Kinds and widths the program relies on.
  struct Expect {
    const TableData* table;
    const char* field;
    char type;
    int length, decimals;
  } expects[] = {
      {&inst.spis, "SURNAME", 'C', 25, 0},   {&inst.spis, "UNIC", 'C', 8, 0},     {&inst.spis, "KOR", 'C', 10, 0},
      {&inst.spis, "FACE_PI", 'N', 6, 0},    {&inst.spis, "INSERT", 'N', 1, 0},   {&inst.spis, "DAT_BORN", 'D', 8, 0},
      {&inst.spis, "MAN", 'L', 1, 0},        {&inst.spis, "PASP", 'C', 24, 0},    {&inst.firma, "NAME", 'C', 240, 0},
      {&inst.ledger, "SUMMA", 'N', 15, 4},   {&inst.ledger, "MONTH", 'N', 2, 0},  {&inst.ledger, "KOD", 'C', 8, 0},
      {&inst.bik, "KOD", 'C', 9, 0},         {&inst.extSpis, "BIK_1", 'C', 9, 0}, {&inst.ank, "PSP_DATE", 'D', 8, 0},
      {&inst.ank, "INDEX", 'N', 1, 0},       {&inst.sprYder, "VEDOM", 'C', 2, 0},
  };
  for (const auto& e : expects) {
    // ASSERT_NE stops at a missing field before it is dereferenced.
    auto it = std::find_if(e.table->fields.begin(), e.table->fields.end(),
                           [&](const FieldDef& f) { return f.name == e.field; });
    ASSERT_NE(it, e.table->fields.end()) << e.field;
    EXPECT_EQ(it->type, e.type) << e.field;
    EXPECT_EQ(it->length, e.length) << e.field;
    EXPECT_EQ(it->decimals, e.decimals) << e.field;
  }
}

TEST_F(InstallationTest, WritesTheDirectoryTreeSettingsAndTables) {
  SampleOptions options;
  options.employees = 60;
  options.organisation = Win1251("ООО \"Ромашка\"");
  Installation inst = MakeSampleInstallation(options);
  // No index files are written, only the tree, the settings and the tables.
  inst.writeIndexes = false;
  WriteInstallation(inst, Dir("prog"));

  const fs::path prog = root_ / "prog";
  for (const char* file : {"VELTA.INI", "MYORG.INI", "kladr/BIK.DBF", "ORG1/VELTA.INI", "ORG1/work/FIRMA.DBF",
                           "ORG1/work/SHOP.DBF", "ORG1/work/SPR_YDER.DBF", "ORG1/work/YEAR2010/SPIS.DBF",
                           "ORG1/work/YEAR2010/EXT_SPIS.DBF", "ORG1/work/YEAR2010/LEDGER.DBF", "ORG1/ank/ANK.DBF",
                           "Skins/Gamma1.asz"})
    EXPECT_TRUE(fs::is_regular_file(prog / file)) << file;
  EXPECT_TRUE(fs::is_directory(prog / "exchange"));

  // Settings files use CRLF line ends and are compared byte for byte.
  EXPECT_EQ(ReadBytes((prog / "VELTA.INI").string()), "[Main]\r\nOtchGod=12\r\nFontName=MS Sans Serif\r\n");
  EXPECT_EQ(ReadBytes((prog / "MYORG.INI").string()), "[Firma]\r\nsDirFirm=ORG1\\\r\n");
  const std::string firmIni = ReadBytes((prog / "ORG1/VELTA.INI").string());
  // sPathBank must hold the absolute, normalised path of the exchange folder.
  const std::string exchange = (fs::absolute(prog) / "exchange").lexically_normal().string();
  // Each fragment must appear somewhere in the firm settings; iDateSost holds the day number of 31
  // March 2010.
  for (const std::string& line :
       {std::string("[Main]\r\niLastMes=3\r\niRaschMes2010=3\r\niFilSpis=3\r\niDateSost=") +
            std::to_string(sirta::ToDayNumber(2010, 3, 31)) + "\r\nbFRView=1\r\n",
        "\r\nsPathBank=" + exchange + "\r\n", Win1251("\r\nsVidIspList=АЛИМ    \r\n"),
        std::string("\r\nsBIK=044525593\r\n"), std::string("[BankAlfa]\r\n"), std::string("[Firma]\r\nsSurnameRuk=")})
    EXPECT_NE(firmIni.find(line), std::string::npos) << line;

  // Every table on disk holds what the installation held, text in 866.
  struct Written {
    const TableData* table;
    const char* path;
  } written[] = {{&inst.spis, "ORG1/work/YEAR2010/SPIS.DBF"}, {&inst.extSpis, "ORG1/work/YEAR2010/EXT_SPIS.DBF"},
                 {&inst.ledger, "ORG1/work/YEAR2010/LEDGER.DBF"}, {&inst.firma, "ORG1/work/FIRMA.DBF"},
                 {&inst.shop, "ORG1/work/SHOP.DBF"}, {&inst.sprYder, "ORG1/work/SPR_YDER.DBF"},
                 {&inst.ank, "ORG1/ank/ANK.DBF"}, {&inst.bik, "kladr/BIK.DBF"}};
  for (const auto& w : written) {
    RawDbf dbf = ReadDbf((prog / w.path).string());
    EXPECT_EQ(dbf.version, 3);
    EXPECT_EQ(dbf.languageDriver, 0x65);
    ASSERT_EQ(dbf.count, w.table->rows.size()) << w.path;
    ASSERT_EQ(dbf.fields.size(), w.table->fields.size());
    for (size_t r = 0; r < w.table->rows.size(); ++r) {
      EXPECT_EQ(dbf.Deleted(r), w.table->rows[r].deleted);
      for (const auto& f : w.table->fields) {
        // Only character fields are compared; the expected value is cut to the field width and
        // stripped of trailing spaces.
        if (f.type != 'C') continue;
        std::string expected = w.table->Get(r, f.name).substr(0, f.length);
        // For an all-blank value, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // expected text is empty.
        expected = expected.substr(0, expected.find_last_not_of(' ') + 1);
        ASSERT_EQ(dbf.Text(r, f.name), expected) << w.path << " " << f.name;
      }
    }
  }
  RawDbf firma = ReadDbf((prog / "ORG1/work/FIRMA.DBF").string());
  // Raw gives the stored bytes, so the organisation name must be there in code page 866.
  EXPECT_EQ(firma.Raw(0, "NAME").substr(0, 13), "\x8E\x8E\x8E \"\x90\xAE\xAC\xA0\xE8\xAA\xA0\"");
}

TEST_F(InstallationTest, SameSeedSameFilesAndStreamingWritesTheSame) {
  SampleOptions options;
  options.employees = 150;
  options.seed = 7;
  options.month = 5;
  // a and b are built separately from the same options, c is streamed with the same seed, and d is
  // streamed with seed 8.
  Installation a = MakeSampleInstallation(options), b = MakeSampleInstallation(options);
  a.writeIndexes = b.writeIndexes = false;
  WriteInstallation(a, Dir("a"));
  WriteInstallation(b, Dir("b"));
  WriteSampleInstallation(options, Dir("c"), false, true);
  options.seed = 8;
  WriteSampleInstallation(options, Dir("d"), false, true);

  // The exchange folder in the settings names the program directory.
  auto read = [&](const char* dir, const fs::path& relative) {
    std::string bytes = ReadBytes((root_ / dir / relative).string());
    const std::string path = fs::absolute(root_ / dir).string();
    // The absolute tree path is replaced by <DIR>, so trees written in different directories
    // compare equal; each search starts from the beginning again.
    for (size_t at = bytes.find(path); at != std::string::npos; at = bytes.find(path))
      bytes.replace(at, path.size(), "<DIR>");
    return bytes;
  };
  size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "a")) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), root_ / "a");
    const std::string bytes = read("a", relative);
    EXPECT_EQ(bytes, read("b", relative)) << relative;
    EXPECT_EQ(bytes, read("c", relative)) << relative;
    // These three tables are left out of the seed comparison; every other DBF must differ with
    // seed 8.
    if (relative.extension() == ".DBF" && relative.filename() != "BIK.DBF" && relative.filename() != "SHOP.DBF" &&
        relative.filename() != "SPR_YDER.DBF") {
      EXPECT_NE(bytes, read("d", relative)) << "another seed, other data: " << relative;
    }
    ++compared;
  }
  // At least 11 files must be compared, so a tree that was not written cannot pass.
  EXPECT_GE(compared, 11u);
}

TEST_F(InstallationTest, SampleEmployeesLookReal) {
  SampleOptions options;
  options.employees = 400;
  options.month = 3;
  const Installation inst = MakeSampleInstallation(options);
  const TableData& spis = inst.spis;
  ASSERT_EQ(spis.rows.size(), 400u);

  std::set<std::string> unics, withExt, withAnk;
  std::map<std::string, int> hireMonth;  // 0: hired before the year
  std::set<std::string> deletedUnics;
  std::map<std::string, long> numberOf;  // the generator's employee number
  int deleted = 0, men = 0, hiredLater = 0, hiredInYear = 0, moscow = 0, region50 = 0;
  for (size_t r = 0; r < spis.rows.size(); ++r) {
    const std::string unic = spis.Get(r, "UNIC");
    EXPECT_EQ(unic.size(), 8u);
    EXPECT_TRUE(unics.insert(unic).second) << "UNIC repeats: " << unic;
    // TAB_N counts from 1, so the generator's number is TAB_N - 1.
    numberOf[unic] = std::stol(spis.Get(r, "TAB_N")) - 1;
    const bool man = spis.Get(r, "MAN") == "T";
    men += man;
    const std::string patron = spis.Get(r, "PATRON"), surname = spis.Get(r, "SURNAME");
    // A patronymic must end according to sex, and a woman's surname must not have one of the three
    // male endings.
    if (man) EXPECT_TRUE(EndsWith(patron, Win1251("ич"))) << patron;
    else EXPECT_TRUE(EndsWith(patron, Win1251("на"))) << patron;
    if (!man && (EndsWith(surname, Win1251("ов")) || EndsWith(surname, Win1251("ин")) || EndsWith(surname, Win1251("ий"))))
      ADD_FAILURE() << "male surname for a woman: " << sirta::AnsiToUtf8(surname);
    if (spis.rows[r].deleted) {
      ++deleted;
      deletedUnics.insert(unic);
    }
    const std::string in = spis.Get(r, "DATA_IN");
    ASSERT_EQ(in.size(), 8u);
    // DATA_IN is YYYYMMDD. A hire month counts only for 2010; other years give 0.
    int month = in.substr(0, 4) == "2010" ? std::stoi(in.substr(4, 2)) : 0;
    hireMonth[unic] = month;
    hiredInYear += month > 0;
    hiredLater += month > options.month;
    if (spis.Get(r, "REZIDENT") == "T") {
      const std::string pasp = spis.Get(r, "PASP");
      // A resident's PASP is 12 characters: the 5-character series, one separator, then the
      // number, matching PSP_SERIES and PSP_NUMBER.
      ASSERT_EQ(pasp.size(), 12u) << pasp;
      EXPECT_EQ(pasp.substr(0, 5), spis.Get(r, "PSP_SERIES"));
      EXPECT_EQ(pasp.substr(6), spis.Get(r, "PSP_NUMBER"));
      EXPECT_EQ(spis.Get(r, "KOD_DOC"), "21");
    }
    if (spis.Get(r, "KOD_REGION") == "77") {
      ++moscow;
      EXPECT_EQ(spis.Get(r, "TOWN"), Win1251("Москва г"));
    }
    if (spis.Get(r, "KOD_REGION") == "50") {
      ++region50;
      EXPECT_TRUE(EndsWith(spis.Get(r, "DISTRICT"), Win1251(" р-н")) || EndsWith(spis.Get(r, "DISTRICT"), Win1251(" г")));
    }
  }
  // Loose bounds, so other random draws still pass.
  EXPECT_GT(men, 100);
  EXPECT_LT(men, 300);
  EXPECT_GT(deleted, 0);
  EXPECT_GT(hiredInYear, 10);
  EXPECT_GT(hiredLater, 0);
  EXPECT_GT(moscow, 100);
  EXPECT_GT(region50, 20);

  // Cards: most at the salary bank, some at a second or third bank, a few none.
  int salaryBank = 0, second = 0, third = 0, mistyped = 0;
  for (size_t r = 0; r < inst.extSpis.rows.size(); ++r) {
    if (inst.extSpis.rows[r].deleted) continue;
    const std::string unic = inst.extSpis.Get(r, "UNIC");
    EXPECT_TRUE(withExt.insert(unic).second) << "one live card record per employee";
    salaryBank += inst.extSpis.Get(r, "BIK_1") == "044525593";
    // Accounts with valid control digits at their banks, but for a few
    // deliberately mistyped salary accounts.
    const long number = numberOf[unic];
    // The expected check follows from the employee number: remainder 7 by 25 gives a wrong control
    // digit, remainder 19 a length other than 20, and the rest are valid. For example, number 32
    // gives 32 % 25 = 7, a wrong key.
    const AccountCheck expected = number % 25 == 7    ? AccountCheck::WrongKey
                                  : number % 25 == 19 ? AccountCheck::NotTwentyDigits
                                                      : AccountCheck::Valid;
    EXPECT_EQ(CheckAccount(inst.extSpis.Get(r, "BNK_SCHET"), inst.extSpis.Get(r, "BIK_1")), expected)
        << number << " " << inst.extSpis.Get(r, "BNK_SCHET");
    mistyped += expected != AccountCheck::Valid;
    for (const char* bik : {"BIK_2", "BIK_3"}) {
      // BIK_2 goes with CARD_2 and BIK_3 with CARD_3, and an account is checked only where its
      // bank is given.
      const std::string account = inst.extSpis.Get(r, bik == std::string("BIK_2") ? "CARD_2" : "CARD_3");
      if (!inst.extSpis.Get(r, bik).empty()) {
        EXPECT_EQ(CheckAccount(account, inst.extSpis.Get(r, bik)), AccountCheck::Valid) << account;
      }
    }
    const std::string card = inst.extSpis.Get(r, "BNK_CARD");
    ASSERT_EQ(card.size(), 16u);
    // Luhn check over the 16 digits from the right: every second digit is doubled and 9 is taken
    // off a result above 9, so 7 counts as 5; the sum must be a multiple of 10.
    int luhn = 0;
    for (size_t i = 0; i < 16; ++i) {
      int d = card[15 - i] - '0';
      luhn += i % 2 ? (d * 2 > 9 ? d * 2 - 9 : d * 2) : d;
    }
    EXPECT_EQ(luhn % 10, 0) << card;
    second += !inst.extSpis.Get(r, "BIK_2").empty();
    third += !inst.extSpis.Get(r, "BIK_3").empty();
  }
  EXPECT_GT(salaryBank, 300);
  EXPECT_GT(second, 10);
  EXPECT_GT(third, 0);
  EXPECT_GT(mistyped, 10);
  EXPECT_LT(mistyped, 40);
  // The difference counts employees without a live card record.
  EXPECT_GT(unics.size() - withExt.size(), 5u) << "some employees have no card record";
  for (size_t r = 0; r < inst.ank.rows.size(); ++r) {
    withAnk.insert(inst.ank.Get(r, "UNIC"));
    EXPECT_NE(inst.ank.Get(r, "FT_ADRESS").find(','), std::string::npos);
  }
  EXPECT_GT(unics.size() - withAnk.size(), 5u) << "some employees have no questionnaire";

  // The ledger: months from the hire month to the ledger month, none for
  // deleted employees; net pay above zero.
  std::map<std::string, long long> net;  // kopecks, by UNIC
  std::set<std::string> kinds;
  for (size_t r = 0; r < inst.ledger.rows.size(); ++r) {
    const std::string unic = inst.ledger.Get(r, "UNIC");
    const int month = std::stoi(inst.ledger.Get(r, "MONTH"));
    ASSERT_TRUE(hireMonth.count(unic));
    EXPECT_FALSE(deletedUnics.count(unic));
    EXPECT_GE(month, std::max(1, hireMonth[unic]));
    EXPECT_LE(month, options.month);
    const std::string half = inst.ledger.Get(r, "HALF"), type = inst.ledger.Get(r, "TYPE");
    EXPECT_TRUE(half == "1" || half == "2");
    ASSERT_TRUE(type == "N" || type == "U");
    kinds.insert(type + inst.ledger.Get(r, "KOD"));
    const std::string sum = inst.ledger.Get(r, "SUMMA");
    const size_t point = sum.find('.');
    // SUMMA must have exactly two digits after the point.
    ASSERT_EQ(sum.size() - point, 3u) << sum;
    // The sign of the whole part is applied to the fraction too: -12.34 gives -1200 - 34 = -1234,
    // and -0.50 gives -50 although the whole part reads 0.
    long long kopecks = std::stoll(sum.substr(0, point)) * 100 + (sum[0] == '-' ? -1 : 1) * std::stoll(sum.substr(point + 1));
    // N rows add to net pay and U rows take from it.
    net[unic] += type == "N" ? kopecks : -kopecks;
  }
  // Each kind is TYPE followed by KOD, so each of these six codes must occur at least once.
  for (const char* kind : {"NОКЛАД", "NПРЕМИЯ", "UНДФЛ", "UАЛИМ", "UИСПЛ", "UАВАНС"})
    EXPECT_TRUE(kinds.count(Win1251(kind))) << kind;
  for (const auto& [unic, kopecks] : net) EXPECT_GT(kopecks, 0) << unic;
}

TEST_F(InstallationTest, IndexFilesAreWrittenWithTheirKeys) {
  SampleOptions options;
  options.employees = 80;
  // Writes with index files; the same options then rebuild the installation in memory to compare
  // against.
  WriteSampleInstallation(options, Dir("p"), true, false);
  const Installation inst = MakeSampleInstallation(options);
  const std::string year = Dir("p/ORG1/work/YEAR2010/"), work = Dir("p/ORG1/work/"), ank = Dir("p/ORG1/ank/");
  struct Case {
    std::string directory, table, index, key;
  } cases[] = {{year, "SPIS.DBF", "spis_fio.ntx", "UPPER(SURNAME+NAME+PATRON)"},
               {year, "SPIS.DBF", "spis_otf.ntx", "SHOP+UPPER(SURNAME)"},
               {year, "SPIS.DBF", "spis_uni.ntx", "UNIC"},
               {year, "EXT_SPIS.DBF", "ext_spis.ntx", "UNIC"},
               {ank, "ANK.DBF", "ank.ntx", "UNIC"},
               {work, "SHOP.DBF", "SHOP.NTX", "KOD"}};
  // Each index opens on its table as order 1 and must report its key expression. Walking in its
  // order must visit RecordCount records, and more than none.
  for (const auto& c : cases) {
    sirta::Table table("t");
    table.SetDirectory(c.directory);
    table.SetFileName(c.table);
    table.Open();
    table.OpenIndex(c.index);
    table.SetOrder(1);
    EXPECT_EQ(table.IndexKeyExpression(1), c.key) << c.index;
    long walked = 0;
    for (table.First(); !table.Eof(); table.Skip()) ++walked;
    EXPECT_EQ(walked, table.RecordCount()) << c.index;
    EXPECT_GT(walked, 0) << c.index;
  }
  // The employee's card record is found by his UNIC.
  sirta::Table ext("t");
  ext.SetDirectory(year);
  ext.SetFileName("EXT_SPIS.DBF");
  ext.Open();
  ext.OpenIndex("ext_spis.ntx");
  ext.SetOrder(1);
  for (size_t r = 0; r < inst.extSpis.rows.size(); ++r) {
    if (inst.extSpis.rows[r].deleted) continue;
    // Seek must succeed for every live card, and the record it lands on must hold the same
    // account.
    ASSERT_TRUE(ext.Seek(inst.extSpis.Get(r, "UNIC")));
    EXPECT_EQ(ext.FieldText("BNK_SCHET"), inst.extSpis.Get(r, "BNK_SCHET"));
  }
}

TEST_F(InstallationTest, RewritingRemovesIndexFilesThatNoLongerMatch) {
  SampleOptions options;
  options.employees = 10;
  WriteSampleInstallation(options, Dir("p"), true, false);
  const fs::path year = root_ / "p/ORG1/work/YEAR2010";
  // A stray index with a mixed-case name is placed next to SPR_YDER.DBF. The rewrite without
  // indexes must delete it as well as the indexes written before, and keep the tables.
  std::ofstream(root_ / "p/ORG1/work/Spr_Yder.ntx") << "left by the program";
  Installation inst = MakeSampleInstallation(options);
  inst.writeIndexes = false;
  WriteInstallation(inst, Dir("p"));
  for (const char* index : {"spis_fio.ntx", "spis_otf.ntx", "spis_uni.ntx", "ext_spis.ntx"})
    EXPECT_FALSE(fs::exists(year / index)) << index;
  EXPECT_FALSE(fs::exists(root_ / "p/ORG1/ank/ank.ntx"));
  EXPECT_FALSE(fs::exists(root_ / "p/ORG1/work/Spr_Yder.ntx"));
  EXPECT_TRUE(fs::exists(year / "SPIS.DBF"));
}

TEST_F(InstallationTest, EmptyFirmDirectoryAndTheYear1998) {
  // With firmDir empty, the tables go straight into work under the program directory.
  Installation inst = MakeEmptyInstallation(1998);
  inst.firmDir = "";
  inst.orgIni.Set("Firma", "sDirFirm", "");
  inst.firmIni.Set("Bank", "sNomReestr", "7");
  // With no firm directory, the firm settings share VELTA.INI in the program directory with the
  // main settings, and main joins the Main section whatever its case.
  inst.firmIni.Set("main", "iLastMes", "2");
  inst.ank.fileName.clear();  // not written
  // No skins either, so no Skins folder appears.
  inst.writeIndexes = inst.writeSkins = false;
  WriteInstallation(inst, Dir("p"));
  const fs::path prog = root_ / "p";
  EXPECT_EQ(ReadBytes((prog / "VELTA.INI").string()),
            "[Main]\r\nOtchGod=0\r\niLastMes=2\r\n\r\n[Bank]\r\nsNomReestr=7\r\n");
  EXPECT_TRUE(fs::is_regular_file(prog / "work/SPIS.DBF"));
  EXPECT_TRUE(fs::is_regular_file(prog / "work/FIRMA.DBF"));
  EXPECT_EQ(ReadDbf((prog / "work/SPIS.DBF").string()).count, 0u);
  EXPECT_FALSE(fs::exists(prog / "ank/ANK.DBF"));
  EXPECT_FALSE(fs::exists(prog / "Skins"));
}

TEST_F(InstallationTest, IniDataMatchesNamesWithoutRegardToCase) {
  IniData ini;
  ini.Set("Bank", "sNomReestr", "1");
  // Names that differ only in case update the same entry, so one section remains and the last
  // value wins.
  ini.Set("BANK", "SNOMREESTR", "2");
  ini.Set("Bank", "iFilBik", "0");
  EXPECT_EQ(ini.sections.size(), 1u);
  EXPECT_EQ(ini.Get("bank", "snomreestr"), "2");
  ini.Remove("bank", "SNOMREESTR");
  // A removed or missing key reads as empty text, and the other keys of the section stay.
  EXPECT_EQ(ini.Get("Bank", "sNomReestr"), "");
  EXPECT_EQ(ini.Get("Bank", "iFilBik"), "0");
}

}  // namespace
