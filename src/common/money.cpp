/*
 * Parses decimal text into Money's count of ten-thousandths and rounds amounts to whole kopecks; a
 * result outside Money's range is refused or raises MoneyOverflow.
 */
#include "common/money.h"

#include <limits>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/text_utils.h"

namespace sirta {

void ThrowMoneyOverflow() {
  throw MoneyOverflow(Win1251("Сумма вне допустимых пределов (по модулю не более 922 337 203 685 477 руб.)"));
}

std::optional<Money> Money::Parse(std::string_view text) {
  // The default rules refuse a comma and a fifth decimal, so "10,5" and "1.00005" both give
  // nothing.
  return ParseDecimal(Trimmed(text, Blanks::AndTabs), DecimalRules{});
}

std::optional<Money> Money::ParseDecimal(std::string_view text, DecimalRules rules) {
  // The ten-thousandths each of the four decimals counts.
  static constexpr std::int64_t kPlaces[4] = {1000, 100, 10, 1};
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t ticks = 0;  // the magnitude, in ten-thousandths
  int decimals = 0;
  bool seenPoint = false;
  bool seenDigit = false;
  bool roundUp = false;
  for (char c : text) {
    if (c == '.' || (c == ',' && rules.commaPoint)) {
      if (seenPoint) return std::nullopt;
      seenPoint = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    seenDigit = true;
    const int digit = c - '0';
    if (!seenPoint) {
      // Each whole digit multiplies the magnitude by ten and adds that many roubles; the text is
      // refused before ticks * 10 + digit * kScale could pass kMaxTicks.
      if (ticks > (kMaxTicks - digit * kScale) / 10) return std::nullopt;
      ticks = ticks * 10 + digit * kScale;
    } else if (decimals < 4) {
      // The first four decimals are added at their places: "0.57" is 5000 + 700 = 5700 ticks.
      const std::int64_t place = kPlaces[decimals++];
      if (ticks > kMaxTicks - digit * place) return std::nullopt;
      ticks += digit * place;
    } else if (!rules.roundExtraDecimals) {
      return std::nullopt;
    } else if (decimals++ == 4) {
      // Only the fifth decimal decides: half or more rounds away from zero.
      roundUp = digit >= 5;
    }
  }
  if (!seenDigit) return std::nullopt;
  if (roundUp) {
    // With rounding on, "1.00005" reads 10000 ticks and rounds up to 10001; digits past the fifth
    // are still checked but otherwise ignored.
    if (ticks == kMaxTicks) return std::nullopt;
    ++ticks;
  }
  return Money(negative ? -ticks : ticks);
}

Money Money::RoundedToKopecks() const {
  std::int64_t magnitude = ticks_ < 0 ? -ticks_ : ticks_;
  // One kopeck is 100 ticks, and the magnitude is rounded so that both signs round alike: 12345
  // becomes 12300, 12350 becomes 12400 and -12350 becomes -12400.
  std::int64_t rest = magnitude % 100;
  magnitude -= rest;
  if (rest >= 50) magnitude = Add(magnitude, 100);
  return Money(ticks_ < 0 ? -magnitude : magnitude);
}

}  // namespace sirta
