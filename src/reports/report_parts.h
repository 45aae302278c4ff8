#pragma once
// What the files of the report engine share: reading report values, and the
// expressions and bands compiled from a template (report_values,
// report_expressions, report_engine).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/money.h"
#include "reports/report_engine.h"
#include "reports/report_template.h"
#include "reports/report_variables.h"

namespace sirta::report_parts {

std::optional<Money> AsMoney(const ReportValue& value);
bool AsLogical(const ReportValue& value);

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

std::unique_ptr<Node> ParseExpression(const Cp1251String& text);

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
std::vector<Segment> CompileLine(const Cp1251String& line);
// "if <condition> then <variable> := <expression>"
Script CompileScript(const Cp1251String& text);
void CollectSums(const Node& node, std::map<Cp1251String, const Node*>& sums);
ValueKind KindOfFormat(DisplayFormat format);

}  // namespace sirta::report_parts
