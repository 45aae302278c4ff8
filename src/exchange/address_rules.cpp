#include "exchange/address_rules.h"

#include <array>
#include <cstdint>
#include <string>

#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/table.h"

namespace sirta {
namespace {

// Positions of a fixed set of fields of one table, found again when the
// table has been opened again. A field the table lacks keeps -1 and is read
// by name, which raises the error naming it.
template <size_t N>
class FieldPositions {
 public:
  explicit FieldPositions(const std::array<const char*, N>& names) : names_(names) {}
  void Read(const Table& table, size_t which, std::string& out) {
    if (&table != table_ || table.OpenSerial() != serial_) {
      for (size_t i = 0; i < N; ++i) positions_[i] = table.FieldIndex(names_[i]);
      table_ = &table;
      serial_ = table.OpenSerial();
    }
    if (positions_[which] < 0) out = table.FieldText(names_[which]);
    else table.FieldTextAt(positions_[which], out);
  }

 private:
  std::array<const char*, N> names_;
  std::array<int, N> positions_{};
  const Table* table_ = nullptr;
  std::uint64_t serial_ = 0;
};

}  // namespace

void DropRepeatedLevels(AddressForm form, const Cp1251String& regionCode, const Cp1251String& regionName,
                        Cp1251String& district, Cp1251String& town, Cp1251String& locality) {
  const bool federalCity = regionCode == "77" || regionCode == "78";
  if (form == AddressForm::RegisterLine) {
    if (federalCity && regionName == district) {
      // The region name already says it.
      town.clear();
      if (locality == district) locality.clear();
      district.clear();
    } else {
      if (district == town) district.clear();
      if (town == locality) locality.clear();
    }
    return;
  }
  // The order of these steps matters.
  if (locality == district || locality == town) locality.clear();
  if (federalCity) {
    // Converted once: an address block is written for every employee.
    static const Cp1251String moscow = Win1251("Москва г");
    static const Cp1251String petersburg = Win1251("Санкт-Петербург г");
    const Cp1251String& city = regionCode == "77" ? moscow : petersburg;
    if (district == city) district.clear();
    if (town == city) town.clear();
  }
  if (district == town) district.clear();
}

Cp1251String FormatAddress(AppContext& context) {
  enum { kRegion, kDistrict, kTown, kSettlement, kStreet, kHouse, kBuilding, kFlat };
  static FieldPositions<8> fields({"KOD_REGION", "DISTRICT", "TOWN", "PUNKT", "STREET", "HOUSE", "KOR", "FLAT"});
  // The parts are read into buffers kept from one employee to the next.
  static Cp1251String region, district, town, settlement, part;
  const Table& spis = context.catalogue->ApTSpis;
  fields.Read(spis, kRegion, region);
  if (!spis.FieldLogical("REZIDENT") && region.empty()) return {};

  Cp1251String result = context.library->zRegionName(region);
  fields.Read(spis, kDistrict, district);
  fields.Read(spis, kTown, town);
  fields.Read(spis, kSettlement, settlement);
  DropRepeatedLevels(AddressForm::RegisterLine, region, result, district, town, settlement);

  auto append = [&result](const Cp1251String& text, const Cp1251String& label) {
    if (text.empty()) return;
    if (result.empty()) {
      result = text;
    } else {
      result += ", ";
      result += label;
      result += text;
    }
  };
  static const Cp1251String none;
  append(district, none);
  append(town, none);
  append(settlement, none);
  fields.Read(spis, kStreet, part);
  append(part, none);
  static const Cp1251String house = Win1251("д. ");
  static const Cp1251String building = Win1251("корп. ");
  static const Cp1251String flat = Win1251("кв. ");
  fields.Read(spis, kHouse, part);
  append(part, house);
  fields.Read(spis, kBuilding, part);
  append(part, building);
  fields.Read(spis, kFlat, part);
  append(part, flat);
  return result;
}

}  // namespace sirta
