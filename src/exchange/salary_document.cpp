#include "exchange/salary_document.h"

#include <string>

#include "common/text_utils.h"
#include "exchange/exchange_tags.h"
#include "lookups/lookups.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"

namespace sirta {

// Write one <Сотрудник> element of the salary credit list.
Cp1251String WriteSalaryEntry(AppContext& context, const ExchangeSettings& settings, int count, Money amount) {
  const ExchangeTags& t = Tags();
  const Table& spis = context.catalogue->ApTSpis;
  Cp1251String text;
  text.reserve(512);
  XmlTag(text, t.employee + XmlAttribute(t.employeeNumber, std::to_string(count + 1)));
  ExchangeElement(text, t.surname, spis.FieldText("SURNAME"));
  ExchangeElement(text, t.name, spis.FieldText("NAME"));
  ExchangeElement(text, t.patronymic, spis.FieldText("PATRON"));
  ExchangeElement(text, t.bankOffice, settings.bankOffice);
  ExchangeElement(text, t.bankBranch, settings.bankBranch);
  ExchangeElement(text, t.account, FindCardAccountFor(context, settings.cardBankChoice, settings.chosenBik));
  ExchangeElement(text, t.amount, MoneyText(amount));
  // Rounded before the test, so that a withholding below half a kopeck does
  // not show up as "0.00".
  const Money withheld = context.library->SumInHandVid(settings.writKinds, 1).RoundedToKopecks();
  if (withheld.IsPositive()) ExchangeElement(text, t.withheld, MoneyText(withheld));
  XmlEndTag(text, t.employee);
  return text;
}

// Write the end of <ЗачислениеЗарплаты>, the income kind and <КонтрольныеСуммы>.
Cp1251String WriteSalaryFooter(const ExchangeSettings& settings, int count, Money total) {
  const ExchangeTags& t = Tags();
  Cp1251String text;
  XmlEndTag(text, t.salaryList);
  ExchangeElement(text, t.creditKind, "01");
  ExchangeElement(text, t.incomeKind, std::to_string(settings.incomeKind > 0 ? settings.incomeKind : 1));
  XmlTag(text, t.controlSums);
  ExchangeElement(text, t.recordCount, std::to_string(count));
  ExchangeElement(text, t.total, MoneyText(total));
  XmlEndTag(text, t.controlSums);
  XmlEndTag(text, t.root);
  return text;
}

}  // namespace sirta
