/*
 * Fills a run context from a written sample installation the same way start-up fills it, without
 * running start-up, and lists the six tables a run opens. Paths are joined by plain concatenation,
 * so the program and firm folders must end with a separator.
 */
#include "support/installation_context.h"

#include "tables/catalogue.h"
#include "tables/table.h"

namespace sirta::test {

void FillContextAsStartup(AppContext& context, const sample::Installation& installation, const std::string& root) {
  const sample::InstallationPaths paths = sample::PathsOf(installation, root);
  context.values.ProgramDir = paths.programDir;
  context.values.FirmDir = installation.firmDir;
  context.values.ReportYear = std::to_string(installation.year);
  context.values.BankTag = "Alfa";
  context.ProgramIni = IniFile(paths.programDir + "VELTA.INI");
  context.OrgIni = IniFile(paths.programDir + "MYORG.INI");
  context.FirmIni = IniFile(paths.firmDir + "VELTA.INI");
}

// The order matches the order in which Installed::OpenRunTables opens the tables.
std::vector<Table*> RunTables(TDModSpis& catalogue) {
  return {&catalogue.ApTSpis,  &catalogue.ApTExtSpis,  &catalogue.ApTFirma,
          &catalogue.ApTShop, &catalogue.ApTSprYder, &catalogue.ApTAnk};
}

}  // namespace sirta::test
