#include "exchange/envelope.h"

#include "common/text_utils.h"
#include "exchange/exchange_tags.h"
#include "tables/catalogue.h"

namespace sirta {

// Write the XML declaration, the <СчетаПК> start tag and the list start tag.
Cp1251String WriteRootHeader(AppContext& context, const ExchangeSettings& settings,
                             const Cp1251String& listElement) {
  const ExchangeTags& t = Tags();
  Cp1251String text;
  XmlTag(text, "?xml version=\"1.0\" encoding=\"windows-1251\" ?");

  const Table& firma = context.catalogue->ApTFirma;
  // A double quote in the name becomes a blank, as in every file sent so far.
  const Cp1251String organisation = ReplaceCharWith(firma.FieldText("NAME"), '"', ' ');
  const Cp1251String inn = firma.FieldText("INN");

  Cp1251String root = t.root;
  root += XmlAttribute(Win1251("ДатаФормирования"), IsoDateText(settings.stateDate));
  root += XmlAttribute(Win1251("НомерДоговора"), settings.contractNumber);
  root += XmlAttribute(Win1251("НаименованиеОрганизации"), organisation);
  root += XmlAttribute(Win1251("ИНН"), inn);
  root += XmlAttribute(Win1251("РасчетныйСчетОрганизации"), settings.settlementAccount);
  root += XmlAttribute(Win1251("БИК"), settings.bik);
  root += XmlAttribute(Win1251("ИдПервичногоДокумента"), NewGuidText());
  XmlTag(text, root);
  XmlTag(text, listElement);
  return text;
}

}  // namespace sirta
