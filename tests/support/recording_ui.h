#pragma once
// The user interface of the tests: it records every box, list, address,
// help topic, skin and progress count it is given, and answers as the test
// tells it. The defaults answer Yes, accept the conditions dialog and cancel
// a list of marks.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/user_interface.h"

namespace sirta::test {

struct RecordedMessage {
  Cp1251String text;
  Cp1251String caption;  // empty for a question
  MessageKind kind;
  unsigned buttons;      // kButtonOk for a notice
  bool question;         // asked rather than shown
};

class RecordingUi : public UserInterface {
 public:
  // --- what it answers ---------------------------------------------------
  std::deque<MessageButton> answers;  // to the questions in turn; then `answer`
  MessageButton answer = kButtonYes;
  bool dialogAnswer = true;                      // the conditions dialog, unless onDialog
  std::function<bool(TFormYslBnk&)> onDialog;    // what the person at the dialog does; true for OK
  // What happens while a question waits for its answer (another program
  // writing the tables), given the question's text.
  std::function<void(const Cp1251String&)> whileAsked;
  // The answers to "prepare the register again?" in turn; then false.
  std::deque<bool> prepareAgainAnswers;
  // The marks chosen in a list; without it the list is cancelled.
  std::function<std::optional<std::vector<bool>>(const std::vector<bool>&)> markAnswer;
  // System colours; tests of the look set them apart from the skins'.
  Rgb windowColour{255, 255, 255};
  Rgb buttonFaceColour{240, 240, 240};
  // The person stops this task once it has told this count.
  Cp1251String stopTask;
  long long stopAt = 0;

  // --- what it records -----------------------------------------------------
  std::vector<RecordedMessage> messages;  // every box in order
  std::vector<Cp1251String> questions;    // texts of the boxes asked
  std::vector<Cp1251String> notices;      // texts of the boxes shown
  std::vector<Cp1251String> boxes;        // texts since the last conditions dialog
  std::vector<std::string>* events = nullptr;  // when set, every box adds "box: <text>"
  int dialogCalls = 0;
  std::vector<WrongAccounts> wrongAccounts;  // every list of wrong accounts shown, whole
  std::vector<WrongAccounts> changedData;    // every list of data changed since the register, whole
  std::vector<std::pair<Cp1251String, std::string>> filesCreated;  // text and path of each "file created" box
  std::vector<std::vector<Cp1251String>> markLists;
  std::vector<std::string> urls;
  std::vector<int> helpTopics;
  std::vector<std::string> skinsApplied;       // skin names; "" for none
  std::map<Cp1251String, long long> progress;  // the largest count told for each task
  int progressEnds = 0;

  // The texts of every box in order.
  std::vector<Cp1251String> Texts() const;

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int helpContext) override;
  void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) override;
  bool RunConditionsDialog(TFormYslBnk& form) override;
  // Recorded, then shown as a screen without a window of its own for them
  // shows them: the notice, then the question.
  bool AskWithWrongAccounts(const WrongAccounts& accounts) override;
  // Recorded and answered from prepareAgainAnswers; whileAsked runs first.
  bool AskToPrepareAgain(const WrongAccounts& changes) override;
  void ShowFileCreated(const Cp1251String& text, const std::string& path) override;
  void ShowReportPreview(const PreparedReport&, const std::string&) override {}
  std::optional<std::vector<bool>> MarkItems(const Cp1251String& caption, const std::vector<Cp1251String>& items,
                                             const std::vector<bool>& marked) override;
  void OpenWebAddress(const std::string& url) override { urls.push_back(url); }
  void ShowHelp(int helpContext) override { helpTopics.push_back(helpContext); }
  void ApplySkin(const Skin* skin) override;
  Rgb SystemWindowColour() const override { return windowColour; }
  Rgb SystemButtonFaceColour() const override { return buttonFaceColour; }
  bool ReportProgress(const Cp1251String& task, long long done, long long total) override;
  void EndProgress() override { ++progressEnds; }

 private:
  void Record(const RecordedMessage& message);
};

}  // namespace sirta::test
