#pragma once
// The entry: the command line, one run of the bank module in its fixed order
// of set-up and take-down, and the top-level error handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/user_interface.h"

namespace sirta {

struct AppContext;
class PayrollLibrary;

enum class EntryAction {
  TitleBox,  // no argument or an empty first one: "Сирта XML" / "Банк"
  Run,       // "REESTR_BANK" (mode 0) or "OPEN_BANK" (mode 1)
  Nothing,   // any other word: end at once, status 0
};

struct EntryRequest {
  EntryAction action = EntryAction::Nothing;
  int mode = 0;
  std::int32_t recordNumber = 1;
};

// The arguments after the program name. The mode word is compared exactly.
// The record number (argument 2) is an optional sign and decimal digits in
// the 32-bit range; when it is missing or empty, 1. Any other text raises
// SirtaError with a message naming it (the program then ends with status 1).
EntryRequest ParseCommandLine(const std::vector<std::string>& arguments);

// The lock file in ProgramDir that one run holds from the command line to
// its end (see RunProgram).
extern const char* const kInstallationLockFileName;

// The six tables of every run, in the order they are opened and closed.
extern const char* const kRunTables[6];

// What one run sets up and takes down. The program wires the real modules
// (MakeProgramRunModules); the tests record the calls.
class RunModules {
 public:
  virtual ~RunModules() = default;
  // The payroll library; exists before the run starts.
  virtual PayrollLibrary& Library() = 0;
  // The table catalogue TDModSpis; it stays until the program ends.
  virtual void CreateCatalogue() = 0;
  virtual void OpenTable(const std::string& componentName) = 0;
  virtual void CloseTable(const std::string& componentName) = 0;
  // ApTSpis: go to a physical record; the physical record it stands on.
  virtual void MoveEmployeeTable(std::int32_t recordNumber) = 0;
  virtual std::int32_t EmployeeRecordNumber() = 0;
  virtual void CreateBankModule() = 0;    // TDModBank
  virtual void CreateReportModule() = 0;  // TDModRep, after TDModBank
  virtual void RunPreparation(int mode) = 0;
  virtual void DestroyBankModule() = 0;
  virtual void DestroyReportModule() = 0;
};

// The real modules: ReferencePayrollLibrary, TDModSpis, TDModBank, TDModRep.
std::unique_ptr<RunModules> MakeProgramRunModules(AppContext& context);

// One run. After an error the bank and report modules are destroyed (once
// the preparation has begun) and the library's data module is destroyed;
// the tables stay open. The error is passed on.
void RunBankModule(std::int32_t recordNumber, int mode, RunModules& modules);

using RunModulesFactory = std::function<std::unique_ptr<RunModules>(AppContext&)>;

// The whole program after the user interface exists: start-up, command line,
// the run. A run holds the installation's lock file; while another run
// holds it, the run ends at once with a message (status 1), touching no
// file. Any error is shown in an error box and gives status 1.
int RunProgram(const std::vector<std::string>& arguments, const std::string& executablePath, UserInterface& ui,
               const RunModulesFactory& makeModules);

// Runs body; an error that leaves it is shown with the error icon and gives 1.
int RunGuarded(UserInterface& ui, const std::function<int()>& body);

}  // namespace sirta
