/*
 * Implements UserInterface for tests. Each message, whether asked or only shown, is appended to
 * shown, and AskMessage always answers yes. MarkItems stores the offered list and returns
 * markAnswer's result for the starting marks, or nothing when markAnswer is unset. ApplySkin
 * stores the skin's name. Previews, help and web addresses do nothing, and the conditions dialog
 * always returns false.
 */
#pragma once
// A user interface that records what the code shows and answers from a
// script; system colours are fixed so that tests can tell them apart.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/user_interface.h"
#include "settings/look.h"

namespace sirta::test_support {

class FakeUi : public UserInterface {
 public:
  // Returned as the system window and button-face colours, so tests can compare EditColor against
  // them.
  static constexpr Rgb kWindow{250, 250, 250};
  static constexpr Rgb kButtonFace{200, 200, 200};

  struct Shown {
    Cp1251String text;
    MessageKind kind;
  };
  std::vector<Shown> shown;
  std::vector<std::string> skinsApplied;  // skin names; "" for none
  std::vector<std::vector<Cp1251String>> markLists;
  // Set by a test to answer a marking dialog; it receives the marks the dialog started with.
  std::function<std::optional<std::vector<bool>>(const std::vector<bool>&)> markAnswer;

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned, int) override {
    shown.push_back({text, kind});
    return kButtonYes;
  }
  void ShowMessage(const Cp1251String& text, const Cp1251String&, MessageKind kind) override {
    shown.push_back({text, kind});
  }
  bool RunConditionsDialog(TFormYslBnk&) override { return false; }
  void ShowReportPreview(const PreparedReport&, const std::string&) override {}
  std::optional<std::vector<bool>> MarkItems(const Cp1251String&, const std::vector<Cp1251String>& items,
                                             const std::vector<bool>& marked) override {
    markLists.push_back(items);
    if (!markAnswer) return std::nullopt;
    return markAnswer(marked);
  }
  void OpenWebAddress(const std::string&) override {}
  void ShowHelp(int) override {}
  void ApplySkin(const Skin* skin) override { skinsApplied.push_back(skin ? skin->name : std::string()); }
  Rgb SystemWindowColour() const override { return kWindow; }
  Rgb SystemButtonFaceColour() const override { return kButtonFace; }
};

}  // namespace sirta::test_support
