#pragma once
// Element and attribute names of the exchange documents, converted to
// Windows-1251 once: the writers use them for every entry.
#include "common/codepage.h"
#include "common/text_utils.h"

namespace sirta {

struct ExchangeTags {
  Cp1251String root, salaryList, openingList, employee, employeeNumber;
  Cp1251String surname, name, patronymic, bankOffice, bankBranch, account, amount, withheld;
  Cp1251String creditKind, incomeKind, controlSums, recordCount, total;
  Cp1251String depositKind, identityDocument, documentKind, series, number, issueDate, issuedBy,
      departmentCode, documentKindCode, birthDate, sex, position, homePhone, workPhone, embossed, field1,
      field2, resident, citizenship, populationCategory;
  Cp1251String workAddress, registrationAddress, residenceAddress, birthPlace;
  Cp1251String postcode, country, countryName, house, building, flat;
  Cp1251String region, regionName, regionShort, district, districtName, districtShort, town, townName,
      townShort, locality, localityName, localityShort, street, streetName, streetShort;
  // Fixed values.
  Cp1251String passportRf, employeePosition, russianFederation, russia, male, female;
};

const ExchangeTags& Tags();

// Byte 0x98 is the one byte Windows-1251 leaves without a character (an OEM
// pseudo-graphic read from a table becomes it); a parser reading the file in
// that code page stops there, so it is written as "?".
Cp1251String Writable1251(const Cp1251String& value);
// XmlElement with the value made writable first.
void ExchangeElement(Cp1251String& buffer, const Cp1251String& tag, const Cp1251String& value);

// The end tag line of an element.
inline void XmlEndTag(Cp1251String& buffer, const Cp1251String& name) { XmlTag(buffer, "/" + name); }
// One attribute as it follows the element name: a blank, name="value".
inline Cp1251String XmlAttribute(const Cp1251String& name, const Cp1251String& value) {
  return " " + name + "=\"" + XmlAttributeValue(Writable1251(value)) + "\"";
}

}  // namespace sirta
