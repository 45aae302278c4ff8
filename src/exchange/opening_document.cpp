/*
 * Writes one employee's account-opening entry as Windows-1251 XML text, and writes the list's
 * footer. Names, passport, birth date and sex come from SPIS, and the passport's issue data from
 * the questionnaire table. Addresses come through the payroll library's address blocks, and the
 * bank codes and phone from the settings. Each entry is returned as a string, so the caller
 * decides where it is stored or compared before it reaches the file.
 */
#include "exchange/opening_document.h"

#include <string>

#include "common/text_utils.h"
#include "exchange/address_block.h"
#include "exchange/exchange_tags.h"
#include "lookups/lookups.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"

namespace sirta {

namespace {

// Write <УдостоверениеЛичности>: the passport from SPIS and the questionnaire.
void WriteIdentityDocument(Cp1251String& text, AppContext& context, const Table& spis) {
  // ank is taken as a non-const reference because AnkFieldDate and AnkFieldText take it that way.
  const ExchangeTags& t = Tags();
  Table& ank = context.catalogue->ApTAnk;
  XmlTag(text, t.identityDocument);
  ExchangeElement(text, t.documentKind, t.passportRf);
  // PASP holds "series number": the series is "12 34", the number starts at
  // the seventh character.
  const Cp1251String passport = spis.FieldText("PASP");
  // Example: "12 34 567890" gives series "12 34" and number "567890". A value of six characters or
  // fewer gives an empty number.
  ExchangeElement(text, t.series, passport.substr(0, 5));
  ExchangeElement(text, t.number, passport.size() > 6 ? passport.substr(6, 100) : Cp1251String());
  ExchangeElement(text, t.issueDate, IsoDateText(AnkFieldDate(context, ank, "PSP_DATE")));
  // Commas in the issuing authority are replaced by blanks.
  ExchangeElement(text, t.issuedBy, ReplaceAll(AnkFieldText(context, ank, "MBD"), ",", " "));
  const Cp1251String departmentCode = AnkFieldText(context, ank, "PSP_KPDR");
  // The department code is written only when it is not blank, unlike the other fields here, which
  // are written even when empty.
  if (!Trim(departmentCode).empty()) ExchangeElement(text, t.departmentCode, departmentCode);
  ExchangeElement(text, t.documentKindCode, spis.FieldText("KOD_DOC"));
  XmlEndTag(text, t.identityDocument);
}

}  // namespace

// Write one <Сотрудник> element of the account opening list.
Cp1251String WriteOpeningEntry(AppContext& context, const ExchangeSettings& settings, int count) {
  const ExchangeTags& t = Tags();
  const Table& spis = context.catalogue->ApTSpis;
  const Table& firma = context.catalogue->ApTFirma;
  PayrollLibrary& library = *context.library;
  const Cp1251String surname = spis.FieldText("SURNAME");
  const Cp1251String name = spis.FieldText("NAME");

  Cp1251String text;
  text.reserve(4096);
  // count is the number of entries already written, so the first employee gets number 1.
  XmlTag(text, t.employee + XmlAttribute(t.employeeNumber, std::to_string(count + 1)));
  ExchangeElement(text, t.surname, surname);
  ExchangeElement(text, t.name, name);
  ExchangeElement(text, t.patronymic, spis.FieldText("PATRON"));
  ExchangeElement(text, t.bankOffice, settings.bankOffice);
  // The branch is cut to its first four characters here; the salary entry writes it uncut.
  ExchangeElement(text, t.bankBranch, settings.bankBranch.substr(0, 4));
  XmlTag(text, t.depositKind);
  WriteIdentityDocument(text, context, spis);
  ExchangeElement(text, t.birthDate, IsoDateText(spis.FieldDate("DAT_BORN")));
  ExchangeElement(text, t.sex, spis.FieldLogical("MAN") ? t.male : t.female);

  WriteAddressGroup(text, t.workAddress, firma, AddressBlockOf(library, firma));
  ExchangeElement(text, t.position, t.employeePosition);
  text += WritePlaceOfBirth(context);
  // Registration and residence are the same address in the payroll tables.
  const Cp1251String home = AddressBlockOf(library, spis);
  // One address block, computed once, serves both the registration and the residence groups.
  WriteAddressGroup(text, t.registrationAddress, spis, home);
  WriteAddressGroup(text, t.residenceAddress, spis, home);

  // The work phone is left out when the settings give none, while the home phone is always the
  // fixed string of zeros.
  if (!settings.accountantPhone.empty()) ExchangeElement(text, t.workPhone, settings.accountantPhone);
  ExchangeElement(text, t.homePhone, "0000000000");
  text += WriteEmbossedName(name, surname);
  ExchangeElement(text, t.resident, "true");
  ExchangeElement(text, t.citizenship, t.russia);
  ExchangeElement(text, t.populationCategory, "207");
  XmlEndTag(text, t.employee);
  return text;
}

// Write the end of <ОткрытиеСчетов> and <КонтрольныеСуммы>.
Cp1251String WriteOpeningFooter(int count) {
  // Closes the root as well as the list, so nothing may follow this text in the file.
  const ExchangeTags& t = Tags();
  Cp1251String text;
  XmlEndTag(text, t.openingList);
  XmlTag(text, t.controlSums);
  ExchangeElement(text, t.recordCount, std::to_string(count));
  ExchangeElement(text, t.total, "0");
  XmlEndTag(text, t.controlSums);
  XmlEndTag(text, t.root);
  return text;
}

}  // namespace sirta
