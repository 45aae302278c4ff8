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

}  // namespace sirta
