#pragma once
// The text of the window of long work, made the same way by every window
// layer.
#include "common/codepage.h"

namespace sirta {

// A count with its thousands apart, as Russian writes it: "150 000" (the
// blanks do not break).
Cp1251String RussianCount(long long count);
// The task, then "Обработано сотрудников: N" and " из M" when the whole is
// known, on the second line.
Cp1251String ProgressLabel(const Cp1251String& task, long long done, long long total);
// The caption of the window of long work over the employees.
Cp1251String ProgressCaption();
// Printing a report page by page: the window's caption, and "Печать отчета"
// with "Напечатано страниц: N из M" on the second line.
Cp1251String PrintProgressCaption();
Cp1251String PrintProgressLabel(long long printed, long long total);

}  // namespace sirta
