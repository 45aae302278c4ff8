/*
 * Stands in for the payroll library. Every call appends its name and arguments to calls, and to
 * events when set. Amounts come from maps keyed by current, the record given to the last SpisGoTo,
 * so tests choose values per record by calling SpisGoTo first.
 */
#include "support/recording_library.h"

#include <algorithm>

#include "common/errors.h"

namespace sirta::test {

// The shared events list lets a test interleave library calls with screen events in one order.
void RecordingLibrary::Record(const std::string& call) {
  calls.push_back(call);
  if (events) events->push_back(call);
}

// A record with no entry yields a default Money.
Money RecordingLibrary::Deduction() const {
  auto it = deductions.find(current);
  return it == deductions.end() ? Money() : it->second;
}

// The call is recorded before failCreate throws, so a failed creation still shows in calls.
void RecordingLibrary::VeltaDataModCreat() {
  Record("VeltaDataModCreat");
  if (failCreate) throw SirtaError("library failed");
}

void RecordingLibrary::SpisGoTo(std::int32_t recordNumber) {
  current = recordNumber;
  visited.push_back(recordNumber);
  Record("SpisGoTo(" + std::to_string(recordNumber) + ")");
}

Money RecordingLibrary::SumInHand(const Cp1251String& kindCodes) {
  netKinds.push_back(kindCodes);
  Record("SumInHand(" + kindCodes + ")");
  auto it = amounts.find(current);
  return it == amounts.end() ? Money() : it->second;
}

Money RecordingLibrary::SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) {
  writKinds.push_back(kindCode);
  Record("SumInHandVid(" + kindCode + "," + std::to_string(flag) + ")");
  // The throw comes after the argument and the call are recorded, so a failing record still
  // appears in writKinds and calls.
  if (std::find(failWrit.begin(), failWrit.end(), current) != failWrit.end())
    throw SirtaError(Win1251("Библиотека расчета зарплаты: удержания записи ") + std::to_string(current) +
                     Win1251(" не прочитаны"));
  return Deduction();
}

std::int32_t RecordingLibrary::MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth, bool firstHalf,
                                                    std::int32_t reserved) {
  Record("MakeListSumNY_OnHalf(" + std::to_string(firstMonth) + "," + std::to_string(lastMonth) + "," +
         (firstHalf ? "1" : "0") + "," + std::to_string(reserved) + ")");
  // For example, after SpisGoTo(3) this returns 703.
  return 700 + current;
}

std::int32_t RecordingLibrary::GetListSumNY(std::int32_t handle) {
  Record("GetListSumNY(" + std::to_string(handle) + ")");
  // The handle must come from MakeListSumNY_OnHalf on the same record. A SpisGoTo between the two
  // calls changes current and makes this throw. For record 3, handle 703 gives 903.
  if (handle != 700 + current) throw SirtaError("unknown list handle");
  return 900 + current;
}

Money RecordingLibrary::SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex,
                                          std::int32_t lastHalfIndex, std::int32_t list) {
  Record("SumYderHalfForKod(" + kindCodes + "," + std::to_string(firstHalfIndex) + "," +
         std::to_string(lastHalfIndex) + "," + std::to_string(list) + ")");
  return Deduction();
}

void RecordingLibrary::SelectKodYder() {
  Record("SelectKodYder");
  if (onSelectKodYder) onSelectKodYder();
}

Cp1251String RecordingLibrary::zRegionName(const Cp1251String& regionCode) {
  Record("zRegionName(" + regionCode + ")");
  auto it = regions.find(regionCode);
  // An unknown code yields an empty name.
  return it == regions.end() ? Cp1251String() : it->second;
}

void RecordingLibrary::CallAskFile(const std::string& fileName) {
  handedOver.push_back(fileName);
  Record("CallAskFile(" + fileName + ")");
}

}  // namespace sirta::test
