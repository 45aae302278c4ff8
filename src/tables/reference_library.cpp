#include "tables/reference_library.h"

#include "common/errors.h"

namespace sirta {

struct ReferencePayrollLibrary::State {};

ReferencePayrollLibrary::ReferencePayrollLibrary(AppContext& context)
    : context_(context), state_(std::make_unique<State>()) {}
ReferencePayrollLibrary::~ReferencePayrollLibrary() = default;

void ReferencePayrollLibrary::VeltaDataModCreat() {}
void ReferencePayrollLibrary::VeltaDataModDestroy() {}
void ReferencePayrollLibrary::SpisGoTo(std::int32_t) {}
Money ReferencePayrollLibrary::SumInHand(const Cp1251String&) { return Money(); }
Money ReferencePayrollLibrary::SumInHandVid(const Cp1251String&, std::int32_t) { return Money(); }
std::int32_t ReferencePayrollLibrary::MakeListSumNY_OnHalf(std::int32_t, std::int32_t, bool, std::int32_t) {
  return 1;
}
std::int32_t ReferencePayrollLibrary::GetListSumNY(std::int32_t handle) {
  if (handle != 1) throw SirtaError("unknown list handle");
  return 1;
}
Money ReferencePayrollLibrary::SumYderHalfForKod(const Cp1251String&, std::int32_t, std::int32_t, std::int32_t) {
  return Money();
}
void ReferencePayrollLibrary::SelectKodYder() {}
Cp1251String ReferencePayrollLibrary::zRegionName(const Cp1251String&) { return Cp1251String(); }
void ReferencePayrollLibrary::CallAskFile(const std::string&) {}

}  // namespace sirta
