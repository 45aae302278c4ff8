#include "dialog/form_yslbnk.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/text_utils.h"
#include "settings/look.h"
#include "settings/settings_keys.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/record_helpers.h"
#include "tables/table.h"
#include "tables/xbase_expression.h"

namespace sirta {
namespace {

DayNumber Today() { return static_cast<DayNumber>(std::floor(NowDateTime())); }

// Dates the date edits can show; anything else (a stored 0 included) shows today.
bool IsShowableDate(DayNumber date) { return date >= ToDayNumber(1900, 1, 1) && date <= ToDayNumber(9999, 12, 31); }

Cp1251String FirstCharacters(const Cp1251String& text, size_t count) { return text.substr(0, count); }

// Texts go into a line of the settings file: control characters would break it.
Cp1251String WithoutControlCharacters(const Cp1251String& text) {
  Cp1251String result;
  result.reserve(text.size());
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20) result += c;
  return result;
}

Cp1251String Joined(std::initializer_list<Cp1251String> parts, const Cp1251String& separator) {
  Cp1251String result;
  for (const auto& part : parts) {
    Cp1251String trimmed = Trim(part);
    if (trimmed.empty()) continue;
    if (!result.empty()) result += separator;
    result += trimmed;
  }
  return result;
}

// Reads every record of a table in its current order, leaving the table on
// the record it stood on.
void LoadEntries(TLookupCombo& list, Table* table, const std::function<LookupEntry(Table&)>& makeEntry) {
  list.entries.clear();
  list.selected = -1;
  list.readable = true;
  list.loadError.clear();
  try {
    if (table == nullptr || !table->IsOpen())
      throw TableError(Win1251("Таблица списка не открыта: ") + (table ? table->FileName() : std::string()));
    long saved = table->RecNo();
    try {
      for (table->First(); !table->Eof(); table->Skip()) {
        LookupEntry entry = makeEntry(*table);
        entry.recordNumber = table->RecNo();
        list.entries.push_back(std::move(entry));
      }
    } catch (...) {
      table->GoTo(saved);
      throw;
    }
    table->GoTo(saved);
  } catch (const std::exception& error) {
    list.entries.clear();
    list.readable = false;
    list.loadError = error.what();
  }
}

// Employees with the same surname are told apart by the personnel number;
// the physical record number is the entry's identity.
LookupEntry PersonEntry(Table& table) {
  LookupEntry entry;
  entry.key = TrimRight(table.FieldText("SURNAME"));
  Cp1251String tabNumber = Trim(table.FieldText("TAB_N"));
  entry.shown = Joined({entry.key, table.FieldText("NAME"), table.FieldText("PATRON")}, " ");
  if (!tabNumber.empty()) entry.shown += Win1251(", таб. № ") + tabNumber;
  entry.listText = entry.shown;
  entry.recordNumber = table.RecNo();
  return entry;
}

LookupEntry CodeAndName(Table& table, const char* keyField) {
  LookupEntry entry;
  entry.key = TrimRight(table.FieldText(keyField));
  entry.shown = TrimRight(table.FieldText("NAME"));
  entry.code = entry.key;
  entry.listText = Joined({entry.key, entry.shown}, "  ");
  return entry;
}

// The settings file as it was before OK, put back when saving fails half-way.
// Its text is a stable read: a file caught half-rewritten by another program
// is never put back.
class SettingsSnapshot {
 public:
  explicit SettingsSnapshot(const IniFile& ini) : path_(ini.Path().empty() ? ini.Path() : ResolvePath(ini.Path())) {
    if (path_.empty()) return;
    // Whatever stands there (a directory, say) is put back as it was: only
    // a file the failed save created is removed.
    nothingThere_ = !FindPathIgnoringCase(path_);
    content_ = ini.WholeText();
  }
  void Restore() noexcept {
    try {
      if (path_.empty()) return;
      if (content_)
        WriteFileAtomically(path_, *content_);
      else if (nothingThere_)
        DeleteFileIfExists(path_);
    } catch (...) {
      // The error that made us restore is the one the user sees.
    }
  }

 private:
  std::string path_;
  bool nothingThere_ = false;
  std::optional<std::string> content_;
};

}  // namespace

TFormYslBnk::TFormYslBnk(AppContext& context) : context_(context) {
  Caption = Win1251("Перевод зарплаты на карточки");
  FontName = "MS Sans Serif";

  RadioGroupFilSpis.caption = Win1251("Выбор лиц");
  RadioGroupFilSpis.items = {Win1251("Только отмеченных"), Win1251("Отдел №        ----"),
                             Win1251("    ---- Только одного ---"), Win1251("Всех")};
  DBLooComShop.dropDownWidth = 400;
  DBLookComboSpis.dropDownWidth = 400;
  RadioGroupBik.caption = Win1251("Выбор карточного счета сотрудника");
  RadioGroupBik.items = {Win1251("Зарплатный "), Win1251("     ------------------------")};
  RxDBLookupComboBik.dropDownWidth = 500;
  RadioGroupVidNY.caption = Win1251("Суммы");
  RadioGroupVidNY.items = {Win1251("Расчёт"), Win1251("Только     ----------------- "), Win1251("Несколько")};
  ComboBoxHalf.items = {Win1251("За 1-ю половину месяца"), Win1251("За месяц")};
  RxDBLoComVidNY.dropDownWidth = 200;
  GroupBoxMes.caption = Win1251("Месяц");
  ComboBoxMes.dropDownCount = 12;
  GroupBoxReestr.caption = Win1251("Реестр");
  EditNomReestr.text = "1";
  GroupBoxPPor.caption = Win1251("Платежное поручение");
  GroupBoxFileName.caption = Win1251("Имя файла");
  GroupBoxPath.caption = Win1251("Путь записи файла");
  GroupBoxSbB.caption = Win1251("Реквизиты банка");
  GroupBoxKodFirm.caption = Win1251("Код организации (договор)");
  GroupBoxKodFil.caption = Win1251("Код филиала банка");
  EditKodFil.maxLength = 4;
  GroupBoxKodIspList.caption = Win1251("Информирование");
  ComboBoxKodIspList.items = {Win1251("1 - заработная плата и т.п.. (ограниченый размер взыскания)"),
                              Win1251("2 - не может быть обращено взыскание"),
                              Win1251("3 - взыскание применяется без ограничения")};
  RxDBLookupComboIspList.dropDownWidth = 200;

  // The look-up lists read their tables when they are created.
  TDModSpis* catalogue = context_.catalogue;
  LoadEntries(DBLooComShop, catalogue ? &catalogue->ApTShop : nullptr,
              [](Table& table) { return CodeAndName(table, "KOD"); });
  PreparePersonList();
  LoadEntries(RxDBLookupComboBik, catalogue ? &catalogue->ApTBik : nullptr,
              [](Table& table) { return CodeAndName(table, "KOD"); });
  LoadKindLists();
  // Lists no rule greys keep the colour of an enabled edit.
  for (TLookupCombo* list : {&DBLooComShop, &DBLookComboSpis, &RxDBLookupComboBik, &RxDBLoComVidNY,
                             &RxDBLookupComboIspList})
    list->colour = EditColor(context_, true);
  for (TComboBox* box : {&ComboBoxHalf, &ComboBoxMes, &ComboBoxKodIspList}) box->colour = EditColor(context_, true);

  FormCreate();
  RememberOpenedSettings();
}

void TFormYslBnk::LoadKindLists() {
  Table* kinds = context_.catalogue ? &context_.catalogue->ApTSprYder : nullptr;
  for (TLookupCombo* list : {&RxDBLoComVidNY, &RxDBLookupComboIspList}) {
    LoadEntries(*list, kinds, [](Table& table) { return CodeAndName(table, "KOD_YDER"); });
    bool hadValue = list->hasValue;
    SetKeyValue(*list, list->keyValue);
    list->hasValue = hadValue;
  }
}

// The person list is as long as the staff and only the window shows it, so
// it is read when first looked at. What the opening steps need now is found
// by a walk that stops at the current record: whether the list can be read,
// and the current record's place and key in it.
void TFormYslBnk::PreparePersonList() {
  TLookupCombo& list = DBLookComboSpis;
  list.entries.clear();
  list.selected = -1;
  list.readable = true;
  list.loadError.clear();
  presetPerson_ = -1;
  presetPersonKey_.clear();
  presetPersonShown_.clear();
  Table* table = context_.catalogue ? &context_.catalogue->ApTSpis : nullptr;
  try {
    if (table == nullptr || !table->IsOpen())
      throw TableError(Win1251("Таблица списка не открыта: ") + (table ? table->FileName() : std::string()));
    const long saved = table->RecNo();
    try {
      int position = 0;
      for (table->First(); !table->Eof(); table->Skip(), ++position) {
        // The first record shows whether an entry can be made at all.
        if (position == 0) PersonEntry(*table);
        if (saved > 0 && table->RecNo() == saved) {
          presetPerson_ = position;
          const LookupEntry entry = PersonEntry(*table);
          presetPersonKey_ = entry.key;
          presetPersonShown_ = entry.shown;
          break;
        }
        if (saved <= 0) break;
      }
    } catch (...) {
      table->GoTo(saved);
      throw;
    }
    table->GoTo(saved);
  } catch (const std::exception& error) {
    list.readable = false;
    list.loadError = error.what();
    presetPerson_ = -1;
    presetPersonKey_.clear();
    presetPersonShown_.clear();
    return;
  }
  // Another workstation may add or delete employees before the list is read:
  // the place found above is then another person's. The selection is found
  // again by record number, the identity the run pays by (the employee
  // table's current record); a current employee deleted meanwhile is no
  // longer in the list, and nobody is preselected.
  list.entries.LoadLater([this, table] {
    std::vector<LookupEntry> entries;
    long current = 0;
    try {
      current = table->RecNo();
      try {
        for (table->First(); !table->Eof(); table->Skip()) entries.push_back(PersonEntry(*table));
      } catch (...) {
        table->GoTo(current);
        throw;
      }
      table->GoTo(current);
    } catch (const std::exception&) {
      entries.clear();
    }
    TLookupCombo& persons = DBLookComboSpis;
    persons.selected = -1;
    persons.keyValue.clear();
    persons.chosenShown.clear();
    for (size_t i = 0; current > 0 && i < entries.size(); ++i) {
      if (entries[i].recordNumber != current) continue;
      persons.selected = static_cast<int>(i);
      persons.keyValue = entries[i].key;
      break;
    }
    return entries;
  });
}

void TFormYslBnk::FormCreate() {
  IniFile& ini = context_.FirmIni;
  const std::string bankTag = context_.BankSection();

  // The department and person lists start disabled; the net amount's controls follow its choice.
  SetLookupState(DBLooComShop, false);
  SetLookupState(DBLookComboSpis, false);
  RadioGroupVidNYClick();
  // Whom the run covers.
  SelectRadioItem(RadioGroupFilSpis, keys::ReadSetting(ini, keys::Selection), keys::Selection.byDefault);
  // The payroll program's state date, until the stored one replaces it below.
  SetDate(DateEditSost, static_cast<DayNumber>(std::floor(context_.values.StateDate)));
  // The stored department.
  SetKeyValue(DBLooComShop, keys::ReadSetting(ini, keys::Shop));
  // The person is the current record of the employee table itself.
  {
    long current = 0;
    try {
      if (context_.catalogue && context_.catalogue->ApTSpis.IsOpen()) current = context_.catalogue->ApTSpis.RecNo();
    } catch (const std::exception&) {
      current = 0;
    }
    DBLookComboSpis.selected = -1;
    DBLookComboSpis.keyValue.clear();
    DBLookComboSpis.chosenShown.clear();
    if (current > 0 && presetPerson_ >= 0) {
      DBLookComboSpis.selected = presetPerson_;
      DBLookComboSpis.keyValue = presetPersonKey_;
      DBLookComboSpis.chosenShown = presetPersonShown_;
    }
  }
  // The register's and payment order's numbers and the contract code.
  EditNomReestr.text = WithoutControlCharacters(keys::ReadSetting(ini, keys::RegisterNumber));
  EditNomPP.text = WithoutControlCharacters(keys::ReadSetting(ini, keys::OrderNumber));
  EditKodFirm.text = WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::ContractCode));
  // The income kind: above the list the first code, below 1 no code.
  {
    int code = keys::ReadSetting(ini, keys::IncomeKind);
    ComboBoxKodIspList.itemIndex = code < 1 ? -1 : (code > 3 ? 0 : code - 1);
  }
  // The kinds of writs, the payment order's date, the file's name and folder.
  SetKeyValue(RxDBLookupComboIspList, keys::ReadSetting(ini, keys::WritKinds));
  SetDate(DateEditDatePP, static_cast<DayNumber>(std::floor(context_.values.StateDate)));
  EditFileBank.text = WithoutControlCharacters(keys::ReadSetting(ini, keys::BankFileName));
  DirectoryEditBank.text =
      WithoutControlCharacters(keys::ReadSetting(ini, keys::BankFolder, context_.values.ProgramDir));
  // The net amount: whole, or less only some kinds of deductions, and those kinds.
  SelectRadioItem(RadioGroupVidNY, keys::ReadSetting(ini, keys::NetKindsChoice), keys::NetKindsChoice.byDefault);
  SetKeyValue(RxDBLoComVidNY, keys::ReadSetting(ini, keys::NetKinds));
  // The kind of deposit and the bank's requisites, from the bank's own section.
  EditVidVkl.text = WithoutControlCharacters(keys::ReadSetting(ini, keys::DepositKind));
  EditOtdBank.text = WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::BankOffice));
  EditFilBank.text = FirstCharacters(WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::BankBranch)), 4);
  EditBIK.text = WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::Bik));
  EditNameFilBank.text = WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::BranchName));
  SetDate(DateEditDog, keys::ReadSetting(ini, bankTag, keys::ContractDate));
  EditNomShet.text = WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::SettlementAccount));
  EditKodFil.text = FirstCharacters(WithoutControlCharacters(keys::ReadSetting(ini, bankTag, keys::BankBranch)), 4);
  // The income kinds' names are long: their list drops down wider than the box.
  ComboBoxKodIspList.dropDownWidth = 400;
  // The card account: in the salary bank, or by the chosen bank's code.
  SetKeyValue(RxDBLookupComboBik, keys::ReadSetting(ini, keys::ChosenBikShown));
  SelectRadioItem(RadioGroupBik, keys::ReadSetting(ini, keys::CardBankChoice), keys::CardBankChoice.byDefault);
  RadioGroupBikClick();
  // The stored state date.
  SetDate(DateEditSost, keys::ReadSetting(ini, keys::StateDate));
  // The installation's font.
  FontName = ConfiguredFontName(context_);
}

void TFormYslBnk::FormActivate() {
  RxDBLoComVidNY.visible = RadioGroupVidNY.visible;
  BitBtnViewGroupYd.visible = RadioGroupVidNY.visible;
  ActivePage = 0;
  int month = keys::ReadSetting(context_.FirmIni, keys::ReportMonth, context_.values.ReportYear);
  ComboBoxMes.items.clear();
  for (int m = 1; m <= 12; ++m) ComboBoxMes.items.push_back(MonthName(m));
  // A stored month outside the year would leave no month chosen, and the
  // month box is hidden when accounts are opened: January then.
  ComboBoxMes.itemIndex = (month >= 1 && month <= 12) ? month - 1 : 0;
  ComboBoxHalf.itemIndex = keys::ReadSetting(context_.FirmIni, keys::FirstHalf) ? 0 : 1;
  RadioGroupVidNYClick();
  NoteMissingStoredValues();
  RememberOpenedSettings();
}

void TFormYslBnk::SelectPage(int page) {
  if (CanGoToPage(page)) ActivePage = page;
}

void TFormYslBnk::NoteMissingStoredValues() {
  openingNotices_.clear();
  auto missing = [](const TLookupCombo& list) {
    return list.readable && list.selected < 0 && !Trim(list.keyValue).empty();
  };
  auto unreadable = [this](const TLookupCombo& list) {
    if (!list.readable && list.visible) openingNotices_.push_back(list.loadError);
  };
  if (RadioGroupFilSpis.itemIndex == 1 && missing(DBLooComShop))
    openingNotices_.push_back(Win1251("Отдел с кодом ") + QuotedForMessage(Trim(DBLooComShop.keyValue)) +
                              Win1251(" из сохраненных условий не найден в справочнике отделов. Выберите отдел."));
  if (RadioGroupBik.visible && RadioGroupBik.itemIndex == 1 && missing(RxDBLookupComboBik))
    openingNotices_.push_back(Win1251("Банк с БИК ") + QuotedForMessage(Trim(RxDBLookupComboBik.keyValue)) +
                              Win1251(" из сохраненных условий не найден в справочнике банков. Выберите банк."));
  if (RadioGroupVidNY.visible && RadioGroupVidNY.itemIndex == 1 && missing(RxDBLoComVidNY))
    openingNotices_.push_back(Win1251("Вид удержания с кодом ") + QuotedForMessage(Trim(RxDBLoComVidNY.keyValue)) +
                              Win1251(" из сохраненных условий не найден в справочнике удержаний. Выберите вид."));
  if (GroupBoxKodIspList.visible && missing(RxDBLookupComboIspList))
    openingNotices_.push_back(Win1251("Вид удержания по исполнительным листам с кодом ") +
                              QuotedForMessage(Trim(RxDBLookupComboIspList.keyValue)) +
                              Win1251(" не найден в справочнике удержаний."));
  unreadable(DBLooComShop);
  unreadable(DBLookComboSpis);
  if (RadioGroupBik.visible) unreadable(RxDBLookupComboBik);
  if (RadioGroupVidNY.visible) unreadable(RxDBLoComVidNY);
  else if (GroupBoxKodIspList.visible) unreadable(RxDBLookupComboIspList);
}

void TFormYslBnk::ApplyFlags(const std::array<bool, 8>& flags) {
  GroupBoxReestr.visible = flags[0];
  GroupBoxPPor.visible = flags[1];
  GroupBoxKodFirm.visible = flags[2];
  GroupBoxMes.visible = ComboBoxHalf.visible = RadioGroupBik.visible = RxDBLookupComboBik.visible = flags[3];
  GroupBoxFileName.visible = flags[4];
  GroupBoxSbB.visible = flags[5];
  RadioGroupVidNY.visible = GroupBoxKodIspList.visible = ComboBoxHalf.visible = GroupBoxMes.visible = flags[6];
  GroupBoxKodFil.visible = flags[7];
  RxDBLoComVidNY.visible = RadioGroupVidNY.visible;
}

// ---- rules -------------------------------------------------------------

void TFormYslBnk::SetLookupState(TLookupCombo& list, bool enabled) {
  list.enabled = enabled;
  list.colour = EditColor(context_, enabled);
}

void TFormYslBnk::SetComboState(TComboBox& box, bool enabled) {
  box.enabled = enabled;
  box.colour = EditColor(context_, enabled);
}

void TFormYslBnk::RadioGroupFilSpisClick() {
  SetLookupState(DBLooComShop, RadioGroupFilSpis.itemIndex == 1);
  SetLookupState(DBLookComboSpis, RadioGroupFilSpis.itemIndex == 2);
}

void TFormYslBnk::RadioGroupVidNYClick() {
  SetLookupState(RxDBLoComVidNY, RadioGroupVidNY.itemIndex == 1);
  SetComboState(ComboBoxHalf, RadioGroupVidNY.itemIndex == 0);
  // The kinds of "Несколько" are chosen with the button beside it.
  BitBtnViewGroupYd.enabled = RadioGroupVidNY.itemIndex == 2;
}

void TFormYslBnk::RadioGroupBikClick() { SetLookupState(RxDBLookupComboBik, RadioGroupBik.itemIndex == 1); }

// A stored index beyond the list selects its last item. A negative one would
// leave the group without a choice ("RECNO() = 1" for the persons, say), so
// the key's default stands in for it.
void TFormYslBnk::SelectRadioItem(TRadioGroup& group, int item, int whenNegative) {
  const int count = static_cast<int>(group.items.size());
  if (item < 0) item = whenNegative;
  if (item >= count) item = count - 1;
  if (group.itemIndex == item) return;  // selecting the selected item changes nothing
  group.itemIndex = item;
  if (&group == &RadioGroupFilSpis) RadioGroupFilSpisClick();
  if (&group == &RadioGroupVidNY) RadioGroupVidNYClick();
  if (&group == &RadioGroupBik) RadioGroupBikClick();
}

void TFormYslBnk::SetKeyValue(TLookupCombo& list, const Cp1251String& key) {
  list.keyValue = key;
  list.hasValue = true;
  list.selected = -1;
  list.chosenShown.clear();
  const Cp1251String wanted = Trim(key);
  if (wanted.empty()) return;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (Trim(list.entries[i].key) == wanted) {
      list.selected = static_cast<int>(i);
      return;
    }
  }
}

void TFormYslBnk::Choose(TLookupCombo& list, int entry) {
  list.chosenShown.clear();
  if (entry < 0 || entry >= static_cast<int>(list.entries.size())) {
    list.selected = -1;
    list.keyValue.clear();
    list.hasValue = false;
    return;
  }
  list.selected = entry;
  list.keyValue = list.entries[entry].key;
  list.hasValue = true;
}

// ---- what the user does ---------------------------------------------------

template <typename Handler>
bool TFormYslBnk::Guarded(Handler&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    if (context_.ui) context_.ui->ShowMessage(error.what(), "", MessageKind::Error);
    return false;
  }
}

void TFormYslBnk::ClickRadioGroupFilSpis(int item) {
  Guarded([&] { SelectRadioItem(RadioGroupFilSpis, item, 3); });
}
void TFormYslBnk::ClickRadioGroupBik(int item) {
  Guarded([&] { SelectRadioItem(RadioGroupBik, item, 0); });
}
void TFormYslBnk::ClickRadioGroupVidNY(int item) {
  Guarded([&] { SelectRadioItem(RadioGroupVidNY, item, 0); });
}
void TFormYslBnk::ChooseShop(int entry) { Choose(DBLooComShop, entry); }
void TFormYslBnk::ChooseBank(int entry) { Choose(RxDBLookupComboBik, entry); }
void TFormYslBnk::ChooseVidNY(int entry) { Choose(RxDBLoComVidNY, entry); }
void TFormYslBnk::ChooseIspList(int entry) { Choose(RxDBLookupComboIspList, entry); }

void TFormYslBnk::ChoosePerson(int entry) {
  Guarded([&] {
    if (entry < 0 || entry >= static_cast<int>(DBLookComboSpis.entries.size())) return;
    // The rest of the run reads the person as the employee table's current record.
    context_.catalogue->ApTSpis.GoTo(DBLookComboSpis.entries[entry].recordNumber);
    Choose(DBLookComboSpis, entry);
  });
}

void TFormYslBnk::SelectComboBoxHalf(int item) {
  if (item >= 0 && item < static_cast<int>(ComboBoxHalf.items.size())) ComboBoxHalf.itemIndex = item;
}
void TFormYslBnk::SelectComboBoxMes(int item) {
  if (item >= 0 && item < static_cast<int>(ComboBoxMes.items.size())) ComboBoxMes.itemIndex = item;
}
void TFormYslBnk::SelectComboBoxKodIspList(int item) {
  if (item >= 0 && item < static_cast<int>(ComboBoxKodIspList.items.size())) ComboBoxKodIspList.itemIndex = item;
}

void TFormYslBnk::SetText(TEdit& edit, const Cp1251String& text) {
  edit.text = WithoutControlCharacters(text);
  if (edit.maxLength > 0 && static_cast<int>(edit.text.size()) > edit.maxLength) edit.text.resize(edit.maxLength);
}

void TFormYslBnk::SetDate(TDateEdit& edit, DayNumber date) { edit.date = IsShowableDate(date) ? date : Today(); }

void TFormYslBnk::DBLooComShopExit() { SetLookupState(DBLooComShop, false); }
void TFormYslBnk::DBLookComboSpisExit() { SetLookupState(DBLookComboSpis, false); }

void TFormYslBnk::BitBtnViewGroupYdClick() {
  Guarded([&] {
    Table& kinds = context_.catalogue->ApTSprYder;
    kinds.Close();
    try {
      context_.library->VeltaDataModCreat();
      context_.library->SelectKodYder();
    } catch (...) {
      kinds.Open();
      LoadKindLists();
      throw;
    }
    kinds.Open();
    LoadKindLists();
  });
}

void TFormYslBnk::SpeedButton1Click() { Choose(RxDBLookupComboIspList, -1); }

void TFormYslBnk::LabelOpenInstrWwwClick() {
  Guarded([&] {
    MessageButton answer = context_.ui->AskMessage(Win1251("Открыть инструкцию в интернете?"),
                                                   MessageKind::Confirmation, kButtonYes | kButtonNo, 0);
    if (answer == kButtonYes) context_.ui->OpenWebAddress(std::string(kInstructionHost) + kInstructionPath);
  });
}

void TFormYslBnk::BitBtnHelpClick() {
  Guarded([&] { context_.ui->ShowHelp(kConditionsHelpContext); });
}

// ---- OK ---------------------------------------------------------------------

// A list that the choice needs must give a value; otherwise the run would go
// on with a condition that means nothing (no department code selects nobody
// and replaces the bank's file by an empty one, a bank code "Банк не выбран"
// finds no account, a blank kind reads back as none and pays the whole net
// amount). A stored department code no longer in the list still selects
// employees by their code, so it passes. A group the variant hides cannot be
// fixed by the user and is not checked.
Cp1251String TFormYslBnk::FirstFailedCheck() {
  if (RadioGroupVidNY.visible && RadioGroupVidNY.itemIndex == 1 &&
      (!RxDBLoComVidNY.readable || Trim(RxDBLoComVidNY.ShownText()).empty())) {
    controlToCorrect_ = &RxDBLoComVidNY;
    return Win1251("Вид не выбран");
  }
  if (RadioGroupBik.visible && RadioGroupBik.itemIndex == 1 &&
      (!RxDBLookupComboBik.readable || Trim(RxDBLookupComboBik.ShownText()).empty())) {
    controlToCorrect_ = &RxDBLookupComboBik;
    return Win1251("Банк не выбран");
  }
  if (RadioGroupFilSpis.visible && RadioGroupFilSpis.itemIndex == 1 &&
      (!DBLooComShop.readable || !DBLooComShop.hasValue || Trim(DBLooComShop.keyValue).empty())) {
    // Leaving the list greyed it; the user must be able to choose now.
    SetLookupState(DBLooComShop, true);
    controlToCorrect_ = &DBLooComShop;
    return Win1251("Отдел не выбран");
  }
  // The person list shows whom the run pays (before it is read, the
  // employee table's current record found in it); when it shows nobody (the
  // record was deleted, or nobody was chosen), nobody must not be stored.
  if (RadioGroupFilSpis.visible && RadioGroupFilSpis.itemIndex == 2 &&
      (!DBLookComboSpis.readable || DBLookComboSpis.selected < 0)) {
    SetLookupState(DBLookComboSpis, true);
    controlToCorrect_ = &DBLookComboSpis;
    return Win1251("Сотрудник не выбран");
  }
  Cp1251String folder = FailedFolderCheck();
  if (!folder.empty()) {
    controlToCorrect_ = &DirectoryEditBank;
    return folder;
  }
  return {};
}

// The exchange file is written into this folder after the preview and the
// question; a folder that is not there is said now, while it can be fixed.
// A relative folder is taken from the program folder, as the run takes it.
Cp1251String TFormYslBnk::FailedFolderCheck() const {
  if (!GroupBoxPath.visible) return {};
  const Cp1251String folder = Trim(DirectoryEditBank.text);
  if (folder.empty())
    return Win1251("Не указан путь записи файла. Выберите папку, в которую записывается файл для банка.");
  std::string path = NativePath(StripTrailingSlash(folder));
  if (path.empty()) path = NativePath(folder);  // the root itself
  const bool relative = !IsSeparator(folder[0]) && !(folder.size() >= 2 && folder[1] == ':');
  if (relative && !context_.values.ProgramDir.empty())
    path = WithTrailingSeparator(NativePath(context_.values.ProgramDir)) + path;
  if (DirectoryExists(path)) return {};
  return Win1251("Папка ") + QuotedForMessage(folder, 200) +
         Win1251(" (путь записи файла) не найдена. Выберите существующую папку, в которую записывается файл "
                 "для банка.");
}

bool TFormYslBnk::PressOk() {
  Cp1251String failed;
  controlToCorrect_ = nullptr;
  bool ran = Guarded([&] {
    failed = FirstFailedCheck();
    if (failed.empty()) BitBtnOKClick();
  });
  if (!ran) return false;
  if (!failed.empty()) {
    if (context_.ui) context_.ui->ShowMessage(failed, "", MessageKind::Information);
    return false;
  }
  controlToCorrect_ = nullptr;
  return true;
}

// The order of the writes is the one the payroll program has always seen.
std::vector<TFormYslBnk::StoredSetting> TFormYslBnk::SettingsToStore(Cp1251String* refused) {
  const std::string bankTag = context_.BankSection();
  std::vector<StoredSetting> out;
  const auto text = [&](const auto& key, const Cp1251String& value) {
    out.push_back({keys::SectionOf(key, bankTag), key.name, value});
  };
  const auto integer = [&](const auto& key, long long value) {
    out.push_back({keys::SectionOf(key, bankTag), key.name, std::to_string(value)});
  };
  const auto boolean = [&](const auto& key, bool value) {
    out.push_back({keys::SectionOf(key, bankTag), key.name, value ? "1" : "0"});
  };
  text(keys::OrderNumber, EditNomPP.text);
  integer(keys::OrderDate, DateEditDatePP.date);
  text(keys::RegisterNumber, EditNomReestr.text);
  text(keys::BankFileName, EditFileBank.text);
  text(keys::ContractCode, EditKodFirm.text);
  text(keys::BankFolder, DirectoryEditBank.text);
  integer(keys::IncomeKind, ComboBoxKodIspList.itemIndex + 1);
  // An emptied list of writ kinds is stored as eight blanks.
  text(keys::WritKinds,
       Trim(RxDBLookupComboIspList.ShownText()).empty() ? Spaces(8)
                                                         : PadRight(RxDBLookupComboIspList.keyValue, 8, ' '));
  integer(keys::Selection, RadioGroupFilSpis.itemIndex);
  integer(keys::LastMonth, std::max(ComboBoxMes.itemIndex, 0) + 1);
  integer(keys::StateDate, DateEditSost.date);
  integer(keys::NetKindsChoice, RadioGroupVidNY.itemIndex);
  // The kinds of deductions are stored only when one is chosen or the group
  // is shown: a hidden group whose kind is gone keeps the stored keys.
  if (RadioGroupVidNY.itemIndex == 1 && RxDBLoComVidNY.readable) {
    Cp1251String shown = RxDBLoComVidNY.ShownText();
    bool chosen = !Trim(shown).empty();
    if (chosen || RadioGroupVidNY.visible) {
      text(keys::NetKinds, chosen ? PadRight(RxDBLoComVidNY.keyValue, 8, ' ') : Spaces(8));
      text(keys::NetKindsName, shown);
    }
  }
  text(keys::Bik, EditBIK.text);
  text(keys::BankOffice, EditOtdBank.text);
  text(keys::BankBranch, FirstCharacters(EditFilBank.text, 4));
  text(keys::DepositKind, EditVidVkl.text);
  text(keys::BranchName, EditNameFilBank.text);
  integer(keys::ContractDate, DateEditDog.date);
  text(keys::SettlementAccount, EditNomShet.text);
  if (GroupBoxKodFil.visible) text(keys::BankBranch, FirstCharacters(EditKodFil.text, 4));
  boolean(keys::PaymentOrder, true);
  // The chosen bank's code is stored only when a bank is chosen: a hidden
  // group never stores the text "Банк не выбран" as a code.
  if (RadioGroupBik.itemIndex == 1 && RxDBLookupComboBik.readable && !Trim(RxDBLookupComboBik.ShownText()).empty())
    text(keys::ChosenBik, PadRight(RxDBLookupComboBik.keyValue, 9, ' '));
  integer(keys::CardBankChoice, RadioGroupBik.itemIndex);
  // The department is stored only when the run covers one department; the
  // selection itself is stored as the expression the payroll program reads.
  Cp1251String shopCode;
  if (RadioGroupFilSpis.itemIndex == 1) {
    shopCode = PadRight(Trim(DBLooComShop.keyValue), 8, ' ');
    text(keys::Shop, shopCode);
  }
  long recordNumber = 0;
  if (context_.catalogue && context_.catalogue->ApTSpis.IsOpen()) recordNumber = context_.catalogue->ApTSpis.RecNo();
  Cp1251String expression;
  switch (RadioGroupFilSpis.itemIndex) {
    case 0: expression = "INSERT = 1"; break;
    case 1: {
      // The code is compared as a value whatever it holds: a quote in it
      // must not end the literal and add conditions of its own.
      std::optional<std::string> literal = xbase::StringLiteral(shopCode);
      if (!literal && refused)
        *refused = Win1251("Код отдела ") + QuotedForMessage(Trim(shopCode)) + Win1251(" (настройка [") +
                   keys::Shop.section + "] " + keys::Shop.name + " " + Win1251("файла ") +
                   PathText1251(context_.FirmIni.Path()) +
                   Win1251(") содержит и двойную, и одинарную кавычку, поэтому по нему нельзя отобрать "
                           "сотрудников. Выберите отдел из списка.");
      expression = "SHOP = " + literal.value_or("\"\"");
      break;
    }
    case 2: expression = "RECNO() = " + std::to_string(recordNumber); break;
    case 3: expression = "1=1"; break;
    default: expression = "RECNO() = 1"; break;
  }
  text(keys::SelectionExpr, expression);
  boolean(keys::ShopChosen, RadioGroupFilSpis.itemIndex == 1);
  boolean(keys::FirstHalf, RadioGroupVidNY.itemIndex == 0 && ComboBoxHalf.itemIndex == 0);
  return out;
}

namespace {

// Names the n-th write of a key (a key may be written twice) among the writes of one OK.
std::string SettingId(const std::string& section, const std::string& key, int occurrence) {
  return section + '\n' + key + '\n' + std::to_string(occurrence);
}

std::string KeyId(const std::string& section, const std::string& key) { return section + '\n' + key; }

}  // namespace

// What OK would store had the person changed nothing, and what the file held
// for those keys when the dialog read it. A key the file held no value for
// shows its default; should the file hold a value by the time of OK (the
// dialog read it while another program was rewriting it, or that program
// added it meanwhile), that value stays unless the person set the key.
void TFormYslBnk::RememberOpenedSettings() {
  openedStore_.clear();
  std::map<std::string, int> occurrences;
  for (const StoredSetting& setting : SettingsToStore(nullptr)) {
    const std::string key = KeyId(setting.section, setting.key);
    openedStore_[SettingId(setting.section, setting.key, occurrences[key]++)] = setting.text;
    if (!heldAtOpening_.count(key)) heldAtOpening_[key] = context_.FirmIni.Find(setting.section, setting.key);
  }
  openedKnown_ = true;
}

void TFormYslBnk::BitBtnOKClick() {
  IniFile& ini = context_.FirmIni;
  Cp1251String refused;
  const std::vector<StoredSetting> settings = SettingsToStore(&refused);
  if (!refused.empty()) {
    controlToCorrect_ = &DBLooComShop;
    throw SirtaError(refused);
  }
  SettingsSnapshot snapshot(ini);
  try {
    std::map<std::string, int> occurrences;
    std::set<std::string> writtenNow;
    // All in one replacement of the file: one read and one write of it
    // instead of one of each for every key.
    std::vector<IniFile::Value> writes;
    for (const StoredSetting& setting : settings) {
      const std::string key = KeyId(setting.section, setting.key);
      const std::string id = SettingId(setting.section, setting.key, occurrences[key]++);
      const auto opened = openedStore_.find(id);
      const bool setByPerson = !openedKnown_ || opened == openedStore_.end() || opened->second != setting.text;
      if (!setByPerson && !writtenNow.count(key)) {
        const auto held = heldAtOpening_.find(key);
        const std::optional<Cp1251String> now = ini.Find(setting.section, setting.key);
        if (held != heldAtOpening_.end() && now && now != held->second) continue;
      }
      writes.push_back({setting.section, setting.key, setting.text});
      writtenNow.insert(key);
    }
    ini.WriteStrings(writes);
    if (!context_.values.ProgramDir.empty()) SetWorkingDirectory(context_.values.ProgramDir);
    context_.values.StateDate = DateEditSost.date;
  } catch (...) {
    snapshot.Restore();
    throw;
  }
}

}  // namespace sirta
