#include "exchange/address_block.h"

#include <string>
#include <utility>

#include "common/text_utils.h"
#include "exchange/address_rules.h"
#include "exchange/exchange_tags.h"
#include "lookups/lookups.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/record_helpers.h"

namespace sirta {

namespace {

// Write one part of the locality block: the group with its name and its
// abbreviation, cut at the text's last blank.
void WriteLocalityPart(Cp1251String& buffer, const Cp1251String& group, const Cp1251String& nameTag,
                       const Cp1251String& shortTag, const Cp1251String& text) {
  const auto [name, abbreviation] = SplitAtLastSpace(text, 255, 255);
  XmlTag(buffer, group);
  ExchangeElement(buffer, nameTag, name);
  ExchangeElement(buffer, shortTag, abbreviation);
  XmlEndTag(buffer, group);
}

// Write a group holding one element, when the value is not blank.
void WriteSingleGroup(Cp1251String& buffer, const Cp1251String& group, const Cp1251String& inner,
                      const Cp1251String& value) {
  if (Trim(value).empty()) return;
  XmlTag(buffer, group);
  ExchangeElement(buffer, inner, value);
  XmlEndTag(buffer, group);
}

}  // namespace

// Write the locality block of an address.
Cp1251String WriteAddressBlock(PayrollLibrary& library, const Cp1251String& regionCode, Cp1251String district,
                               Cp1251String town, Cp1251String locality, const Cp1251String& street) {
  const ExchangeTags& t = Tags();
  const Cp1251String regionName = library.zRegionName(regionCode);
  // The bank wants each level once.
  DropRepeatedLevels(AddressForm::ExchangeBlock, regionCode, regionName, district, town, locality);

  Cp1251String text;
  WriteLocalityPart(text, t.region, t.regionName, t.regionShort, regionName);
  if (!district.empty()) WriteLocalityPart(text, t.district, t.districtName, t.districtShort, district);
  if (!town.empty()) WriteLocalityPart(text, t.town, t.townName, t.townShort, town);
  if (!locality.empty()) WriteLocalityPart(text, t.locality, t.localityName, t.localityShort, locality);
  if (!street.empty()) WriteLocalityPart(text, t.street, t.streetName, t.streetShort, street);
  return text;
}

Cp1251String AddressBlockOf(PayrollLibrary& library, const Table& source) {
  return WriteAddressBlock(library, source.FieldText("KOD_REGION"), source.FieldText("DISTRICT"),
                           source.FieldText("TOWN"), source.FieldText("PUNKT"), source.FieldText("STREET"));
}

// Write an address group: <Индекс>, <Страна>, the locality block, <Дом>,
// <Корпус>, <Квартира>.
void WriteAddressGroup(Cp1251String& buffer, const Cp1251String& group, const Table& source,
                       const Cp1251String& localityBlock) {
  const ExchangeTags& t = Tags();
  XmlTag(buffer, group);
  const auto postcode = source.FieldInteger("FACE_PI");
  ExchangeElement(buffer, t.postcode, postcode > 0 ? std::to_string(postcode) : std::string());
  XmlTag(buffer, t.country);
  ExchangeElement(buffer, t.countryName, t.russianFederation);
  XmlEndTag(buffer, t.country);
  buffer += localityBlock;
  ExchangeElement(buffer, t.house, source.FieldText("HOUSE"));
  const Cp1251String building = source.FieldText("KOR");
  if (!Trim(building).empty()) ExchangeElement(buffer, t.building, building);
  const Cp1251String flat = source.FieldText("FLAT");
  if (!Trim(flat).empty()) ExchangeElement(buffer, t.flat, flat);
  XmlEndTag(buffer, group);
}

// Write <МестоРождения>: country, region, district and locality of birth.
Cp1251String WritePlaceOfBirth(AppContext& context) {
  const ExchangeTags& t = Tags();
  Table& ank = context.catalogue->ApTAnk;
  // MR_DISTR holds the region of birth and MR_REGION its district.
  const Cp1251String region = AnkFieldText(context, ank, "MR_DISTR");
  const Cp1251String district = AnkFieldText(context, ank, "MR_REGION");
  const Cp1251String locality = AnkFieldText(context, ank, "MR_PUNKT");
  // The country alone does not make a place of birth.
  if (Trim(region + " " + district + " " + locality).empty()) return {};
  const Cp1251String country = AnkFieldText(context, ank, "MR_STATE");
  Cp1251String text;
  XmlTag(text, t.birthPlace);
  WriteSingleGroup(text, t.country, t.countryName, country);
  WriteSingleGroup(text, t.region, t.regionName, region);
  WriteSingleGroup(text, t.district, t.districtName, district);
  WriteSingleGroup(text, t.locality, t.localityName, locality);
  XmlEndTag(text, t.birthPlace);
  return text;
}

// Write <ЭмбоссированныйТекст Поле1="..." Поле2="..."/>.
Cp1251String WriteEmbossedName(const Cp1251String& name, const Cp1251String& surname) {
  const ExchangeTags& t = Tags();
  Cp1251String text;
  XmlTag(text, t.embossed + XmlAttribute(t.field1, UpperCase(Transliterate(name))) +
                   XmlAttribute(t.field2, UpperCase(Transliterate(surname))) + "/");
  return text;
}

}  // namespace sirta
