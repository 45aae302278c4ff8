#pragma once
// The user interface of scripted runs (environment variable SIRTA_UNATTENDED):
// no display at all. Every notice and question is written to standard error
// as UTF-8 text, one line each; questions are answered Yes, or No when
// SIRTA_UNATTENDED is "no". The conditions dialog is confirmed with the
// stored conditions through the same checks as its OK button; a report
// preview is written as a PDF file instead.
//
// For measurements: SIRTA_NO_PDF=1 skips the PDF (and says so), and
// SIRTA_TIMINGS=1 starts every line with the seconds since the start
// ("[12.345] ") and adds lines at the ends of the stages: conditions
// accepted, report prepared, PDF written.
//
// Long work over the employees shows its progress on one line of standard
// error, and only when that is a terminal: a log file gets no such lines.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "common/progress.h"
#include "common/user_interface.h"

namespace sirta {

class UnattendedUserInterface : public UserInterface {
 public:
  using PdfWriter = std::function<void(const PreparedReport&, const std::string&)>;

  // Without a pdfWriter (a build without Qt) previews are only announced.
  UnattendedUserInterface(std::ostream& log, bool answerYes, PdfWriter pdfWriter = {});

  // Whether a value of SIRTA_UNATTENDED means "answer Yes" (all but "no").
  static bool AnswersYes(const std::string& environmentValue);

  struct Options {
    bool writePdf = true;
    bool timings = false;
    bool progress = false;  // the log is a terminal
  };
  // SIRTA_NO_PDF and SIRTA_TIMINGS ("1" or any value but "0" and empty);
  // progress when standard error is a terminal.
  static Options OptionsFromEnvironment();
  void SetOptions(const Options& options) { options_ = options; }
  // The time the progress line's pace goes by (tests turn it by hand); the
  // clock must outlive this interface.
  void SetProgressClock(const ProgressClock& clock) { pace_.SetClock(clock); }

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int helpContext) override;
  void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) override;
  // False never comes back: when the OK checks keep the dialog open, the run
  // ends with an error.
  bool RunConditionsDialog(TFormYslBnk& form) override;
  void ShowReportPreview(const PreparedReport& report, const std::string& pdfPathWhenUnattended) override;
  // Removes the report an earlier run left at the path (a link there goes,
  // never its target); says so on the log when it cannot.
  void RunBegins(const std::string& pdfPathWhenUnattended) override;
  // Every wrong account, one line each, then the question.
  bool AskWithWrongAccounts(const WrongAccounts& accounts) override;
  // Every changed employee, one line each; answers No, whatever the
  // answer to other questions: a run with nobody to look at the register
  // again stops without a file.
  bool AskToPrepareAgain(const WrongAccounts& changes) override;
  // The path of the file, on a line of its own.
  void ShowFileCreated(const Cp1251String& text, const std::string& path) override;

 private:
  void WriteList(MessageKind kind, const WrongAccounts& list);

 public:
  std::optional<std::vector<bool>> MarkItems(const Cp1251String& caption, const std::vector<Cp1251String>& items,
                                             const std::vector<bool>& marked) override;
  void OpenWebAddress(const std::string& url) override;
  void ShowHelp(int helpContext) override;
  void ApplySkin(const Skin* skin) override;
  Rgb SystemWindowColour() const override;
  Rgb SystemButtonFaceColour() const override;
  bool ReportProgress(const Cp1251String& task, long long done, long long total) override;
  void EndProgress() override;

 private:
  // The log at the start of a line, with the time stamp when wanted.
  std::ostream& Line();

  std::ostream& log_;
  bool answerYes_;
  PdfWriter pdfWriter_;
  Options options_;
  ProgressPace pace_;
  bool progressShown_ = false;  // a progress line waits for its end
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace sirta
