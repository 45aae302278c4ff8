#include "reports/dmod_rep.h"

#include "common/errors.h"
#include "common/text_utils.h"
#include "common/user_interface.h"
#include "reports/amount_in_words.h"
#include "reports/prepared_report_file.h"
#include "reports/stored_templates.h"
#include "reports/template_report.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace sirta {

// ---------------------------------------------------------------------------
// TemplateReport

TemplateReport::TemplateReport(AppContext& context, MasterDataSource& source, ReportTemplate stored,
                               UserFunctionHandler functions)
    : context_(context), source_(source), template_(std::move(stored)), functions_(std::move(functions)) {}

void TemplateReport::SaveTemplateToFile(const std::string& path) const { SaveTemplate(template_, path); }

ReportValue TemplateReport::ReadField(const std::string& tableName, const std::string& field, ValueKind kind) const {
  Table* table = context_.catalogue ? context_.catalogue->TableByName(tableName) : nullptr;
  if (!table) throw SirtaError(Win1251("Неизвестная таблица ") + tableName);
  // A closed table (no questionnaire looked up) reads blank, as a table at
  // its end does.
  if (!table->IsOpen()) {
    switch (kind) {
      case ValueKind::Number: return Money();
      case ValueKind::Date: return std::int32_t{0};
      case ValueKind::Logical: return false;
      default: return Cp1251String();
    }
  }
  switch (kind) {
    case ValueKind::Number: return table->FieldMoney(field);
    case ValueKind::Date: return static_cast<std::int32_t>(table->FieldDate(field));
    case ValueKind::Logical: return table->FieldLogical(field);
    default: return table->FieldText(field);
  }
}

namespace {

// "таблица …SPIS.DBF, запись 9, Иванов, таб. № 12": the employee as far as
// the record can be read.
Cp1251String RecordForMessage(Table& table) {
  Cp1251String text = Win1251("таблица ") + table.FilePath() + Win1251(", запись ") + std::to_string(table.RecNo());
  try {
    for (auto [field, prefix] : {std::pair{"SURNAME", ""}, std::pair{"TAB_N", "таб. № "}}) {
      if (!table.HasField(field)) continue;
      const Cp1251String value = Trim(table.FieldText(field));
      if (!value.empty()) text += ", " + Win1251(prefix) + value;
    }
  } catch (const SirtaError&) {
    // the record number names it still
  }
  return text;
}

}  // namespace

ReportData TemplateReport::Data() {
  ReportData data;
  if (Table* table = source_.table) {
    data.first = [table] { table->First(); };
    data.next = [table] { table->Skip(1); };
    data.eof = [table] { return table->Eof(); };
    data.describeRecord = [table] { return RecordForMessage(*table); };
  }
  data.onRecord = source_.onRecord;
  data.field = [this](const std::string& table, const std::string& field, ValueKind kind) {
    return ReadField(table, field, kind);
  };
  data.variables = context_.variables;
  data.userFunction = functions_;
  data.metrics = metrics_;
  return data;
}

void TemplateReport::PrepareReport() { PrepareInto(Data()); }

void TemplateReport::PrepareInto(const ReportData& data) {
  try {
    sirta::PrepareReport(template_, data, prepared_);
  } catch (...) {
    // half a report is no report
    prepared_ = PreparedReport();
    throw;
  }
}

void TemplateReport::SavePreparedReport(const std::string& path) const { WritePreparedReport(prepared_, path); }

namespace {

// The screen's preview of a report while it is prepared: offered the
// report at its first page, told of every later one, and closed however
// the preparation ends unless the whole report was handed on.
class GrowingPreview {
 public:
  explicit GrowingPreview(UserInterface& ui) : ui_(ui) {}
  ~GrowingPreview() { Close(); }
  GrowingPreview(const GrowingPreview&) = delete;
  GrowingPreview& operator=(const GrowingPreview&) = delete;

  void PageFinished(const PreparedReport& report) {
    if (!open_) {
      open_ = true;
      ui_.OpenGrowingReport(report);
    } else if (!ui_.GrowingReport(report.pages.size())) {
      throw CancelledError(Win1251("Подготовка прервана пользователем"));
    }
  }
  // The preparation failed or was stopped: the preview goes before any
  // message about it.
  void Close() {
    if (open_) {
      open_ = false;
      ui_.CloseGrowingReport();
    }
  }
  // The report is whole: the open preview becomes the modal one.
  void Show(const PreparedReport& report, const std::string& pdfPath) {
    open_ = false;
    ui_.ShowReportPreview(report, pdfPath);
  }

 private:
  UserInterface& ui_;
  bool open_ = false;
};

}  // namespace

void TemplateReport::ShowReport(const std::string& pdfPathWhenUnattended) {
  if (!context_.ui) throw SirtaError(Win1251("Нет окна для просмотра отчета"));
  GrowingPreview preview(*context_.ui);
  ReportData data = Data();
  data.pageFinished = [this, &preview](const PreparedPages&) { preview.PageFinished(prepared_); };
  try {
    sirta::PrepareReport(template_, data, prepared_);
  } catch (...) {
    preview.Close();  // while the pages it shows are still there
    prepared_ = PreparedReport();
    throw;
  }
  preview.Show(prepared_, pdfPathWhenUnattended);
}

// ---------------------------------------------------------------------------
// TDModRep

struct TDModRep::Components {
  Components(TDModRep& owner, AppContext& context, MasterDataSource& source, QuestionnaireFinder finder)
      : context(context),
        findQuestionnaire(std::move(finder)),
        plBank(context, source, RegisterTemplate(), Handler(owner)),
        forOpen(context, source, AccountOpeningTemplate(), Handler(owner)) {}

  static UserFunctionHandler Handler(TDModRep& owner) {
    return [&owner](const std::string& name, const Cp1251String& first, const Cp1251String& second,
                    const Cp1251String& third, std::optional<ReportValue>& result, const ExpressionEvaluator& evaluate) {
      owner.frRepPlBankUserFunction(name, first, second, third, result, evaluate);
    };
  }

  AppContext& context;
  QuestionnaireFinder findQuestionnaire;
  TemplateReport plBank;
  TemplateReport forOpen;
};

TDModRep::TDModRep(AppContext& context, MasterDataSource& frDBDataSetSpis, QuestionnaireFinder findQuestionnaire)
    : components_(std::make_unique<Components>(*this, context, frDBDataSetSpis, std::move(findQuestionnaire))) {}

TDModRep::~TDModRep() = default;

ReportComponent& TDModRep::frRepPlBank() { return components_->plBank; }
ReportComponent& TDModRep::frRepForOpen() { return components_->forOpen; }

void TDModRep::frRepPlBankUserFunction(const std::string& name, const Cp1251String& first, const Cp1251String&,
                                       const Cp1251String&, std::optional<ReportValue>& result,
                                       const ExpressionEvaluator& evaluate) {
  const std::string upper = AsciiUpper(name);
  if (upper == "SUM_PROPIS") {
    ReportValue value = evaluate(first);
    auto amount = ValueAsMoney(value);
    if (!amount) throw SirtaError(Win1251("SUM_PROPIS: не число: ") + ValueText(value));
    result = AmountInWords(*amount);
  } else if (upper == "ANK_GO_SP") {
    // The same look-up as the questionnaire fields of the printed list: it
    // finds the record by UNIC whether ank.ntx is missing or keyed on
    // another field.
    if (!components_->context.catalogue || !components_->findQuestionnaire)
      throw SirtaError(Win1251("ANK_GO_SP: таблицы не открыты"));
    result = components_->findQuestionnaire();
  }
}

}  // namespace sirta
