#pragma once
// The payroll library of the tests: it answers amounts chosen by the
// employee's physical record number (the last one given to SpisGoTo) and
// records every call.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/money.h"
#include "tables/payroll_library.h"

namespace sirta::test {

class RecordingLibrary : public PayrollLibrary {
 public:
  // --- what it answers ---------------------------------------------------
  std::map<std::int32_t, Money> amounts;         // SumInHand
  std::map<std::int32_t, Money> deductions;      // SumInHandVid and SumYderHalfForKod
  std::map<Cp1251String, Cp1251String> regions;  // zRegionName: code -> name
  std::function<void()> onSelectKodYder;         // while the deduction kinds are chosen
  bool failCreate = false;                       // VeltaDataModCreat raises SirtaError
  std::vector<std::string> inputFiles;           // InputFiles: the files its answers come from
  std::vector<std::int32_t> failWrit;            // records whose SumInHandVid raises SirtaError

  // --- what it records -----------------------------------------------------
  std::vector<std::string> calls;  // every call with its arguments: "SpisGoTo(3)"
  std::vector<std::string>* events = nullptr;  // when set, every call goes there too
  std::vector<std::int32_t> visited;           // SpisGoTo arguments
  std::vector<Cp1251String> netKinds;          // SumInHand arguments
  std::vector<Cp1251String> writKinds;         // SumInHandVid arguments
  std::vector<std::string> handedOver;         // CallAskFile arguments
  std::int32_t current = 0;                    // the record of the last SpisGoTo

  void VeltaDataModCreat() override;
  void VeltaDataModDestroy() override { Record("VeltaDataModDestroy"); }
  void SpisGoTo(std::int32_t recordNumber) override;
  Money SumInHand(const Cp1251String& kindCodes) override;
  Money SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) override;
  // The list of half-year sums is 700 + the record; its contents 900 + the record.
  std::int32_t MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth, bool firstHalf,
                                    std::int32_t reserved) override;
  std::int32_t GetListSumNY(std::int32_t handle) override;
  Money SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex, std::int32_t lastHalfIndex,
                          std::int32_t list) override;
  void SelectKodYder() override;
  Cp1251String zRegionName(const Cp1251String& regionCode) override;
  void CallAskFile(const std::string& fileName) override;
  std::vector<std::string> InputFiles() const override { return inputFiles; }

 private:
  void Record(const std::string& call);
  Money Deduction() const;
};

}  // namespace sirta::test
