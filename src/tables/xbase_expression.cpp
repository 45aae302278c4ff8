/*
 * Compiles an xBase-style expression text into a typed tree of Node objects and evaluates that
 * tree against one record at a time. Lexer turns the text into tokens, Parser builds nodes by
 * recursive descent with one token of lookahead, and MakeBinary and ParseCall fix each node's
 * result type as it is built. Because types are checked while parsing, Evaluate and EvaluateCall
 * read the matching Value member without checking it again. Expression owns the root node, and a
 * compile failure is rethrown as TableError. The rest of the file builds index key text for
 * numbers, dates and logicals, converts letter case by table, and quotes a value as a string
 * literal.
 */
#include "tables/xbase_expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/text_utils.h"

namespace sirta::xbase {

// The kind decides which Node members Evaluate reads: constant for Constant, field for Field, op
// for Unary and Binary, func for Call. RecNo and Deleted read only the record.
enum class NodeKind { Constant, Field, RecNo, Deleted, Unary, Binary, Call };

// Not and Negate appear only on Unary nodes and the rest only on Binary nodes. Equal compares
// strings over the right side's length, while ExactEqual compares them in full.
enum class Op {
  Add, Subtract, Multiply, Divide, Equal, ExactEqual, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  Contains, And, Or, Not, Negate
};

// Some names share one value: TRIM and RTRIM both map to Trim, and IF and IIF both map to Iif (see
// kFunctions).
enum class Func {
  Upper, Lower, Trim, LTrim, AllTrim, Substr, Left, Right, Str, Val, Dtos, Dtoc, Ctod, Year, Month, Day,
  Empty, Iif, Len
};

// One tree node. Its type is fixed when the parser builds it, so evaluation never needs to check
// operand types.
struct Node {
  NodeKind kind = NodeKind::Constant;
  ValueType type = ValueType::Logical;
  Value constant;
  // An index into the field vector given to Compile. Evaluate passes it to
  // RecordSource::FieldValue.
  int field = -1;
  int width = 10;     // for STR of a numeric field
  // For a Field node this holds the field's decimals. For a numeric literal it holds the count of
  // digits after the point in the literal's text.
  int decimals = 0;
  Op op = Op::Add;
  Func func = Func::Upper;
  // The children this node owns: left then right for Binary, one operand for Unary, and the call
  // arguments in order for Call.
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

// Nesting beyond this is refused, so that a hostile text cannot exhaust the stack.
constexpr int kMaxDepth = 200;

// Used only inside this file. Compile catches it and rethrows it as TableError.
class SyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cast to unsigned char keeps bytes above 127 from reaching the character-class functions as
// negative values, which the C library does not allow.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

enum class TokenKind { End, Identifier, Number, String, Date, Logical, Operator, LeftParen, RightParen, Comma };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // identifier (upper case), operator, literal text
  // Set only for Number tokens, by strtod on the token text.
  double number = 0;
  bool logical = false;
};

// Produces one token per call to Next. It keeps only a view and a position, so the viewed text
// must outlive it.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // At the end of the text it returns a default End token, and it keeps doing so on every later
  // call.
  Token Next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                   text_[pos_] == '\n'))
      ++pos_;
    Token token;
    if (pos_ >= text_.size()) return token;
    char c = text_[pos_];
    // Strings have no escape sequences. The text runs to the next quote of the same kind, so 'a"b'
    // holds a double quote. A missing closing quote throws.
    if (c == '"' || c == '\'') {
      size_t end = text_.find(c, pos_ + 1);
      if (end == std::string_view::npos) throw SyntaxError("незакрытая строка");
      token.kind = TokenKind::String;
      token.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return token;
    }
    // The text between the braces is returned raw. ParsePrimary turns it into a day number.
    if (c == '{') {
      size_t end = text_.find('}', pos_ + 1);
      if (end == std::string_view::npos) throw SyntaxError("незакрытая дата");
      token.kind = TokenKind::Date;
      token.text = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return token;
    }
    // Accepts digits with an optional fraction, or a leading point when a digit follows, as in
    // ".5". The token text is kept so that ParsePrimary can count decimals, as in "12.50".
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      size_t start = pos_;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      if (pos_ + 1 < text_.size() && text_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
        ++pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      } else if (pos_ < text_.size() && text_[pos_] == '.' && start == pos_) {
        ++pos_;
      }
      token.kind = TokenKind::Number;
      token.text = std::string(text_.substr(start, pos_ - start));
      token.number = std::strtod(token.text.c_str(), nullptr);
      return token;
    }
    // The word runs to the next dot and is upper-cased, so ".t." and ".y." also work. Any other
    // word, as in ".X.", or a dot with no closing dot throws.
    if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      size_t end = text_.find('.', pos_ + 1);
      if (end != std::string_view::npos) {
        std::string word = AsciiUpper(text_.substr(pos_ + 1, end - pos_ - 1));
        if (word == "T" || word == "Y" || word == "F" || word == "N") {
          token.kind = TokenKind::Logical;
          token.logical = word == "T" || word == "Y";
          pos_ = end + 1;
          return token;
        }
        if (word == "AND" || word == "OR" || word == "NOT") {
          token.kind = TokenKind::Operator;
          token.text = word;
          pos_ = end + 1;
          return token;
        }
      }
      throw SyntaxError("неверная запись после точки");
    }
    // Identifiers are upper-cased here, so names are matched in upper case by both the field
    // lookup and the function lookup.
    if (IsIdentStart(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      token.kind = TokenKind::Identifier;
      token.text = AsciiUpper(text_.substr(start, pos_ - start));
      // An alias ("SPIS->SHOP") names this table: the part after it counts.
      if (pos_ + 1 < text_.size() && text_[pos_] == '-' && text_[pos_ + 1] == '>') {
        // The alias is dropped unchecked. The recursive call returns whatever token follows the
        // arrow.
        pos_ += 2;
        return Next();
      }
      return token;
    }
    if (c == '(') { ++pos_; token.kind = TokenKind::LeftParen; return token; }
    if (c == ')') { ++pos_; token.kind = TokenKind::RightParen; return token; }
    if (c == ',') { ++pos_; token.kind = TokenKind::Comma; return token; }
    // Two-character operators come before their one-character prefixes, so "<=" is not split into
    // "<" and "=", and "!=" is not split into "!" and "=".
    static const char* const kOperators[] = {"==", "!=", "<>", "<=", ">=", "=", "#", "<", ">", "$", "+", "-", "*", "/", "!"};
    for (const char* op : kOperators) {
      size_t length = std::strlen(op);
      if (text_.substr(pos_, length) == op) {
        pos_ += length;
        token.kind = TokenKind::Operator;
        token.text = op;
        return token;
      }
    }
    throw SyntaxError(std::string("неожиданный знак \"") + c + "\"");
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Two-digit years (SET CENTURY OFF) are read in the window 1930..2029: the
// payroll data covers working people born and employed in that span.
int ExpandYear(int year, int digits) {
  // A year with three or four digits passes through unchanged. Two or fewer digits fall into the
  // window: 29 becomes 2029, 30 becomes 1930, and 5 becomes 2005.
  if (digits > 2) return year;
  return year < 30 ? 2000 + year : 1900 + year;
}

// "dd.mm.yy", "dd.mm.yyyy" (also with "/" or "-"); the empty date for blanks;
// nothing valid otherwise.
DayNumber ParseDottedDate(std::string_view text) {
  // The parts are read in day, month, year order. Spaces are skipped anywhere, and each part may
  // hold at most four digits.
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int index = 0;
  bool any = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (digits[index] >= 4) return 0;
      parts[index] = parts[index] * 10 + (c - '0');
      ++digits[index];
      any = true;
    } else if (c == '.' || c == '/' || c == '-') {
      if (++index > 2) return 0;
    } else if (c != ' ') {
      return 0;
    }
  }
  // This needs exactly two separators and a year with at least one digit. An all-blank "  .  .  "
  // has no digits and gives 0, the empty date.
  if (!any || index != 2 || digits[2] == 0) return 0;
  int year = ExpandYear(parts[2], digits[2]);
  // An impossible date, such as month 13, gives the empty date instead of an error.
  if (!IsValidDate(year, parts[1], parts[0])) return 0;
  return ToDayNumber(year, parts[1], parts[0]);
}

// TRIM() and RTRIM() take the blanks (and NULs) that pad a field; LTRIM()
// only blanks.
std::string TrimRight(std::string_view text) { return std::string(TrimmedRight(text, Blanks::AndNuls)); }

std::string TrimLeft(std::string_view text) { return std::string(TrimmedLeft(text, Blanks::Only)); }

// Gives the type names used in the parser's error messages.
const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::Character: return "строка";
    case ValueType::Numeric: return "число";
    case ValueType::Date: return "дата";
    case ValueType::Logical: return "логическое";
  }
  return "";
}

// ParseCall checks the argument count against this range before it checks any argument type.
struct FunctionSpec {
  const char* name;
  Func func;
  int minArgs;
  int maxArgs;
};

// RECNO and DELETED are not listed here, because ParseCall handles them before it searches this
// table.
const FunctionSpec kFunctions[] = {
    {"UPPER", Func::Upper, 1, 1},   {"LOWER", Func::Lower, 1, 1},   {"TRIM", Func::Trim, 1, 1},
    {"RTRIM", Func::Trim, 1, 1},    {"LTRIM", Func::LTrim, 1, 1},   {"ALLTRIM", Func::AllTrim, 1, 1},
    {"SUBSTR", Func::Substr, 2, 3}, {"LEFT", Func::Left, 2, 2},     {"RIGHT", Func::Right, 2, 2},
    {"STR", Func::Str, 1, 3},       {"VAL", Func::Val, 1, 1},       {"DTOS", Func::Dtos, 1, 1},
    {"DTOC", Func::Dtoc, 1, 1},     {"CTOD", Func::Ctod, 1, 1},     {"YEAR", Func::Year, 1, 1},
    {"MONTH", Func::Month, 1, 1},   {"DAY", Func::Day, 1, 1},       {"EMPTY", Func::Empty, 1, 1},
    {"IIF", Func::Iif, 3, 3},       {"IF", Func::Iif, 3, 3},        {"LEN", Func::Len, 1, 1},
};

// Recursive descent with one function per precedence level, from loosest to tightest: OR, AND,
// NOT, comparison, + and -, * and /, unary sign, primary. Each binary level loops, so operators of
// one level group to the left: A-B-C is (A-B)-C.
class Parser {
 public:
  // Advance here loads the first token, because every Parse method expects its first token to be
  // in current_ already.
  Parser(std::string_view text, const std::vector<FieldInfo>& fields) : lexer_(text), fields_(fields) {
    Advance();
  }

  // The whole text must form one expression. In "A B", the B left over raises an error.
  std::unique_ptr<Node> ParseAll() {
    auto node = ParseOr();
    if (current_.kind != TokenKind::End) throw SyntaxError("лишний текст в конце");
    return node;
  }

 private:
  void Advance() { current_ = lexer_.Next(); }
  bool IsOperator(const char* op) const { return current_.kind == TokenKind::Operator && current_.text == op; }

  // Counts the parse levels that are active. Only ParseOr, ParseNot and ParseUnary hold a guard,
  // because every recursive cycle passes through them. Each nested parenthesis costs three levels,
  // so about 65 nested parentheses fit under kMaxDepth.
  struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) {
      if (++depth_ > kMaxDepth) throw SyntaxError("слишком глубокая вложенность");
    }
    ~DepthGuard() { --depth_; }
    int& depth_;
  };

  static void Require(const Node& node, ValueType type, const char* what) {
    if (node.type != type)
      throw SyntaxError(std::string(what) + ": ожидается " + TypeName(type) + ", а не " + TypeName(node.type));
  }

  // Takes ownership of both operands and picks the result type from their types. A combination
  // that does not fit throws before any node is linked.
  std::unique_ptr<Node> MakeBinary(Op op, std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
    auto node = std::make_unique<Node>();
    node->kind = NodeKind::Binary;
    node->op = op;
    ValueType l = left->type;
    ValueType r = right->type;
    switch (op) {
      case Op::And:
      case Op::Or:
        Require(*left, ValueType::Logical, ".AND./.OR.");
        Require(*right, ValueType::Logical, ".AND./.OR.");
        node->type = ValueType::Logical;
        break;
      // Strings concatenate. A date plus a number gives a date, with either operand order. Date
      // plus date is rejected.
      case Op::Add:
        if (l == ValueType::Character && r == ValueType::Character) node->type = ValueType::Character;
        else if (l == ValueType::Numeric && r == ValueType::Numeric) node->type = ValueType::Numeric;
        else if (l == ValueType::Date && r == ValueType::Numeric) node->type = ValueType::Date;
        else if (l == ValueType::Numeric && r == ValueType::Date) node->type = ValueType::Date;
        else throw SyntaxError(std::string("\"+\" над типами ") + TypeName(l) + " и " + TypeName(r));
        break;
      // Date minus date gives a number of days, and date minus number gives a date. Number minus
      // date is rejected.
      case Op::Subtract:
        if (l == ValueType::Character && r == ValueType::Character) node->type = ValueType::Character;
        else if (l == ValueType::Numeric && r == ValueType::Numeric) node->type = ValueType::Numeric;
        else if (l == ValueType::Date && r == ValueType::Numeric) node->type = ValueType::Date;
        else if (l == ValueType::Date && r == ValueType::Date) node->type = ValueType::Numeric;
        else throw SyntaxError(std::string("\"-\" над типами ") + TypeName(l) + " и " + TypeName(r));
        break;
      case Op::Multiply:
      case Op::Divide:
        Require(*left, ValueType::Numeric, "\"*\" / \"/\"");
        Require(*right, ValueType::Numeric, "\"*\" / \"/\"");
        node->type = ValueType::Numeric;
        break;
      case Op::Contains:
        Require(*left, ValueType::Character, "\"$\"");
        Require(*right, ValueType::Character, "\"$\"");
        node->type = ValueType::Logical;
        break;
      // Both sides must have the same type. Logical values allow only =, == and the not-equal
      // forms.
      default:  // comparisons
        if (l != r) throw SyntaxError(std::string("сравнение типов ") + TypeName(l) + " и " + TypeName(r));
        if (l == ValueType::Logical && op != Op::Equal && op != Op::ExactEqual && op != Op::NotEqual)
          throw SyntaxError("логические значения сравниваются только на равенство");
        node->type = ValueType::Logical;
        break;
    }
    node->args.push_back(std::move(left));
    node->args.push_back(std::move(right));
    return node;
  }

  std::unique_ptr<Node> ParseOr() {
    DepthGuard guard(depth_);
    auto left = ParseAnd();
    while (IsOperator("OR")) {
      Advance();
      left = MakeBinary(Op::Or, std::move(left), ParseAnd());
    }
    return left;
  }

  std::unique_ptr<Node> ParseAnd() {
    // Has no DepthGuard, because it is reached only from ParseOr, which holds one.
    auto left = ParseNot();
    while (IsOperator("AND")) {
      Advance();
      left = MakeBinary(Op::And, std::move(left), ParseNot());
    }
    return left;
  }

  // NOT binds looser than comparisons, so ".NOT. A = B" means .NOT.(A = B). A chain of NOTs
  // recurses once per NOT.
  std::unique_ptr<Node> ParseNot() {
    DepthGuard guard(depth_);
    if (IsOperator("NOT") || IsOperator("!")) {
      Advance();
      auto operand = ParseNot();
      Require(*operand, ValueType::Logical, ".NOT.");
      auto node = std::make_unique<Node>();
      node->kind = NodeKind::Unary;
      node->op = Op::Not;
      node->type = ValueType::Logical;
      node->args.push_back(std::move(operand));
      return node;
    }
    return ParseComparison();
  }

  // Comparisons chain to the left, so A < B = .T. is (A < B) = .T., which passes because both
  // sides of = are logical. The loop stops at the first operator that is not a comparison and
  // leaves it, for example .AND., to its callers.
  std::unique_ptr<Node> ParseComparison() {
    auto left = ParseAdditive();
    static const std::pair<const char*, Op> kComparisons[] = {
        {"==", Op::ExactEqual}, {"=", Op::Equal},       {"!=", Op::NotEqual},   {"<>", Op::NotEqual},
        {"#", Op::NotEqual},    {"<=", Op::LessEqual},  {">=", Op::GreaterEqual}, {"<", Op::Less},
        {">", Op::Greater},     {"$", Op::Contains}};
    while (current_.kind == TokenKind::Operator) {
      bool matched = false;
      for (const auto& [text, op] : kComparisons) {
        if (current_.text == text) {
          Advance();
          left = MakeBinary(op, std::move(left), ParseAdditive());
          matched = true;
          break;
        }
      }
      if (!matched) break;
    }
    return left;
  }

  std::unique_ptr<Node> ParseAdditive() {
    auto left = ParseMultiplicative();
    while (IsOperator("+") || IsOperator("-")) {
      Op op = current_.text == "+" ? Op::Add : Op::Subtract;
      Advance();
      left = MakeBinary(op, std::move(left), ParseMultiplicative());
    }
    return left;
  }

  std::unique_ptr<Node> ParseMultiplicative() {
    auto left = ParseUnary();
    while (IsOperator("*") || IsOperator("/")) {
      Op op = current_.text == "*" ? Op::Multiply : Op::Divide;
      Advance();
      left = MakeBinary(op, std::move(left), ParseUnary());
    }
    return left;
  }

  // A sign binds tighter than * and /, so -2*3 is (-2)*3. A unary plus only checks that its
  // operand is numeric and adds no node.
  std::unique_ptr<Node> ParseUnary() {
    DepthGuard guard(depth_);
    if (IsOperator("-") || IsOperator("+")) {
      bool negate = current_.text == "-";
      Advance();
      auto operand = ParseUnary();
      Require(*operand, ValueType::Numeric, "знак числа");
      if (!negate) return operand;
      auto node = std::make_unique<Node>();
      node->kind = NodeKind::Unary;
      node->op = Op::Negate;
      node->type = ValueType::Numeric;
      node->args.push_back(std::move(operand));
      return node;
    }
    return ParsePrimary();
  }

  // Builds a Constant node whose type comes from the value it holds.
  std::unique_ptr<Node> Constant(Value value) {
    auto node = std::make_unique<Node>();
    node->kind = NodeKind::Constant;
    node->type = value.type;
    node->constant = std::move(value);
    return node;
  }

  std::unique_ptr<Node> ParsePrimary() {
    Token token = current_;
    switch (token.kind) {
      case TokenKind::Number: {
        Advance();
        Value value;
        value.type = ValueType::Numeric;
        value.number = token.number;
        auto node = Constant(value);
        // The decimals come from the literal text: "12.50" gives 2 and "7" gives 0.
        size_t point = token.text.find('.');
        node->decimals = point == std::string::npos ? 0 : static_cast<int>(token.text.size() - point - 1);
        return node;
      }
      case TokenKind::String: {
        Advance();
        Value value;
        value.type = ValueType::Character;
        value.text = token.text;
        return Constant(value);
      }
      case TokenKind::Date: {
        Advance();
        Value value;
        value.type = ValueType::Date;
        // A date literal that cannot be read, such as {31.02.95}, becomes the empty date with no
        // error.
        value.date = ParseDottedDate(token.text);
        return Constant(value);
      }
      case TokenKind::Logical: {
        Advance();
        Value value;
        value.type = ValueType::Logical;
        value.logical = token.logical;
        return Constant(value);
      }
      case TokenKind::LeftParen: {
        Advance();
        // A parenthesis starts again at the loosest level, so any expression may appear inside it.
        auto node = ParseOr();
        if (current_.kind != TokenKind::RightParen) throw SyntaxError("не хватает \")\"");
        Advance();
        return node;
      }
      case TokenKind::Identifier: {
        Advance();
        // A following "(" makes the name a call, and this is checked before the field lookup. A
        // field named like a function is therefore read as a field only when no parenthesis
        // follows it.
        if (current_.kind == TokenKind::LeftParen) return ParseCall(token.text);
        // The first field whose stored name equals the upper-cased token wins.
        for (size_t i = 0; i < fields_.size(); ++i) {
          if (fields_[i].name == token.text) {
            auto node = std::make_unique<Node>();
            node->kind = NodeKind::Field;
            node->field = static_cast<int>(i);
            node->width = fields_[i].length;
            node->decimals = fields_[i].decimals;
            // Codes N and F are numeric, D is a date and L is logical. Any other code is read as
            // character.
            switch (fields_[i].type) {
              case 'N': case 'F': node->type = ValueType::Numeric; break;
              case 'D': node->type = ValueType::Date; break;
              case 'L': node->type = ValueType::Logical; break;
              default: node->type = ValueType::Character; break;
            }
            return node;
          }
        }
        throw SyntaxError("нет поля " + token.text);
      }
      default:
        throw SyntaxError("ожидается значение");
    }
  }

  // Each argument is a full expression parsed from ParseOr. "F()" gives no arguments, and a
  // trailing comma, as in "F(A,)", fails in ParsePrimary.
  std::unique_ptr<Node> ParseCall(const std::string& name) {
    Advance();  // "("
    std::vector<std::unique_ptr<Node>> args;
    if (current_.kind != TokenKind::RightParen) {
      while (true) {
        args.push_back(ParseOr());
        if (current_.kind == TokenKind::Comma) {
          Advance();
          continue;
        }
        break;
      }
    }
    if (current_.kind != TokenKind::RightParen) throw SyntaxError("не хватает \")\" после аргументов " + name);
    Advance();

    // These two take no arguments and read the record directly, not through a field.
    if (name == "RECNO" || name == "DELETED") {
      if (!args.empty()) throw SyntaxError(name + " без аргументов");
      auto node = std::make_unique<Node>();
      node->kind = name == "RECNO" ? NodeKind::RecNo : NodeKind::Deleted;
      node->type = name == "RECNO" ? ValueType::Numeric : ValueType::Logical;
      return node;
    }
    const FunctionSpec* spec = nullptr;
    for (const auto& candidate : kFunctions)
      if (name == candidate.name) spec = &candidate;
    if (!spec) throw SyntaxError("неизвестная функция " + name);
    int count = static_cast<int>(args.size());
    if (count < spec->minArgs || count > spec->maxArgs) throw SyntaxError("неверное число аргументов " + name);

    auto node = std::make_unique<Node>();
    node->kind = NodeKind::Call;
    node->func = spec->func;
    // Throws SyntaxError with the function's name when argument index does not have the required
    // type.
    auto need = [&](int index, ValueType type) { Require(*args[index], type, spec->name); };
    switch (spec->func) {
      case Func::Upper: case Func::Lower: case Func::Trim: case Func::LTrim: case Func::AllTrim:
        need(0, ValueType::Character);
        node->type = ValueType::Character;
        break;
      case Func::Substr:
        need(0, ValueType::Character);
        need(1, ValueType::Numeric);
        if (count == 3) need(2, ValueType::Numeric);
        node->type = ValueType::Character;
        break;
      case Func::Left: case Func::Right:
        need(0, ValueType::Character);
        need(1, ValueType::Numeric);
        node->type = ValueType::Character;
        break;
      case Func::Str:
        need(0, ValueType::Numeric);
        if (count >= 2) need(1, ValueType::Numeric);
        if (count >= 3) need(2, ValueType::Numeric);
        node->type = ValueType::Character;
        break;
      case Func::Val:
        need(0, ValueType::Character);
        node->type = ValueType::Numeric;
        break;
      case Func::Dtos: case Func::Dtoc:
        need(0, ValueType::Date);
        node->type = ValueType::Character;
        break;
      case Func::Ctod:
        need(0, ValueType::Character);
        node->type = ValueType::Date;
        break;
      case Func::Year: case Func::Month: case Func::Day:
        need(0, ValueType::Date);
        node->type = ValueType::Numeric;
        break;
      // EMPTY accepts an argument of any type, and EvaluateCall tests it by type at run time.
      case Func::Empty:
        node->type = ValueType::Logical;
        break;
      // The condition must be logical and both branches must share one type, which becomes the
      // type of the call.
      case Func::Iif:
        need(0, ValueType::Logical);
        if (args[1]->type != args[2]->type) throw SyntaxError("ветви IIF разных типов");
        node->type = args[1]->type;
        break;
      case Func::Len:
        need(0, ValueType::Character);
        node->type = ValueType::Numeric;
        break;
    }
    node->args = std::move(args);
    return node;
  }

  Lexer lexer_;
  // A reference to the vector passed to Compile. Nodes store only indexes into it, so it is needed
  // only while parsing.
  const std::vector<FieldInfo>& fields_;
  // The single token of lookahead that every Parse method inspects before it consumes.
  Token current_;
  int depth_ = 0;
};

// Each Make helper sets the type and the one member that matches it. The other members keep their
// defaults.
Value MakeText(std::string text) {
  Value value;
  value.type = ValueType::Character;
  value.text = std::move(text);
  return value;
}

Value MakeNumber(double number) {
  Value value;
  value.type = ValueType::Numeric;
  value.number = number;
  return value;
}

Value MakeLogical(bool logical) {
  Value value;
  value.type = ValueType::Logical;
  value.logical = logical;
  return value;
}

Value MakeDate(DayNumber date) {
  Value value;
  value.type = ValueType::Date;
  value.date = date;
  return value;
}

// SET EXACT OFF: the right side is compared over its own length; an empty
// right side equals everything.
int CompareInexact(const std::string& left, const std::string& right) {
  // Examples: "ABC" = "AB" compares two equal bytes and then gives 0, because the left side is
  // longer. "AB" = "ABC" gives -1. memcmp compares unsigned bytes, so order is byte order with no
  // collation.
  size_t length = std::min(left.size(), right.size());
  int result = std::memcmp(left.data(), right.data(), length);
  if (result != 0) return result < 0 ? -1 : 1;
  if (left.size() < right.size()) return -1;
  return 0;
}

// Only the left type is switched on, because MakeBinary has already made both types equal. For
// logicals, .F. sorts before .T..
int CompareValues(const Value& left, const Value& right) {
  switch (left.type) {
    case ValueType::Character: return CompareInexact(left.text, right.text);
    case ValueType::Numeric: return left.number < right.number ? -1 : (left.number > right.number ? 1 : 0);
    case ValueType::Date: return left.date < right.date ? -1 : (left.date > right.date ? 1 : 0);
    case ValueType::Logical: return left.logical == right.logical ? 0 : (left.logical ? 1 : -1);
  }
  return 0;
}

int ClampToInt(double value) {
  if (!(value == value)) return 0;
  if (value > 1e6) return 1000000;
  if (value < -1e6) return -1000000;
  return static_cast<int>(value);
}

// Declared ahead of its definition because EvaluateCall and Evaluate call each other.
Value Evaluate(const Node& node, const RecordSource& record);

Value EvaluateCall(const Node& node, const RecordSource& record) {
  // The record's flag selects which row of the case table UPPER and LOWER use.
  bool oem = record.OemText();
  switch (node.func) {
    case Func::Upper: return MakeText(UpperText(Evaluate(*node.args[0], record).text, oem));
    case Func::Lower: return MakeText(LowerText(Evaluate(*node.args[0], record).text, oem));
    case Func::Trim: return MakeText(TrimRight(Evaluate(*node.args[0], record).text));
    case Func::LTrim: return MakeText(TrimLeft(Evaluate(*node.args[0], record).text));
    case Func::AllTrim: return MakeText(TrimLeft(TrimRight(Evaluate(*node.args[0], record).text)));
    // A negative start counts from the end: SUBSTR("ABCDE", -2) starts at 5-2+1=4 and gives "DE".
    // A start of 0 means 1. A start past the end gives "". With no length, or with SUBSTR("ABCDE",
    // 2, 10), the length is clipped to what remains, giving "BCDE".
    case Func::Substr: {
      std::string text = Evaluate(*node.args[0], record).text;
      int size = static_cast<int>(text.size());
      int start = ClampToInt(Evaluate(*node.args[1], record).number);
      if (start < 0) start = std::max(1, size + start + 1);
      if (start == 0) start = 1;
      if (start > size) return MakeText("");
      int length = node.args.size() == 3 ? ClampToInt(Evaluate(*node.args[2], record).number) : size;
      if (length <= 0) return MakeText("");
      length = std::min(length, size - start + 1);
      return MakeText(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
    }
    case Func::Left: {
      std::string text = Evaluate(*node.args[0], record).text;
      // A count above the length needs no check, because substr clips it.
      int count = ClampToInt(Evaluate(*node.args[1], record).number);
      if (count <= 0) return MakeText("");
      return MakeText(text.substr(0, static_cast<size_t>(count)));
    }
    case Func::Right: {
      std::string text = Evaluate(*node.args[0], record).text;
      int count = ClampToInt(Evaluate(*node.args[1], record).number);
      if (count <= 0) return MakeText("");
      if (static_cast<size_t>(count) >= text.size()) return MakeText(text);
      return MakeText(text.substr(text.size() - static_cast<size_t>(count)));
    }
    // A field argument keeps its own width and decimals, and any other argument defaults to width
    // 10 with no decimals. An explicit width resets the decimals to 0 unless a third argument
    // gives them.
    case Func::Str: {
      double number = Evaluate(*node.args[0], record).number;
      const Node& argument = *node.args[0];
      int width = argument.kind == NodeKind::Field ? argument.width : 10;
      int decimals = argument.kind == NodeKind::Field ? argument.decimals : 0;
      if (node.args.size() >= 2) {
        width = ClampToInt(Evaluate(*node.args[1], record).number);
        decimals = 0;
      }
      if (node.args.size() >= 3) decimals = ClampToInt(Evaluate(*node.args[2], record).number);
      // Example: STR(3.14159, 6, 3) gives " 3.142". STR(X, 1, 5) clamps the decimals to 0. A value
      // too wide, such as STR(12345, 3), comes back as "***" from NumberText.
      width = std::clamp(width, 1, 255);
      decimals = std::clamp(decimals, 0, std::max(0, width - 2));
      return MakeText(NumberText(number, width, decimals));
    }
    case Func::Val: {
      // strtod stops at the first character that is not part of a number, so "12abc" gives 12 and
      // "abc" gives 0.
      std::string text = TrimLeft(Evaluate(*node.args[0], record).text);
      return MakeNumber(std::strtod(text.c_str(), nullptr));
    }
    case Func::Dtos: return MakeText(DateKeyText(Evaluate(*node.args[0], record).date));
    case Func::Dtoc: {
      DayNumber date = Evaluate(*node.args[0], record).date;
      // The empty date is shown as blanks in the dd.mm.yy layout. Other dates keep only the last
      // two digits of the year.
      if (date == 0) return MakeText("  .  .  ");
      CalendarDate calendar = FromDayNumber(date);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", calendar.day, calendar.month, calendar.year % 100);
      return MakeText(buffer);
    }
    case Func::Ctod: return MakeDate(ParseDottedDate(Evaluate(*node.args[0], record).text));
    case Func::Year: case Func::Month: case Func::Day: {
      DayNumber date = Evaluate(*node.args[0], record).date;
      // For the empty date, YEAR, MONTH and DAY all give 0.
      if (date == 0) return MakeNumber(0);
      CalendarDate calendar = FromDayNumber(date);
      int part = node.func == Func::Year ? calendar.year : (node.func == Func::Month ? calendar.month : calendar.day);
      return MakeNumber(part);
    }
    case Func::Empty: {
      Value value = Evaluate(*node.args[0], record);
      switch (value.type) {
        case ValueType::Character:
          // Only space, tab, CR and LF count as blank here. A NUL byte makes the text non-empty.
          return MakeLogical(value.text.find_first_not_of(" \t\r\n") == std::string::npos);
        case ValueType::Numeric: return MakeLogical(value.number == 0);
        case ValueType::Date: return MakeLogical(value.date == 0);
        case ValueType::Logical: return MakeLogical(!value.logical);
      }
      return MakeLogical(true);
    }
    case Func::Iif:
      // Only the chosen branch is evaluated.
      return Evaluate(*node.args[0], record).logical ? Evaluate(*node.args[1], record)
                                                     : Evaluate(*node.args[2], record);
    case Func::Len: return MakeNumber(static_cast<double>(Evaluate(*node.args[0], record).text.size()));
  }
  return Value{};
}

// The type of each node was fixed at parse time, so each case reads just the Value member that
// matches it.
Value Evaluate(const Node& node, const RecordSource& record) {
  switch (node.kind) {
    case NodeKind::Constant: return node.constant;
    case NodeKind::Field: return record.FieldValue(node.field);
    case NodeKind::RecNo: return MakeNumber(static_cast<double>(record.RecordNumber()));
    case NodeKind::Deleted: return MakeLogical(record.Deleted());
    case NodeKind::Call: return EvaluateCall(node, record);
    case NodeKind::Unary: {
      Value operand = Evaluate(*node.args[0], record);
      if (node.op == Op::Not) return MakeLogical(!operand.logical);
      return MakeNumber(-operand.number);
    }
    case NodeKind::Binary: break;
  }
  // Short-circuit logic first: the right side is not needed.
  if (node.op == Op::And) {
    if (!Evaluate(*node.args[0], record).logical) return MakeLogical(false);
    return MakeLogical(Evaluate(*node.args[1], record).logical);
  }
  if (node.op == Op::Or) {
    if (Evaluate(*node.args[0], record).logical) return MakeLogical(true);
    return MakeLogical(Evaluate(*node.args[1], record).logical);
  }
  Value left = Evaluate(*node.args[0], record);
  Value right = Evaluate(*node.args[1], record);
  switch (node.op) {
    case Op::Add:
      if (left.type == ValueType::Character) return MakeText(left.text + right.text);
      // The empty date stays empty. Any fractional day is truncated, so adding 1.9 adds 1 day.
      if (left.type == ValueType::Date) return MakeDate(left.date == 0 ? 0 : left.date + ClampToInt(right.number));
      if (right.type == ValueType::Date) return MakeDate(right.date == 0 ? 0 : right.date + ClampToInt(left.number));
      return MakeNumber(left.number + right.number);
    case Op::Subtract:
      if (left.type == ValueType::Character) {
        // xBase "-" moves the trailing blanks of the left side to the end.
        std::string trimmed = TrimRight(left.text);
        // Example: "AB  " - "CD" gives "ABCD  ". The two trailing blanks move to the end, and the
        // total length stays the same.
        return MakeText(trimmed + right.text + std::string(left.text.size() - trimmed.size(), ' '));
      }
      // Gives the difference in day numbers as a plain number.
      if (left.type == ValueType::Date && right.type == ValueType::Date) return MakeNumber(left.date - right.date);
      if (left.type == ValueType::Date) return MakeDate(left.date == 0 ? 0 : left.date - ClampToInt(right.number));
      return MakeNumber(left.number - right.number);
    case Op::Multiply: return MakeNumber(left.number * right.number);
    // Division by zero gives 0 instead of stopping the walk.
    case Op::Divide: return MakeNumber(right.number == 0 ? 0 : left.number / right.number);
    // Tests whether the left text occurs in the right text: "AB" $ "XABY" is true, and an empty
    // left text is found in every string.
    case Op::Contains: return MakeLogical(right.text.find(left.text) != std::string::npos);
    case Op::ExactEqual:
      // Strings must match in full length, trailing blanks included. Other types compare the same
      // way as with "=".
      if (left.type == ValueType::Character) return MakeLogical(left.text == right.text);
      return MakeLogical(CompareValues(left, right) == 0);
    // Strings are compared with CompareInexact, so "ABC" = "AB" is true while "AB" = "ABC" is
    // false.
    case Op::Equal: return MakeLogical(CompareValues(left, right) == 0);
    case Op::NotEqual: return MakeLogical(CompareValues(left, right) != 0);
    case Op::Less: return MakeLogical(CompareValues(left, right) < 0);
    case Op::Greater: return MakeLogical(CompareValues(left, right) > 0);
    case Op::LessEqual: return MakeLogical(CompareValues(left, right) <= 0);
    case Op::GreaterEqual: return MakeLogical(CompareValues(left, right) >= 0);
    default: break;
  }
  return Value{};
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// The text is kept in text_, and the field vector is used only during this call. Only SyntaxError
// is caught and reworded with the quoted text; any other exception passes through unchanged. An
// empty text fails in ParsePrimary, so a successful compile always sets root_.
Expression Expression::Compile(const std::string& text, const std::vector<FieldInfo>& fields) {
  Expression expression;
  expression.text_ = text;
  try {
    Parser parser(text, fields);
    expression.root_ = parser.ParseAll();
  } catch (const SyntaxError& error) {
    throw TableError(Win1251("Неверное выражение ") + QuotedForMessage(text) + ": " + Win1251(error.what()));
  }
  return expression;
}

// With no tree, for example a default-built Expression, the type is Logical, and Evaluate and Test
// both yield true, so every record passes.
ValueType Expression::Type() const { return root_ ? root_->type : ValueType::Logical; }

Value Expression::Evaluate(const RecordSource& record) const {
  if (!root_) return MakeLogical(true);
  return xbase::Evaluate(*root_, record);
}

bool Expression::Test(const RecordSource& record) const {
  if (!root_) return true;
  // Returns the logical member of the result, so the answer has meaning only when Type() is
  // Logical.
  return xbase::Evaluate(*root_, record).logical;
}

namespace {
// Accepts a character field, or a "+" of character parts, walking left to right so that indexes
// come out in text order. On a false result, fields may already hold some indexes.
bool CollectFields(const Node& node, std::vector<int>& fields) {
  if (node.kind == NodeKind::Field && node.type == ValueType::Character) {
    fields.push_back(node.field);
    return true;
  }
  if (node.kind == NodeKind::Binary && node.op == Op::Add && node.type == ValueType::Character)
    return CollectFields(*node.args[0], fields) && CollectFields(*node.args[1], fields);
  return false;
}
}  // namespace

// Example: "UPPER(NAME+CITY)" gives upper = true and the indexes of NAME and CITY in that order.
// Only one UPPER, and only at the root, is unwrapped; a "-" concatenation or any other call
// returns false.
bool Expression::IsFieldConcatenation(bool& upper, std::vector<int>& fields) const {
  fields.clear();
  upper = false;
  if (!root_) return false;
  const Node* node = root_.get();
  if (node->kind == NodeKind::Call && node->func == Func::Upper) {
    upper = true;
    node = node->args[0].get();
  }
  return CollectFields(*node, fields);
}

// Right-aligned with a fixed number of decimals. snprintf reports the full length even when it
// truncates, so any result longer than width becomes width asterisks.
std::string NumberText(double number, int width, int decimals) {
  if (width <= 0) return "";
  char buffer[512];
  int written = std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, number);
  if (written < 0 || written > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(buffer, static_cast<size_t>(written));
}

std::string DateKeyText(DayNumber date) {
  // The fixed YYYYMMDD layout makes string order equal date order. The empty date gives eight
  // blanks, which sort before any digit.
  if (date == 0) return std::string(8, ' ');
  CalendarDate calendar = FromDayNumber(date);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", calendar.year, calendar.month, calendar.day);
  return buffer;
}

std::string KeyText(const Value& value, int numericWidth, int numericDecimals) {
  switch (value.type) {
    case ValueType::Character: return value.text;
    case ValueType::Numeric: {
      // Numbers are kept with leading zeros; a negative one has its digits
      // turned around ('0' -> ',' ... '9' -> '#') so that it sorts before
      // every positive one and larger magnitudes sort first.
      std::string text = NumberText(value.number, numericWidth, numericDecimals);
      // Example with width 6 and 1 decimal: 12.5 becomes "  12.5" and then "0012.5". -12.5 becomes
      // " -12.5", then "0012.5", and after the flip ",,+*.'". Each flipped digit is 0x5C minus the
      // digit, which puts every one of them below '0'.
      bool negative = text.find('-') != std::string::npos;
      for (auto& c : text) {
        if (c == ' ' || c == '-') c = '0';
        if (negative && c >= '0' && c <= '9') c = static_cast<char>(0x5C - c);
      }
      return text;
    }
    case ValueType::Date: return DateKeyText(value.date);
    // Logicals become a single "T" or "F", so .F. sorts first.
    case ValueType::Logical: return value.logical ? "T" : "F";
  }
  return "";
}

namespace {
// Built once during static initialization. Row 1 is used when the oem flag is set, and row 0
// otherwise. ASCII a-z map to A-Z in both rows. Each row moves its own byte ranges by fixed
// offsets, and all other bytes map to themselves.
struct CaseTable {
  unsigned char upper[2][256];  // [oem][byte]
  CaseTable() {
    for (int oem = 0; oem < 2; ++oem)
      for (int byte = 0; byte < 256; ++byte) {
        unsigned char c = static_cast<unsigned char>(byte);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        else if (oem) {
          if (c >= 0xA0 && c <= 0xAF) c = static_cast<unsigned char>(c - 0x20);
          else if (c >= 0xE0 && c <= 0xEF) c = static_cast<unsigned char>(c - 0x50);
          else if (c == 0xF1) c = 0xF0;
        } else {
          if (c >= 0xE0) c = static_cast<unsigned char>(c - 0x20);
          else if (c == 0xB8) c = 0xA8;
        }
        upper[oem][byte] = c;
      }
  }
};
const CaseTable kCase;
}  // namespace

void UpperInPlace(char* text, std::size_t size, bool oem) {
  const unsigned char* table = kCase.upper[oem ? 1 : 0];
  // Each byte is cast to unsigned char before it indexes the table, so bytes above 127 fall in
  // rows 128 to 255 and not at negative offsets.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
}

std::string UpperText(std::string_view text, bool oem) {
  std::string out(text);
  UpperInPlace(out.data(), out.size(), oem);
  return out;
}

// No table is used here: each byte is mapped directly, using ranges that undo the shifts of the
// upper-case table for the same flag.
std::string LowerText(std::string_view text, bool oem) {
  std::string out(text);
  for (auto& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    else if (oem) {
      if (c >= 0x80 && c <= 0x8F) c = static_cast<unsigned char>(c + 0x20);
      else if (c >= 0x90 && c <= 0x9F) c = static_cast<unsigned char>(c + 0x50);
      else if (c == 0xF0) c = 0xF1;
    } else {
      if (c >= 0xC0 && c <= 0xDF) c = static_cast<unsigned char>(c + 0x20);
      else if (c == 0xA8) c = 0xB8;
    }
    ch = static_cast<char>(c);
  }
  return out;
}

// Uses double quotes if the value has none, otherwise single quotes. Example: say "hi" becomes
// 'say "hi"'. The lexer has no escapes, so a value holding both kinds of quote gives nullopt.
std::optional<std::string> StringLiteral(std::string_view value) {
  for (char quote : {'"', '\''})
    if (value.find(quote) == std::string_view::npos) return quote + std::string(value) + quote;
  return std::nullopt;
}

}  // namespace sirta::xbase
