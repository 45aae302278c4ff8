/*
 * Answers the program's user-interface requests with Win32 windows. Each question, message or
 * dialog opens modally over the currently active window and receives the stored skin, or null. The
 * skin is kept as a copy, and each window is handed a pointer to that copy. Before most dialogs
 * the progress window is closed; it is created lazily on the first progress report. While a
 * growing report preview is open, progress goes to that preview, and the finished report is shown
 * in it rather than in a new preview window.
 */
#include "ui/win32/win32_user_interface.h"

#include "ui/win32/win32_common.h"

#include <shellapi.h>

#include "common/errors.h"
#include "ui/model/help_book.h"
#include "ui/model/mark_list.h"
#include "ui/win32/conditions_window.h"
#include "ui/win32/help_window.h"
#include "ui/win32/mark_items_window.h"
#include "ui/win32/message_box_win32.h"
#include "ui/win32/preview_window.h"
#include "ui/win32/progress_window.h"
#include "ui/win32/wrong_accounts_window.h"

namespace sirta::win32 {

namespace {
Rgb FromColorRef(COLORREF colour) {
  return Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}
}  // namespace

// Common controls and COM must be ready before any window here is created.
Win32UserInterface::Win32UserInterface() { InitialiseWindowing(); }

Win32UserInterface::~Win32UserInterface() = default;

MessageButton Win32UserInterface::AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons,
                                             int helpContext) {
  EndProgress();  // a window of progress does not stay over a question
  // The box's help button calls back into ShowHelp with this question's context, so the callback
  // captures this object.
  return ShowMessageBox(
      GetActiveWindow(), text, {}, kind, buttons, [this, helpContext] { ShowHelp(helpContext); },
      skin_ ? &*skin_ : nullptr);
}

void Win32UserInterface::ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) {
  EndProgress();
  ShowMessageBox(GetActiveWindow(), text, caption, kind, kButtonOk, {}, skin_ ? &*skin_ : nullptr);
}

bool Win32UserInterface::RunConditionsDialog(TFormYslBnk& form) {
  return RunConditionsWindow(form, GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

// ShowWhole answers false when no growing preview is open; only then does a separate modal preview
// run.
void Win32UserInterface::ShowReportPreview(const PreparedReport& report, const std::string&) {
  EndProgress();
  // The preview open since the first page becomes the modal one.
  if (!growing_.ShowWhole(report)) RunPreviewWindow(report, GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

void Win32UserInterface::OpenGrowingReport(const PreparedReport& report) {
  EndProgress();  // the preview shows the progress from now on
  // The growing preview takes ownership of the window object. From then on GrowingReport reports
  // whether it still answers, and CloseGrowingReport ends it.
  growing_.Open(std::make_unique<GrowingPreviewWindow>(report, GetActiveWindow(), skin_ ? &*skin_ : nullptr));
}

bool Win32UserInterface::GrowingReport(std::size_t) { return growing_.KeepAnswering(); }

void Win32UserInterface::CloseGrowingReport() { growing_.Close(); }

bool Win32UserInterface::AskWithWrongAccounts(const WrongAccounts& accounts) {
  EndProgress();
  return RunWrongAccountsWindow(accounts, GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

bool Win32UserInterface::AskToPrepareAgain(const WrongAccounts& changes) {
  EndProgress();
  return RunPrepareAgainWindow(changes, GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

void Win32UserInterface::ShowFileCreated(const Cp1251String& text, const std::string& path) {
  EndProgress();
  RunFileCreatedBox(text, path, GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

std::optional<std::vector<bool>> Win32UserInterface::MarkItems(const Cp1251String& caption,
                                                               const std::vector<Cp1251String>& items,
                                                               const std::vector<bool>& marked) {
  return RunMarkItemsWindow(MarkList(caption, items, marked), GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

void Win32UserInterface::OpenWebAddress(const std::string& url) {
  // ShellExecute answers 32 or less when no program takes the address.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(GetActiveWindow(), L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // A failure is only reported to the user; nothing is retried.
  if (result <= 32) ShowMessage(NoBrowserMessage(url), Cp1251String(), MessageKind::Warning);
}

void Win32UserInterface::ShowHelp(int helpContext) {
  EndProgress();
  // An empty helpFolder_ means the help book is looked for in the program's folder.
  const LoadedHelp help = LoadHelpBook(helpFolder_.empty() ? ProgramFolder() : helpFolder_);
  // A load error is shown as an error message, and no help window opens.
  if (!help.error.empty()) {
    ShowMessage(help.error, HelpCaption(), MessageKind::Error);
    return;
  }
  RunHelpWindow(help.book, helpContext, GetActiveWindow(), skin_ ? &*skin_ : nullptr);
}

void Win32UserInterface::ApplySkin(const Skin* skin) {
  // A progress window keeps the colours it was made with.
  EndProgress();
  // Resetting progress_ makes the next ReportProgress build a new window with the new colours.
  progress_.reset();
  // The skin is copied, so the caller's object need not outlive this call. A null skin restores
  // the system colours.
  if (skin) skin_ = *skin;
  else skin_.reset();
}

Rgb Win32UserInterface::SystemWindowColour() const { return FromColorRef(GetSysColor(COLOR_WINDOW)); }

Rgb Win32UserInterface::SystemButtonFaceColour() const { return FromColorRef(GetSysColor(COLOR_BTNFACE)); }

bool Win32UserInterface::ReportProgress(const Cp1251String& task, long long done, long long total) {
  // While a growing preview is open, it shows the progress and its answer is returned; no separate
  // progress window is created.
  if (growing_.IsOpen()) return growing_.Progress(task, done, total);
  // EndProgress only closes the window, so this same object receives the next report until
  // ApplySkin discards it.
  if (!progress_) progress_ = std::make_unique<ProgressWindow>(skin_ ? &*skin_ : nullptr, *progressClock_);
  return progress_->Update(task, done, total);
}

void Win32UserInterface::EndProgress() {
  if (progress_) progress_->Close();
}

}  // namespace sirta::win32
