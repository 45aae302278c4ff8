#include "prepare/dmod_bank.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/text_utils.h"
#include "dialog/ask_conditions.h"
#include "exchange/account_review.h"
#include "exchange/address_rules.h"
#include "exchange/exchange_file.h"
#include "exchange/gathered_entries.h"
#include "lookups/lookups.h"
#include "reports/amount_in_words.h"
#include "reports/report_variables.h"
#include "settings/helper_program.h"
#include "settings/look.h"
#include "settings/settings_keys.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/record_helpers.h"
#include "tables/table.h"

namespace fs = std::filesystem;

namespace sirta {

namespace {

const Cp1251String& NoAccountText() {
  static const Cp1251String text = Win1251("Не указан № для БИК");
  return text;
}

struct ModeForms {
  ReportComponent& report;
  const char* templateName;
};

ModeForms FormsOfMode(ReportModule& reports, int mode) {
  if (mode == 1) return {reports.frRepForOpen(), "ForOpen.frf"};
  return {reports.frRepPlBank(), "Reestr.frf"};
}

std::string BankDirectory(const AppContext& context) {
  std::string path = WithTrailingSeparator(context.values.ProgramDir) + "bank";
  if (auto found = FindPathIgnoringCase(path)) return *found;
  return NativePath(path);
}

// Writes the stored template to the template file when that file is missing.
void CopyTemplateWhenMissing(const AppContext& context, const ReportComponent& report, const char* templateName) {
  std::string directory = BankDirectory(context);
  std::string file = WithTrailingSeparator(directory) + templateName;
  if (FileExists(file)) return;
  if (!DirectoryExists(directory)) {
    std::error_code error;
    fs::create_directory(DiskPath(directory), error);
    if (error) throw IoError(Win1251("Не удалось создать папку ") + directory);
  }
  report.SaveTemplateToFile(file);
}

Cp1251String FirstCharacter(const Cp1251String& text) { return text.substr(0, 1); }

// Surname, a blank, the first initial and a point, a blank, the second
// initial and a point; an empty name keeps its point.
Cp1251String SurnameWithInitials(const Cp1251String& surname, const Cp1251String& name, const Cp1251String& patronymic) {
  return surname + " " + FirstCharacter(name) + "." + " " + FirstCharacter(patronymic) + ".";
}

int YearNumber(const std::string& text) {
  int year = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    year = year * 10 + (c - '0');
  }
  return year;
}

// The last day of the chosen month; a month outside 1..12 (a settings file
// edited by hand) counts as the nearest valid one.
Cp1251String LastDayText(int month, const std::string& reportYear) {
  month = std::clamp(month, 1, 12);
  return std::to_string(DaysInMonth(YearNumber(reportYear), month)) + "." + PadLeft(std::to_string(month), 2, '0') +
         "." + reportYear;
}

// Surname and initials of the current employee, read without a look-up of
// the field names; `part` is the caller's buffer, reused from one employee to
// the next.
Cp1251String EmployeeInitials(const Table& spis, int surnameField, int nameField, int patronField, std::string& part) {
  if (surnameField < 0 || nameField < 0 || patronField < 0)
    return SurnameWithInitials(spis.FieldText("SURNAME"), spis.FieldText("NAME"), spis.FieldText("PATRON"));
  Cp1251String result;
  spis.FieldTextAt(surnameField, result);
  result += ' ';
  spis.FieldTextAt(nameField, part);
  result.append(part, 0, 1);
  result += ". ";
  spis.FieldTextAt(patronField, part);
  result.append(part, 0, 1);
  result += '.';
  return result;
}

}  // namespace

std::string ReportPdfPath(const AppContext& context, int mode) {
  return WithTrailingSeparator(BankDirectory(context)) + (mode == 1 ? "ForOpen.pdf" : "Reestr.pdf");
}

std::string ViewerFileName() {
#ifdef _WIN32
  return "ShowFR.exe";
#else
  return "ShowFR";
#endif
}

// The settings that every record reads, read once for each pass of the
// report engine over the employees rather than several times per employee:
// nothing in the program writes them while a report is being prepared.
struct TDModBank::RecordSettings {
  int lastMonth = 12;
  bool firstHalf = false;
  Cp1251String deductionKinds;
  int filBik = 0;
  Cp1251String bikMan;
  Cp1251String incomeKindText;
  // The per-record variables, looked up once for the pass.
  ReportValue* viewMan = nullptr;
  ReportValue* accountVar = nullptr;
  ReportValue* cardVar = nullptr;
  ReportValue* incomeKindVar = nullptr;
  ReportValue* deductionVar = nullptr;
  ReportValue* inHandVar = nullptr;
  ReportValue* inWordsVar = nullptr;
  ReportValue* notViewManVar = nullptr;
  ReportValue* famIOVar = nullptr;
  // Positions of the employee's name fields in SPIS.
  int surnameField = -1, nameField = -1, patronField = -1;
  mutable std::string namePart;  // a buffer for EmployeeInitials
};

namespace {

// The files of a table and of its open indexes as they are now.
InputStamps StampsOfTable(const Table& table) {
  InputStamps stamps;
  AddTableStamps(stamps, table);
  return stamps;
}

}  // namespace

struct TDModBank::WalkReview {
  explicit WalkReview(AppContext& context)
      : collector(context),
        files(StampsOfTable(context.catalogue->ApTSpis)),
        filter(context.catalogue->ApTSpis.Filter()) {}
  AccountReviewCollector collector;
  // The employee table as the walk began.
  InputStamps files;
  std::string filter;
  // The card look-ups' reading of EXT_SPIS at the first employee; a new
  // reading later (the numbers only grow) tells that the walk did not use
  // one reading throughout.
  std::uint64_t cardGeneration = 0;
};

TDModBank::TDModBank(AppContext& context) : context_(context) {
  if (context_.catalogue) frDBDataSetSpis.table = &context_.catalogue->ApTSpis;
  frDBDataSetSpis.onRecord = [this] { FillRecordValues(); };
  ApplySkin(context_);
}

TDModBank::~TDModBank() = default;

void TDModBank::StartPreparationPass() {
  settings_.reset();
  progress_.reset();
  walkReview_.reset();
  progress_ = std::make_unique<ProgressCounter>(context_.ui, Win1251("Подготовка отчета"), SelectedCount(context_.variables));
  if (mode_ == 0 && context_.catalogue) walkReview_ = std::make_unique<WalkReview>(context_);
  gathered_.reset();
  gatherError_ = nullptr;
  // The entries of the exchange file ride on the same walk once its period
  // is settled.
  if (context_.catalogue && context_.runPeriod) gathered_ = std::make_unique<GatheredEntries>(context_, mode_);
}

void TDModBank::AddToWalkReview() {
  WalkReview& review = *walkReview_;
  review.collector.Add();
  if (review.collector.Count() == 1) review.cardGeneration = CardLookupsGeneration(context_);
}

AccountReview TDModBank::ReviewBeforeQuestion() {
  const std::unique_ptr<WalkReview> walked = std::move(walkReview_);
  const Table& spis = context_.catalogue->ApTSpis;
  // Counted before the walk, from the same selection: equal only when the
  // walk went through to its end.
  const bool holds = walked && walked->collector.Count() == SelectedCount(context_.variables) &&
                     (walked->collector.Count() == 0 ||
                      (CardLookupsGeneration(context_) == walked->cardGeneration && CardLookupsCurrent(context_))) &&
                     spis.Filter() == walked->filter && SameStamps(StampsOfTable(spis), walked->files) &&
                     ReadExchangeSettings(context_) == walked->collector.Settings();
  if (holds) return walked->collector.Review();
  LookupPass pass(context_);
  return ReviewSalaryAccounts(context_);
}

const TDModBank::RecordSettings& TDModBank::CurrentRecordSettings() {
  if (settings_) return *settings_;
  const IniFile& ini = context_.FirmIni;
  auto settings = std::make_unique<RecordSettings>();
  settings->lastMonth = keys::ReadSetting(ini, keys::LastMonth);
  settings->firstHalf = keys::ReadSetting(ini, keys::FirstHalf);
  const int code = keys::ReadSetting(ini, keys::IncomeKind);
  settings->deductionKinds = keys::ReadSetting(ini, keys::WritKinds).substr(0, 255);
  settings->filBik = keys::ReadSetting(ini, keys::CardBankChoice);
  settings->bikMan = keys::ReadSetting(ini, keys::ChosenBik);
  settings->incomeKindText = std::to_string(code > 0 ? code : 1);
  ReportVariables& variables = *context_.variables;
  settings->viewMan = &variables.Slot("bViewMan");
  settings->accountVar = &variables.Slot("SCH_MAN");
  settings->cardVar = &variables.Slot("KART_MAN");
  settings->incomeKindVar = &variables.Slot("KodVidDoxIspList");
  settings->deductionVar = &variables.Slot("YdIspList");
  // Neutral until a record computes them, also should a record fail half-way.
  *settings->viewMan = false;
  *settings->accountVar = Cp1251String{};
  *settings->cardVar = Cp1251String{};
  *settings->incomeKindVar = Cp1251String{};
  *settings->deductionVar = Money{};
  const Table& spis = context_.catalogue->ApTSpis;
  settings->surnameField = spis.FieldIndex("SURNAME");
  settings->nameField = spis.FieldIndex("NAME");
  settings->patronField = spis.FieldIndex("PATRON");
  settings_ = std::move(settings);
  return *settings_;
}

void TDModBank::RunPreparation(int mode) {
  mode_ = mode;
  StartPreparationPass();
  ReadLookupFilesAgain(context_);
  if (!AskConditions(context_, mode)) return;
  if (!reports_) throw SirtaError(Win1251("Модуль печатных форм не создан"));
  // The conditions are settled: the library answers for their period until
  // the run ends, however it ends.
  struct PeriodOfRun {
    AppContext& context;
    ~PeriodOfRun() { context.runPeriod.reset(); }
  } periodOfRun{context_};
  context_.runPeriod = PayPeriod{keys::ReadSetting(context_.FirmIni, keys::LastMonth),
                                 keys::ReadSetting(context_.FirmIni, keys::FirstHalf)};

  ModeForms forms = FormsOfMode(*reports_, mode);
  CopyTemplateWhenMissing(context_, forms.report, forms.templateName);

  // Prepared again, with the same conditions, when the data changed after
  // the register and the person wants the register to match the file.
  for (bool again = true; again;) {
    Cp1251String filter = keys::ReadSetting(context_.FirmIni, keys::SelectionExpr);
    context_.catalogue->ApTSpis.SetFilter(filter);
    again = false;
    try {
      again = PrepareAndDeliver(forms.report, mode);
    } catch (const CancelledError&) {
      progress_.reset();
      gathered_.reset();
      context_.ui->ShowMessage(Win1251("Подготовка прервана пользователем. Файл с данными не создан."), "",
                               MessageKind::Information);
    }
    progress_.reset();
  }
}

bool TDModBank::PrepareAndDeliver(ReportComponent& report, int mode) {
  SetRunWideVariables();
  // The engine's own preview prepares the report as it shows it, so the
  // report is prepared beforehand only for the external viewer: a register
  // of a large organisation is prepared once per run.
  if (ExternalViewer()) {
    StartPreparationPass();
    LookupPass pass(context_);
    report.PrepareReport();
  }
  ShowReport(report, mode);
  progress_.reset();

  bool wanted = false;
  WrongAccounts wrong;
  if (mode == 0) {
    // The accounts the bank would return, while the accountant can still
    // answer No and correct them in the payroll program.
    wrong = WrongAccountsOf(ReviewBeforeQuestion());
    if (wrong.rows.empty() && !wrong.notice.empty()) context_.ui->ShowMessage(wrong.notice, "", MessageKind::Warning);
  }
  if (!wrong.rows.empty()) {
    wanted = context_.ui->AskWithWrongAccounts(wrong);
  } else {
    wanted = context_.ui->AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation,
                                     kButtonYes | kButtonNo, 0) == kButtonYes;
  }
  const std::unique_ptr<GatheredEntries> gathered = std::move(gathered_);
  const std::exception_ptr gatherError = std::exchange(gatherError_, nullptr);
  if (!wanted) return false;
  if (gatherError) std::rethrow_exception(gatherError);
  // The exchange file asks nothing while it walks the employees.
  LookupPass pass(context_);
  return WriteExchangeFile(context_, mode, gathered.get()) == ExchangeOutcome::PrepareAgain;
}

void TDModBank::SetRunWideVariables() {
  const IniFile& ini = context_.FirmIni;
  const std::string& year = context_.values.ReportYear;
  const std::string bank = context_.BankSection();
  ReportVariables& variables = *context_.variables;

  variables.Set("DateStart", "01." + PadLeft(std::to_string(keys::ReadSetting(ini, keys::StartMonth)), 2, '0') + "." +
                                 year);
  variables.Set("DateFin", LastDayText(keys::ReadSetting(ini, keys::LastMonth), year));
  variables.Set("DateSost", std::int32_t{keys::ReadSetting(ini, keys::StateDateForRegister)});
  variables.Set("FioDir", SurnameWithInitials(keys::ReadSetting(ini, keys::HeadSurname),
                                              keys::ReadSetting(ini, keys::HeadName),
                                              keys::ReadSetting(ini, keys::HeadPatronymic)));
  variables.Set("N_PPOR", keys::ReadSetting(ini, keys::OrderNumber));
  variables.Set("N_REESTR", keys::ReadSetting(ini, keys::RegisterNumber));
  variables.Set("D_PPOR", std::int32_t{keys::ReadSetting(ini, keys::OrderDate)});
  variables.Set("TELBUH", keys::ReadSetting(ini, keys::AccountantPhone));
  variables.Set("KODORG", keys::ReadSetting(ini, bank, keys::ContractCode));
  variables.Set("NAMEFIL", keys::ReadSetting(ini, bank, keys::BranchName));
  variables.Set("DATEDOG", std::int32_t{keys::ReadSetting(ini, bank, keys::ContractDate)});
  variables.Set("FILBANK", keys::ReadSetting(ini, bank, keys::BankBranch).substr(0, 4));
  variables.Set("NOMSHET", keys::ReadSetting(ini, bank, keys::SettlementAccount));
  variables.Set("R_SHET_SBER", keys::ReadSetting(ini, bank, keys::SettlementAccount));
  variables.Set("NAME_FIL_SBER", keys::ReadSetting(ini, bank, keys::BranchNameShort));
  variables.Set("OGRN", keys::ReadSetting(ini, keys::Ogrn));
  variables.Set("RecCount", static_cast<std::int32_t>(context_.catalogue->ApTSpis.RecordCount()));
  const Table& firma = context_.catalogue->ApTFirma;
  variables.Set("FioBux",
                SurnameWithInitials(firma.FieldText("SURNAME"), firma.FieldText("NAME2"), firma.FieldText("PATRON")));
}

void TDModBank::FillRecordValues() {
  Table& spis = context_.catalogue->ApTSpis;
  PayrollLibrary& library = *context_.library;
  const RecordSettings& settings = CurrentRecordSettings();
  if (progress_) progress_->Step();

  library.SpisGoTo(static_cast<std::int32_t>(spis.RecNo()));
  int startMonth = StartMonthInYear(spis, context_.values.ReportYear);
  int lastMonth = settings.lastMonth;
  Money amount;
  // Values that only some records compute stay neutral otherwise, so that
  // no row shows an account, a card or a deduction of the record printed
  // before it.
  bool viewMan = false;
  Cp1251String account, card, incomeKind;
  Money deduction;
  if (lastMonth >= startMonth) {
    bool firstHalf = settings.firstHalf;
    int halfIndex = firstHalf ? 2 * lastMonth - 1 : 2 * lastMonth;
    // Rounded to kopecks once, as the exchange file rounds it: the row, the
    // total and the amount in words then all use the printed value.
    amount = library.SumInHand("").RoundedToKopecks();
    std::int32_t listRef = library.GetListSumNY(library.MakeListSumNY_OnHalf(lastMonth, lastMonth, firstHalf, 0));

    account = FindCardAccountFor(context_, settings.filBik, settings.bikMan);
    if (account.empty()) account = NoAccountText();
    viewMan = amount.IsPositive();
    card = CardNumber(context_);

    deduction = library.SumYderHalfForKod(settings.deductionKinds, halfIndex, halfIndex, listRef);
    if (!deduction.IsPositive()) deduction = Money{};
    incomeKind = settings.incomeKindText;
  }
  *settings.viewMan = viewMan;
  *settings.accountVar = std::move(account);
  *settings.cardVar = std::move(card);
  *settings.incomeKindVar = std::move(incomeKind);
  *settings.deductionVar = deduction;

  if (mode_ == 1) {
    ReportVariables& variables = *context_.variables;
    variables.Set("ADRPASP", FormatAddress(context_));
    Cp1251String actual = AnkFieldText(context_, context_.catalogue->ApTAnk, "FT_ADRESS");
    std::replace(actual.begin(), actual.end(), ',', ' ');
    variables.Set("ADRFACT", std::move(actual));
  }

  if (!amount.IsPositive()) amount = Money{};
  // Made once the first record has got this far, so that none of them
  // exists without its value.
  if (!settings_->inHandVar) {
    ReportVariables& variables = *context_.variables;
    settings_->inHandVar = &variables.Slot("InHand");
    settings_->inWordsVar = &variables.Slot("SumPropis");
    settings_->notViewManVar = &variables.Slot("NotViewMan");
    settings_->famIOVar = &variables.Slot("FamIO");
  }
  *settings.inHandVar = amount;
  *settings.inWordsVar = AmountInWords(amount);
  *settings.notViewManVar = !amount.IsPositive();
  *settings.famIOVar = EmployeeInitials(spis, settings.surnameField, settings.nameField, settings.patronField,
                                         settings.namePart);
  // Last, once the row's values are settled: the review moves the payroll
  // library for the accounts in question.
  if (walkReview_) AddToWalkReview();
  // The library stands on the record: the review moves it only to the
  // record it is on.
  if (gathered_) {
    try {
      gathered_->Add(true);
    } catch (const SirtaError&) {
      // An entry that cannot be made must not keep the register from being
      // printed: the error is told when the file is asked for, and no file
      // is made of a reading that failed.
      gatherError_ = std::current_exception();
      gathered_.reset();
    }
  }
}

std::optional<std::string> TDModBank::ExternalViewer() const {
  const std::string programDir = WithTrailingSeparator(context_.values.ProgramDir);
  auto viewer = FindPathIgnoringCase(programDir + ViewerFileName());
  if (viewer && FileExists(*viewer) && keys::ReadSetting(context_.FirmIni, keys::ReportViewer)) return viewer;
  return std::nullopt;
}

void TDModBank::ShowReport(ReportComponent& report, int mode) {
  const std::string programDir = WithTrailingSeparator(context_.values.ProgramDir);
  const std::string pdfPath = ReportPdfPath(context_, mode);
  auto viewer = ExternalViewer();
  if (!viewer) {
    StartPreparationPass();
    LookupPass pass(context_);
    report.ShowReport(pdfPath);
    return;
  }

  bool shown = false;
  try {
    report.SavePreparedReport(programDir + "ved.frp");
    SetWorkingDirectory(programDir);
    RunRequest request;
    request.program = *viewer;
    request.arguments = {"ved.frp"};
    request.workingDirectory = programDir;
    request.showMode = 1;
    shown = RunAndWait(request, *context_.ui, context_.ProgramIni, context_.values.ScaleFactor);
  } catch (const std::exception&) {
    shown = false;
  }
  if (shown) return;
  if (context_.ui->AskMessage(Win1251("Сбой при вызове модуля ShowFR.exe. Вызвать процедуру просмотра отчета?"),
                              MessageKind::Confirmation, kButtonYes | kButtonNo | kButtonCancel, 0) == kButtonYes) {
    StartPreparationPass();
    LookupPass pass(context_);
    report.ShowReport(pdfPath);
  }
}

}  // namespace sirta
