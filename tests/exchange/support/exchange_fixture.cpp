/*
 * Builds rows of a sample payroll installation from UTF-8 test data stored as Windows-1251, runs
 * the exchange writer over it, and reads the produced document back. `ExchangeRun` writes the
 * installation to a temporary directory, fills the context from it, points the context at the
 * recording UI and library, builds the catalogue, opens the run tables and applies the selection.
 * The destructor closes the tables before `root_` removes the directory. Reading splits the
 * document into CR LF lines, `ParseLines` classifies each line as one tag or one element, and
 * `Entries` walks those items keeping the path of open elements inside each "Сотрудник". The
 * parsing relies on one tag per line.
 */
#include "exchange_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/codepage.h"
#include "common/paths.h"
#include "common/platform.h"
#include "exchange/exchange_file.h"
#include "support/installation_context.h"
#include "support/skipped_check.h"

namespace fs = std::filesystem;

namespace sirta::exchange_test {

// --- installation rows --------------------------------------------------------

std::int32_t AddEmployee(sample::Installation& inst, const Employee& e) {
  // Rows are appended, so their order is the physical order the exchange code sees.
  sample::Row& row = inst.spis.AddRow();
  // Every field passes through `Win1251`, including digit-only ones, where the conversion leaves
  // the text as it is.
  auto set = [&](const char* field, const std::string& utf8) { row.values[field] = Win1251(utf8); };
  set("TAB_N", e.tabNumber);
  set("UNIC", "U" + e.tabNumber);
  set("SHOP", e.shop);
  set("SURNAME", e.surname);
  set("NAME", e.name);
  set("PATRON", e.patronymic);
  set("PASP", e.passport);
  set("KOD_DOC", e.documentKind);
  set("DAT_BORN", e.birthDate);
  set("MAN", e.male ? "T" : "F");
  set("REZIDENT", "T");
  set("FACE_PI", e.postcode);
  set("KOD_REGION", e.region);
  set("DISTRICT", e.district);
  set("TOWN", e.town);
  set("PUNKT", e.locality);
  set("STREET", e.street);
  set("HOUSE", e.house);
  set("KOR", e.building);
  set("FLAT", e.flat);
  set("DATA_IN", "20050101");
  set("INSERT", "1");
  // The new row is last, so the row count is its 1-based physical record number. For example, the
  // third employee added gets 3.
  return static_cast<std::int32_t>(inst.spis.rows.size());
}

void AddCardAccount(sample::Installation& inst, const std::string& tabNumber, const std::string& account) {
  sample::Row& row = inst.extSpis.AddRow();
  // The card row is linked to the employee only by this UNIC, built the same way as in
  // `AddEmployee`.
  row.values["UNIC"] = "U" + tabNumber;
  row.values["BNK_SCHET"] = account;
  row.values["BIK_1"] = "044525593";
}

// Like `AddCardAccount`, this links by "U" + tab number. It stores `birthRegion` in MR_DISTR and
// `birthDistrict` in MR_REGION.
void AddQuestionnaire(sample::Installation& inst, const std::string& tabNumber, const Questionnaire& q) {
  sample::Row& row = inst.ank.AddRow();
  row.values["UNIC"] = "U" + tabNumber;
  row.values["MBD"] = Win1251(q.issuedBy);
  row.values["PSP_KPDR"] = Win1251(q.departmentCode);
  // Stored unconverted, as it is digits only.
  row.values["PSP_DATE"] = q.issueDate;
  row.values["MR_STATE"] = Win1251(q.birthCountry);
  row.values["MR_DISTR"] = Win1251(q.birthRegion);
  row.values["MR_REGION"] = Win1251(q.birthDistrict);
  row.values["MR_PUNKT"] = Win1251(q.birthLocality);
}

void SetOrganisation(sample::Installation& inst, const std::map<std::string, std::string>& utf8Values) {
  // The record is created on first use, so later calls, like the test's own `SetOrganisation`,
  // change only the fields they name and keep the rest.
  if (inst.firma.rows.empty()) inst.firma.AddRow();
  for (const auto& [field, value] : utf8Values) inst.firma.rows[0].values[field] = Win1251(value);
}

sample::Installation BaseInstallation() {
  sample::Installation inst = sample::MakeEmptyInstallation(2010);
  SetOrganisation(inst, {{"NAME", "ООО Ромашка"}, {"INN", "7701234567"}, {"FACE_PI", "101000"},
                         {"KOD_REGION", "77"}, {"TOWN", "Москва г"}, {"STREET", "Тверская ул"},
                         {"HOUSE", "1"}});
  return inst;
}

// --- the run ------------------------------------------------------------------

ExchangeRun::ExchangeRun(const sample::Installation& installation, const std::string& filter) {
  // The files exist on disk before the context is filled from them.
  sample::WriteInstallation(installation, root_.Path());
  test::FillContextAsStartup(context, installation, root_.Path());
  // The recorders are attached before the catalogue is made from the context, so every table and
  // call made through it reports to them.
  context.ui = &ui;
  context.library = &library;
  catalogue = std::make_unique<TDModSpis>(context);
  context.catalogue = catalogue.get();
  for (Table* table : test::RunTables(*catalogue)) table->Open();
  // The selection is applied last, to the already open employee table.
  catalogue->ApTSpis.SetFilter(filter);
}

ExchangeRun::~ExchangeRun() {
  // Tables are closed only when a catalogue was made. The directory is removed afterwards by the
  // destructor of the member `root_`.
  if (catalogue) {
    for (Table* table : test::RunTables(*catalogue)) table->Close();
  }
  // The folder goes with root_ (which leaves it first when the catalogue
  // made it the working directory).
}

void ExchangeRun::Write(int mode) { WriteExchangeFile(context, mode); }

std::string ExchangeRun::ExchangeDir() const { return ProgramDir() + "exchange" + NativeSeparator(); }

// --- produced files -------------------------------------------------------------

namespace {

// Replaces only the first occurrence, and leaves the text unchanged when the attribute or its
// closing quote is missing. For example, `X="abc"` becomes `X="GUID"`.
std::string ReplaceAttribute(std::string text, const std::string& attribute, const std::string& fixed) {
  const std::string start = attribute + "=\"";
  auto at = text.find(start);
  if (at == std::string::npos) return text;
  at += start.size();
  auto end = text.find('"', at);
  if (end == std::string::npos) return text;
  return text.replace(at, end - at, fixed);
}

// Splits on CR LF only, so a file with bare LF ends stays one long line. A trailing CR LF gives a
// last empty line: "a\r\nb\r\n" becomes {"a", "b", ""}.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Decodes the five predefined XML entities and copies any other entity as written. After a
// replacement the index jumps to the ';', so "&amp;lt;" becomes "&lt;", not "<".
std::string Decode(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    auto end = value.find(';', i);
    const std::string entity = value.substr(i, end - i + 1);
    if (entity == "&amp;") out += '&';
    else if (entity == "&lt;") out += '<';
    else if (entity == "&gt;") out += '>';
    else if (entity == "&quot;") out += '"';
    else if (entity == "&apos;") out += '\'';
    else out += entity;
    i = end;
  }
  return out;
}

}  // namespace

std::string Normalised(const std::string& document) {
  std::string text = ReplaceAttribute(document, Win1251("ИдПервичногоДокумента"), "GUID");
  return ReplaceAttribute(text, Win1251("ДатаФормирования"), "DATE");
}

// The reported line is 1-based. Up to two lines before and two after it are shown from each side,
// converted to UTF-8 for the log.
std::string DescribeDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  const auto want = SplitLines(expected);
  const auto got = SplitLines(actual);
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  std::ostringstream out;
  out << "first difference at line " << line + 1 << " (" << want.size() << " lines expected, " << got.size()
      << " produced)\n";
  const std::size_t from = line >= 2 ? line - 2 : 0;
  for (std::size_t i = from; i < line + 3; ++i) {
    if (i < want.size()) out << "  expected " << i + 1 << ": " << AnsiToUtf8(want[i]) << "\n";
    if (i < got.size()) out << "  produced " << i + 1 << ": " << AnsiToUtf8(got[i]) << "\n";
  }
  return out.str();
}

bool XmlLintAvailable() {
#ifdef _WIN32
  // Runs the probe through the shell on every call; only the null device differs between
  // platforms.
  return std::system("xmllint --version >nul 2>&1") == 0;
#else
  return std::system("xmllint --version >/dev/null 2>&1") == 0;
#endif
}

std::string XmlLintComplaint(const std::string& path) {
  if (!XmlLintAvailable()) {
    // The check is reported as skipped, and the empty result lets the caller's `EXPECT_EQ` pass.
    test::SkipCheck("xmllint is not installed (package libxml2-utils): " + path + " is not checked as XML");
    return {};
  }
  // The report is written next to the checked file and removed once read.
  const std::string report = path + ".lint";
  const std::string command = "xmllint --noout \"" + path + "\" >\"" + report + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::string complaint = ReadBytes(report);
  std::error_code error;
  fs::remove(report, error);
  if (status == 0) return {};
  // A rejection with no output still yields a non-empty complaint, so the caller fails.
  return complaint.empty() ? std::string("xmllint rejected the file") : complaint;
}

std::vector<Item> ParseLines(const std::string& document) {
  std::vector<Item> items;
  for (const std::string& line : SplitLines(document)) {
    // Empty lines and the XML declaration are skipped.
    if (line.empty() || line.rfind("<?", 0) == 0) continue;
    if (line.rfind("</", 0) == 0) {
      // An end tag keeps only the name between "</" and ">".
      items.push_back({Item::End, line.substr(2, line.size() - 3), {}});
      continue;
    }
    auto close = line.find('>');
    const std::string tag = line.substr(1, close - 1);
    // A line ending right after its first '>' is a start tag or, when it ends in "/", an empty
    // tag. Either way the name keeps the whole tag text with its attributes.
    if (close + 1 == line.size()) {
      if (!tag.empty() && tag.back() == '/') items.push_back({Item::Empty, tag, {}});
      else items.push_back({Item::Start, tag, {}});
      continue;
    }
    auto end = line.rfind("</");
    // Otherwise the value is the text between the first '>' and the last "</". For example, `<Ф>A
    // &amp; B</Ф>` gives the name "Ф" and the value "A & B".
    items.push_back({Item::Element, tag, Decode(line.substr(close + 1, end - close - 1))});
  }
  return items;
}

Cp1251String AttributeOf(const Cp1251String& tagText, const Cp1251String& attribute) {
  // The leading blank keeps "Поле1" from matching inside a longer attribute name that ends with
  // it.
  const std::string start = " " + attribute + "=\"";
  auto at = tagText.find(start);
  if (at == std::string::npos) return {};
  at += start.size();
  return Decode(tagText.substr(at, tagText.find('"', at) - at));
}

std::vector<std::map<Cp1251String, Cp1251String>> Entries(const std::string& document) {
  const Cp1251String employee = Win1251("Сотрудник");
  std::vector<std::map<Cp1251String, Cp1251String>> entries;
  std::vector<Cp1251String> path;
  bool inside = false;
  for (const Item& item : ParseLines(document)) {
    // Only a start tag with attributes counts as an entry, because the blank after the name is
    // required. The number attribute is stored under "@Нпп".
    if (item.kind == Item::Start && item.name.rfind(employee + " ", 0) == 0) {
      inside = true;
      path.clear();
      entries.emplace_back();
      entries.back()["@" + Win1251("Нпп")] = AttributeOf(item.name, Win1251("Нпп"));
      continue;
    }
    // Items outside any entry are ignored.
    if (!inside) continue;
    if (item.kind == Item::End && item.name == employee) {
      inside = false;
      continue;
    }
    std::string prefix;
    // Keys join the open element names with "/", for example "АдресПрописки/Город/ГородНазвание".
    for (const auto& part : path) prefix += part + "/";
    switch (item.kind) {
      case Item::Start: path.push_back(item.name); break;
      case Item::End: if (!path.empty()) path.pop_back(); break;
      case Item::Element: entries.back()[prefix + item.name] = item.value; break;
      // An empty tag is stored under its bare name, with the whole tag text as its value, so
      // `AttributeOf` can read its attributes later.
      case Item::Empty: entries.back()[prefix + item.name.substr(0, item.name.find(' '))] = item.name; break;
    }
  }
  return entries;
}

// Searches elements anywhere in the document. Absence and an empty value both give "".
Cp1251String FirstValue(const std::string& document, const Cp1251String& name) {
  for (const Item& item : ParseLines(document))
    if (item.kind == Item::Element && item.name == name) return item.value;
  return {};
}

}  // namespace sirta::exchange_test
