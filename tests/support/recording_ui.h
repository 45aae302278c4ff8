#pragma once
// A user interface that records what it is asked and answers as told.
#include <string>
#include <vector>

#include "common/user_interface.h"

namespace sirta::test {

struct RecordedMessage {
  Cp1251String text;
  Cp1251String caption;
  MessageKind kind;
};

class RecordingUserInterface : public UserInterface {
 public:
  std::vector<RecordedMessage> messages;
  std::vector<std::string>* events = nullptr;  // when set, every box adds "box: <text>"

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned, int) override {
    Record(text, "", kind);
    return kButtonYes;
  }
  void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) override {
    Record(text, caption, kind);
  }
  bool RunConditionsDialog(TFormYslBnk&) override { return true; }
  void ShowReportPreview(const PreparedReport&, const std::string&) override {}
  std::optional<std::vector<bool>> MarkItems(const Cp1251String&, const std::vector<Cp1251String>&,
                                             const std::vector<bool>& marked) override {
    return marked;
  }
  void OpenWebAddress(const std::string&) override {}
  void ShowHelp(int) override {}
  void ApplySkin(const Skin*) override {}
  Rgb SystemWindowColour() const override { return {255, 255, 255}; }
  Rgb SystemButtonFaceColour() const override { return {240, 240, 240}; }

 private:
  void Record(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) {
    messages.push_back({text, caption, kind});
    if (events) events->push_back("box: " + text);
  }
};

}  // namespace sirta::test
