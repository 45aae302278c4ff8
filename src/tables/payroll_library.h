#pragma once
// The payroll library (Ve_dll.dll of the payroll system): the only calls the
// program makes to it. Amounts are Money. The current employee is the one
// last given to SpisGoTo.
#include <cstdint>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/money.h"

namespace sirta {

class PayrollLibrary {
 public:
  virtual ~PayrollLibrary() = default;

  virtual void VeltaDataModCreat() = 0;
  virtual void VeltaDataModDestroy() = 0;
  // Makes the employee at this physical record of SPIS.DBF current.
  virtual void SpisGoTo(std::int32_t recordNumber) = 0;
  // The current employee's amount to transfer; kindCodes may be empty.
  virtual Money SumInHand(const Cp1251String& kindCodes) = 0;
  virtual Money SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) = 0;
  // Returns a handle for GetListSumNY.
  virtual std::int32_t MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth, bool firstHalf,
                                            std::int32_t reserved) = 0;
  // An unknown handle raises SirtaError.
  virtual std::int32_t GetListSumNY(std::int32_t handle) = 0;
  virtual Money SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex,
                                  std::int32_t lastHalfIndex, std::int32_t list) = 0;
  virtual void SelectKodYder() = 0;
  // "name kind-abbreviation" of the region with this two-character code.
  virtual Cp1251String zRegionName(const Cp1251String& regionCode) = 0;
  virtual void CallAskFile(const std::string& fileName) = 0;
  // The files the library has read its answers from so far (its ledger),
  // for a caller that keeps answers and checks them for changes; empty when
  // it cannot tell. After VeltaDataModCreat they are read afresh.
  virtual std::vector<std::string> InputFiles() const { return {}; }
};

}  // namespace sirta
