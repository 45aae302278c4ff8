#pragma once
// The run context over an installation written by the sample generator,
// filled as start-up fills it (without running start-up), and the six
// tables a run opens.
#include <string>
#include <vector>

#include "sample/installation.h"
#include "settings/app_context.h"

namespace sirta {
class Table;
class TDModSpis;
}  // namespace sirta

namespace sirta::test {

// Program and organisation folders, report year, bank "Alfa" and the three
// settings files of the installation written under root.
void FillContextAsStartup(AppContext& context, const sample::Installation& installation, const std::string& root);

// The six tables of a run, in the order the entry opens them.
std::vector<Table*> RunTables(TDModSpis& catalogue);

}  // namespace sirta::test
