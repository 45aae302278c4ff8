#include "common/money.h"

#include <limits>

namespace sirta {

std::optional<Money> Money::Parse(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10;
  std::int64_t whole = 0;
  std::int64_t fraction = 0;
  int decimals = 0;
  bool seenPoint = false;
  bool seenDigit = false;
  for (char c : text) {
    if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      if (seenPoint) {
        if (++decimals > 4) return std::nullopt;
        fraction = fraction * 10 + (c - '0');
      } else {
        if (whole > kLimit / kScale) return std::nullopt;
        whole = whole * 10 + (c - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  for (; decimals < 4; ++decimals) fraction *= 10;
  std::int64_t ticks = whole * kScale + fraction;
  return Money(negative ? -ticks : ticks);
}

Money Money::RoundedToKopecks() const {
  std::int64_t magnitude = ticks_ < 0 ? -ticks_ : ticks_;
  std::int64_t rest = magnitude % 100;
  magnitude -= rest;
  if (rest >= 50) magnitude += 100;
  return Money(ticks_ < 0 ? -magnitude : magnitude);
}

}  // namespace sirta
