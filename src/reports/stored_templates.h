#pragma once
// The two printed forms as TDModRep stores them.
#include "reports/report_template.h"

namespace sirta {

inline constexpr const char* kMasterDataSourceName = "DModBank.frDBDataSetSpis";

// frRepPlBank: the register of salary transfers to card accounts (mode 0).
ReportTemplate RegisterTemplate();
// frRepForOpen: the list of employees for whom card accounts are opened (mode 1).
ReportTemplate AccountOpeningTemplate();

}  // namespace sirta
