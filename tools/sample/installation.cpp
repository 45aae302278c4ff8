// The table structures of an installation and the writer that puts an
// installation on disk.
#include "sample/installation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/codepage.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "sample/dbf_writer.h"
#include "sample/installation_files.h"

namespace sirta::sample {
namespace {

// Compares byte by byte after std::tolower, so names of different length never match. The cast to
// unsigned char keeps bytes above 127 valid arguments for std::tolower. All section and key
// lookups of IniData go through it.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Shorthands for the field lists below: a C field takes a width and no decimals, and an N field
// takes a width and optional decimals.
FieldDef C(const char* name, int length) { return {name, 'C', length, 0}; }
FieldDef N(const char* name, int length, int decimals = 0) { return {name, 'N', length, decimals}; }
// A date field is always 8 wide, holding the YYYYMMDD text, and a logical field is 1 wide, holding
// T or F.
FieldDef D(const char* name) { return {name, 'D', 8, 0}; }
FieldDef L(const char* name) { return {name, 'L', 1, 0}; }

}  // namespace

// Appends a blank row and returns it for filling. The reference is to an element of rows, so a
// later AddRow that makes the vector grow can leave it dangling.
Row& TableData::AddRow() { return rows.emplace_back(); }

// rows.at throws std::out_of_range for a row past the end, while a field never set in that row
// reads as the empty string rather than as an error.
std::string TableData::Get(size_t row, const std::string& field) const {
  const auto& values = rows.at(row).values;
  auto it = values.find(field);
  return it == values.end() ? std::string() : it->second;
}

// Creates the field entry when it is missing. The row itself must already exist, because at()
// throws otherwise, so rows are added with AddRow first.
void TableData::Set(size_t row, const std::string& field, const std::string& value) {
  rows.at(row).values[field] = value;
}

// Sections and keys keep the order of their first Set. A matching section or key is found whatever
// its letter case, and an existing key keeps its first spelling and place; only its value changes.
void IniData::Set(const std::string& section, const std::string& key, const std::string& value) {
  auto sectionIt = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return SameName(s.first, section); });
  if (sectionIt == sections.end()) {
    sections.push_back({section, {}});
    // Taken again from end() rather than kept, since push_back may reallocate and invalidate the
    // earlier iterator.
    sectionIt = sections.end() - 1;
  }
  auto& keys = sectionIt->second;
  auto keyIt = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return SameName(k.first, key); });
  if (keyIt == keys.end()) keys.emplace_back(key, value);
  else keyIt->second = value;
}

// Every section whose name matches loses the key, in case the same section appears twice in
// sections. A section left with no keys stays, and IniText still writes its header.
void IniData::Remove(const std::string& section, const std::string& key) {
  for (auto& [name, keys] : sections) {
    if (!SameName(name, section)) continue;
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const auto& k) { return SameName(k.first, key); }),
               keys.end());
  }
}

// Returns the first match in section order. If a matching section lacks the key, later sections of
// the same name are still searched.
std::string IniData::Get(const std::string& section, const std::string& key) const {
  for (const auto& [name, keys] : sections) {
    if (!SameName(name, section)) continue;
    for (const auto& [k, v] : keys)
      if (SameName(k, key)) return v;
  }
  return {};
}

// Widths the payroll program's files use where only the kind is known.
std::vector<FieldDef> SpisFields() {
  // The order here is the column order of the written table. The N widths bound the numbers a
  // field can hold: SUMDOX, N 12 with 2 decimals, leaves nine characters before the point, a minus
  // sign included.
  return {C("TAB_N", 8),      C("SHOP", 8),       C("SURNAME", 25),   C("NAME", 17),       C("PATRON", 20),
          C("KOD_DOC", 2),    C("PSP_SERIES", 8), N("PSP_NUMBER", 10), D("PSP_DATE"),      D("DAT_BORN"),
          N("KOD_STATE", 3),  N("FACE_PI", 6),    C("KOD_REGION", 2), C("DISTRICT", 40),   C("TOWN", 40),
          C("PUNKT", 40),     C("TYPE", 4),       C("STREET", 40),    C("HOUSE", 8),       C("KOR", 10),
          C("FLAT", 8),       L("L_MAIN"),        C("DOP_ADRS", 60),  C("DOP_PASP", 60),   L("REZIDENT"),
          L("L_SVID"),        C("INN", 12),       N("INSERT", 1),     N("SUMDOX", 12, 2),  N("NALOGYD", 12, 2),
          L("VZISK_GNI"),     N("CHILD", 2),      N("LGOT", 4),       C("PASP", 24),       C("KOD_GNI", 4),
          N("NALOGYD_F", 12, 2), L("SINGL_ROD"),  D("DATA_IN"),       D("DATA_OUT"),       C("KAT_PF", 4),
          C("NOM_PF", 14),    C("UNIC", 8),       N("R_KOEF", 5, 2),  N("N_SPRAV", 6),     C("CODE_DIS", 13),
          C("CODE_PUNKT", 13), L("NO_ESN"),       C("SKID_ESN", 4),   C("CODE_STREE", 17), L("L_KLADR"),
          L("MAN"),           L("L_KL_STREE"),    L("PENSONLY"),      N("BLIST_MES", 2),   N("BLIST_DAY", 3),
          N("BEZZP_MES", 2),  N("BEZZP_DAY", 3),  C("GRAJD", 3),      L("AUTOVICH"),       C("OLD_TERR", 3),
          N("OLD_RK", 5, 2),  L("INVAL"),         L("SOVP_NDFL"),     N("CHILD_INV", 2),   C("OKATO", 11),
          L("KVAL_REZ"),      L("HAND_DOLG"),     D("DATE_REZ"),      D("DATE_NEREZ"),     N("ST_NERZ", 2),
          L("L_ST_NERZ"),     N("CHILD1", 2),     N("CHILD2", 2),     N("CHILD3", 2),      N("CHILD4", 2),
          N("LG_SPIS_PF", 2), L("TRAVM_DOG"),     N("R_K", 3)};
}

// Widths of FIRMA.DBF, which in the sample holds the single row that describes the organisation
// and its director.
std::vector<FieldDef> FirmaFields() {
  return {C("NAME", 240),     C("INN", 12),        C("POST_IDX", 20),   C("ADR", 40),        C("TELEFON", 8),
          C("SURNAME", 20),   C("NAME2", 13),      C("PATRON", 15),     N("KOD_STATE", 3),   N("FACE_PI", 6),
          C("KOD_REGION", 2), C("DISTRICT", 25),   C("PUNKT", 25),      C("TYPE", 25),       C("STREET", 25),
          C("HOUSE", 8),      C("KOR", 8),         C("FLAT", 8),        C("DOLJ", 20),       C("TOWN", 25),
          C("KOD_GNI", 4),    N("SUMMA", 12, 2),   C("SVIN", 12),       C("SKOD", 25),       C("KOD_PRICH", 9),
          C("IDDD", 20),      C("REG_PF", 14),     C("FIO_DIR", 48),    C("DOLJ_DIR", 20),   C("AKST", 25),
          C("OKATO", 11),     C("DIR", 22),        C("CODE_DIS", 13),   C("CODE_PUNKT", 13), C("CODE_STREE", 17),
          L("L_KLADR"),       L("L_KL_STREE")};
}

// KOD is declared C 8 by the payroll program, one short of a 9-digit BIK.
std::vector<FieldDef> BikFields() { return {C("KOD", kBikCodeWidth), C("NAME", 40), C("KOD_ZATR", 8), C("KOD_1C", 10)}; }

// BIK_1 to BIK_3 are 9 wide, a whole code like KOD of BIK.DBF, while CARD_2 and CARD_3 are 20 wide
// and the generator fills them with 20-digit account numbers.
std::vector<FieldDef> ExtSpisFields() {
  return {C("UNIC", 8),  C("BNK_CARD", 20), C("BNK_SCHET", 20), C("BIK_1", 9),
          C("BIK_2", 9), C("BIK_3", 9),     C("CARD_2", 20),    C("CARD_3", 20)};
}

// INDEX is a one-digit number, which the generator fills with 0 or 1.
std::vector<FieldDef> AnkFields() {
  return {C("UNIC", 8),      C("FT_ADRESS", 120), C("MBD", 80),      C("PSP_KPDR", 7), C("MR_STATE", 30),
          C("MR_REGION", 40), C("MR_DISTR", 40),  C("MR_PUNKT", 40), D("PSP_DATE"),    N("INDEX", 1)};
}

std::vector<FieldDef> ShopFields() { return {C("KOD", 8), C("NAME", 40)}; }
std::vector<FieldDef> SprYderFields() { return {C("KOD_YDER", 8), C("NAME", 40), C("VEDOM", 2)}; }
// SUMMA is N 15 with 4 decimals; the generator's two-decimal text such as "123.45" fits it. MONTH
// and HALF place a row in a month and in one of its halves.
std::vector<FieldDef> LedgerFields() {
  return {C("UNIC", 8), N("MONTH", 2), N("HALF", 1), C("TYPE", 1), C("KOD", 8), N("SUMMA", 15, 4)};
}

// Every one of the eight tables gets January 1 of the year as its header date, so 2010 gives
// 20100101; MakeSampleBase overwrites this later. OtchGod counts years from 1998, so 2010 gives
// "12".
Installation MakeEmptyInstallation(int year) {
  Installation inst;
  inst.year = year;
  const int update = year * 10000 + 101;
  auto table = [&](TableData& t, const char* name, std::vector<FieldDef> fields) {
    t.fileName = name;
    t.fields = std::move(fields);
    t.lastUpdate = update;
  };
  table(inst.spis, "SPIS.DBF", SpisFields());
  table(inst.extSpis, "EXT_SPIS.DBF", ExtSpisFields());
  table(inst.ledger, "LEDGER.DBF", LedgerFields());
  table(inst.firma, "FIRMA.DBF", FirmaFields());
  table(inst.shop, "SHOP.DBF", ShopFields());
  table(inst.sprYder, "SPR_YDER.DBF", SprYderFields());
  table(inst.ank, "ANK.DBF", AnkFields());
  table(inst.bik, "BIK.DBF", BikFields());
  // Index files of SPIS, EXT_SPIS, ANK and SHOP with their key expressions. None is unique, and
  // the other tables get none here.
  inst.spisIndexes = {{"spis_fio.ntx", "UPPER(SURNAME+NAME+PATRON)", false},
                      {"spis_otf.ntx", "SHOP+UPPER(SURNAME)", false},
                      {"spis_uni.ntx", "UNIC", false}};
  inst.extSpisIndexes = {{"ext_spis.ntx", "UNIC", false}};
  inst.ankIndexes = {{"ank.ntx", "UNIC", false}};
  inst.shopIndexes = {{"SHOP.NTX", "KOD", false}};
  inst.programIni.Set("Main", "OtchGod", std::to_string(year - 1998));
  // Taken from firmDir at its default here. A caller that changes firmDir afterwards must also set
  // sDirFirm again, because nothing here keeps the two in step.
  inst.orgIni.Set("Firma", "sDirFirm", inst.firmDir);
  return inst;
}

// The program directory is made absolute and normalised first, and every other directory is built
// from it by appending, so each one ends with a separator. For the year 1998 the year tables lie
// directly in the program's work directory. For other years they lie in YEAR<year> under the
// firm's work directory, for example YEAR2010.
InstallationPaths PathsOf(const Installation& installation, const std::string& programDir) {
  namespace fs = std::filesystem;
  InstallationPaths p;
  p.programDir = WithTrailingSeparator(fs::absolute(fs::path(NativePath(programDir))).lexically_normal().string());
  // sDirFirm is settings text (Windows-1251); on disk it is the system's name.
  p.firmDir = WithTrailingSeparator(p.programDir + DiskPath(installation.firmDir).string());
  // With no firm directory, the firm's tables and settings live in the program directory itself.
  if (installation.firmDir.empty()) p.firmDir = p.programDir;
  p.workDir = p.firmDir + "work" + NativeSeparator();
  p.yearDir = installation.year == 1998 ? p.programDir + "work" + NativeSeparator()
                                        : p.workDir + "YEAR" + std::to_string(installation.year) + NativeSeparator();
  p.ankDir = p.firmDir + "ank" + NativeSeparator();
  p.kladrDir = p.programDir + "kladr" + NativeSeparator();
  p.exchangeDir = p.programDir + "exchange" + NativeSeparator();
  return p;
}

// The directories come first, each created together with its parents. Then come the settings
// files, then each table followed by its index files, and the skins last. A failing step raises,
// and whatever was written before it stays on disk.
void WriteInstallation(const Installation& installation, const std::string& programDir) {
  const InstallationPaths paths = PathsOf(installation, programDir);
  for (const auto* dir : {&paths.programDir, &paths.firmDir, &paths.workDir, &paths.yearDir, &paths.ankDir,
                          &paths.kladrDir, &paths.exchangeDir})
    CreateDirectoryOrThrow(*dir);

  WriteInstallationIni(installation, paths);

  // Index files left from an earlier installation in the same place would
  // no longer match the new table, so they go first; the program creates
  // those of SPR_YDER and BIK again when they are missing.
  auto table = [&](const TableData& data, const std::string& dir, const std::vector<IndexDef>& indexes,
                   std::vector<std::string> stale) {
    // An empty file name skips the table, and its stale indexes with it. WriteSampleInstallation
    // relies on this to write the employee tables itself.
    if (data.fileName.empty()) return;
    // stale is a copy, so adding the table's own index names does not touch the caller's list. The
    // new index names are removed too, because those files are built again from the new data.
    for (const auto& index : indexes) stale.push_back(index.fileName);
    RemoveFilesIgnoringCase(dir, stale);
    // The DBF is written first, because WriteIndexFiles opens the written table to build its
    // indexes.
    WriteDbf(data, dir + data.fileName);
    if (installation.writeIndexes) WriteIndexFiles(dir, data.fileName, indexes);
  };
  table(installation.spis, paths.yearDir, installation.spisIndexes, {"spis_fio.ntx", "spis_otf.ntx", "spis_uni.ntx"});
  table(installation.extSpis, paths.yearDir, installation.extSpisIndexes, {"ext_spis.ntx"});
  // LEDGER and FIRMA have no index files, so nothing is removed for them.
  table(installation.ledger, paths.yearDir, {}, {});
  table(installation.firma, paths.workDir, {}, {});
  table(installation.shop, paths.workDir, installation.shopIndexes, {"SHOP.NTX"});
  // SPR_YDER and BIK get no IndexDef here, only the names of their old index files to delete.
  table(installation.sprYder, paths.workDir, {}, {"spr_yder.ntx", "yder_ved.ntx", "spr_yder_kod.ntx"});
  table(installation.ank, paths.ankDir, installation.ankIndexes, {"ank.ntx"});
  table(installation.bik, paths.kladrDir, {}, {"BIK.NTX"});

  // The skins go under the program directory, whatever firmDir is.
  if (installation.writeSkins) WriteSkinFiles(paths.programDir + "Skins");
}

}  // namespace sirta::sample
