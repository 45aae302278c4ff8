/*
 * Builds the Russian texts of the long-work windows, with counts grouped by thousands.
 */
#include "ui/model/progress_texts.h"

#include <string>

namespace sirta {

Cp1251String RussianCount(long long count) {
  const std::string digits = std::to_string(count < 0 ? -count : count);
  Cp1251String text = count < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose distance from the end is a multiple of three:
    // 150000 has six digits, so one goes before index 3, giving 150 000.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '\xA0';  // no-break space in Windows-1251
    text += digits[i];
  }
  return text;
}

Cp1251String ProgressLabel(const Cp1251String& task, long long done, long long total) {
  Cp1251String label = task + "\n" + Win1251("Обработано сотрудников: ") + RussianCount(done);
  // A total of zero or less counts as unknown and leaves off the " из M" part.
  if (total > 0) label += Win1251(" из ") + RussianCount(total);
  return label;
}

Cp1251String ProgressCaption() { return Win1251("Подготовка"); }

Cp1251String PrintProgressCaption() { return Win1251("Печать"); }

Cp1251String PrintProgressLabel(long long printed, long long total) {
  Cp1251String label = Win1251("Печать отчета\nНапечатано страниц: ") + RussianCount(printed);
  if (total > 0) label += Win1251(" из ") + RussianCount(total);
  return label;
}

}  // namespace sirta
