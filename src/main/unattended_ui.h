#pragma once
// The user interface of scripted runs (environment variable SIRTA_UNATTENDED):
// no display at all. Every notice and question is written to standard error
// as UTF-8 text, one line each; questions are answered Yes, or No when
// SIRTA_UNATTENDED is "no". The conditions dialog is confirmed with the
// stored conditions through the same checks as its OK button; a report
// preview is written as a PDF file instead.
#include <functional>
#include <ostream>
#include <string>

#include "common/user_interface.h"

namespace sirta {

class UnattendedUserInterface : public UserInterface {
 public:
  using PdfWriter = std::function<void(const PreparedReport&, const std::string&)>;

  // Without a pdfWriter (a build without Qt) previews are only announced.
  UnattendedUserInterface(std::ostream& log, bool answerYes, PdfWriter pdfWriter = {});

  // Whether a value of SIRTA_UNATTENDED means "answer Yes" (all but "no").
  static bool AnswersYes(const std::string& environmentValue);

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int helpContext) override;
  void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) override;
  // False never comes back: when the OK checks keep the dialog open, the run
  // ends with an error.
  bool RunConditionsDialog(TFormYslBnk& form) override;
  void ShowReportPreview(const PreparedReport& report, const std::string& pdfPathWhenUnattended) override;
  std::optional<std::vector<bool>> MarkItems(const Cp1251String& caption, const std::vector<Cp1251String>& items,
                                             const std::vector<bool>& marked) override;
  void OpenWebAddress(const std::string& url) override;
  void ShowHelp(int helpContext) override;
  void ApplySkin(const Skin* skin) override;
  Rgb SystemWindowColour() const override;
  Rgb SystemButtonFaceColour() const override;

 private:
  std::ostream& log_;
  bool answerYes_;
  PdfWriter pdfWriter_;
};

}  // namespace sirta
