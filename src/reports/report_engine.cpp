#include "reports/report_engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <map>

#include "common/day_number.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "reports/hyphenation.h"

namespace sirta {

// ---------------------------------------------------------------------------
// Values and display formats

namespace {

const char* const kGenitiveMonths[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// A number in a text value: "," or "." for the point, at most four decimals.
std::optional<Money> ParseNumber(const Cp1251String& text) {
  return Money::ParseDecimal(Trimmed(text, Blanks::AndTabs), {.commaPoint = true});
}

std::optional<Money> AsMoney(const ReportValue& value) {
  if (auto* money = std::get_if<Money>(&value)) return *money;
  if (auto* integer = std::get_if<std::int32_t>(&value)) return Money::FromRoubles(*integer);
  if (auto* logical = std::get_if<bool>(&value)) return Money::FromRoubles(*logical ? 1 : 0);
  return ParseNumber(std::get<Cp1251String>(value));
}

bool AsLogical(const ReportValue& value) {
  if (auto* logical = std::get_if<bool>(&value)) return *logical;
  if (auto* text = std::get_if<Cp1251String>(&value)) {
    std::string word = AsciiUpper(Trim(*text));
    if (word == "TRUE" || word == "T" || word == "Y") return true;
    if (word.empty() || word == "FALSE" || word == "F" || word == "N") return false;
  }
  auto money = AsMoney(value);
  return money && !money->IsZero();
}

std::string TwoDigits(int value) { return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10); }

Cp1251String NumberText(Money amount) {
  std::int64_t kopecks = amount.RoundedToKopecks().Ticks() / 100;
  bool negative = kopecks < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
  std::string digits = std::to_string(magnitude / 100);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return (negative ? "-" : "") + grouped + "," + TwoDigits(static_cast<int>(magnitude % 100));
}

std::optional<DayNumber> AsDay(const ReportValue& value) {
  if (auto* integer = std::get_if<std::int32_t>(&value)) return *integer;
  if (auto* money = std::get_if<Money>(&value)) return static_cast<DayNumber>(money->Ticks() / Money::kScale);
  if (auto* text = std::get_if<Cp1251String>(&value)) {
    if (auto number = ParseNumber(*text)) return static_cast<DayNumber>(number->Ticks() / Money::kScale);
  }
  return std::nullopt;
}

bool IsZeroValue(const ReportValue& value) {
  if (auto* text = std::get_if<Cp1251String>(&value)) {
    if (Trim(*text).empty()) return true;
    auto number = ParseNumber(*text);
    return number && number->IsZero();
  }
  if (std::holds_alternative<bool>(value)) return false;
  auto money = AsMoney(value);
  return money && money->IsZero();
}

}  // namespace

std::optional<Money> ValueAsMoney(const ReportValue& value) { return AsMoney(value); }

Cp1251String ValueText(const ReportValue& value) {
  if (auto* text = std::get_if<Cp1251String>(&value)) return *text;
  if (auto* integer = std::get_if<std::int32_t>(&value)) return std::to_string(*integer);
  if (auto* logical = std::get_if<bool>(&value)) return *logical ? "True" : "False";
  // Money without a display format: the least number of decimals, a point.
  std::int64_t ticks = std::get<Money>(value).Ticks();
  bool negative = ticks < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / Money::kScale);
  std::uint64_t fraction = magnitude % Money::kScale;
  if (fraction) {
    std::string decimals = std::to_string(fraction + Money::kScale).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text;
}

Cp1251String FormatValue(const ReportValue& value, DisplayFormat format, bool hideZeros) {
  if (hideZeros && IsZeroValue(value)) return {};
  switch (format) {
    case DisplayFormat::None:
      return ValueText(value);
    case DisplayFormat::Number: {
      if (std::holds_alternative<bool>(value)) return ValueText(value);
      auto money = AsMoney(value);
      return money ? NumberText(*money) : ValueText(value);
    }
    case DisplayFormat::DateLong:
    case DisplayFormat::DateDotted: {
      auto day = AsDay(value);
      if (!day) return ValueText(value);
      CalendarDate date = FromDayNumber(*day);
      if (format == DisplayFormat::DateDotted)
        return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." + std::to_string(date.year);
      return std::to_string(date.day) + " " + Win1251(kGenitiveMonths[(date.month + 11) % 12]) + " " +
             std::to_string(date.year);
    }
  }
  return ValueText(value);
}

// ---------------------------------------------------------------------------
// Line breaking

namespace {

// WrapText's lines handed to emit(std::string_view) one by one, without a
// string of their own.
template <class Emit>
void WrapLines(std::string_view text, double width, double sizePoints, bool bold, const FontMetrics& metrics,
               bool* brokeWord, Emit&& emit) {
  if (brokeWord) *brokeWord = false;
  // Character widths looked up once, only for the characters the text
  // holds (a cell has a few of the 256) and the hyphen; every character is
  // measured once more at most, so a text of any length wraps in time
  // linear in its length.
  std::array<bool, 256> present{};
  if (text.size() >= present.size())
    present.fill(true);
  else
    for (unsigned char c : text) present[c] = true;
  present['-'] = true;
  std::array<double, 256> widths;  // set where present
  for (size_t c = 0; c < widths.size(); ++c)
    if (present[c]) widths[c] = metrics.CharWidth(static_cast<unsigned char>(c), sizePoints, bold);
  auto measure = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t k = from; k < to; ++k) sum += widths[static_cast<unsigned char>(text[k])];
    return sum;
  };
  const double room = width + 1e-9;
  if (measure(0, text.size()) <= room) return emit(text);  // the common case: one line

  bool emitted = false;
  Cp1251String line, piece;
  double lineWidth = 0;
  size_t i = 0;
  while (i < text.size()) {
    // the next word with the blanks in front of it
    size_t wordStart = text.find_first_not_of(' ', i);
    if (wordStart == std::string::npos) {
      line.append(text, i, std::string::npos);  // trailing blanks stay with the line
      break;
    }
    size_t wordEnd = text.find(' ', wordStart);
    if (wordEnd == std::string::npos) wordEnd = text.size();
    const double blanksWidth = measure(i, wordStart), wordWidth = measure(wordStart, wordEnd);
    if (lineWidth + blanksWidth + wordWidth <= room) {
      line.append(text, i, wordEnd - i);
      lineWidth += blanksWidth + wordWidth;
      i = wordEnd;
      continue;
    }
    i = wordEnd;
    if (!line.empty()) {
      emit(std::string_view(line));
      emitted = true;
      line.clear();
    }
    if (wordWidth <= room) {
      line.assign(text, wordStart, wordEnd - wordStart);
      lineWidth = wordWidth;
      continue;
    }
    // A word wider than the line: broken between syllables with a hyphen,
    // after a hyphen of its own, else (digits, a syllable wider than the
    // line) between characters.
    if (brokeWord) *brokeWord = true;
    const std::string_view word(text.data() + wordStart, wordEnd - wordStart);
    std::vector<size_t> points = HyphenationPoints(word);
    size_t nextPoint = 0;
    size_t start = 0;
    double rest = wordWidth;
    while (rest > room) {
      size_t take = 0, breakAt = 0;
      bool withHyphen = false;
      double taken = 0, takenAtBreak = 0;
      while (start + take < word.size()) {
        const double next = widths[static_cast<unsigned char>(word[start + take])];
        if (take > 0 && taken + next > room) break;
        taken += next;
        ++take;
        const size_t end = start + take;
        while (nextPoint < points.size() && points[nextPoint] < end) ++nextPoint;
        if (nextPoint < points.size() && points[nextPoint] == end && taken + widths[static_cast<unsigned char>('-')] <= room) {
          breakAt = end, withHyphen = true, takenAtBreak = taken;
        } else if (word[end - 1] == '-' && end < word.size()) {
          breakAt = end, withHyphen = false, takenAtBreak = taken;
        }
      }
      if (breakAt == 0) {
        // between characters, but a single character is not left behind
        // alone and й, ь, ъ are not carried over
        breakAt = start + take, takenAtBreak = taken;
        while (breakAt - start > 1 && breakAt < word.size() &&
               (word.size() - breakAt == 1 || KeepsWithLetterBefore(static_cast<unsigned char>(word[breakAt])))) {
          --breakAt;
          takenAtBreak -= widths[static_cast<unsigned char>(word[breakAt])];
        }
      }
      piece.assign(word.substr(start, breakAt - start));
      if (withHyphen) piece += '-';
      emit(std::string_view(piece));
      emitted = true;
      rest -= takenAtBreak;
      start = breakAt;
      nextPoint = static_cast<size_t>(std::upper_bound(points.begin(), points.end(), start) - points.begin());
    }
    line.assign(word.substr(start));
    lineWidth = rest;
  }
  if (!line.empty() || !emitted) emit(std::string_view(line));
}

}  // namespace

std::vector<Cp1251String> WrapText(const Cp1251String& text, double width, double sizePoints, bool bold,
                                   const FontMetrics& metrics, bool* brokeWord) {
  std::vector<Cp1251String> lines;
  WrapLines(text, width, sizePoints, bold, metrics, brokeWord,
            [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// ---------------------------------------------------------------------------
// Expressions

namespace {

struct Node {
  enum class Kind { Literal, Variable, Field, Line, Sum, If, Call, Binary };
  Kind kind = Kind::Literal;
  ReportValue literal;
  std::string name;   // variable, table, function or operator
  std::string field;  // table field
  std::vector<std::unique_ptr<Node>> children;
  std::vector<Cp1251String> arguments;  // argument texts of a user function
  Cp1251String text;                    // the expression as written
};

class ExpressionError : public SirtaError {
 public:
  using SirtaError::SirtaError;
};

class Parser {
 public:
  explicit Parser(const Cp1251String& text) : text_(text) {}

  std::unique_ptr<Node> ParseAll() {
    auto node = Comparison();
    Blanks();
    if (position_ != text_.size()) Fail();
    return node;
  }

 private:
  [[noreturn]] void Fail() { throw ExpressionError(text_); }
  void Blanks() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) ++position_;
  }
  bool Accept(const char* token) {
    Blanks();
    size_t length = std::char_traits<char>::length(token);
    if (text_.compare(position_, length, token) == 0) {
      position_ += length;
      return true;
    }
    return false;
  }
  static bool NameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
           u >= 0x80;
  }

  std::unique_ptr<Node> Binary(std::string op, std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Binary;
    node->name = std::move(op);
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return node;
  }

  std::unique_ptr<Node> Comparison() {
    auto left = Additive();
    for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
      if (Accept(op)) return Binary(op, std::move(left), Additive());
    }
    return left;
  }

  std::unique_ptr<Node> Additive() {
    auto left = Primary();
    while (true) {
      if (Accept("+"))
        left = Binary("+", std::move(left), Primary());
      else if (Accept("-"))
        left = Binary("-", std::move(left), Primary());
      else
        return left;
    }
  }

  Cp1251String Quoted(char quote) {
    Cp1251String value;
    ++position_;
    while (true) {
      if (position_ >= text_.size()) Fail();
      char c = text_[position_++];
      if (c == quote) {
        if (position_ < text_.size() && text_[position_] == quote) {
          value += quote;
          ++position_;
          continue;
        }
        return value;
      }
      value += c;
    }
  }

  // The texts of the arguments of a call, split at the top-level commas.
  std::vector<Cp1251String> Arguments() {
    std::vector<Cp1251String> arguments;
    Cp1251String current;
    int depth = 0;
    while (true) {
      if (position_ >= text_.size()) Fail();
      char c = text_[position_++];
      if (c == '\'' || c == '"') {
        size_t start = position_ - 1;
        --position_;
        Quoted(c);
        current += text_.substr(start, position_ - start);
        continue;
      }
      if (c == '(' || c == '[') ++depth;
      if ((c == ')' || c == ']') && depth > 0) {
        --depth;
      } else if (c == ')' && depth == 0) {
        if (!Trim(current).empty() || !arguments.empty()) arguments.push_back(Trim(current));
        return arguments;
      } else if (c == ',' && depth == 0) {
        arguments.push_back(Trim(current));
        current.clear();
        continue;
      }
      current += c;
    }
  }

  std::unique_ptr<Node> Primary() {
    Blanks();
    if (position_ >= text_.size()) Fail();
    auto node = std::make_unique<Node>();
    size_t start = position_;
    char c = text_[position_];
    if (c == '[') {
      ++position_;
      auto inner = Comparison();
      if (!Accept("]")) Fail();
      return inner;
    }
    if (c == '(') {
      ++position_;
      auto inner = Comparison();
      if (!Accept(")")) Fail();
      return inner;
    }
    if (c == '\'' || c == '"') {
      node->literal = Quoted(c);
      return node;
    }
    if (c >= '0' && c <= '9') {
      while (position_ < text_.size() && ((text_[position_] >= '0' && text_[position_] <= '9') || text_[position_] == '.'))
        ++position_;
      Cp1251String number = text_.substr(start, position_ - start);
      auto money = Money::Parse(number);
      if (!money) Fail();
      if (number.find('.') == std::string::npos && money->Ticks() / Money::kScale <= INT32_MAX)
        node->literal = static_cast<std::int32_t>(money->Ticks() / Money::kScale);
      else
        node->literal = *money;
      return node;
    }
    if (!NameChar(c)) Fail();
    while (position_ < text_.size() && NameChar(text_[position_])) ++position_;
    std::string name = text_.substr(start, position_ - start);
    if (position_ < text_.size() && text_[position_] == '.') {
      // DModSpis.<table>."FIELD"
      std::vector<std::string> parts{name};
      while (position_ < text_.size() && text_[position_] == '.') {
        ++position_;
        if (position_ < text_.size() && text_[position_] == '"') {
          parts.push_back(Quoted('"'));
        } else {
          size_t partStart = position_;
          while (position_ < text_.size() && NameChar(text_[position_])) ++position_;
          parts.push_back(text_.substr(partStart, position_ - partStart));
        }
      }
      if (parts.size() != 3 || AsciiUpper(parts[0]) != "DMODSPIS" || parts[1].empty() || parts[2].empty()) Fail();
      node->kind = Node::Kind::Field;
      node->name = parts[1];
      node->field = parts[2];
      return node;
    }
    Blanks();
    if (position_ < text_.size() && text_[position_] == '(') {
      ++position_;
      node->name = AsciiUpper(name);
      node->arguments = Arguments();
      if (node->name == "SUM") {
        if (node->arguments.size() != 1) Fail();
        node->kind = Node::Kind::Sum;
        node->text = node->arguments[0];
        node->children.push_back(Parser(node->arguments[0]).ParseAll());
      } else if (node->name == "IF") {
        if (node->arguments.size() != 3) Fail();
        node->kind = Node::Kind::If;
        for (const auto& argument : node->arguments) node->children.push_back(Parser(argument).ParseAll());
      } else {
        if (node->arguments.size() > 3) Fail();
        node->kind = Node::Kind::Call;
      }
      return node;
    }
    if (AsciiUpper(name) == "LINE#") {
      node->kind = Node::Kind::Line;
      return node;
    }
    if (name.find('#') != std::string::npos) Fail();
    node->kind = Node::Kind::Variable;
    node->name = name;
    return node;
  }

  const Cp1251String& text_;
  size_t position_ = 0;
};

std::unique_ptr<Node> ParseExpression(const Cp1251String& text) {
  auto node = Parser(text).ParseAll();
  node->text = text;
  return node;
}

// A field's text: literal parts and expressions.
struct Segment {
  Cp1251String literal;
  std::unique_ptr<Node> expression;
};

struct Script {
  std::unique_ptr<Node> condition;
  std::string variable;
  std::unique_ptr<Node> value;
};

struct CompiledField {
  const TemplateField* field = nullptr;
  std::vector<std::vector<Segment>> lines;
  std::optional<Script> script;
  bool runningNumber = false;  // the text is [LINE#] alone
};

struct CompiledBand {
  const TemplateBand* band = nullptr;
  std::vector<CompiledField> fields;
};

// Splits "text [expression] text" into segments; brackets nest, quotes hide them.
std::vector<Segment> CompileLine(const Cp1251String& line) {
  std::vector<Segment> segments;
  Cp1251String literal;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '[') {
      literal += line[i++];
      continue;
    }
    int depth = 0;
    size_t j = i;
    char quote = 0;
    for (; j < line.size(); ++j) {
      char c = line[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        break;
      }
    }
    if (j >= line.size()) throw ExpressionError(line.substr(i));
    if (!literal.empty()) segments.push_back({std::move(literal), nullptr});
    literal.clear();
    segments.push_back({{}, ParseExpression(line.substr(i + 1, j - i - 1))});
    i = j + 1;
  }
  if (!literal.empty()) segments.push_back({std::move(literal), nullptr});
  return segments;
}

// "if <condition> then <variable> := <expression>"
Script CompileScript(const Cp1251String& text) {
  std::string upper = AsciiUpper(text);
  size_t thenAt = upper.find(" THEN ");
  size_t assignAt = text.find(":=");
  if (upper.rfind("IF ", 0) != 0 || thenAt == std::string::npos || assignAt == std::string::npos || assignAt < thenAt)
    throw ExpressionError(text);
  Script script;
  script.condition = ParseExpression(text.substr(3, thenAt - 3));
  script.variable = Trim(text.substr(thenAt + 6, assignAt - thenAt - 6));
  if (script.variable.empty()) throw ExpressionError(text);
  script.value = ParseExpression(Trim(text.substr(assignAt + 2)));
  return script;
}

void CollectSums(const Node& node, std::map<Cp1251String, const Node*>& sums) {
  if (node.kind == Node::Kind::Sum) sums.emplace(Trim(node.text), node.children.front().get());
  for (const auto& child : node.children) CollectSums(*child, sums);
}

ValueKind KindOfFormat(DisplayFormat format) {
  switch (format) {
    case DisplayFormat::Number: return ValueKind::Number;
    case DisplayFormat::DateLong:
    case DisplayFormat::DateDotted: return ValueKind::Date;
    default: return ValueKind::Text;
  }
}

// ---------------------------------------------------------------------------
// Preparation

class Engine {
 public:
  Engine(const ReportTemplate& report, const ReportData& data, PreparedReport& out)
      : report_(report), data_(data), out_(out) {
    metrics_ = data.metrics ? data.metrics : &fixedMetrics_;
    for (const auto& band : report.bands) {
      CompiledBand compiled;
      compiled.band = &band;
      for (const auto& field : band.fields) {
        CompiledField compiledField;
        compiledField.field = &field;
        try {
          for (const auto& line : field.lines) compiledField.lines.push_back(CompileLine(line));
          if (!field.script.empty()) compiledField.script = CompileScript(field.script);
        } catch (const ExpressionError& error) {
          throw SirtaError(Win1251("Отчет ") + report.name + Win1251(": неизвестное выражение «") + error.what() +
                           Win1251("» в поле «") + FieldName(field) + Win1251("»"));
        }
        for (const auto& line : compiledField.lines)
          for (const auto& segment : line)
            if (segment.expression) CollectSums(*segment.expression, sums_);
        compiledField.lines.shrink_to_fit();
        compiledField.runningNumber = compiledField.lines.size() == 1 && compiledField.lines[0].size() == 1 &&
                                      compiledField.lines[0][0].expression &&
                                      compiledField.lines[0][0].expression->kind == Node::Kind::Line;
        compiled.fields.push_back(std::move(compiledField));
      }
      bands_[static_cast<int>(band.kind)] = std::move(compiled);
    }
    for (const auto& [key, node] : sums_) totals_[key] = Money();
  }

  void Run();
  ReportValue EvaluateText(const Cp1251String& expression) {
    auto node = ParseExpression(expression);
    return Evaluate(*node, ValueKind::Text);
  }

 private:
  struct LaidBand {
    double height = 0;
    std::vector<PreparedText> texts;  // tops relative to the band, text starts within lines
    Cp1251String lines;
  };

  static Cp1251String FieldName(const TemplateField& field) {
    Cp1251String name;
    for (const auto& line : field.lines) name += (name.empty() ? "" : " ") + line;
    return name;
  }

  const CompiledBand* BandOf(BandKind kind) const {
    const auto& band = bands_[static_cast<int>(kind)];
    return band.band ? &band : nullptr;
  }

  ReportValue Variable(const std::string& name) {
    if (data_.variables)
      if (const ReportValue* value = data_.variables->Find(name)) return *value;
    if (const Cp1251String* defaultValue = report_.VariableDefault(name)) {
      if (Trim(*defaultValue).empty()) return Cp1251String();
      return EvaluateText(*defaultValue);
    }
    // A variable the program has not set (yet) prints empty.
    return Cp1251String();
  }

  ReportValue Evaluate(const Node& node, ValueKind want) {
    switch (node.kind) {
      case Node::Kind::Literal: return node.literal;
      case Node::Kind::Variable: return Variable(node.name);
      case Node::Kind::Line: return static_cast<std::int32_t>(line_);
      case Node::Kind::Field:
        if (!data_.field) throw SirtaError(Win1251("Нет доступа к таблице ") + node.name);
        return data_.field(node.name, node.field, want);
      case Node::Kind::Sum: return totals_[Trim(node.text)];
      case Node::Kind::If:
        return AsLogical(Evaluate(*node.children[0], ValueKind::Logical)) ? Evaluate(*node.children[1], want)
                                                                          : Evaluate(*node.children[2], want);
      case Node::Kind::Binary: return EvaluateBinary(node);
      case Node::Kind::Call: {
        std::optional<ReportValue> result;
        if (data_.userFunction) {
          auto argument = [&](size_t i) { return i < node.arguments.size() ? node.arguments[i] : Cp1251String(); };
          ExpressionEvaluator evaluate = [this](const Cp1251String& text) { return EvaluateText(text); };
          data_.userFunction(node.name, argument(0), argument(1), argument(2), result, evaluate);
        }
        if (!result) throw ExpressionError(node.name + "(...)");
        return *result;
      }
    }
    return Cp1251String();
  }

  ReportValue EvaluateBinary(const Node& node) {
    ReportValue left = Evaluate(*node.children[0], ValueKind::Text);
    ReportValue right = Evaluate(*node.children[1], ValueKind::Text);
    auto leftNumber = AsMoney(left), rightNumber = AsMoney(right);
    const std::string& op = node.name;
    if (op == "+" || op == "-") {
      if (leftNumber && rightNumber && !std::holds_alternative<Cp1251String>(left))
        return op == "+" ? *leftNumber + *rightNumber : *leftNumber - *rightNumber;
      if (op == "+") return ValueText(left) + ValueText(right);
      throw ExpressionError(node.text.empty() ? op : node.text);
    }
    int order = 0;
    if (leftNumber && rightNumber)
      order = *leftNumber < *rightNumber ? -1 : (*rightNumber < *leftNumber ? 1 : 0);
    else
      order = ValueText(left).compare(ValueText(right)) < 0 ? -1 : (ValueText(left) == ValueText(right) ? 0 : 1);
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<") return order < 0;
    if (op == ">") return order > 0;
    if (op == "<=") return order <= 0;
    return order >= 0;
  }

  // The field's text into text (cleared first).
  void FieldText(const CompiledField& compiled, Cp1251String& text) {
    const TemplateField& field = *compiled.field;
    text.clear();
    bool firstLine = true;
    for (const auto& line : compiled.lines) {
      if (!firstLine) text += '\n';
      firstLine = false;
      for (const auto& segment : line) {
        if (!segment.expression) {
          text += segment.literal;
          continue;
        }
        ReportValue value = Evaluate(*segment.expression, KindOfFormat(field.format));
        text += FormatValue(value, field.format, field.hideZeros);
      }
    }
  }

  LaidBand LayOut(const CompiledBand& compiled) {
    // the buffers of a band placed before, kept for their room
    LaidBand laid = std::move(spare_);
    laid.texts.clear();
    laid.lines.clear();
    const TemplateBand& band = *compiled.band;
    laid.height = band.height;
    laid.texts.reserve(compiled.fields.size());
    // the template field of each laid-out box, for moving what lies below a
    // field that grew
    fieldsOf_.clear();
    bool grew = false;
    for (const auto& compiledField : compiled.fields) {
      const TemplateField& field = *compiledField.field;
      Cp1251String& text = fieldText_;
      try {
        if (compiledField.script) {
          const Script& script = *compiledField.script;
          if (AsLogical(Evaluate(*script.condition, ValueKind::Text)) && data_.variables)
            data_.variables->Set(script.variable, Evaluate(*script.value, ValueKind::Text));
        }
        FieldText(compiledField, text);
      } catch (const ExpressionError& error) {
        throw SirtaError(Win1251("Отчет ") + report_.name + Win1251(": неизвестное выражение «") + error.what() +
                         Win1251("» в поле «") + FieldName(field) + Win1251("»"));
      } catch (const SirtaError& error) {
        throw SirtaError(Win1251("Отчет ") + report_.name + Win1251(", поле «") + FieldName(field) + Win1251("»: ") +
                         error.what());
      }
      PreparedText out;
      out.left = static_cast<float>(field.left);
      out.top = static_cast<float>(field.top);
      out.width = static_cast<float>(field.width);
      out.height = static_cast<float>(field.height);
      out.fontSize = static_cast<float>(field.fontSize);
      out.bold = field.bold;
      out.horizontal = field.horizontal;
      out.vertical = field.vertical;
      out.rotation = static_cast<std::uint8_t>(field.rotation);
      out.frames = static_cast<std::uint8_t>(field.frames);
      out.padding = static_cast<float>(kTextPadding);
      size_t lineCount = 0;
      const size_t textStart = laid.lines.size();
      const bool oneLine = text.find('\n') == std::string::npos && (text.empty() || text.back() != '\r');
      const double textWidth = oneLine && field.rotation == 0 ? metrics_->TextWidth(text, field.fontSize, field.bold) : 0;
      if (oneLine && (field.rotation != 0 || textWidth <= field.width - 2 * kTextPadding + 1e-9)) {
        // the common case, one line that fits
        lineCount = text.empty() ? 0 : 1;
        laid.lines += text;
      } else if (oneLine && textWidth <= field.width - 2 * kLeastTextPadding + 1e-9) {
        // A line that fits the field's own width stays one line: it takes
        // some of the free space kept inside the box.
        out.padding = static_cast<float>(std::max(kLeastTextPadding, (field.width - textWidth) / 2));
        lineCount = 1;
        laid.lines += text;
      } else if (oneLine && compiledField.runningNumber) {
        // A running number never takes a second line: a smaller font (in
        // quarter points) makes it fit its column.
        const double room = field.width - 2 * kLeastTextPadding;
        double size = std::floor(field.fontSize * room / textWidth * 4) / 4;
        while (size > 0.25 && metrics_->TextWidth(text, size, field.bold) > room + 1e-9) size -= 0.25;
        out.fontSize = static_cast<float>(size);
        out.padding = static_cast<float>(
            std::max(kLeastTextPadding, (field.width - metrics_->TextWidth(text, size, field.bold)) / 2));
        lineCount = 1;
        laid.lines += text;
      } else {
        // A field too narrow for one of its words (the heads of narrow
        // columns) gives up most of its padding before words are broken.
        bool brokeWord = false;
        WrapField(text, field, field.width - 2 * kTextPadding, laid.lines, lineCount, &brokeWord);
        if (brokeWord && field.rotation == 0) {
          laid.lines.resize(textStart);
          lineCount = 0;
          WrapField(text, field, field.width - 2 * kLeastTextPadding, laid.lines, lineCount, nullptr);
          out.padding = static_cast<float>(kLeastTextPadding);
        }
      }
      out.textStart = static_cast<std::uint32_t>(textStart);
      out.textSize = static_cast<std::uint32_t>(laid.lines.size() - textStart);
      const double lineHeight = metrics_->LineHeight(out.fontSize, field.bold);
      out.lineHeight = static_cast<float>(lineHeight);
      if (field.rotation == 0) {
        double needed = lineHeight * static_cast<double>(lineCount);
        // a grown box keeps a little air above and below its text, so the
        // lines do not touch the frame
        if (needed > out.height + 1e-6) {
          out.height = static_cast<float>(needed + 2 * kGrowPadding);
          grew = true;
        }
      }
      laid.height = std::max<double>(laid.height, out.top + out.height);
      if (!out.HasText() && out.frames == kFrameNone) continue;
      laid.texts.push_back(std::move(out));
      fieldsOf_.push_back(&field);
    }
    if (grew) MoveBelowGrownFields(band, laid);
    // Cells that reach the band's design bottom grow with the band, so the
    // boxes of a row stay one height.
    if (laid.height > band.height)
      for (size_t k = 0; k < laid.texts.size(); ++k) {
        const TemplateField& field = *fieldsOf_[k];
        auto& out = laid.texts[k];
        if (field.top + field.height >= band.height - 1e-6)
          out.height = std::max(out.height, static_cast<float>(laid.height - out.top));
      }
    return laid;
  }

  // The text's lines (each of its own lines wrapped to room) appended to out.
  void WrapField(const Cp1251String& text, const TemplateField& field, double room, Cp1251String& out,
                 size_t& lineCount, bool* brokeWord) {
    const size_t textStart = out.size();
    auto addLine = [&](std::string_view line) {
      if (lineCount++) out += '\n';
      out += line;
    };
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view part = std::string_view(text).substr(start, end - start);
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (field.rotation != 0) {
        addLine(part);
      } else {
        bool broke = false;
        WrapLines(part, room, field.fontSize, field.bold, *metrics_, &broke, addLine);
        if (brokeWord) *brokeWord = *brokeWord || broke;
      }
      start = end + 1;
    }
    if (lineCount == 1 && out.size() == textStart) lineCount = 0;
  }

  // A field that grew pushes down what starts at or below its design bottom
  // edge (fields, rules, frames) by its growth, and the band grows with them.
  void MoveBelowGrownFields(const TemplateBand& band, LaidBand& laid) {
    const size_t count = laid.texts.size();
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return fieldsOf_[a]->top < fieldsOf_[b]->top; });
    std::vector<double> shift(count, 0.0);
    double bandGrowth = 0;
    for (size_t position = 0; position < count; ++position) {
      const size_t k = order[position];
      const TemplateField& field = *fieldsOf_[k];
      for (size_t before = 0; before < position; ++before) {
        const size_t g = order[before];
        const TemplateField& grower = *fieldsOf_[g];
        const double growth = laid.texts[g].height - grower.height;
        if (growth > 1e-6 && field.top >= grower.top + grower.height - 1e-6)
          shift[k] = std::max(shift[k], shift[g] + growth);
      }
      const double growth = laid.texts[k].height - field.height;
      if (growth > 1e-6) bandGrowth = std::max(bandGrowth, shift[k] + growth);
    }
    for (size_t k = 0; k < count; ++k) {
      laid.texts[k].top = static_cast<float>(laid.texts[k].top + shift[k]);
      laid.height = std::max<double>(laid.height, laid.texts[k].top + laid.texts[k].height);
    }
    laid.height = std::max<double>(laid.height, band.height + bandGrowth);
  }

  double GapBefore(BandKind kind) const {
    if (!previous_ || *previous_ == kind) return 0;
    // the rows hang under the column heads: one table without a stripe
    if (*previous_ == BandKind::PageHeader && kind == BandKind::MasterData) return 0;
    const CompiledBand* band = BandOf(kind);
    const CompiledBand* before = BandOf(*previous_);
    if (!band || !before) return 0;
    return std::max(0, band->band->top - (before->band->top + before->band->height));
  }

  bool Fits(BandKind kind, double height) const { return cursor_ + GapBefore(kind) + height <= bottom_ + 1e-6; }

  void Place(BandKind kind, LaidBand&& laid) {
    cursor_ += GapBefore(kind);
    PreparedPage& page = page_;
    const size_t base = page.lines.size();
    page.lines += laid.lines;
    for (auto& text : laid.texts) {
      text.top = static_cast<float>(text.top + cursor_);
      text.textStart = static_cast<std::uint32_t>(text.textStart + base);
      page.texts.push_back(text);
    }
    cursor_ += laid.height;
    spare_ = std::move(laid);
    previous_ = kind;
    freshPage_ = false;
  }

  void StartPage(bool first) {
    // pages of a long register hold about as many boxes as the one before:
    // no room left over from doubling
    const size_t boxes = page_.texts.size(), textBytes = page_.lines.size();
    if (!first) FinishPage();
    page_ = PreparedPage();
    page_.paperWidth = report_.paperWidth;
    page_.paperHeight = report_.paperHeight;
    page_.texts.reserve(boxes);
    page_.lines.reserve(textBytes);
    cursor_ = topMargin_;
    previous_.reset();
    if (!first)
      if (const CompiledBand* header = BandOf(BandKind::PageHeader)) Place(BandKind::PageHeader, LayOut(*header));
    freshPage_ = !first;
  }

  // The last row comes with the laid-out summary: the two stay together.
  void PlaceRow(LaidBand&& row, const LaidBand* summary) {
    double needed = row.height;
    if (summary) {
      const TemplateBand& data = *compiledData().band;
      double gap = std::max(0, BandOf(BandKind::ReportSummary)->band->top - (data.top + data.height));
      needed += gap + summary->height;
    }
    if (!Fits(BandKind::MasterData, needed) && !freshPage_) StartPage(false);
    Place(BandKind::MasterData, std::move(row));
  }

  // The page filled so far goes to the report's pages, final from then on:
  // nothing later changes a page (no expression counts the pages).
  void FinishPage() {
    out_.pages.push_back(std::move(page_));
    if (data_.pageFinished) data_.pageFinished(out_.pages);
  }

  const CompiledBand& compiledData() const { return bands_[static_cast<int>(BandKind::MasterData)]; }

  const ReportTemplate& report_;
  const ReportData& data_;
  FixedFontMetrics fixedMetrics_;
  const FontMetrics* metrics_ = nullptr;
  CompiledBand bands_[4];
  std::map<Cp1251String, const Node*> sums_;
  std::map<Cp1251String, Money> totals_;
  // A total that overflows names itself and the record whose amount made it.
  void AddToTotal(const Cp1251String& key, Money amount) {
    try {
      totals_[key] += amount;
    } catch (const MoneyOverflow& error) {
      Cp1251String where = Win1251("строка ") + std::to_string(line_);
      if (data_.describeRecord) where = data_.describeRecord();
      throw MoneyOverflow(Win1251("Отчет ") + report_.name + Win1251(": итог SUM(") + key +
                          Win1251(") вне допустимых пределов при добавлении суммы ") + MoneyText(amount) + " (" +
                          where + "). " + error.what());
    }
  }
  long line_ = 0;
  PreparedReport& out_;
  PreparedPage page_;  // the page being filled
  double topMargin_ = 0, bottom_ = 0, cursor_ = 0;
  std::optional<BandKind> previous_;
  bool freshPage_ = false;
  std::vector<const TemplateField*> fieldsOf_;
  LaidBand spare_;
  Cp1251String fieldText_;
};

void Engine::Run() {
  topMargin_ = report_.bands.empty() ? 0 : report_.bands.front().top;
  for (const auto& band : report_.bands) topMargin_ = std::min<double>(topMargin_, band.top);
  bottom_ = TenthsOfMillimetreToUnits(report_.paperHeight) - kBottomMargin;
  // the document's title and author, from the run-wide values
  Cp1251String documentTitle, documentAuthor;
  for (auto [source, target] : {std::pair{&report_.documentTitle, &documentTitle},
                                std::pair{&report_.documentAuthor, &documentAuthor}}) {
    if (source->empty()) continue;
    try {
      for (const auto& segment : CompileLine(*source))
        *target += segment.expression ? ValueText(Evaluate(*segment.expression, ValueKind::Text)) : segment.literal;
    } catch (const SirtaError& error) {
      throw SirtaError(Win1251("Отчет ") + report_.name + Win1251(": заглавие документа «") + *source +
                       Win1251("»: ") + error.what());
    }
    *target = Trim(*target);
  }
  out_.title = report_.name;
  out_.documentTitle = std::move(documentTitle);
  out_.documentAuthor = std::move(documentAuthor);
  StartPage(true);
  if (const CompiledBand* title = BandOf(BandKind::ReportTitle)) Place(BandKind::ReportTitle, LayOut(*title));
  if (const CompiledBand* header = BandOf(BandKind::PageHeader)) Place(BandKind::PageHeader, LayOut(*header));
  const CompiledBand* summary = BandOf(BandKind::ReportSummary);
  std::optional<LaidBand> laidSummary;
  if (const CompiledBand* master = BandOf(BandKind::MasterData); master && data_.first && data_.eof) {
    // Each row is laid out when its record is current and placed once the
    // walk knows whether a next record follows: the last row is placed
    // together with the summary.
    std::optional<LaidBand> pending;
    data_.first();
    while (!data_.eof()) {
      if (data_.onRecord) data_.onRecord();
      ++line_;
      for (const auto& [key, node] : sums_) {
        ReportValue value = Evaluate(*node, ValueKind::Number);
        if (auto money = AsMoney(value)) AddToTotal(key, *money);
      }
      LaidBand row = LayOut(*master);
      if (pending) PlaceRow(std::move(*pending), nullptr);
      pending = std::move(row);
      if (data_.next) data_.next();
      else break;
    }
    if (pending) {
      // the totals are complete: the summary's real height (it may have
      // grown) decides where the last row goes
      if (summary) laidSummary = LayOut(*summary);
      PlaceRow(std::move(*pending), laidSummary ? &*laidSummary : nullptr);
    }
  }
  if (summary) {
    if (!laidSummary) laidSummary = LayOut(*summary);
    if (!Fits(BandKind::ReportSummary, laidSummary->height) && !freshPage_) StartPage(false);
    Place(BandKind::ReportSummary, std::move(*laidSummary));
  }
  FinishPage();
}

}  // namespace

void PrepareReport(const ReportTemplate& report, const ReportData& data, PreparedReport& out) {
  // What the report held before goes first: a register of a million rows
  // is not held twice.
  out = PreparedReport();
  out.pages = PreparedPages(data.pageStorage);
  Engine engine(report, data, out);
  engine.Run();
}

PreparedReport PrepareReport(const ReportTemplate& report, const ReportData& data) {
  PreparedReport prepared;
  PrepareReport(report, data, prepared);
  return prepared;
}

}  // namespace sirta
