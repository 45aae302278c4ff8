// The catalogue over a generated installation: directories, index files
// opened, skipped or created, order, translation, deleted records.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/codepage.h"
#include "common/errors.h"
#include "settings/app_context.h"
#include "settings/startup.h"
#include "tables/catalogue.h"
#include "tables/support/table_fixture.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;

// Fixture over a sample installation of 30 employees; the files are written only when Start runs,
// so a test may change `installation` first, as MissingTableNamesTheFile does by clearing the
// FIRMA file name.
class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest() {
    sample::SampleOptions options;
    options.employees = 30;
    installation = sample::MakeSampleInstallation(options);
    // No index files are written with the tables: each test decides which indexes exist, making
    // them with MakeIndex or leaving the catalogue to create them.
    installation.writeIndexes = false;
  }
  // The destructor body runs before the members are destroyed, so the working directory is moved
  // out to the system temporary folder, with errors ignored, before `dir` removes its folder.
  ~CatalogueTest() override {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
  }
  // Order matters: the tables must be on disk before RunStartup reads the installation, and the
  // catalogue is built from the context that startup has filled.
  void Start() {
    sample::WriteInstallation(installation, dir.Path());
    RunStartup(context, dir.Path() + "sirta-bank");
    catalogue = std::make_unique<TDModSpis>(context);
  }
  // FIRMA.DBF and SPR_YDER.DBF are looked up here; SPIS.DBF and EXT_SPIS.DBF are looked up in the
  // year folder below it, as ComponentsAndDirectories checks.
  std::string WorkDir() const { return dir.Path() + "ORG1/work/"; }
  std::string YearDir() const { return WorkDir() + "YEAR2010/"; }
  // An index written by the engine itself before the run.
  void MakeIndex(const std::string& directory, const std::string& table, const std::string& file,
                 const std::string& key) {
    // A separate Table on the same file, used before the catalogue's table opens it; it goes out
    // of scope when this returns.
    Table maker("maker");
    maker.SetDirectory(directory);
    maker.SetFileName(table);
    maker.Open();
    maker.CreateIndex(file, key, false);
  }
  // Record numbers in the table's current order, after its filter and with deleted records
  // skipped.
  std::vector<long> Walk(Table& table) {
    std::vector<long> numbers;
    for (table.First(); !table.Eof(); table.Skip()) numbers.push_back(table.RecNo());
    return numbers;
  }

  test::TempDir dir;
  sample::Installation installation;
  AppContext context;
  std::unique_ptr<TDModSpis> catalogue;
};

// Each of the seven names finds its own component, and an unknown name gives nullptr; then each
// table resolves to its own folder: work, year or ank.
TEST_F(CatalogueTest, ComponentsAndDirectories) {
  Start();
  for (const char* name : {"ApTSpis", "ApTExtSpis", "ApTFirma", "ApTShop", "ApTSprYder", "ApTAnk", "ApTBik"})
    EXPECT_EQ(catalogue->TableByName(name)->ComponentName(), name);
  EXPECT_EQ(catalogue->TableByName("ApTOther"), nullptr);
  catalogue->ApTFirma.Open();
  EXPECT_EQ(fs::path(catalogue->ApTFirma.FilePath()), fs::path(WorkDir() + "FIRMA.DBF"));
  catalogue->ApTSpis.Open();
  EXPECT_EQ(fs::path(catalogue->ApTSpis.FilePath()), fs::path(YearDir() + "SPIS.DBF"));
  catalogue->ApTAnk.Open();
  EXPECT_EQ(fs::path(catalogue->ApTAnk.FilePath()), fs::path(dir.Path() + "ORG1/ank/ANK.DBF"));
}

// Record numbers are 1-based, so row i of the sample is record i + 1; the ASSERT makes sure some
// row is deleted, otherwise the walk would prove nothing about hiding them.
TEST_F(CatalogueTest, SpisWithoutIndexesWalksPhysicallyAndHidesDeletedRecords) {
  Start();
  Table& spis = catalogue->ApTSpis;
  spis.Open();
  EXPECT_EQ(spis.IndexCount(), 0);
  std::vector<long> expected;
  for (size_t i = 0; i < installation.spis.rows.size(); ++i)
    if (!installation.spis.rows[i].deleted) expected.push_back(static_cast<long>(i + 1));
  ASSERT_LT(expected.size(), installation.spis.rows.size()) << "the sample has deleted employees";
  EXPECT_EQ(Walk(spis), expected);
  spis.GoTo(expected.front());
  EXPECT_EQ(spis.FieldText("SURNAME"), installation.spis.Get(static_cast<size_t>(expected.front() - 1), "SURNAME"));
}

TEST_F(CatalogueTest, FirstExistingSpisIndexControlsTheOrder) {
  Start();
  // "spis_fio.ntx" is missing; "spis_otf.ntx" is there in another letter case.
  MakeIndex(YearDir(), "SPIS.DBF", "SPIS_OTF.NTX", "SHOP+UPPER(SURNAME)");
  MakeIndex(YearDir(), "SPIS.DBF", "spis_uni.ntx", "UNIC");
  Table& spis = catalogue->ApTSpis;
  spis.Open();
  ASSERT_EQ(spis.IndexCount(), 2);
  // Order 1: the first index found among the catalogue's names leads the walk.
  EXPECT_EQ(spis.Order(), 1);
  EXPECT_EQ(spis.IndexKeyExpression(1), "SHOP+UPPER(SURNAME)");
  std::string previous;
  for (spis.First(); !spis.Eof(); spis.Skip()) {
    // Only SHOP, the leading part of the key, is compared, upper-cased in 1251 and converted to
    // OEM, so it must never decrease along the walk.
    std::string key = AnsiToOem(UpperText1251(spis.FieldText("SHOP")));
    EXPECT_LE(previous, key);
    previous = key;
  }
}

// The first Open creates kladr/BIK.NTX on key KOD; a second Open must leave its write time and
// bytes as they were.
TEST_F(CatalogueTest, BikIndexIsCreatedOnceThenOnlyOpened) {
  Start();
  Table& bik = catalogue->ApTBik;
  const std::string ntx = dir.Path() + "kladr/BIK.NTX";
  ASSERT_FALSE(fs::exists(ntx));
  bik.Open();
  ASSERT_TRUE(fs::exists(ntx));
  EXPECT_EQ(bik.IndexKeyExpression(1), "KOD");
  EXPECT_EQ(bik.Order(), 1);
  bik.Close();
  // Taken after Close, so any write made by the second Open would show.
  auto written = fs::last_write_time(ntx);
  std::string bytes = test::ReadBytes(ntx);
  bik.Open();
  EXPECT_EQ(fs::last_write_time(ntx), written);
  EXPECT_EQ(test::ReadBytes(ntx), bytes);
  // Walked by KOD.
  std::string previous;
  for (bik.First(); !bik.Eof(); bik.Skip()) {
    EXPECT_LE(previous, bik.FieldText("KOD"));
    previous = bik.FieldText("KOD");
  }
}

// The first and third indexes exist beforehand and stay byte for byte the same; only the missing
// VEDOM index, yder_ved.ntx, is made, and the three keep their fixed order.
TEST_F(CatalogueTest, OnlyTheMissingSprYderIndexIsCreated) {
  Start();
  MakeIndex(WorkDir(), "SPR_YDER.DBF", "spr_yder.ntx", "KOD_YDER");
  MakeIndex(WorkDir(), "SPR_YDER.DBF", "spr_yder_kod.ntx", "UPPER(KOD_YDER)");
  const std::string first = test::ReadBytes(WorkDir() + "spr_yder.ntx");
  const std::string third = test::ReadBytes(WorkDir() + "spr_yder_kod.ntx");
  Table& yder = catalogue->ApTSprYder;
  yder.Open();
  ASSERT_EQ(yder.IndexCount(), 3);
  EXPECT_EQ(yder.IndexKeyExpression(1), "KOD_YDER");
  EXPECT_EQ(yder.IndexKeyExpression(2), "VEDOM");
  EXPECT_EQ(yder.IndexKeyExpression(3), "UPPER(KOD_YDER)");
  EXPECT_EQ(yder.Order(), 1);
  EXPECT_EQ(test::ReadBytes(WorkDir() + "spr_yder.ntx"), first);
  EXPECT_EQ(test::ReadBytes(WorkDir() + "spr_yder_kod.ntx"), third);
  EXPECT_TRUE(fs::exists(WorkDir() + "yder_ved.ntx"));
}

// The byte at offset 278 of the index file, read here as the unique flag, is 1 for
// spr_yder_kod.ntx and 0 for spr_yder.ntx; the size ASSERT keeps that read inside the file.
TEST_F(CatalogueTest, AllSprYderIndexesCreatedWithTheUniqueFlag) {
  Start();
  catalogue->ApTSprYder.Open();
  std::string bytes = test::ReadBytes(WorkDir() + "spr_yder_kod.ntx");
  ASSERT_GT(bytes.size(), 1024u);
  EXPECT_EQ(bytes[278], 1);
  EXPECT_EQ(test::ReadBytes(WorkDir() + "spr_yder.ntx")[278], 0);
}

// Seek through the UNIC index finds the first EXT_SPIS row; FIRMA's NAME read back equals the
// sample text.
TEST_F(CatalogueTest, TranslatedTextAndSeekByUnic) {
  Start();
  MakeIndex(YearDir(), "EXT_SPIS.DBF", "ext_spis.ntx", "UNIC");
  Table& ext = catalogue->ApTExtSpis;
  ext.Open();
  ASSERT_EQ(ext.IndexCount(), 1);
  const std::string unic = installation.extSpis.Get(0, "UNIC");
  ASSERT_TRUE(ext.Seek(unic));
  EXPECT_EQ(ext.FieldText("UNIC"), unic);
  catalogue->ApTFirma.Open();
  EXPECT_EQ(catalogue->ApTFirma.FieldText("NAME"), installation.firma.Get(0, "NAME"));
}

// The test expects Open to fail once the FIRMA file name is cleared; the message must carry both
// the file name and the not-found phrase, and the table stays closed.
TEST_F(CatalogueTest, MissingTableNamesTheFile) {
  installation.firma.fileName.clear();
  Start();
  try {
    catalogue->ApTFirma.Open();
    FAIL();
  } catch (const TableError& error) {
    EXPECT_NE(std::string(error.what()).find("FIRMA.DBF"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find(Win1251("Не найден файл таблицы")), std::string::npos);
  }
  EXPECT_FALSE(catalogue->ApTFirma.IsOpen());
}

}  // namespace
}  // namespace sirta
