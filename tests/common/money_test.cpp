// Money holds about ±9.2e14 roubles; every operation that would leave that
// range is an error, never a wrapped amount (the sanitizer build stops on
// any signed overflow that slips through).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "common/errors.h"
#include "common/money.h"

namespace sirta {
namespace {

// kMax ticks is 922337203685477.5807 roubles, as the first Parse case shows. The smallest amount
// is -kMax, not the int64 minimum, so every amount can be negated.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const Money kLargest = Money::FromTicks(kMax);
const Money kSmallest = Money::FromTicks(-kMax);

// Each operation sits in a lambda, so building the table evaluates nothing and a throw lands
// inside EXPECT_THROW. kSmallest + kLargest fits as 0, but kLargest - kSmallest is twice kMax and
// must throw.
TEST(Money, OperationsAtTheEdgesOfTheRange) {
  const struct {
    const char* what;
    std::function<Money()> operation;
    // This is read only when overflow is false. For roubles at the range it is 922337203685477 *
    // 10000, with .5807 dropped. kMax - 57 ends in ...750, whose 50 ticks round up to ...800,
    // still below kMax. -kMax + 49 ends in ...758 and rounds away from zero to -...800.
    std::int64_t ticks;  // expected result; 0 with overflow
    bool overflow;
  } cases[] = {
      {"largest plus zero", [] { return kLargest + Money(); }, kMax, false},
      {"largest plus a tick", [] { return kLargest + Money::FromTicks(1); }, 0, true},
      {"smallest minus a tick", [] { return kSmallest - Money::FromTicks(1); }, 0, true},
      {"smallest plus largest", [] { return kSmallest + kLargest; }, 0, false},
      {"largest minus smallest", [] { return kLargest - kSmallest; }, 0, true},
      {"negated smallest", [] { return -kSmallest; }, kMax, false},
      {"+= past the top", [] { Money m = kLargest; m += Money::FromKopecks(1); return m; }, 0, true},
      {"-= past the bottom", [] { Money m = kSmallest; m -= Money::FromKopecks(1); return m; }, 0, true},
      {"the one value left out", [] { return Money::FromTicks(std::numeric_limits<std::int64_t>::min()); }, 0, true},
      {"roubles beyond the range", [] { return Money::FromRoubles(kMax / Money::kScale + 1); }, 0, true},
      {"roubles at the range", [] { return Money::FromRoubles(kMax / Money::kScale); },
       kMax / Money::kScale * Money::kScale, false},
      {"negative roubles beyond", [] { return Money::FromRoubles(-(kMax / Money::kScale) - 1); }, 0, true},
      {"kopecks beyond the range", [] { return Money::FromKopecks(kMax / 100 + 1); }, 0, true},
      {"largest rounded to kopecks", [] { return Money::FromTicks(kMax - 57).RoundedToKopecks(); },
       9223372036854775800LL, false},
      {"smallest rounded to kopecks", [] { return Money::FromTicks(-kMax + 49).RoundedToKopecks(); },
       -9223372036854775800LL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.overflow) {
      EXPECT_THROW(c.operation(), MoneyOverflow);
    } else {
      EXPECT_EQ(c.operation().Ticks(), c.ticks);
    }
  }
}

// Parse accepts at most kMax ticks in either sign. One tick more, a shorter text above it, or the
// int64 minimum is refused rather than wrapped. Surrounding spaces are allowed here, unlike in
// ParseDecimal.
TEST(Money, ParsingRefusesWhatItCannotHold) {
  const struct {
    const char* text;
    std::int64_t ticks;
    bool parsed;
  } cases[] = {
      {"922337203685477.5807", kMax, true},
      {"-922337203685477.5807", -kMax, true},
      {"922337203685477.5808", 0, false},
      {"922337203685477.6", 0, false},
      {"922337203685478", 0, false},
      {"1000000000000000", 0, false},  // the 1e15 a ledger once held
      {"9000000000000000", 0, false},
      {"99999999999999999999999", 0, false},
      {"-922337203685477.5808", 0, false},
      {"0.0001", 1, true},
      {" 12.5 ", 125000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Money::Parse(c.text);
    // ASSERT ends the whole test at the first case whose acceptance differs, so later cases are
    // not run.
    ASSERT_EQ(parsed.has_value(), c.parsed);
    if (parsed) EXPECT_EQ(parsed->Ticks(), c.ticks);
  }
}

// The two ways numbers are read: typed or stored amounts (Parse: "." only,
// at most four decimals) and the payroll program's fields and report values
// ("," too, and further decimals rounded half away from zero).
TEST(Money, DecimalRulesTable) {
  // Default rules match Parse. Field rules round on further decimals: 12.34565 is 123456.5 ticks
  // and becomes 123457, and -0.00005 becomes -1. 922337203685477.58074 rounds down to kMax, while
  // ...58075 would round one past it and is refused.
  const Money::DecimalRules strict{};
  const Money::DecimalRules comma{.commaPoint = true};
  const Money::DecimalRules field{.commaPoint = true, .roundExtraDecimals = true};
  const struct {
    const char* text;
    Money::DecimalRules rules;
    // nullopt expects a refusal. Without roundExtraDecimals, a fifth decimal is refused even when
    // commas are allowed.
    std::optional<std::int64_t> ticks;
  } cases[] = {
      {"12.3456", strict, 123456},
      {"12,3456", strict, std::nullopt},
      {"12,3456", comma, 123456},
      {"12.34567", strict, std::nullopt},
      {"12.34567", comma, std::nullopt},
      {"12.34565", field, 123457},
      {"12.34564999", field, 123456},
      {"-12.34565", field, -123457},
      {"-0.00005", field, -1},
      {"0.00004", field, 0},
      {"1.", field, 10000},
      {".5", strict, 5000},
      {"+7", strict, 70000},
      {"1.2.3", field, std::nullopt},
      {"1,2.3", field, std::nullopt},
      {"-", field, std::nullopt},
      {".", field, std::nullopt},
      {"", field, std::nullopt},
      {" 1", field, std::nullopt},  // the caller trims
      {"1e5", field, std::nullopt},
      {"30 750.00", field, std::nullopt},
      {"****", field, std::nullopt},
      {"922337203685477.58074", field, kMax},
      {"922337203685477.58075", field, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Money::ParseDecimal(c.text, c.rules);
    // Acceptance is checked first, so *c.ticks is read only when a value is expected.
    ASSERT_EQ(parsed.has_value(), c.ticks.has_value());
    if (parsed) EXPECT_EQ(parsed->Ticks(), *c.ticks);
  }
}

}  // namespace
}  // namespace sirta
