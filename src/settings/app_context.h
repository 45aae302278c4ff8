#pragma once
// The process-wide values of one program run: the start-up values, the three
// settings files and the services every part reaches (screen, payroll
// library, table catalogue). The entry fills it; the other parts receive it by
// reference, which lets the tests build one around a temporary installation.
#include <memory>
#include <optional>
#include <string>

#include "common/day_number.h"
#include "common/user_interface.h"
#include "settings/ini_file.h"

namespace sirta {

class PayrollLibrary;
class ReportVariables;
class TDModSpis;
struct LookupState;  // lookups/lookups.cpp

struct StartupValues {
  std::string ProgramDir;  // native path of the executable's directory, with a final separator; at most 255
  std::string FirmDir;     // as "sDirFirm" holds it (either separator), empty or ending in a separator; at most 255
  std::string ReportYear = "2008";  // at most 4 characters
  std::string YearDir;     // relative to ProgramDir, set when the catalogue is created; at most 255
  std::string BankTag;     // "Alfa" after start-up
  DateTimeNumber StateDate = 0;
  int ScaleFactor = 100;
};

// The month and half-month a preparation pays for, as its confirmed
// conditions hold them (FirmIni [Main] "iLastMes", [Vedom] "b1Half").
struct PayPeriod {
  int lastMonth = 12;
  bool firstHalf = false;
};

struct AppContext {
  StartupValues values;
  IniFile ProgramIni;  // ProgramDir + "VELTA.INI"
  IniFile OrgIni;      // ProgramDir + "MYORG.INI"
  IniFile FirmIni;     // ProgramDir + FirmDir + "VELTA.INI"

  UserInterface* ui = nullptr;          // never null during a run
  PayrollLibrary* library = nullptr;    // never null during a run
  TDModSpis* catalogue = nullptr;       // from its creation in the run to the end of the process
  ReportVariables* variables = nullptr; // the report engine's one store; never null during a run
  // Set by the preparation from its confirmed conditions for the rest of the
  // run, so that the payroll library need not read the settings at every
  // amount; nothing outside a preparation.
  std::optional<PayPeriod> runPeriod;
  // Set once the run has told "НЕ создан файл": the file the person asked
  // for was not handed over, and the program ends with status 1 so that a
  // script starting it can tell.
  bool exchangeFileNotCreated = false;
  // What the look-ups read of EXT_SPIS and ANK for this run, made at the
  // first look-up; each run has its own.
  std::shared_ptr<LookupState> lookups;

  // "Bank" + BankTag, that is "BankAlfa".
  std::string BankSection() const { return "Bank" + values.BankTag; }
};

}  // namespace sirta
