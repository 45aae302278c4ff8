#pragma once
// The screen implementation of UserInterface on Qt 6 Widgets. Texts arrive
// in Windows-1251 and are converted here, at the edge.
#include <memory>
#include <string>

#include "common/progress.h"
#include "common/user_interface.h"
#include "ui/model/growing_preview.h"

namespace sirta {

class ProgressWindow;

class QtUserInterface : public UserInterface {
 public:
  QtUserInterface();
  ~QtUserInterface() override;

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int helpContext) override;
  void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) override;
  bool RunConditionsDialog(TFormYslBnk& form) override;
  void ShowReportPreview(const PreparedReport& report, const std::string& pdfPathWhenUnattended) override;
  void OpenGrowingReport(const PreparedReport& report) override;
  bool GrowingReport(std::size_t pageCount) override;
  void CloseGrowingReport() override;
  bool AskWithWrongAccounts(const WrongAccounts& accounts) override;
  bool AskToPrepareAgain(const WrongAccounts& changes) override;
  void ShowFileCreated(const Cp1251String& text, const std::string& path) override;
  std::optional<std::vector<bool>> MarkItems(const Cp1251String& caption, const std::vector<Cp1251String>& items,
                                             const std::vector<bool>& marked) override;
  void OpenWebAddress(const std::string& url) override;
  void ShowHelp(int helpContext) override;
  void ApplySkin(const Skin* skin) override;
  Rgb SystemWindowColour() const override;
  Rgb SystemButtonFaceColour() const override;
  bool ReportProgress(const Cp1251String& task, long long done, long long total) override;
  void EndProgress() override;

  // Where the help file lies: the program's folder unless set (tests).
  void SetHelpFolder(const std::string& folder) { helpFolder_ = folder; }
  // The time the progress window's pace goes by (tests turn it by hand);
  // the clock must outlive this interface.
  void SetProgressClock(const ProgressClock& clock) { progressClock_ = &clock; }

 private:
  std::unique_ptr<ProgressWindow> progress_;
  GrowingPreview growing_;  // the preview of a report being prepared
  std::string helpFolder_;
  const ProgressClock* progressClock_ = &ProgressClock::Steady();
};

}  // namespace sirta
