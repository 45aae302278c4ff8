/*
 * Declares ReferencePayrollLibrary, which implements each PayrollLibrary override and keeps its
 * own data in a State struct defined only in the source file. It holds the AppContext by
 * reference, so the context must outlive the library.
 */
#pragma once
// The reference implementation of the payroll library: answers from the
// ledger table of the year directory (see README).
#include <memory>

#include "settings/app_context.h"
#include "tables/payroll_library.h"

namespace sirta {

class ReferencePayrollLibrary : public PayrollLibrary {
 public:
  explicit ReferencePayrollLibrary(AppContext& context);
  ~ReferencePayrollLibrary() override;

  void VeltaDataModCreat() override;
  void VeltaDataModDestroy() override;
  void SpisGoTo(std::int32_t recordNumber) override;
  Money SumInHand(const Cp1251String& kindCodes) override;
  Money SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) override;
  std::int32_t MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth, bool firstHalf,
                                    std::int32_t reserved) override;
  std::int32_t GetListSumNY(std::int32_t handle) override;
  Money SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex, std::int32_t lastHalfIndex,
                          std::int32_t list) override;
  void SelectKodYder() override;
  Cp1251String zRegionName(const Cp1251String& regionCode) override;
  void CallAskFile(const std::string& fileName) override;
  std::vector<std::string> InputFiles() const override;

 private:
  // Defined in the source file, so what the library keeps between calls can change without
  // touching this header.
  struct State;
  // A reference, never owned: the library cannot be rebound to another context after construction.
  AppContext& context_;
  // Owned here and released with the library; the out-of-line destructor lets State stay
  // incomplete in this header.
  std::unique_ptr<State> state_;
};

}  // namespace sirta
