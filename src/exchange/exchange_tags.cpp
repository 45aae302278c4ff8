/*
 * Builds the table of element names and fixed values once, on the first call to Tags, and gives
 * every writer that same instance. It also rewrites the one byte Windows-1251 leaves without a
 * character before a value reaches the file: ExchangeElement does this for element values, and
 * Writable1251 does it for attribute values.
 */
#include "exchange/exchange_tags.h"

namespace sirta {

namespace {

// Each name is converted from its literal by Win1251 only here, so no writer converts text for
// each employee. The last six fields hold element values, not element names.
ExchangeTags MakeTags() {
  ExchangeTags t;
  t.root = Win1251("СчетаПК");
  t.salaryList = Win1251("ЗачислениеЗарплаты");
  t.openingList = Win1251("ОткрытиеСчетов");
  t.employee = Win1251("Сотрудник");
  t.employeeNumber = Win1251("Нпп");
  t.surname = Win1251("Фамилия");
  t.name = Win1251("Имя");
  t.patronymic = Win1251("Отчество");
  t.bankOffice = Win1251("ОтделениеБанка");
  t.bankBranch = Win1251("ФилиалОтделенияБанка");
  t.account = Win1251("ЛицевойСчет");
  t.amount = Win1251("Сумма");
  t.withheld = Win1251("ОбщаяСуммаУдержаний");
  t.creditKind = Win1251("ВидЗачисления");
  t.incomeKind = Win1251("КодВидаДохода");
  t.controlSums = Win1251("КонтрольныеСуммы");
  t.recordCount = Win1251("КоличествоЗаписей");
  t.total = Win1251("СуммаИтого");
  // This name carries three fixed attributes and ends in "/", so a writer passes it to XmlTag and
  // writes no matching XmlEndTag.
  t.depositKind = Win1251("ВидВклада КодВидаВклада=\"50\" КодПодвидаВклада=\"2\" КодВалюты=\"810\" /");
  t.identityDocument = Win1251("УдостоверениеЛичности");
  t.documentKind = Win1251("ВидДокумента");
  t.series = Win1251("Серия");
  t.number = Win1251("Номер");
  t.issueDate = Win1251("ДатаВыдачи");
  t.issuedBy = Win1251("КемВыдан");
  t.departmentCode = Win1251("КодПодразделения");
  t.documentKindCode = Win1251("КодВидаДокумента");
  t.birthDate = Win1251("ДатаРождения");
  t.sex = Win1251("Пол");
  t.position = Win1251("Должность");
  t.homePhone = Win1251("ДомашнийТелефон");
  t.workPhone = Win1251("РабочийТелефон");
  t.embossed = Win1251("ЭмбоссированныйТекст");
  t.field1 = Win1251("Поле1");
  t.field2 = Win1251("Поле2");
  t.resident = Win1251("Резидент");
  t.citizenship = Win1251("Гражданство");
  t.populationCategory = Win1251("КатегорияНаселения");
  t.workAddress = Win1251("АдресМестаРаботы");
  t.registrationAddress = Win1251("АдресПрописки");
  t.residenceAddress = Win1251("АдресПроживания");
  t.birthPlace = Win1251("МестоРождения");
  t.postcode = Win1251("Индекс");
  t.country = Win1251("Страна");
  t.countryName = Win1251("СтранаНазвание");
  t.house = Win1251("Дом");
  t.building = Win1251("Корпус");
  t.flat = Win1251("Квартира");
  t.region = Win1251("Регион");
  t.regionName = Win1251("РегионНазвание");
  t.regionShort = Win1251("РегионСокращение");
  t.district = Win1251("Район");
  t.districtName = Win1251("РайонНазвание");
  t.districtShort = Win1251("РайонСокращение");
  t.town = Win1251("Город");
  t.townName = Win1251("ГородНазвание");
  t.townShort = Win1251("ГородСокращение");
  t.locality = Win1251("НаселенныйПункт");
  t.localityName = Win1251("НаселенныйПунктНазвание");
  t.localityShort = Win1251("НаселенныйПунктСокращение");
  t.street = Win1251("Улица");
  t.streetName = Win1251("УлицаНазвание");
  t.streetShort = Win1251("УлицаСокращение");
  t.passportRf = Win1251("Паспорт РФ");
  t.employeePosition = Win1251("сотрудник");
  t.russianFederation = Win1251("Российская Федерация");
  t.russia = Win1251("РОССИЯ");
  t.male = Win1251("М");
  t.female = Win1251("Ж");
  return t;
}

}  // namespace

// Returns the value itself when the byte is absent. Only otherwise is a copy made, with each
// occurrence replaced: three bytes "a", 0x98, "b" become "a?b".
Cp1251String Writable1251(const Cp1251String& value) {
  if (value.find('\x98') == Cp1251String::npos) return value;
  Cp1251String out = value;
  for (char& c : out)
    if (c == '\x98') c = '?';
  return out;
}

// Searches first, so that the common case hands the caller's string straight to XmlElement without
// building the copy Writable1251 returns.
void ExchangeElement(Cp1251String& buffer, const Cp1251String& tag, const Cp1251String& value) {
  if (value.find('\x98') == Cp1251String::npos) XmlElement(buffer, tag, value);
  else XmlElement(buffer, tag, Writable1251(value));
}

// A function-local static: MakeTags runs once, on the first call, and the language makes that
// initialisation happen once even when threads race. Every later call returns the same object.
const ExchangeTags& Tags() {
  static const ExchangeTags tags = MakeTags();
  return tags;
}

}  // namespace sirta
