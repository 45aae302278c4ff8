/*
 * Checks the address rules in two ways: the register's one-line address that FormatAddress builds
 * from an employee's row, and the clearing of repeated levels that DropRepeatedLevels performs for
 * the register line and for the exchange block. The first test writes one employee per case into
 * the installation's employee table before opening it. It then gives the opened run's library the
 * region names, moves to each employee by the same running index and compares the formatted line.
 * The second test feeds one table of levels through both forms side by side, so the cases where
 * the two forms differ stand next to each other.
 */
#include "exchange/address_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "common/codepage.h"
#include "support/installation_fixture.h"

namespace sirta::test {
namespace {

// Converts UTF-8 literals into the Windows-1251 bytes that the employee table and FormatAddress
// use.
std::string W(const char* utf8) { return Win1251(utf8); }

// --- address line --------------------------------------------------------------

struct AddressCase {
  const char* what;
  // Stored in the row as "T" or "F"; a non-resident with no region code gets an empty address.
  bool resident;
  // A region code, written into the row without conversion; "99" has no name in the library.
  const char* region;
  const char* district;
  const char* town;
  const char* settlement;
  const char* street;
  // The house, building and flat are written with the labels "д.", "корп." and "кв." when other
  // parts come before them; a house with nothing else is written bare.
  const char* house;
  const char* building;
  const char* flat;
  // The whole expected line in UTF-8, with parts joined by ", ".
  const char* expected;
};

// The cases show the following rules. In the federal cities 77 and 78, a district or town equal to
// the city's name is dropped, and a settlement equal to the district is dropped too. In other
// regions only a district or settlement equal to the town goes, and a district equal to the region
// name is kept. A region with no library name contributes nothing.
TEST(FormatAddress, Rules) {
  const AddressCase cases[] = {
      {"non-resident without a region", false, "", "Район", "Город", "", "Улица", "1", "", "", ""},
      {"non-resident with a region", false, "50", "Одинцовский р-н", "Одинцово г", "", "Ленина ул", "5", "", "",
       "Московская обл, Одинцовский р-н, Одинцово г, Ленина ул, д. 5"},
      {"federal city: district and town left out", true, "77", "Москва г", "Москва г", "Зеленоград г", "Тверская ул",
       "1", "2", "3", "Москва г, Зеленоград г, Тверская ул, д. 1, корп. 2, кв. 3"},
      {"federal city: settlement equal to the district", true, "77", "Москва г", "Москва г", "Москва г",
       "Тверская ул", "", "", "", "Москва г, Тверская ул"},
      {"federal city with another district", true, "78", "Колпинский р-н", "Колпино г", "", "Невская ул", "", "", "",
       "Санкт-Петербург г, Колпинский р-н, Колпино г, Невская ул"},
      {"other region: district equal to the region name stays", true, "50", "Московская обл", "Химки г", "",
       "", "", "", "", "Московская обл, Московская обл, Химки г"},
      {"district equal to the town is left out", true, "16", "Казань г", "Казань г", "", "Баумана ул", "", "", "",
       "Татарстан Респ, Казань г, Баумана ул"},
      {"settlement equal to the town is left out", true, "16", "", "Казань г", "Казань г", "", "", "", "",
       "Татарстан Респ, Казань г"},
      {"house alone carries no label", true, "99", "", "", "", "", "12", "", "", "12"},
      {"flat after a house, no building", true, "16", "", "Казань г", "", "Баумана ул", "7", "", "9",
       "Татарстан Респ, Казань г, Баумана ул, д. 7, кв. 9"},
      {"resident without a region", true, "", "Район", "", "", "Улица", "", "", "", "Район, Улица"},
  };
  // Starts with no employees, so that record numbers match the case order.
  sample::Installation installation = sample::MakeEmptyInstallation(2010);
  int index = 0;
  for (const AddressCase& c : cases) {
    // The tab number is the case's 1-based index, which lets the second loop find the same
    // employee by counting again; the last field is made unique from the same index.
    AddEmployee(installation, {std::to_string(++index), "A", "B", "C", "U" + std::to_string(index)});
    // The employee just added is the last row; every address field of that row is then overwritten
    // from the case.
    size_t row = installation.spis.rows.size() - 1;
    installation.spis.Set(row, "REZIDENT", c.resident ? "T" : "F");
    installation.spis.Set(row, "KOD_REGION", c.region);
    installation.spis.Set(row, "DISTRICT", W(c.district));
    installation.spis.Set(row, "TOWN", W(c.town));
    installation.spis.Set(row, "PUNKT", W(c.settlement));
    installation.spis.Set(row, "STREET", W(c.street));
    installation.spis.Set(row, "HOUSE", W(c.house));
    installation.spis.Set(row, "KOR", W(c.building));
    installation.spis.Set(row, "FLAT", W(c.flat));
  }
  // The run is opened only after all rows are filled. The region names are set on its library
  // afterwards, but before any address is formatted.
  Installed run(installation);
  run.library.regions = {{"77", W("Москва г")},
                         {"78", W("Санкт-Петербург г")},
                         {"50", W("Московская обл")},
                         {"16", W("Татарстан Респ")}};
  // The index restarts so that GoToEmployee visits the employees in the order the cases added
  // them.
  index = 0;
  for (const AddressCase& c : cases) {
    run.GoToEmployee(std::to_string(++index));
    EXPECT_EQ(FormatAddress(run.context), W(c.expected)) << c.what;
  }
}

// The same levels through the rules of both forms, side by side.
TEST(DropRepeatedLevels, BothFormsTable) {
  // Each row gives a form, the region code and the library's name for it, the three levels going
  // in, and the levels expected after the call. A dropped level comes back as an empty string.
  const struct {
    AddressForm form;
    const char* region;
    const char* regionName;
    const char* district;
    const char* town;
    const char* locality;
    const char* keptDistrict;
    const char* keptTown;
    const char* keptLocality;
  } cases[] = {
      {AddressForm::RegisterLine, "77", "Москва г", "Москва г", "Москва г", "Москва г", "", "", ""},
      {AddressForm::ExchangeBlock, "77", "Москва г", "Москва г", "Москва г", "Москва г", "", "", ""},
      {AddressForm::RegisterLine, "77", "Москва г", "Москва г", "", "Зеленоград г", "", "", "Зеленоград г"},
      {AddressForm::ExchangeBlock, "77", "Москва г", "Москва г", "", "Зеленоград г", "", "", "Зеленоград г"},
      // The register compares the district with the library's region name,
      // the exchange file with the city's own name.
      {AddressForm::RegisterLine, "78", "СПб", "Санкт-Петербург г", "Колпино г", "", "Санкт-Петербург г",
       "Колпино г", ""},
      {AddressForm::ExchangeBlock, "78", "СПб", "Санкт-Петербург г", "Колпино г", "", "", "Колпино г", ""},
      {AddressForm::RegisterLine, "16", "Татарстан Респ", "Казань г", "Казань г", "Казань г", "", "Казань г", ""},
      {AddressForm::ExchangeBlock, "16", "Татарстан Респ", "Казань г", "Казань г", "Казань г", "", "Казань г", ""},
      // A locality equal to the district goes only from the exchange file.
      {AddressForm::RegisterLine, "50", "Московская обл", "Химки р-н", "", "Химки р-н", "Химки р-н", "", "Химки р-н"},
      {AddressForm::ExchangeBlock, "50", "Московская обл", "Химки р-н", "", "Химки р-н", "Химки р-н", "", ""},
      // Not a federal city: the region name as district stays.
      {AddressForm::RegisterLine, "50", "Московская обл", "Московская обл", "Химки г", "", "Московская обл",
       "Химки г", ""},
      {AddressForm::ExchangeBlock, "50", "Московская обл", "Москва г", "Химки г", "", "Москва г", "Химки г", ""},
  };
  for (const auto& c : cases) {
    // Labels every failure with the inputs and the form, since the cases of both forms look alike.
    SCOPED_TRACE(std::string(c.region) + " " + c.district + " / " + c.town + " / " + c.locality +
                 (c.form == AddressForm::RegisterLine ? " (register)" : " (exchange)"));
    // These are copies, because DropRepeatedLevels clears levels in the strings it receives and
    // the test reads them back afterwards.
    Cp1251String district = W(c.district), town = W(c.town), locality = W(c.locality);
    // In the register form the 78 district "Санкт-Петербург г" is kept because it is compared with
    // "СПб", while in the exchange form it goes. For region 50, "Москва г" as district stays,
    // because the federal-city rule applies only to its own codes.
    DropRepeatedLevels(c.form, c.region, W(c.regionName), district, town, locality);
    EXPECT_EQ(district, W(c.keptDistrict));
    EXPECT_EQ(town, W(c.keptTown));
    EXPECT_EQ(locality, W(c.keptLocality));
  }
}

}  // namespace
}  // namespace sirta::test
