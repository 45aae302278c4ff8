#pragma once
// The rules by which the address parts the payroll program repeats are left
// out: the printed register's address line here, the exchange file's
// locality block in address_block.
#include "common/codepage.h"
#include "settings/app_context.h"

namespace sirta {

// The payroll program repeats the town or the district as the locality and
// writes the federal cities (regions "77" and "78") as districts or towns of
// themselves; each address keeps every level once, by the rules of its form:
// - the register's line: in a federal city whose district is the region's
//   name, the town goes, the locality too when it is that district, and the
//   district goes; elsewhere a district equal to the town goes, and a
//   locality equal to the town;
// - the exchange file's block: a locality equal to the district or the town
//   goes; in a federal city a district or town that is the city itself
//   ("Москва г", "Санкт-Петербург г") goes; then a district equal to the town.
enum class AddressForm { RegisterLine, ExchangeBlock };
void DropRepeatedLevels(AddressForm form, const Cp1251String& regionCode, const Cp1251String& regionName,
                        Cp1251String& district, Cp1251String& town, Cp1251String& locality);

// The address of the current employee record in one line, or empty.
Cp1251String FormatAddress(AppContext& context);

}  // namespace sirta
