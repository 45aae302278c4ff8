#pragma once
// A payroll installation held in memory, and the writer that puts it on
// disk in the real formats: INI files in Windows-1251 with CR LF, DBF tables
// in code page 866, Clipper NTX index files. Used by the sample generator
// (tools/make_installation) and by the tests, which change a generated
// installation before writing it.
//
// All texts here are Windows-1251 (use sirta::Win1251 for literals). Field
// values are held as text: C as the text (translated to 866 on writing),
// N/F as decimal text ("1234.5000"), D as "YYYYMMDD" or empty, L as "T"/"F".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sirta::sample {

struct FieldDef {
  std::string name;
  char type = 'C';  // C, N, F, D, L
  int length = 10;
  int decimals = 0;
};

struct Row {
  std::map<std::string, std::string> values;  // field name -> value; a missing field is blank
  bool deleted = false;
};

struct TableData {
  std::string fileName;  // "SPIS.DBF", ...; WriteInstallation skips a table whose name is empty
  std::vector<FieldDef> fields;
  std::vector<Row> rows;
  int lastUpdate = 20100101;  // date of last update in the header, YYYYMMDD

  Row& AddRow();
  // The value of a field in a row (blank when unset).
  std::string Get(size_t row, const std::string& field) const;
  void Set(size_t row, const std::string& field, const std::string& value);
};

// An index file to create after the table is written.
struct IndexDef {
  std::string fileName;       // "spis_fio.ntx"
  std::string keyExpression;  // "UPPER(SURNAME+NAME+PATRON)"
  bool unique = false;
};

// One INI file: sections in order, keys in order. Names match without
// regard to letter case. The text "%PROGRAMDIR%" in a value is replaced on
// writing by the absolute native program directory (with its separator).
struct IniData {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void Remove(const std::string& section, const std::string& key);
  // The value, or empty when the key is missing.
  std::string Get(const std::string& section, const std::string& key) const;
};

struct Installation {
  std::string firmDir = "ORG1\\";  // "sDirFirm" of MYORG.INI, relative, Windows separators
  int year = 2010;                 // accounting year; "OtchGod" = year - 1998
  IniData programIni;              // ProgramDir + "VELTA.INI"
  IniData orgIni;                  // ProgramDir + "MYORG.INI"
  IniData firmIni;                 // ProgramDir + firmDir + "VELTA.INI"

  // ProgramDir + firmDir + "work\YEAR<year>\"
  TableData spis, extSpis, ledger;
  std::vector<IndexDef> spisIndexes, extSpisIndexes;
  // ProgramDir + firmDir + "work\"
  TableData firma, shop, sprYder;
  std::vector<IndexDef> shopIndexes;
  // ProgramDir + firmDir + "ank\"
  TableData ank;
  std::vector<IndexDef> ankIndexes;
  // ProgramDir + "kladr\"
  TableData bik;

  bool writeIndexes = true;  // create the index files listed above
  bool writeSkins = true;    // ProgramDir + "Skins\Gamma<n>.asz"
};

struct SampleOptions {
  int employees = 36;
  std::uint32_t seed = 1;
  std::string organisation;  // Windows-1251; empty: a generated name
  int year = 2010;
  int month = 3;             // the month the ledger is filled up to
};

// A realistic installation: Russian names, departments, addresses,
// passports, cards and accounts at several banks, questionnaires, deleted
// records, employees hired during the year, a ledger with salary, bonuses,
// income tax, alimony and other writ deductions.
Installation MakeSampleInstallation(const SampleOptions& options);
// The same tables with their structure and no records; INI files with the
// year and firm directory only.
Installation MakeEmptyInstallation(int year = 2010);

// Writes everything under programDir (created when missing). Raises
// std::runtime_error on failure. The year tables go to firmDir + "work\YEAR<year>\",
// or to ProgramDir + "work\" for the year 1998. With an empty firmDir the
// organisation settings are merged into ProgramDir + "VELTA.INI".
void WriteInstallation(const Installation& installation, const std::string& programDir);
// Writes one table as a DBF file (code page 866), through a temporary file
// and a rename. An existing file of the same name in another letter case is
// replaced. N/F values that are not numbers are written as they are
// (right-aligned), D values are written as they are, so that tests can make
// damaged records; a number too wide for its field raises.
void WriteDbf(const TableData& table, const std::string& path);

// The same files as WriteInstallation(MakeSampleInstallation(options), ...),
// but employees are generated and written one by one, so a million of them
// needs little memory.
void WriteSampleInstallation(const SampleOptions& options, const std::string& programDir,
                             bool writeIndexes = true, bool writeSkins = true);

// Where the tables of an installation lie (native absolute paths, each
// ending with a separator).
struct InstallationPaths {
  std::string programDir, firmDir, workDir, yearDir, ankDir, kladrDir, exchangeDir;
};
InstallationPaths PathsOf(const Installation& installation, const std::string& programDir);

}  // namespace sirta::sample
