#pragma once
// The subjects of the Russian Federation by their two-digit code, as the
// payroll tables hold it in KOD_REGION: "name abbreviation", with the kind
// of the region last ("Москва г", "Московская обл", "Татарстан Респ").
#include "common/codepage.h"

namespace sirta {

// The region of this code ("77", " 7", "7 " and "07" alike); empty when the
// code names no region.
Cp1251String RegionNameByCode(const Cp1251String& code);

}  // namespace sirta
