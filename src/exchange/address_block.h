#pragma once
// The address groups of the account opening entry and the place of birth.
#include "common/codepage.h"
#include "settings/app_context.h"

namespace sirta {

class PayrollLibrary;
class Table;

// The locality block: Регион always, then Район, Город, НаселенныйПункт and
// Улица when their texts (after the repeats are dropped) are not empty.
Cp1251String WriteAddressBlock(PayrollLibrary& library, const Cp1251String& regionCode, Cp1251String district,
                               Cp1251String town, Cp1251String locality, const Cp1251String& street);
// The locality block of the record a table stands on (FIRMA or SPIS).
Cp1251String AddressBlockOf(PayrollLibrary& library, const Table& source);
// An address group (АдресМестаРаботы, АдресПрописки, АдресПроживания) around
// a locality block, with postcode, country, house, building and flat of source.
void WriteAddressGroup(Cp1251String& buffer, const Cp1251String& group, const Table& source,
                       const Cp1251String& localityBlock);
// The МестоРождения group from the employee's questionnaire; empty when
// district, region and locality of birth are all blank.
Cp1251String WritePlaceOfBirth(AppContext& context);
// The ЭмбоссированныйТекст line: first name and surname in Latin capitals.
Cp1251String WriteEmbossedName(const Cp1251String& name, const Cp1251String& surname);

}  // namespace sirta
