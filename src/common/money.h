#pragma once
// Money: a signed 64-bit count of ten-thousandths of a rouble, exactly as the
// payroll library returns it. Sums are exact; rounding happens only when an
// amount is written (MoneyText, the report display formats).
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace sirta {

// An operation whose result lies outside what Money holds (about
// ±922 337 203 685 477 roubles) raises MoneyOverflow instead of wrapping
// round: a wrapped amount would look like any other.
[[noreturn]] void ThrowMoneyOverflow();

class Money {
 public:
  static constexpr std::int64_t kScale = 10000;
  static constexpr std::int64_t kMaxTicks = std::numeric_limits<std::int64_t>::max();
  // The smallest value is left out so that every amount can be negated.
  static constexpr std::int64_t kMinTicks = -kMaxTicks;

  constexpr Money() = default;
  static constexpr Money FromTicks(std::int64_t ticks) { return Money(Checked(ticks)); }
  static constexpr Money FromRoubles(std::int64_t roubles) { return Money(Multiply(roubles, kScale)); }
  static constexpr Money FromKopecks(std::int64_t kopecks) { return Money(Multiply(kopecks, 100)); }
  // Exact decimal text such as "-12345.6789", "10.005", "7"; at most four
  // decimals, blanks around it allowed. Nothing for anything else, and for
  // an amount that Money cannot hold.
  static std::optional<Money> Parse(std::string_view text);
  // How ParseDecimal reads a number besides digits, a sign and a point:
  // whether "," stands for the point too (numbers a person typed, or the
  // payroll program's fields), and whether decimals past the fourth are
  // rounded half away from zero rather than refused.
  struct DecimalRules {
    bool commaPoint = false;
    bool roundExtraDecimals = false;
  };
  // An optional sign, digits and at most one point, nothing around it.
  // Nothing for any other text and for an amount Money cannot hold.
  static std::optional<Money> ParseDecimal(std::string_view text, DecimalRules rules);

  constexpr std::int64_t Ticks() const { return ticks_; }
  constexpr bool IsZero() const { return ticks_ == 0; }
  constexpr bool IsPositive() const { return ticks_ > 0; }

  // Rounded to whole kopecks, an exact tie away from zero.
  Money RoundedToKopecks() const;

  constexpr Money operator-() const { return Money(-ticks_); }
  constexpr Money& operator+=(Money other) { ticks_ = Add(ticks_, other.ticks_); return *this; }
  constexpr Money& operator-=(Money other) { ticks_ = Add(ticks_, -other.ticks_); return *this; }
  friend constexpr Money operator+(Money a, Money b) { return Money(Add(a.ticks_, b.ticks_)); }
  friend constexpr Money operator-(Money a, Money b) { return Money(Add(a.ticks_, -b.ticks_)); }
  friend constexpr auto operator<=>(Money, Money) = default;

 private:
  constexpr explicit Money(std::int64_t ticks) : ticks_(ticks) {}
  static constexpr std::int64_t Checked(std::int64_t ticks) {
    if (ticks < kMinTicks) ThrowMoneyOverflow();
    return ticks;
  }
  // Both within [kMinTicks, kMaxTicks], so that neither overflows.
  static constexpr std::int64_t Add(std::int64_t a, std::int64_t b) {
    if ((b > 0 && a > kMaxTicks - b) || (b < 0 && a < kMinTicks - b)) ThrowMoneyOverflow();
    return a + b;
  }
  static constexpr std::int64_t Multiply(std::int64_t value, std::int64_t factor) {
    if (value > kMaxTicks / factor || value < kMinTicks / factor) ThrowMoneyOverflow();
    return value * factor;
  }
  std::int64_t ticks_ = 0;
};

}  // namespace sirta
