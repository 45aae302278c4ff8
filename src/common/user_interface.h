#pragma once
// The one door from the core to the screen. Every message box, question,
// dialog and preview goes through an implementation of UserInterface: the Qt
// one (src/ui/qt) for a person at the desk, the unattended one (src/main) for
// scripted runs, and recording fakes in the tests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/codepage.h"

namespace sirta {

class TFormYslBnk;
class PreparedReport;
struct Skin;

enum class MessageKind { Warning, Error, Information, Confirmation, Plain };

// Buttons of a message box; a set is a bitwise or of them.
enum MessageButton : unsigned {
  kButtonNone = 0,
  kButtonYes = 1u << 0,
  kButtonNo = 1u << 1,
  kButtonOk = 1u << 2,
  kButtonCancel = 1u << 3,
  kButtonAbort = 1u << 4,
  kButtonRetry = 1u << 5,
  kButtonIgnore = 1u << 6,
  kButtonHelp = 1u << 7,
};

// One employee whose card account the bank would refuse.
struct WrongAccount {
  Cp1251String name;       // surname and name
  Cp1251String tabNumber;  // personnel number
  Cp1251String account;    // as the file would carry it; empty when there is none
  Cp1251String problem;    // what is wrong, in words
};

// The accounts the bank would refuse, shown before "Подготовить файл с
// данными?" while the accountant can still answer No and correct them.
struct WrongAccounts {
  Cp1251String note;               // a remark over the list (the BIK was not checked); may be empty
  Cp1251String heading;            // what the list is, with the count
  std::vector<WrongAccount> rows;  // every one of them, in the order of the selection
  Cp1251String advice;             // what to do about them
  Cp1251String notice;             // all of it as one message box text, its list cut short
  // The question under the list, answered Yes or No.
  Cp1251String question = Win1251("Подготовить файл с данными?");
};

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message box; returns the button pressed (one MessageButton).
  // All texts are Windows-1251.
  virtual MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons,
                                   int helpContext) = 0;
  // A modal box with one OK button and the given caption (empty: the
  // platform's caption of the kind).
  virtual void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) = 0;

  // Shows the conditions dialog modally; true when it was closed with OK.
  virtual bool RunConditionsDialog(TFormYslBnk& form) = 0;

  // The report engine's modal preview. An unattended run writes the report
  // to pdfPathWhenUnattended instead.
  virtual void ShowReportPreview(const PreparedReport& report, const std::string& pdfPathWhenUnattended) = 0;
  // A run begins whose report an unattended screen would write to
  // pdfPathWhenUnattended. That screen removes what an earlier run left
  // there, so that a run that fails or is stopped before its preview leaves
  // no report that could be taken for its own.
  virtual void RunBegins(const std::string& /*pdfPathWhenUnattended*/) {}

  // A report shown while it is prepared. Once its first page is finished
  // the screen is offered the report (a screen may open its preview of the
  // pages there are and return at once: ReportProgress and GrowingReport
  // then keep it answering the person, and nothing but reading pages may
  // happen meanwhile); GrowingReport tells of every later page, false asks
  // the preparation to stop. The preparation then ends with
  // ShowReportPreview of the same report, whole (the open preview becomes
  // the modal one), or, after an error or a stop, with
  // CloseGrowingReport before any message is shown.
  virtual void OpenGrowingReport(const PreparedReport& /*report*/) {}
  virtual bool GrowingReport(std::size_t /*pageCount*/) { return true; }
  virtual void CloseGrowingReport() {}

  // Shows the wrong accounts (at least one row) and asks "Подготовить файл
  // с данными?"; true: the file is to be prepared. A screen without a window
  // of its own for them shows the notice in a box before the question.
  virtual bool AskWithWrongAccounts(const WrongAccounts& accounts) {
    ShowMessage(accounts.notice, "", MessageKind::Warning);
    return AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation, kButtonYes | kButtonNo, 0) ==
           kButtonYes;
  }
  // The payroll data changed after the register was prepared: the employees
  // whose entry in the exchange file would differ from the register (at least
  // one row) and the question whether to prepare the register again. true:
  // prepare it again; false: stop without a file. A screen without a window of
  // its own for the list shows the notice in a box before the question.
  virtual bool AskToPrepareAgain(const WrongAccounts& changes) {
    ShowMessage(changes.notice, "", MessageKind::Warning);
    return AskMessage(changes.question, MessageKind::Confirmation, kButtonYes | kButtonNo, 0) == kButtonYes;
  }
  // The exchange file is written and handed to the payroll library, which
  // tells where it went. A screen may offer to open its folder.
  virtual void ShowFileCreated(const Cp1251String& text, const std::string& path) {
    (void)path;
    ShowMessage(text, "", MessageKind::Information);
  }

  // A list of items to mark (the payroll library's deduction kind choice).
  // Nothing when the user cancelled.
  virtual std::optional<std::vector<bool>> MarkItems(const Cp1251String& caption,
                                                     const std::vector<Cp1251String>& items,
                                                     const std::vector<bool>& marked) = 0;

  // Hands a web address to the desktop's default handler.
  virtual void OpenWebAddress(const std::string& url) = 0;
  // Asks the help system for a topic.
  virtual void ShowHelp(int helpContext) = 0;

  // Long work over the employees (preparing the report, writing the
  // exchange file) tells now and then how many employee records it has gone
  // through of how many there are (0: not known). An implementation shows it
  // once the work has lasted a while; false asks the work to stop.
  // EndProgress: the work is over, whatever was shown goes.
  virtual bool ReportProgress(const Cp1251String& /*task*/, long long /*done*/, long long /*total*/) { return true; }
  virtual void EndProgress() {}

  // The look: a skin to apply to every window from now on, or none.
  virtual void ApplySkin(const Skin* skin) = 0;
  virtual Rgb SystemWindowColour() const = 0;
  virtual Rgb SystemButtonFaceColour() const = 0;
};

}  // namespace sirta
