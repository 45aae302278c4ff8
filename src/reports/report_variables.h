#pragma once
// The report engine's one store of report variables. Names are looked up
// without regard to letter case; setting adds or replaces; nothing clears.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "common/codepage.h"
#include "common/money.h"

namespace sirta {

using ReportValue = std::variant<Cp1251String, std::int32_t, Money, bool>;

class ReportVariables {
 public:
  void Set(const std::string& name, ReportValue value) { values_[Key(name)] = std::move(value); }
  const ReportValue* Find(const std::string& name) const {
    auto it = values_.find(Key(name));
    return it == values_.end() ? nullptr : &it->second;
  }
  bool Contains(const std::string& name) const { return Find(name) != nullptr; }
  size_t Size() const { return values_.size(); }

 private:
  static std::string Key(const std::string& name) {
    std::string key = name;
    for (auto& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
  }
  std::map<std::string, ReportValue> values_;
};

}  // namespace sirta
