/*
 * Stands in for the user interface. It records every box, list, file notice, skin and progress
 * count, and answers from test-set queues and callbacks. Each question or notice passes through
 * Record, which fills messages, questions or notices, boxes and events. Questions take answers in
 * turn and then the fixed answer. The conditions dialog resets boxes, so boxes holds only texts
 * that came after it.
 */
#include "support/recording_ui.h"

#include <algorithm>

#include "settings/look.h"

namespace sirta::test {

std::vector<Cp1251String> RecordingUi::Texts() const {
  std::vector<Cp1251String> texts;
  for (const RecordedMessage& message : messages) texts.push_back(message.text);
  return texts;
}

void RecordingUi::Record(const RecordedMessage& message) {
  messages.push_back(message);
  (message.question ? questions : notices).push_back(message.text);
  boxes.push_back(message.text);
  if (events) events->push_back("box: " + message.text);
}

// whileAsked runs after the question is recorded and before it is answered. Queued answers are
// used first; once they run out, answer is returned every time.
MessageButton RecordingUi::AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int) {
  Record({text, {}, kind, buttons, true});
  if (whileAsked) whileAsked(text);
  if (answers.empty()) return answer;
  const MessageButton next = answers.front();
  answers.pop_front();
  return next;
}

void RecordingUi::ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) {
  Record({text, caption, kind, kButtonOk, false});
}

bool RecordingUi::AskWithWrongAccounts(const WrongAccounts& accounts) {
  wrongAccounts.push_back(accounts);
  // After recording, the list goes to the base behaviour, which shows it as a notice and a
  // question, so those boxes are recorded and answered as well.
  return UserInterface::AskWithWrongAccounts(accounts);
}

bool RecordingUi::AskToPrepareAgain(const WrongAccounts& changes) {
  changedData.push_back(changes);
  if (events) events->push_back("changed data: " + std::to_string(changes.rows.size()));
  if (whileAsked) whileAsked(changes.question);
  // When the queue is empty, the answer is false.
  if (prepareAgainAnswers.empty()) return false;
  const bool answer = prepareAgainAnswers.front();
  prepareAgainAnswers.pop_front();
  return answer;
}

void RecordingUi::ShowFileCreated(const Cp1251String& text, const std::string& path) {
  filesCreated.emplace_back(text, path);
  if (events) events->push_back("file created: " + path);
}

bool RecordingUi::RunConditionsDialog(TFormYslBnk& form) {
  ++dialogCalls;
  // Clearing here limits boxes to texts shown after the latest dialog. When onDialog is set, it
  // overrides dialogAnswer.
  boxes.clear();
  return onDialog ? onDialog(form) : dialogAnswer;
}

std::optional<std::vector<bool>> RecordingUi::MarkItems(const Cp1251String&, const std::vector<Cp1251String>& items,
                                                        const std::vector<bool>& marked) {
  markLists.push_back(items);
  // Without markAnswer the list counts as cancelled. Otherwise markAnswer receives the initial
  // marks and chooses the result.
  if (!markAnswer) return std::nullopt;
  return markAnswer(marked);
}

void RecordingUi::ApplySkin(const Skin* skin) { skinsApplied.push_back(skin ? skin->name : std::string()); }

// Keeps the largest count told for each task. It returns false only for stopTask once done reaches
// stopAt: with stopAt 5, a count of 4 continues and 5 stops. An empty stopTask never stops
// anything.
bool RecordingUi::ReportProgress(const Cp1251String& task, long long done, long long) {
  long long& most = progress[task];
  most = std::max(most, done);
  return stopTask.empty() || task != stopTask || done < stopAt;
}

}  // namespace sirta::test
