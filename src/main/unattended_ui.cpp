/*
 * Provides the display-free user interface. Each notice, question, list and report announcement
 * becomes text on the log stream, with Windows-1251 text converted by AnsiToUtf8. Every output
 * goes through Line(), which first closes any pending progress line and adds the elapsed-time
 * stamp when timings are on. Questions take the first offered button from a Yes-first or No-first
 * order, and the conditions dialog goes through the form's own OK checks. Options stay at their
 * defaults (PDF on, no timings, no progress) until SetOptions is called.
 */
#include "main/unattended_ui.h"

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "dialog/form_yslbnk.h"
#include "reports/prepared_report.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

// Plain, and any value the switch does not list, falls through to the generic label.
std::string KindLabel(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return "Предупреждение";
    case MessageKind::Error: return "Ошибка";
    case MessageKind::Information: return "Информация";
    case MessageKind::Confirmation: return "Подтверждение";
    case MessageKind::Plain: break;
  }
  return "Сообщение";
}

// kButtonNone, or any value that is not a single listed button, gives empty text.
std::string ButtonLabel(MessageButton button) {
  switch (button) {
    case kButtonYes: return "Да";
    case kButtonNo: return "Нет";
    case kButtonOk: return "OK";
    case kButtonCancel: return "Отмена";
    case kButtonAbort: return "Прервать";
    case kButtonRetry: return "Повторить";
    case kButtonIgnore: return "Пропустить";
    case kButtonHelp: return "Справка";
    case kButtonNone: break;
  }
  return "";
}

// A path as text for the log, which is UTF-8 (paths are Windows-1251).
std::string PathText(const std::string& path) { return AnsiToUtf8(path); }

// The file's place on disk: its directory found whatever its letter case.
std::string PdfDiskPath(const std::string& path) {
  // Only the directory is looked up whatever its letter case, and the file name is kept as given.
  // For example, "x/bank/Reestr.pdf" resolves "x/bank/" and appends "Reestr.pdf". A path with no
  // separator is returned unresolved.
  const std::string native = NativePath(path);
  const std::size_t slash = native.find_last_of(NativeSeparator());
  if (slash == std::string::npos) return native;
  return WithTrailingSeparator(ResolvePath(native.substr(0, slash + 1))) + native.substr(slash + 1);
}

}  // namespace

UnattendedUserInterface::UnattendedUserInterface(std::ostream& log, bool answerYes, PdfWriter pdfWriter)
    : log_(log), answerYes_(answerYes), pdfWriter_(std::move(pdfWriter)) {}

// Only ASCII letters are lowered, so "NO" and "No" both mean No. Every other value, the empty one
// included, means Yes.
bool UnattendedUserInterface::AnswersYes(const std::string& environmentValue) {
  std::string lower = environmentValue;
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower != "no";
}

UnattendedUserInterface::Options UnattendedUserInterface::OptionsFromEnvironment() {
  // Unset, empty or "0" is off; any other text, even "false", is on.
  auto on = [](const char* name) {
    auto value = EnvironmentVariable(name);
    return value && !value->empty() && *value != "0";
  };
  Options options;
  options.writePdf = !on("SIRTA_NO_PDF");
  options.timings = on("SIRTA_TIMINGS");
  options.progress = StandardErrorIsTerminal();
  return options;
}

// Ending the progress first moves a carriage-return progress line onto a line of its own before
// the message. The stamp counts seconds, to three decimals, since this object was built.
std::ostream& UnattendedUserInterface::Line() {
  EndProgress();
  if (options_.timings) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%.3f] ",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    log_ << stamp;
  }
  return log_;
}

MessageButton UnattendedUserInterface::AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons,
                                                  int /*helpContext*/) {
  static const MessageButton kYesFirst[] = {kButtonYes, kButtonOk, kButtonRetry, kButtonIgnore,
                                            kButtonNo, kButtonCancel, kButtonAbort};
  static const MessageButton kNoFirst[] = {kButtonNo, kButtonCancel, kButtonAbort, kButtonOk,
                                           kButtonIgnore, kButtonRetry, kButtonYes};
  MessageButton answer = kButtonOk;
  // Both tables hold the same seven buttons, so the loop bound fits either. With Yes, No and
  // Cancel offered, Yes-first picks Yes and No-first picks No. When none of the seven is offered,
  // the answer stays OK.
  const MessageButton* preference = answerYes_ ? kYesFirst : kNoFirst;
  for (size_t i = 0; i < std::size(kYesFirst); ++i)
    if (buttons & preference[i]) {
      answer = preference[i];
      break;
    }
  std::string offered;
  // Walks the single-bit button values from Yes up to Help, joining the offered ones with "/" for
  // the log.
  for (unsigned bit = kButtonYes; bit <= kButtonHelp; bit <<= 1)
    if (buttons & bit) offered += (offered.empty() ? "" : "/") + ButtonLabel(static_cast<MessageButton>(bit));
  Line() << KindLabel(kind) << ": " << AnsiToUtf8(text);
  if (!offered.empty()) log_ << " [" << offered << "]";
  log_ << " -> " << ButtonLabel(answer) << std::endl;
  return answer;
}

void UnattendedUserInterface::ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) {
  Line() << (caption.empty() ? KindLabel(kind) : AnsiToUtf8(caption)) << ": " << AnsiToUtf8(text) << std::endl;
}

bool UnattendedUserInterface::RunConditionsDialog(TFormYslBnk& form) {
  Line() << "Условия подготовки: подтверждаются сохраненные условия" << std::endl;
  // PressOk applies the same checks as the dialog's OK button. A refusal ends the run with an
  // error instead of returning false.
  if (!form.PressOk())
    throw SirtaError(Win1251("Сохраненные условия подготовки не приняты, работа прекращена"));
  if (options_.timings) Line() << "Условия подготовки приняты" << std::endl;
  return true;
}

void UnattendedUserInterface::ShowReportPreview(const PreparedReport& report, const std::string& pdfPathWhenUnattended) {
  if (options_.timings)
    Line() << "Отчет \"" << AnsiToUtf8(report.title) << "\" подготовлен, страниц: " << report.pages.size() << std::endl;
  // The timing line comes first. After that, SIRTA_NO_PDF and a missing writer each stop before
  // any file is touched. The written-file line follows the writer's return, so an exception from
  // the writer skips it.
  if (!options_.writePdf) {
    Line() << "Отчет \"" << AnsiToUtf8(report.title) << "\" подготовлен; файл PDF не записывается (SIRTA_NO_PDF)"
           << std::endl;
    return;
  }
  if (!pdfWriter_) {
    Line() << "Отчет \"" << AnsiToUtf8(report.title) << "\" подготовлен; файл PDF не записывается" << std::endl;
    return;
  }
  std::string path = PdfDiskPath(pdfPathWhenUnattended);
  pdfWriter_(report, path);
  Line() << "Отчет записан в файл: " << PathText(path) << std::endl;
}

void UnattendedUserInterface::RunBegins(const std::string& pdfPathWhenUnattended) {
  const std::string path = PdfDiskPath(pdfPathWhenUnattended);
  Cp1251String reason;
  // A report that cannot be deleted only adds a warning line; the run goes on.
  if (!DeleteFileIfExists(path, &reason))
    Line() << "Предупреждение: не удалось удалить отчет прежнего запуска " << PathText(path) << ": "
           << AnsiToUtf8(reason) << std::endl;
}

void UnattendedUserInterface::WriteList(MessageKind kind, const WrongAccounts& list) {
  // The whole list, not the notice's first twenty: a log has room for it.
  Line() << KindLabel(kind) << ": ";
  // The optional note comes first, then the heading, one line per row with its tab number and
  // account when present, and the advice last.
  if (!list.note.empty()) log_ << AnsiToUtf8(list.note) << "\n";
  log_ << AnsiToUtf8(list.heading);
  for (const WrongAccount& row : list.rows) {
    log_ << "\n" << AnsiToUtf8(row.name);
    if (!row.tabNumber.empty()) log_ << ", таб. № " << AnsiToUtf8(row.tabNumber);
    if (!row.account.empty()) log_ << ", счет " << AnsiToUtf8(row.account);
    log_ << ": " << AnsiToUtf8(row.problem);
  }
  log_ << "\n" << AnsiToUtf8(list.advice) << std::endl;
}

bool UnattendedUserInterface::AskToPrepareAgain(const WrongAccounts& changes) {
  WriteList(MessageKind::Error, changes);
  // The question is logged as answered No whatever answerYes_ is, and the method returns false
  // every time.
  Line() << KindLabel(MessageKind::Confirmation) << ": " << AnsiToUtf8(changes.question) << " [" << ButtonLabel(kButtonYes)
         << "/" << ButtonLabel(kButtonNo) << "] -> " << ButtonLabel(kButtonNo) << std::endl;
  Line() << KindLabel(MessageKind::Error) << ": " << "Файл для банка не создан: данные изменились после подготовки отчета"
         << std::endl;
  return false;
}

bool UnattendedUserInterface::AskWithWrongAccounts(const WrongAccounts& accounts) {
  WriteList(MessageKind::Warning, accounts);
  // Goes through AskMessage, so the answer follows answerYes_ like every other question.
  return AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation, kButtonYes | kButtonNo, 0) ==
         kButtonYes;
}

void UnattendedUserInterface::ShowFileCreated(const Cp1251String& text, const std::string& path) {
  (void)path;
  // Only the text is logged; the path argument is not written.
  Line() << KindLabel(MessageKind::Information) << ": " << AnsiToUtf8(text) << std::endl;
}

std::optional<std::vector<bool>> UnattendedUserInterface::MarkItems(const Cp1251String& caption,
                                                                    const std::vector<Cp1251String>& items,
                                                                    const std::vector<bool>& marked) {
  Line() << AnsiToUtf8(caption) << ":";
  // Items beyond the length of marked show as unmarked. The marks come back unchanged, never as
  // nullopt.
  for (size_t i = 0; i < items.size(); ++i)
    log_ << (i ? "; " : " ") << ((i < marked.size() && marked[i]) ? "[x] " : "[ ] ") << AnsiToUtf8(items[i]);
  log_ << " -> без изменений" << std::endl;
  return marked;
}

void UnattendedUserInterface::OpenWebAddress(const std::string& url) {
  Line() << "Адрес в сети: " << url << std::endl;
}

void UnattendedUserInterface::ShowHelp(int helpContext) {
  Line() << "Справка, раздел " << helpContext << std::endl;
}

bool UnattendedUserInterface::ReportProgress(const Cp1251String& task, long long done, long long total) {
  // Nothing is drawn unless standard error is a terminal. The pace restarts at done == 0 or when
  // stopped, and a line is drawn only when it is due. The carriage return overwrites the previous
  // line, and the trailing blanks cover a longer earlier one. True is returned each time, so the
  // work is never cancelled from here.
  if (!options_.progress) return true;
  if (done == 0 || !pace_.Running()) pace_.Start();
  if (!pace_.Due()) return true;
  log_ << '\r' << AnsiToUtf8(task) << ": обработано сотрудников " << done;
  if (total > 0) log_ << " из " << total;
  log_ << "   " << std::flush;
  progressShown_ = true;
  return true;
}

void UnattendedUserInterface::EndProgress() {
  pace_.Stop();
  // A newline is written only when a progress line was drawn, so a quiet run adds no blank lines.
  if (!progressShown_) return;
  progressShown_ = false;
  log_ << std::endl;
}

// Skins have nothing to paint without a display.
void UnattendedUserInterface::ApplySkin(const Skin* /*skin*/) {}

// The Windows standard colours of a window and a button face.
Rgb UnattendedUserInterface::SystemWindowColour() const { return Rgb{255, 255, 255}; }
// Fixed values, since there is no system palette to ask.
Rgb UnattendedUserInterface::SystemButtonFaceColour() const { return Rgb{240, 240, 240}; }

}  // namespace sirta
