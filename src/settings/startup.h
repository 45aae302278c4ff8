#pragma once
// The start-up steps run once before the entry, and the year directory rule
// run when the table catalogue is created.
#include <string>

#include "settings/app_context.h"

namespace sirta {

// Fills context.values and the three settings files. executablePath is the
// full path of the program's own executable.
void RunStartup(AppContext& context, const std::string& executablePath);

// Computes YearDir (re-reading FirmDir), creates the year folder when missing
// (one level only) and makes ProgramDir the working directory. Raises IoError
// naming the path when the folder cannot be created or the directory changed.
void ComputeYearDir(AppContext& context);

}  // namespace sirta
