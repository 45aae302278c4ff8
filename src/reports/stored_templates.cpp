/*
 * Builds the two stored report templates in code: the register, frRepPlBank, and the list for
 * opening accounts, frRepForOpen. Fields are written as compact FieldSpec rows, and Field turns
 * each row into a TemplateField, converting its UTF-8 lines to Win1251. Band wraps the fields with
 * the band geometry and gives master-data bands the shared data source name. AddVariables appends
 * the template's variable list. The opening list builds its header and data bands column by
 * column, so each heading sits exactly above its cell.
 */
#include "reports/stored_templates.h"

namespace sirta {

namespace {

using H = HorizontalAlignment;
using V = VerticalAlignment;

// The rows below fill these members by position, so reordering the members changes what every row
// means.
struct FieldSpec {
  int left, top, width, height;
  double fontSize;
  bool bold;
  H horizontal;
  V vertical;
  unsigned frames;
  DisplayFormat format;
  std::vector<const char*> lines;  // UTF-8 literals
};

// Only the spec's members are copied. hideZeros, rotation and script keep the TemplateField
// defaults, and callers set them where needed.
TemplateField Field(const FieldSpec& spec) {
  TemplateField field;
  field.left = spec.left;
  field.top = spec.top;
  field.width = spec.width;
  field.height = spec.height;
  field.fontSize = spec.fontSize;
  field.bold = spec.bold;
  field.horizontal = spec.horizontal;
  field.vertical = spec.vertical;
  field.frames = spec.frames;
  field.format = spec.format;
  for (const char* line : spec.lines) field.lines.push_back(Win1251(line));
  return field;
}

TemplateBand Band(BandKind kind, int top, int height, int width, const std::vector<FieldSpec>& fields) {
  TemplateBand band;
  band.kind = kind;
  band.top = top;
  band.height = height;
  band.width = width;
  // Only master-data bands get a data source; title, header and summary bands keep it empty, so
  // TemplateToText writes no quoted text for them.
  if (kind == BandKind::MasterData) band.dataSource = kMasterDataSourceName;
  for (const auto& spec : fields) band.fields.push_back(Field(spec));
  return band;
}

void AddVariables(ReportTemplate& report, const std::vector<std::pair<const char*, const char*>>& list) {
  // A null default marks a group heading.
  for (const auto& [name, defaultValue] : list) {
    // Names are stored as given, while defaults go through Win1251; an empty default makes the
    // variable print empty.
    if (defaultValue == nullptr)
      report.variables.push_back({name, true, {}});
    else
      report.variables.push_back({name, false, Win1251(defaultValue)});
  }
}

constexpr DisplayFormat kNone = DisplayFormat::None;
constexpr DisplayFormat kNumber = DisplayFormat::Number;
constexpr DisplayFormat kDateLong = DisplayFormat::DateLong;
constexpr DisplayFormat kDateDotted = DisplayFormat::DateDotted;
// The full name as three field expressions separated by spaces; both templates' name columns use
// it.
constexpr const char* kFullName =
    "[DModSpis.ApTSpis.\"SURNAME\"] [DModSpis.ApTSpis.\"NAME\"] [DModSpis.ApTSpis.\"PATRON\"]";

}  // namespace

ReportTemplate RegisterTemplate() {
  ReportTemplate report;
  report.name = "frRepPlBank";
  report.documentTitle = Win1251("Реестр № [N_Reestr] для перечисления денежных средств Работникам");
  report.documentAuthor = Win1251("[DModSpis.ApTFirma.\"NAME\"]");
  // Portrait paper in tenths of a millimetre; all four bands below share the width w.
  report.paperWidth = 2100;
  report.paperHeight = 2970;
  const int w = 758;
  // Band tops rise from title to summary, and each field is placed by its top offset inside its
  // band.
  report.bands.push_back(Band(BandKind::ReportTitle, 116, 208, w, {
      {73, 24, 275, 19, 10, false, H::Right, V::Top, kFrameNone, kNone, {"Реестр №"}},
      {348, 24, 96, 20, 10, true, H::Centre, V::Top, kFrameBottom, kNone, {"[N_Reestr]"}},
      {72, 44, 664, 16, 10, false, H::Centre, V::Top, kFrameNone, kNone,
       {"для перечисления денежных средств Работникам"}},
      {72, 72, 664, 16, 10, true, H::Centre, V::Top, kFrameNone, kNone, {"[DModSpis.ApTFirma.\"NAME\"]"}},
      {72, 88, 664, 20, 6, false, H::Centre, V::Top, kFrameTop, kNone,
       {"(Полное наименование юридического лица / фамилия, имя, отчество (если имеется) индивидуального",
        "предпринимателя/ физического лица, занимающегося частной практикой)"}},
      {72, 108, 664, 36, 10, false, H::Left, V::Top, kFrameNone, kNone,
       {"в АО «АЛЬФА-БАНК» (ИНН 7728168971 БИК 044525593 к/с № 30101810200000000593)"}},
      {308, 144, 20, 20, 10, false, H::Centre, V::Top, kFrameNone, kNone, {"за"}},
      {328, 144, 112, 20, 10, true, H::Left, V::Top, kFrameBottom, kDateLong, {"[DateSost]"}},
      {72, 164, 664, 20, 10, false, H::Centre, V::Top, kFrameNone, kNone,
       {"согласно платежному поручению/заявлению на перевод"}},
      {188, 184, 96, 20, 10, false, H::Centre, V::Top, kFrameNone, kNone, {"№"}},
      {284, 184, 48, 20, 10, true, H::Centre, V::Top, kFrameBottom, kNone, {"[N_PPOR]"}},
      {332, 184, 20, 20, 10, false, H::Centre, V::Top, kFrameNone, kNone, {"от"}},
      {352, 184, 296, 20, 10, true, H::Left, V::Top, kFrameBottom, kDateLong, {"[D_PPOR]"}},
  }));
  report.bands.push_back(Band(BandKind::PageHeader, 356, 40, w, {
      {72, 0, 40, 40, 8, false, H::Centre, V::Centre, kFrameBox, kNone, {"№ №"}},
      {112, 0, 284, 40, 8, false, H::Centre, V::Centre, kFrameBox, kNone, {"Ф.И.О. работника"}},
      {396, 0, 160, 40, 8, false, H::Centre, V::Centre, kFrameBox, kNone, {"№ текущего счета в RUR"}},
      {556, 0, 92, 40, 8, false, H::Centre, V::Centre, kFrameBox, kNone, {"Сумма перечислений"}},
  }));
  // One data row per employee: a running number, the full name, SCH_MAN, and InHand in the number
  // format. Every cell is boxed and 24 units tall, like the band.
  report.bands.push_back(Band(BandKind::MasterData, 408, 24, w, {
      {72, 0, 40, 24, 10, false, H::Centre, V::Centre, kFrameBox, kNone, {"[LINE#]"}},
      {112, 0, 284, 24, 10, false, H::Left, V::Centre, kFrameBox, kNone, {kFullName}},
      {396, 0, 160, 24, 10, false, H::Centre, V::Centre, kFrameBox, kNone, {"[SCH_MAN]"}},
      {556, 0, 92, 24, 10, false, H::Right, V::Centre, kFrameBox, kNumber, {"[InHand]"}},
  }));
  // The summary prints the RecCount value and the sum of InHand over the data rows, followed by
  // the signature lines for FioDir and FioBux.
  report.bands.push_back(Band(BandKind::ReportSummary, 444, 188, w, {
      {72, 0, 40, 20, 10, false, H::Left, V::Bottom, kFrameNone, kNumber, {"Итого"}},
      {112, 20, 116, 20, 10, false, H::Right, V::Bottom, kFrameNone, kNone, {"[RecCount]"}},
      {228, 20, 420, 20, 10, false, H::Left, V::Bottom, kFrameNone, kNone,
       {"общее количество количество перечислений"}},
      {112, 40, 116, 20, 10, false, H::Right, V::Bottom, kFrameNone, kNumber, {"[SUM(InHand)]"}},
      {228, 40, 420, 20, 10, false, H::Left, V::Bottom, kFrameNone, kNone, {"общая сумма перечислений "}},
      {76, 68, 412, 20, 10, false, H::Left, V::Top, kFrameNone, kNone, {"Файл начислений прилагается."}},
      {76, 104, 40, 20, 10, false, H::Left, V::Top, kFrameNone, kNone, {"М.П."}},
      {464, 108, 272, 16, 10, true, H::Left, V::Top, kFrameNone, kNone, {"[FioDir]"}},
      {168, 112, 176, 16, 10, false, H::Left, V::Top, kFrameNone, kNone, {"Руководитель"}},
      {344, 128, 112, 12, 6, false, H::Centre, V::Top, kFrameTop, kNone, {"(подпись)"}},
      {464, 128, 112, 12, 6, false, H::Centre, V::Top, kFrameNone, kNone, {"(ФИО)"}},
      {468, 156, 268, 16, 10, true, H::Left, V::Top, kFrameNone, kNone, {"[FioBux]"}},
      {168, 160, 180, 16, 10, false, H::Left, V::Top, kFrameNone, kNone, {"Главный бухгалтер"}},
      {348, 176, 112, 12, 6, false, H::Centre, V::Top, kFrameTop, kNone, {"(подпись)"}},
      {468, 176, 112, 12, 6, false, H::Centre, V::Top, kFrameNone, kNone, {"(ФИО)"}},
  }));
  // Firma, Man and Spis are group headings. N_Kard, N_Schet and Pasp default to "0", and every
  // other variable has an empty default.
  AddVariables(report, {{"Firma", nullptr}, {"FioDir", ""}, {"FioBux", ""}, {"DateSost", ""}, {"DateStart", ""},
                        {"DateFin", ""}, {"Man", nullptr}, {"Nach", ""}, {"NDFL", ""}, {"Yder", ""},
                        {"InHand", ""}, {"FamIO", ""}, {"N_Kard", "0"}, {"N_Schet", "0"}, {"Pasp", "0"},
                        {"Spis", nullptr}, {"RecCount", ""}});
  return report;
}

ReportTemplate AccountOpeningTemplate() {
  ReportTemplate report;
  report.name = "frRepForOpen";
  report.documentTitle = Win1251("Список сотрудников на открытие карточных счетов");
  report.documentAuthor = Win1251("[DModSpis.ApTFirma.\"NAME\"]");
  // Width and height are swapped against the register, giving landscape paper for the wide table.
  report.paperWidth = 2970;
  report.paperHeight = 2100;
  const int w = 1071;
  report.bands.push_back(Band(BandKind::ReportTitle, 92, 88, w, {
      {73, 4, 267, 19, 12, false, H::Right, V::Top, kFrameNone, kNone, {"Список сотрудников"}},
      {340, 4, 564, 20, 10, true, H::Left, V::Top, kFrameBottom, kNone, {"[DModSpis.ApTFirma.\"NAME\"]"}},
      {72, 32, 831, 19, 10, false, H::Centre, V::Top, kFrameNone, kNone, {"на открытие карточных счетов"}},
      {72, 52, 832, 20, 10, false, H::Centre, V::Top, kFrameNone, kNone,
       {"от \"    \" __________________ 200___ г. "}},
  }));
  // Describes one column: a left edge and width shared by the heading and the cell, the heading's
  // lines, the cell's text or nullptr, and the cell's alignment and format.
  struct Column {
    int left, width;
    std::vector<const char*> head;
    const char* data;
    H alignment;
    DisplayFormat format;
  };
  // Each column's left edge equals the previous left plus its width (40 + 28 = 68, and so on), so
  // the cells form an unbroken table; changing one width means shifting every column after it.
  const std::vector<Column> columns = {
      {40, 28, {"N п/п"}, "[LINE#]", H::Centre, kNone},
      {68, 184, {"Фамилия Имя Отчество"}, kFullName, H::Left, kNone},
      {252, 24, {"Пол"}, "[IF([DModSpis.ApTSpis.\"MAN\"], 'М', 'Ж')]", H::Centre, kNone},
      {276, 60, {"Дата рождения"}, "[DModSpis.ApTSpis.\"DAT_BORN\"]", H::Centre, kDateDotted},
      {336, 144, {"Адрес места жительства"}, "[AdrPasp]", H::Left, kNone},
      {480, 28, {"Код организации"}, "[KodOrg]", H::Left, kNone},
      {508, 28, {"Код подразделен."}, nullptr, H::Right, kNone},
      {536, 40, {"Табельный номер"}, "[DModSpis.ApTSpis.\"TAB_N\"]", H::Left, kNone},
      {576, 36, {"Занимаемая должность"}, "сотрудник", H::Centre, kNone},
      {612, 32, {"Рабочий телефон"}, "[TelBuh]", H::Left, kNone},
      {644, 20, {"Резидент"}, "[IF([DModSpis.ApTSpis.\"REZIDENT\"], 'True', 'False')]", H::Centre, kNone},
      {664, 144, {"Адрес регистрации"}, "[AdrFact]", H::Left, kNone},
      {808, 72, {"Номер", "паспорта"}, "[DModSpis.ApTSpis.\"PASP\"]", H::Left, kNone},
      {880, 60, {"Дата выдачи паспорта"}, "[DModSpis.ApTAnk.\"PSP_DATE\"]", H::Left, kDateDotted},
      {940, 108, {"Место выдачи паспорта"}, "[DModSpis.ApTAnk.\"MBD\"]", H::Left, kNone},
  };
  // Both bands start with no fields; the loop adds one heading and one cell per column, in column
  // order.
  TemplateBand header = Band(BandKind::PageHeader, 240, 52, w, {});
  TemplateBand data = Band(BandKind::MasterData, 296, 24, w, {});
  for (const auto& column : columns) {
    // Headings are 52 units tall like the header band, boxed, at 8 points.
    TemplateField head = Field({column.left, 0, column.width, 52, 8, false, H::Centre, V::Top, kFrameBox, kNone,
                                column.head});
    std::vector<const char*> lines;
    // A column without data text gets a cell with no lines, which prints as an empty framed box.
    if (column.data) lines.push_back(column.data);
    TemplateField cell =
        Field({column.left, 0, column.width, 24, 8, false, column.alignment, V::Centre, kFrameBox, column.format, lines});
    // Date cells blank zero and empty values, so a missing birth or passport date prints nothing.
    if (column.format == kDateDotted) cell.hideZeros = true;
    // The special cases are chosen by the first heading line, so renaming a heading silently drops
    // them, and every column needs at least one heading line. The resident column is rotated 90
    // degrees in both bands, and its cell uses a 7-point font.
    if (column.head.front() == std::string_view("Резидент")) {
      head.rotation = 90;
      cell.rotation = 90;
      cell.fontSize = 7;
    }
    // Before the cell prints, this script sets AdrFact to AdrPasp whenever the INDEX field is not
    // 1, so the registration column then shows the residence address.
    if (column.head.front() == std::string_view("Адрес регистрации"))
      cell.script = Win1251("if [DModSpis.ApTAnk.\"INDEX\"] <> 1 then AdrFact := [AdrPasp]");
    header.fields.push_back(std::move(head));
    data.fields.push_back(std::move(cell));
  }
  report.bands.push_back(std::move(header));
  report.bands.push_back(std::move(data));
  report.bands.push_back(Band(BandKind::ReportSummary, 364, 60, w, {
      {100, 4, 483, 19, 10, false, H::Left, V::Top, kFrameNone, kNone,
       {"Подпись ответственного лица ________________________/ ______________"}},
      {280, 24, 304, 20, 10, false, H::Left, V::Top, kFrameNone, kNone, {"М.П."}},
  }));
  // Extends the register's list with TelBuh, KodOrg, MBD, PaspDate, AdrFact and AdrPasp; AdrFact
  // and AdrPasp default to empty, and the other four default to "0".
  AddVariables(report, {{"Firma", nullptr}, {"FioDir", ""}, {"FioBux", ""}, {"DateSost", ""}, {"DateStart", ""},
                        {"DateFin", ""}, {"TelBuh", "0"}, {"KodOrg", "0"}, {"Man", nullptr}, {"Nach", ""},
                        {"NDFL", ""}, {"Yder", ""}, {"InHand", ""}, {"FamIO", ""}, {"N_Kard", "0"},
                        {"N_Schet", "0"}, {"Pasp", "0"}, {"MBD", "0"}, {"PaspDate", "0"}, {"AdrFact", ""},
                        {"AdrPasp", ""}, {"Spis", nullptr}, {"RecCount", ""}});
  return report;
}

}  // namespace sirta
