/*
 * Lays out a report template against a data source into prepared pages. The Engine compiles each
 * band's field lines and scripts once and collects every SUM expression. Run evaluates the
 * document title and author and places the title and page-header bands. It then walks the records,
 * laying out one master-data row per record and placing each row one record later, so the last row
 * can be kept with the summary. Finally it places the summary and finishes the last page. LayOut
 * turns a band into boxes (wrapping, shrinking or growing them); Place copies them onto the page
 * at cursor_; StartPage finishes a page and repeats the page header.
 */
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
#include "reports/line_breaking.h"
#include "reports/report_parts.h"

namespace sirta {

// ---------------------------------------------------------------------------
// Preparation

namespace {

using namespace report_parts;

class Engine {
 public:
  Engine(const ReportTemplate& report, const ReportData& data, PreparedReport& out)
      : report_(report), data_(data), out_(out) {
    // Without metrics from the caller, the engine's own fixed metrics are used.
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
        // A field made of exactly one line holding only the line-number expression. LayOut shrinks
        // its font instead of wrapping it.
        compiledField.runningNumber = compiledField.lines.size() == 1 && compiledField.lines[0].size() == 1 &&
                                      compiledField.lines[0][0].expression &&
                                      compiledField.lines[0][0].expression->kind == Node::Kind::Line;
        compiled.fields.push_back(std::move(compiledField));
      }
      // Bands are indexed by kind; a later band of the same kind replaces an earlier one.
      bands_[static_cast<int>(band.kind)] = std::move(compiled);
    }
    // Every total starts at zero before the first record.
    for (const auto& [key, node] : sums_) totals_[key] = Money();
  }

  void Run();
  ReportValue EvaluateText(const Cp1251String& expression) {
    auto node = ParseExpression(expression);
    return Evaluate(*node, ValueKind::Text);
  }

 private:
  // A band laid out on its own: tops are relative to the band and text starts relative to lines,
  // until Place moves them onto the page.
  struct LaidBand {
    double height = 0;
    std::vector<PreparedText> texts;  // tops relative to the band, text starts within lines
    Cp1251String lines;
  };

  static Cp1251String FieldName(const TemplateField& field) {
    Cp1251String name;
    // The field's lines joined by spaces, used only in error messages.
    for (const auto& line : field.lines) name += (name.empty() ? "" : " ") + line;
    return name;
  }

  const CompiledBand* BandOf(BandKind kind) const {
    const auto& band = bands_[static_cast<int>(kind)];
    return band.band ? &band : nullptr;
  }

  ReportValue Variable(const std::string& name) {
    // A value set by the program wins. Next comes the template's default, evaluated as an
    // expression; a blank default gives empty text.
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
      // The count of records reached so far, 0 before the first.
      case Node::Kind::Line: return static_cast<std::int32_t>(line_);
      case Node::Kind::Field:
        if (!data_.field) throw SirtaError(Win1251("Нет доступа к таблице ") + node.name);
        return data_.field(node.name, node.field, want);
      // Totals grow before each row is laid out (see Run), so a SUM in a row includes the current
      // record.
      case Node::Kind::Sum: return totals_[Trim(node.text)];
      case Node::Kind::If:
        // Only the branch chosen is evaluated.
        return AsLogical(Evaluate(*node.children[0], ValueKind::Logical)) ? Evaluate(*node.children[1], want)
                                                                          : Evaluate(*node.children[2], want);
      case Node::Kind::Binary: return EvaluateBinary(node);
      case Node::Kind::Call: {
        std::optional<ReportValue> result;
        if (data_.userFunction) {
          // Up to three arguments are passed as raw text; missing ones come as empty text.
          auto argument = [&](size_t i) { return i < node.arguments.size() ? node.arguments[i] : Cp1251String(); };
          ExpressionEvaluator evaluate = [this](const Cp1251String& text) { return EvaluateText(text); };
          data_.userFunction(node.name, argument(0), argument(1), argument(2), result, evaluate);
        }
        // With no user function, or one that left no result, the call counts as an unknown
        // expression.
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
      // Arithmetic needs both sides to be money and the left side not text; otherwise + joins the
      // texts. For example, a text "12" + 3 gives "123", while - on such values raises.
      if (leftNumber && rightNumber && !std::holds_alternative<Cp1251String>(left))
        return op == "+" ? *leftNumber + *rightNumber : *leftNumber - *rightNumber;
      if (op == "+") return ValueText(left) + ValueText(right);
      throw ExpressionError(node.text.empty() ? op : node.text);
    }
    int order = 0;
    // Numbers compare as money when both sides convert; otherwise the values compare as text.
    if (leftNumber && rightNumber)
      order = *leftNumber < *rightNumber ? -1 : (*rightNumber < *leftNumber ? 1 : 0);
    else
      order = ValueText(left).compare(ValueText(right)) < 0 ? -1 : (ValueText(left) == ValueText(right) ? 0 : 1);
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<") return order < 0;
    if (op == ">") return order > 0;
    if (op == "<=") return order <= 0;
    // Any other operator is taken as >=.
    return order >= 0;
  }

  // The field's text into text (cleared first).
  void FieldText(const CompiledField& compiled, Cp1251String& text) {
    const TemplateField& field = *compiled.field;
    text.clear();
    bool firstLine = true;
    for (const auto& line : compiled.lines) {
      // The field's lines are joined with '\n', which LayOut then wraps line by line.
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
          // A script sets its variable only when its condition holds, and before the field's text
          // is made, so the text already sees the new value.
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
      // One line means no '\n' and no trailing '\r'.
      const bool oneLine = text.find('\n') == std::string::npos && (text.empty() || text.back() != '\r');
      const double textWidth = oneLine && field.rotation == 0 ? metrics_->TextWidth(text, field.fontSize, field.bold) : 0;
      // Rotated single lines are never measured or wrapped.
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
        // A first guess in quarter points, for example font 10, room 40, width 50: floor(10 × 40 /
        // 50 × 4) / 4 = 8. The loop then steps down by 0.25 until the text fits or the size
        // reaches 0.25.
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
        // Words broken at the normal padding lead to a second wrap at the least padding. Rotated
        // fields keep the first wrap.
        if (brokeWord && field.rotation == 0) {
          laid.lines.resize(textStart);
          lineCount = 0;
          WrapField(text, field, field.width - 2 * kLeastTextPadding, laid.lines, lineCount, nullptr);
          out.padding = static_cast<float>(kLeastTextPadding);
        }
      }
      out.textStart = static_cast<std::uint32_t>(textStart);
      out.textSize = static_cast<std::uint32_t>(laid.lines.size() - textStart);
      // Taken from the possibly shrunken font size.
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
      // The band is at least as tall as its lowest box, counted before empty boxes are dropped.
      laid.height = std::max<double>(laid.height, out.top + out.height);
      // Boxes with neither text nor frame are left out, though their height still counted.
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
        // Only boxes that reach the band's design bottom are stretched to the new bottom.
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
      // '\n' goes before every line but the first.
      if (lineCount++) out += '\n';
      out += line;
    };
    size_t start = 0;
    // The <= lets text ending in '\n', and empty text, still give one final empty part.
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
    // A single empty line counts as none: empty text gives lineCount 1 with nothing appended, so
    // it becomes 0.
    if (lineCount == 1 && out.size() == textStart) lineCount = 0;
  }

  // A field that grew pushes down what starts at or below its design bottom
  // edge (fields, rules, frames) by its growth, and the band grows with them.
  void MoveBelowGrownFields(const TemplateBand& band, LaidBand& laid) {
    const size_t count = laid.texts.size();
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k) order[k] = k;
    // Sorted by design top, with ties in field order, so each grower is handled before the fields
    // below it.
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
        // Shifts chain: if A grows 10, and B below A grows 5, then C below B moves max(10, 10 + 5)
        // = 15.
        if (growth > 1e-6 && field.top >= grower.top + grower.height - 1e-6)
          shift[k] = std::max(shift[k], shift[g] + growth);
      }
      const double growth = laid.texts[k].height - field.height;
      // The band grows by the furthest any grown field's bottom moved.
      if (growth > 1e-6) bandGrowth = std::max(bandGrowth, shift[k] + growth);
    }
    for (size_t k = 0; k < count; ++k) {
      laid.texts[k].top = static_cast<float>(laid.texts[k].top + shift[k]);
      laid.height = std::max<double>(laid.height, laid.texts[k].top + laid.texts[k].height);
    }
    laid.height = std::max<double>(laid.height, band.height + bandGrowth);
  }

  double GapBefore(BandKind kind) const {
    // No gap before the first band on a page, or between bands of one kind such as consecutive
    // rows.
    if (!previous_ || *previous_ == kind) return 0;
    // the rows hang under the column heads: one table without a stripe
    if (*previous_ == BandKind::PageHeader && kind == BandKind::MasterData) return 0;
    const CompiledBand* band = BandOf(kind);
    const CompiledBand* before = BandOf(*previous_);
    if (!band || !before) return 0;
    // The gap is the design distance between the two bands in the template, never negative.
    return std::max(0, band->band->top - (before->band->top + before->band->height));
  }

  bool Fits(BandKind kind, double height) const { return cursor_ + GapBefore(kind) + height <= bottom_ + 1e-6; }

  void Place(BandKind kind, LaidBand&& laid) {
    cursor_ += GapBefore(kind);
    PreparedPage& page = page_;
    // Box text starts are offset by the page's text so far, so they point into page.lines.
    const size_t base = page.lines.size();
    page.lines += laid.lines;
    for (auto& text : laid.texts) {
      text.top = static_cast<float>(text.top + cursor_);
      text.textStart = static_cast<std::uint32_t>(text.textStart + base);
      page.texts.push_back(text);
    }
    cursor_ += laid.height;
    // The emptied buffers go back to spare_ for the next LayOut.
    spare_ = std::move(laid);
    previous_ = kind;
    freshPage_ = false;
  }

  void StartPage(bool first) {
    // pages of a long register hold about as many boxes as the one before:
    // no room left over from doubling
    const size_t boxes = page_.texts.size(), textBytes = page_.lines.size();
    // Sizes are taken before FinishPage moves page_ away.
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
    // A band too tall for a fresh page is placed anyway, so a new page is not started again and
    // again.
    freshPage_ = !first;
  }

  // The last row comes with the laid-out summary: the two stay together.
  void PlaceRow(LaidBand&& row, const LaidBand* summary) {
    double needed = row.height;
    if (summary) {
      const TemplateBand& data = *compiledData().band;
      // The design gap between the data band and the summary, as GapBefore would count it.
      double gap = std::max(0, BandOf(BandKind::ReportSummary)->band->top - (data.top + data.height));
      needed += gap + summary->height;
    }
    // The last row moves to a new page when it and the summary do not fit together.
    if (!Fits(BandKind::MasterData, needed) && !freshPage_) StartPage(false);
    Place(BandKind::MasterData, std::move(row));
  }

  // The page filled so far goes to the report's pages, final from then on:
  // nothing later changes a page (no expression counts the pages).
  void FinishPage() {
    out_.pages.push_back(std::move(page_));
    // Called after each page with all pages so far.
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
      // The caller's description of the record is preferred over the line count.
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
  // The top margin is the smallest design top among the bands.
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
  // Records are walked only when both first and eof are given.
  if (const CompiledBand* master = BandOf(BandKind::MasterData); master && data_.first && data_.eof) {
    // Each row is laid out when its record is current and placed once the
    // walk knows whether a next record follows: the last row is placed
    // together with the summary.
    std::optional<LaidBand> pending;
    data_.first();
    while (!data_.eof()) {
      if (data_.onRecord) data_.onRecord();
      ++line_;
      // Totals are updated before the row is laid out, so its SUMs include this record.
      for (const auto& [key, node] : sums_) {
        ReportValue value = Evaluate(*node, ValueKind::Number);
        if (auto money = AsMoney(value)) AddToTotal(key, *money);
      }
      LaidBand row = LayOut(*master);
      // A next record exists, so the row before it is not the last one.
      if (pending) PlaceRow(std::move(*pending), nullptr);
      pending = std::move(row);
      // Without next, only the first record is used.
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
    // With no rows, the summary is laid out here.
    if (!laidSummary) laidSummary = LayOut(*summary);
    if (!Fits(BandKind::ReportSummary, laidSummary->height) && !freshPage_) StartPage(false);
    Place(BandKind::ReportSummary, std::move(*laidSummary));
  }
  // The last page is always finished, even with nothing placed on it.
  FinishPage();
}

}  // namespace

void PrepareReport(const ReportTemplate& report, const ReportData& data, PreparedReport& out) {
  // What the report held before goes first: a register of a million rows
  // is not held twice.
  out = PreparedReport();
  // The new page list takes the storage settings from the data.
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
