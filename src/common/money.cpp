#include "common/money.h"

#include <limits>

#include "common/codepage.h"
#include "common/errors.h"

namespace sirta {

void ThrowMoneyOverflow() {
  throw MoneyOverflow(Win1251("Сумма вне допустимых пределов (по модулю не более 922 337 203 685 477 руб.)"));
}

std::optional<Money> Money::Parse(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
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
  for (char c : text) {
    if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      const int digit = c - '0';
      if (seenPoint) {
        if (++decimals > 4) return std::nullopt;
        // The decimals fill the four places of the fraction from the left.
        std::int64_t place = 1000;
        for (int i = 1; i < decimals; ++i) place /= 10;
        if (ticks > kMaxTicks - digit * place) return std::nullopt;
        ticks += digit * place;
      } else {
        if (ticks > (kMaxTicks - digit * kScale) / 10) return std::nullopt;
        ticks = ticks * 10 + digit * kScale;
      }
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  return Money(negative ? -ticks : ticks);
}

Money Money::RoundedToKopecks() const {
  std::int64_t magnitude = ticks_ < 0 ? -ticks_ : ticks_;
  std::int64_t rest = magnitude % 100;
  magnitude -= rest;
  if (rest >= 50) magnitude = Add(magnitude, 100);
  return Money(ticks_ < 0 ? -magnitude : magnitude);
}

}  // namespace sirta
