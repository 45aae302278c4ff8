#pragma once
// The envelope of both exchange documents: the XML declaration, the root
// element "СчетаПК" with its seven attributes and the list start tag.
#include "common/codepage.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

// The three envelope lines; reads FIRMA's current record and takes a new GUID.
Cp1251String WriteRootHeader(AppContext& context, const ExchangeSettings& settings,
                             const Cp1251String& listElement);

}  // namespace sirta
