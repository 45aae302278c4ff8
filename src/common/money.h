#pragma once
// Money: a signed 64-bit count of ten-thousandths of a rouble, exactly as the
// payroll library returns it. Sums are exact; rounding happens only when an
// amount is written (MoneyText, the report display formats).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sirta {

class Money {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Money() = default;
  static constexpr Money FromTicks(std::int64_t ticks) { return Money(ticks); }
  static constexpr Money FromRoubles(std::int64_t roubles) { return Money(roubles * kScale); }
  static constexpr Money FromKopecks(std::int64_t kopecks) { return Money(kopecks * 100); }
  // Exact decimal text such as "-12345.6789", "10.005", "7"; at most four
  // decimals, blanks around it allowed. Nothing for anything else.
  static std::optional<Money> Parse(std::string_view text);

  constexpr std::int64_t Ticks() const { return ticks_; }
  constexpr bool IsZero() const { return ticks_ == 0; }
  constexpr bool IsPositive() const { return ticks_ > 0; }

  // Rounded to whole kopecks, an exact tie away from zero.
  Money RoundedToKopecks() const;

  constexpr Money operator-() const { return Money(-ticks_); }
  constexpr Money& operator+=(Money other) { ticks_ += other.ticks_; return *this; }
  constexpr Money& operator-=(Money other) { ticks_ -= other.ticks_; return *this; }
  friend constexpr Money operator+(Money a, Money b) { return Money(a.ticks_ + b.ticks_); }
  friend constexpr Money operator-(Money a, Money b) { return Money(a.ticks_ - b.ticks_); }
  friend constexpr auto operator<=>(Money, Money) = default;

 private:
  constexpr explicit Money(std::int64_t ticks) : ticks_(ticks) {}
  std::int64_t ticks_ = 0;
};

}  // namespace sirta
