/*
 * Turns report text into expression trees. CompileLine cuts a field's line into literal text and
 * bracketed expressions, and ParseExpression hands each expression to a recursive-descent Parser.
 * CompileScript splits an "if ... then variable := ..." script into a condition, a variable name
 * and a value. The Parser reads one comparison over left-associative chains of + and -; SUM and IF
 * arguments become parsed child nodes, while any other call keeps its arguments as raw texts.
 * Every syntax error is raised as ExpressionError carrying the text.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text_utils.h"
#include "reports/report_engine.h"
#include "reports/report_parts.h"

namespace sirta::report_parts {

// ---------------------------------------------------------------------------
// Expressions

namespace {


// Parses one expression text by recursive descent, keeping only a reference to the text and a read
// position, so the text must outlive the parser.
class Parser {
 public:
  explicit Parser(const Cp1251String& text) : text_(text) {}

  // Anything left after the comparison other than blanks fails, so "A B" or "A)" is an error, not
  // a partial parse.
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
  // Matches the token literally at the next non-blank position, with no word-boundary check; a
  // failed match consumes only the skipped blanks.
  bool Accept(const char* token) {
    Blanks();
    size_t length = std::char_traits<char>::length(token);
    if (text_.compare(position_, length, token) == 0) {
      position_ += length;
      return true;
    }
    return false;
  }
  // Bytes at 0x80 and above count as name characters, so CP1251 letters can appear in names; '#'
  // is allowed so that LINE# reads as one name.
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

  // Only one comparison is taken: "A = B = C" leaves "= C" unread and ParseAll fails.
  // Two-character operators are tried first, so "A<=B" is not read as "<" followed by "=B".
  std::unique_ptr<Node> Comparison() {
    auto left = Additive();
    for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
      if (Accept(op)) return Binary(op, std::move(left), Additive());
    }
    return left;
  }

  // Left-associative: "A - B + C" becomes (A - B) + C.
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

  // Called with position_ on the opening quote; a doubled quote stands for one quote, so 'it''s'
  // gives it's, and a missing closing quote fails.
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
    // depth counts open ( and [ so that commas and closing parentheses of nested calls or brackets
    // stay inside the current argument.
    int depth = 0;
    while (true) {
      if (position_ >= text_.size()) Fail();
      char c = text_[position_++];
      // A quoted text is copied with its quotes as written, so commas and parentheses inside it
      // never split or end the list.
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
        // An empty list "()" gives no arguments, but "(A,)" gives two, the second empty.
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
    // Digits and dots are read as Money: with no dot and a whole value up to INT32_MAX the literal
    // is an int32 (12), otherwise Money (12.5).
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
    // Exactly three dot-separated parts are accepted, the first DModSpis in any case; a quoted
    // part keeps its inner text, so DModSpis.ApTSpis."FIELD" gives table ApTSpis and field FIELD.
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
    // Blanks may separate a name from its parenthesis, and the name is upper-cased, so sum(...)
    // and SUM(...) are the same call.
    if (position_ < text_.size() && text_[position_] == '(') {
      ++position_;
      node->name = AsciiUpper(name);
      node->arguments = Arguments();
      // SUM keeps its argument text, the key CollectSums uses, and its parsed body as the only
      // child.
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
        // Any other call keeps up to three argument texts unparsed, for the user-function handler.
        if (node->arguments.size() > 3) Fail();
        node->kind = Node::Kind::Call;
      }
      return node;
    }
    if (AsciiUpper(name) == "LINE#") {
      node->kind = Node::Kind::Line;
      return node;
    }
    // A '#' is accepted only in LINE#; any other name holding one fails.
    if (name.find('#') != std::string::npos) Fail();
    node->kind = Node::Kind::Variable;
    node->name = name;
    return node;
  }

  const Cp1251String& text_;
  size_t position_ = 0;
};

}  // namespace

// Stores the whole expression text on the root node, replacing any text the parser set there.
std::unique_ptr<Node> ParseExpression(const Cp1251String& text) {
  auto node = Parser(text).ParseAll();
  node->text = text;
  return node;
}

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
    // The opening '[' raises depth to one, so the scan stops at its matching ']'; brackets inside
    // quotes are not counted. "Total: [A+1] pcs" gives "Total: ", the expression A+1 and " pcs".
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
    // An unclosed bracket fails with the rest of the line from that bracket.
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
  // The script must start with "IF " and hold " THEN " (any case) with ":=" after it; "if A > 0
  // then B := A + 1" gives condition "A > 0", variable B and value "A + 1".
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

// Walks the tree depth-first, mapping each SUM's trimmed text to its body; emplace keeps the first
// body for a repeated text, and the pointers stay valid only while the tree lives.
void CollectSums(const Node& node, std::map<Cp1251String, const Node*>& sums) {
  if (node.kind == Node::Kind::Sum) sums.emplace(Trim(node.text), node.children.front().get());
  for (const auto& child : node.children) CollectSums(*child, sums);
}

// Only Number and the two date formats pick a kind other than Text; Logical is never returned
// here.
ValueKind KindOfFormat(DisplayFormat format) {
  switch (format) {
    case DisplayFormat::Number: return ValueKind::Number;
    case DisplayFormat::DateLong:
    case DisplayFormat::DateDotted: return ValueKind::Date;
    default: return ValueKind::Text;
  }
}

}  // namespace sirta::report_parts
