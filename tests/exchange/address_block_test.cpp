// The locality block: which levels are written and how each is cut into
// name and abbreviation.
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "exchange/address_block.h"
#include "exchange/support/exchange_fixture.h"

namespace sirta::exchange_test {
namespace {

// Turns a UTF-8 literal into the Windows-1251 bytes that WriteAddressBlock takes and returns.
std::string W(const std::string& utf8) { return Win1251(utf8); }

// Builds one expected level as the writer lays it out, with CRLF after each line; for example
// Part("Улица", "Улица", "Ленина", "ул") gives
// "<Улица>\r\n<УлицаНазвание>Ленина</УлицаНазвание>\r\n<УлицаСокращение>ул</УлицаСокращение>\r\n</Улица>\r\n".
std::string Part(const std::string& group, const std::string& prefix, const std::string& name,
                 const std::string& abbreviation) {
  return "<" + group + ">\r\n<" + prefix + "Название>" + name + "</" + prefix + "Название>\r\n<" + prefix +
         "Сокращение>" + abbreviation + "</" + prefix + "Сокращение>\r\n</" + group + ">\r\n";
}

// Each value is cut at its last blank into name and abbreviation ("Мира & Ко <ул>" gives "Мира &
// Ко" and "<ул>"), and a value with no blank goes whole into the abbreviation. A region code with
// no library name still writes an empty region pair.
TEST(AddressBlock, RepeatedLevelsAreDroppedInOrder) {
  test::RecordingLibrary library;
  // Region names come from the recording library by code; "99" is left out so that the
  // unknown-region case finds nothing.
  library.regions = {{"77", W("Москва г")}, {"78", W("Санкт-Петербург г")}, {"50", W("Московская обл")}};
  // Empty strings stand for levels the employee does not have, and those levels write no group at
  // all.
  struct Case {
    const char* what;
    std::string region, district, town, locality, street;
    std::string expected;  // UTF-8
  } cases[] = {
      {"Moscow as town", "77", "", "Москва г", "", "", Part("Регион", "Регион", "Москва", "г")},
      {"Moscow as district, locality kept", "77", "Москва г", "", "Зеленоград г", "Ленина ул",
       Part("Регион", "Регион", "Москва", "г") + Part("НаселенныйПункт", "НаселенныйПункт", "Зеленоград", "г") +
           Part("Улица", "Улица", "Ленина", "ул")},
      {"Petersburg twice", "78", "Санкт-Петербург г", "Санкт-Петербург г", "Песочный п", "",
       Part("Регион", "Регион", "Санкт-Петербург", "г") + Part("НаселенныйПункт", "НаселенныйПункт", "Песочный", "п")},
      {"district equal to town", "50", "Клин г", "Клин г", "", "",
       Part("Регион", "Регион", "Московская", "обл") + Part("Город", "Город", "Клин", "г")},
      {"locality equal to district", "50", "Клинский р-н", "", "Клинский р-н", "",
       Part("Регион", "Регион", "Московская", "обл") + Part("Район", "Район", "Клинский", "р-н")},
      {"locality equal to town", "50", "", "Клин г", "Клин г", "",
       Part("Регион", "Регион", "Московская", "обл") + Part("Город", "Город", "Клин", "г")},
      {"Moscow rule only for 77", "50", "Москва г", "", "", "",
       Part("Регион", "Регион", "Московская", "обл") + Part("Район", "Район", "Москва", "г")},
      {"comparison is case-sensitive", "50", "клин г", "Клин г", "", "",
       Part("Регион", "Регион", "Московская", "обл") + Part("Район", "Район", "клин", "г") +
           Part("Город", "Город", "Клин", "г")},
      {"street without a blank", "50", "", "", "", "Арбат",
       Part("Регион", "Регион", "Московская", "обл") + Part("Улица", "Улица", "", "Арбат")},
      {"unknown region", "99", "", "", "", "", Part("Регион", "Регион", "", "")},
      {"escaped values", "50", "", "", "", "Мира & Ко <ул>",
       Part("Регион", "Регион", "Московская", "обл") + Part("Улица", "Улица", "Мира & Ко", "<ул>")},
  };
  for (const Case& c : cases) {
    const std::string produced =
        WriteAddressBlock(library, W(c.region), W(c.district), W(c.town), W(c.locality), W(c.street));
    std::string expected = W(c.expected);
    // Part puts its text in raw, so the escaped case replaces its expectation with the entity
    // forms the writer must produce for &, < and >.
    if (std::string(c.what) == "escaped values") {
      expected = W(Part("Регион", "Регион", "Московская", "обл") +
                   Part("Улица", "Улица", "Мира &amp; Ко", "&lt;ул&gt;"));
    }
    // Both sides are turned back into UTF-8 before comparing, so a failure prints readable text
    // labelled with the case name.
    EXPECT_EQ(AnsiToUtf8(produced), AnsiToUtf8(expected)) << c.what;
  }
}

// Names are transliterated into Latin capitals ("Щукин" gives "SHCHUKIN", "Юрий" gives "YURIY"). A
// double quote becomes &quot; and & becomes &amp;, while an apostrophe is kept as is. Empty inputs
// still write both attributes, empty.
TEST(AddressBlock, EmbossedNameInLatinCapitals) {
  struct Case {
    const char* name;
    const char* surname;
    const char* line;
  } cases[] = {
      {"Иван", "Петров", "<ЭмбоссированныйТекст Поле1=\"IVAN\" Поле2=\"PETROV\"/>\r\n"},
      {"Юрий", "Щукин", "<ЭмбоссированныйТекст Поле1=\"YURIY\" Поле2=\"SHCHUKIN\"/>\r\n"},
      {"Ли\"за", "O'Нил & Co", "<ЭмбоссированныйТекст Поле1=\"LI&quot;ZA\" Поле2=\"O'NIL &amp; CO\"/>\r\n"},
      {"", "", "<ЭмбоссированныйТекст Поле1=\"\" Поле2=\"\"/>\r\n"},
  };
  // The expected lines are UTF-8 literals, so only the produced Windows-1251 line is converted
  // before comparing.
  for (const Case& c : cases)
    EXPECT_EQ(AnsiToUtf8(WriteEmbossedName(W(c.name), W(c.surname))), c.line) << c.surname;
}

}  // namespace
}  // namespace sirta::exchange_test
