#pragma once
// Russian for Qt's own windows (folder browser, print dialog, the edit
// boxes' menu, the calendar) whatever the system's language.
#include <QString>

namespace sirta {

// Sets the Russian locale for dates and numbers and loads Qt's Russian
// translation "qtbase_ru.qm" from `directory` (Qt's translations folder when
// empty). A missing translation is said in one line on standard error; the
// windows then keep Qt's English texts. True when the translation loaded.
bool UseRussianForQt(const QString& directory = QString());

}  // namespace sirta
