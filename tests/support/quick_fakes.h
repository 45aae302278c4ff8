#pragma once
// Stand-ins that answer at once, for benchmarks and long runs: the times
// measured are then those of the program itself.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/money.h"
#include "common/user_interface.h"
#include "tables/payroll_library.h"

namespace sirta::test {

// Net pay of 1000 roubles and some kopecks by record; every `withheldEvery`
// record has 1500 roubles withheld by writ, every `halfDeductionEvery`
// record 1500 roubles of half-year deductions (0: none).
class QuickLibrary : public PayrollLibrary {
 public:
  int withheldEvery = 0;
  int halfDeductionEvery = 0;
  std::string handedOver;  // the last file given to CallAskFile

  void VeltaDataModCreat() override {}
  void VeltaDataModDestroy() override {}
  void SpisGoTo(std::int32_t recordNumber) override { current_ = recordNumber; }
  Money SumInHand(const Cp1251String&) override { return Money::FromKopecks(100000 + current_ % 997); }
  Money SumInHandVid(const Cp1251String&, std::int32_t) override { return Every(withheldEvery); }
  std::int32_t MakeListSumNY_OnHalf(std::int32_t, std::int32_t, bool, std::int32_t) override { return 1; }
  std::int32_t GetListSumNY(std::int32_t handle) override { return handle; }
  Money SumYderHalfForKod(const Cp1251String&, std::int32_t, std::int32_t, std::int32_t) override {
    return Every(halfDeductionEvery);
  }
  void SelectKodYder() override {}
  Cp1251String zRegionName(const Cp1251String&) override { return "Region obl"; }
  void CallAskFile(const std::string& fileName) override { handedOver = fileName; }

 private:
  Money Every(int every) const {
    return every > 0 && current_ % every == 0 ? Money::FromRoubles(1500) : Money();
  }
  std::int32_t current_ = 0;
};

// Gives every question the same answer and the conditions dialog a fixed
// outcome; messages (and, when echoQuestions, questions) go to standard
// error.
class QuietUi : public UserInterface {
 public:
  QuietUi(MessageButton answer, bool dialogAnswer) : answer_(answer), dialogAnswer_(dialogAnswer) {}
  bool echoQuestions = true;

  MessageButton AskMessage(const Cp1251String& text, MessageKind, unsigned, int) override {
    if (echoQuestions) std::fprintf(stderr, "message: %s\n", text.c_str());
    return answer_;
  }
  void ShowMessage(const Cp1251String& text, const Cp1251String&, MessageKind) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  bool RunConditionsDialog(TFormYslBnk&) override { return dialogAnswer_; }
  void ShowReportPreview(const PreparedReport&, const std::string&) override {}
  std::optional<std::vector<bool>> MarkItems(const Cp1251String&, const std::vector<Cp1251String>&,
                                             const std::vector<bool>&) override {
    return std::nullopt;
  }
  void OpenWebAddress(const std::string&) override {}
  void ShowHelp(int) override {}
  void ApplySkin(const Skin*) override {}
  Rgb SystemWindowColour() const override { return {}; }
  Rgb SystemButtonFaceColour() const override { return {}; }

 private:
  MessageButton answer_;
  bool dialogAnswer_;
};

}  // namespace sirta::test
