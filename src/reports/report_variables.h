#pragma once
// The report engine's one store of report variables. Names are looked up
// without regard to letter case; setting adds or replaces; nothing clears.
// Every employee sets some twenty values, so a look-up neither copies nor
// upper-cases the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "common/codepage.h"
#include "common/money.h"
#include "common/text_utils.h"

namespace sirta {

using ReportValue = std::variant<Cp1251String, std::int32_t, Money, bool>;

class ReportVariables {
 public:
  void Set(std::string_view name, ReportValue value) {
    auto it = values_.find(name);
    if (it != values_.end()) {
      it->second = std::move(value);
      return;
    }
    values_.emplace(Key(name), std::move(value));
  }
  // The stored value of the name, added (as an empty text) when missing.
  // Values are never removed, so the reference stays valid for as long as
  // the store lives: a caller that sets the same names for every record
  // looks them up once.
  ReportValue& Slot(std::string_view name) {
    auto it = values_.find(name);
    if (it != values_.end()) return it->second;
    return values_.emplace(Key(name), ReportValue{}).first->second;
  }
  const ReportValue* Find(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  size_t Size() const { return values_.size(); }

 private:
  static std::string Key(std::string_view name) { return AsciiUpper(name); }
  // Only Latin letters fold, as they always have here.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const {
      std::uint64_t hash = 14695981039346656037ull;
      for (char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiUpper(c))) * 1099511628211ull;
      return static_cast<size_t>(hash);
    }
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
      return SameAsciiName(a, b);
    }
  };
  std::unordered_map<std::string, ReportValue, NameHash, NameEqual> values_;
};

// The employees of the run's selection, as counted once for the report's
// "RecCount" (counting them again would cost a walk of the table); 0 while
// not known. Long work over them tells its progress against it.
inline long long SelectedCount(const ReportVariables* variables) {
  const ReportValue* count = variables ? variables->Find("RecCount") : nullptr;
  const std::int32_t* value = count ? std::get_if<std::int32_t>(count) : nullptr;
  return value ? *value : 0;
}

}  // namespace sirta
