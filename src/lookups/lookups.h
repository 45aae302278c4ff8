#pragma once
// Look-ups of the current employee's card accounts (EXT_SPIS) and
// questionnaire (ANK), shared by the printed form and the exchange file.
#include <cstdint>
#include <string>

#include "common/day_number.h"
#include "settings/app_context.h"

namespace sirta {

class Table;

Cp1251String SalaryAccount(AppContext& context);  // BNK_SCHET
Cp1251String CardNumber(AppContext& context);     // BNK_CARD
// A field of the employee's questionnaire record; empty when none. Leaves
// the table open on the record found.
Cp1251String AnkFieldText(AppContext& context, Table& table, const std::string& fieldName);
// Puts the questionnaire table (opened when closed) on the employee's
// record, the way the field look-ups find it; false when there is none.
// Leaves the table open.
bool GoToQuestionnaire(AppContext& context, Table& table);
// A date field of the questionnaire record; 0 when none. Closes the table.
DayNumber AnkFieldDate(AppContext& context, Table& table, const std::string& fieldName);

// The account for the bank chosen in the dialog, given its choice as read
// from [Bank] "iFilBik" and "sBikMan" (0: the salary bank); empty when there
// is none.
Cp1251String FindCardAccountFor(AppContext& context, int filBik, const Cp1251String& bikMan);

// The card look-ups' hold on EXT_SPIS, for a caller that keeps answers
// derived from them: a number that changes whenever they read the file
// again (0: they hold nothing), and whether what they hold still matches
// the files on disk (a look at the files: not for every employee).
std::uint64_t CardLookupsGeneration(AppContext& context);
bool CardLookupsCurrent(AppContext& context);

// The card and questionnaire look-ups keep what they read of EXT_SPIS and
// ANK in the run's context while the files stay unchanged; this makes the
// next look-up read them again.
void ReadLookupFilesAgain(AppContext& context);

// One pass of the report engine over the employees. Nothing else runs while
// it lasts, so the files behind the kept look-ups are checked for changes on
// disk at its first look-up only rather than at every one.
class LookupPass {
 public:
  explicit LookupPass(AppContext& context);
  ~LookupPass();
  LookupPass(const LookupPass&) = delete;
  LookupPass& operator=(const LookupPass&) = delete;

 private:
  LookupState& state_;
};

}  // namespace sirta
