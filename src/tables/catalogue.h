#pragma once
// TDModSpis: the catalogue of the payroll tables. It owns a table component
// for every table the program uses, sets their directories and puts every
// table, each time it is opened, into the state the rest of the program
// relies on (translation on, index files opened or created, order 1).
#include <set>
#include <string>

#include "settings/app_context.h"
#include "tables/table.h"

namespace sirta {

class TDModSpis {
 public:
  // The creation step: YearDir (Part of start-up), then the directories.
  explicit TDModSpis(AppContext& context);

  Table ApTSpis{"ApTSpis"};        // SPIS.DBF, ProgramDir + YearDir
  Table ApTExtSpis{"ApTExtSpis"};  // EXT_SPIS.DBF, ProgramDir + YearDir
  Table ApTFirma{"ApTFirma"};      // FIRMA.DBF, ProgramDir + FirmDir + work
  Table ApTShop{"ApTShop"};        // SHOP.DBF, ProgramDir + FirmDir + work
  Table ApTSprYder{"ApTSprYder"};  // SPR_YDER.DBF, ProgramDir + FirmDir + work
  Table ApTAnk{"ApTAnk"};          // ANK.DBF, ProgramDir + FirmDir + ank
  Table ApTBik{"ApTBik"};          // BIK.DBF, ProgramDir + kladr

  // A table by its component name ("ApTSpis", ...); nullptr for others.
  Table* TableByName(const std::string& componentName);

 private:
  // Tells once that an index file the run does not read is damaged.
  void WarnDamagedIndex(const Table& table, const std::string& indexPath);

  AppContext& context_;
  std::set<std::string> warnedIndexes_;  // told the user about once in a run
};

}  // namespace sirta
