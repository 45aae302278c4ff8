#pragma once
// TFormYslBnk: the model of the conditions dialog. It holds every control's
// value, visibility and enabled state and runs the dialog's handlers; the
// windows (Qt's in src/ui/qt, Win32's in src/ui/win32) only show it and
// forward clicks.
//
// Control members keep the payroll system's component names so that the
// window, the tests and the settings keys read alike. Members are public for
// reading; the window changes them only through the methods below, which run
// the rules that go with each change.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "common/user_interface.h"
#include "settings/app_context.h"

namespace sirta {

class Table;

// The secure address of the maker's instruction page.
inline constexpr const char* kInstructionHost = "https://www.velta-soft.example";
inline constexpr const char* kInstructionPath = "/instructions/info.php?id=10";
inline constexpr int kConditionsHelpContext = 8;

struct TControl {
  bool visible = true;
  bool enabled = true;
};

struct TGroupBox : TControl {
  Cp1251String caption;
};

struct TEdit : TControl {
  Cp1251String text;
  int maxLength = 0;  // 0: no limit
};

struct TDateEdit : TControl {
  DayNumber date = 0;  // never 0 once set: an empty date shows today
};

struct TRadioGroup : TControl {
  Cp1251String caption;
  std::vector<Cp1251String> items;
  int itemIndex = -1;
};

struct TComboBox : TControl {
  std::vector<Cp1251String> items;
  int itemIndex = -1;
  int dropDownWidth = 0;  // pixels at 96 dpi; 0: as wide as the box
  int dropDownCount = 8;
  Rgb colour;
};

// One record of a look-up list. The closed list shows `shown` (the name);
// a drop-down row shows `code` and `shown` as two aligned columns, or
// `listText` where a toolkit draws a row as one text.
struct LookupEntry {
  Cp1251String key;       // the key field (trailing blanks removed)
  Cp1251String shown;     // the text the closed list shows
  Cp1251String code;      // the code column of a drop-down row; empty: no such column
  Cp1251String listText;  // the whole row as one text: code and name
  long recordNumber = 0;  // physical record: the identity of an employee
};

// The entries of a look-up list, read in full only when something looks at
// them: a run without the window never reads the whole employee list.
class LookupEntries {
 public:
  using value_type = LookupEntry;
  using const_iterator = std::vector<LookupEntry>::const_iterator;

  size_t size() const { return Items().size(); }
  bool empty() const { return Items().empty(); }
  const LookupEntry& operator[](size_t i) const { return Items()[i]; }
  const_iterator begin() const { return Items().begin(); }
  const_iterator end() const { return Items().end(); }
  void clear() {
    loader_ = nullptr;
    items_.clear();
    ++revision_;
  }
  void push_back(LookupEntry entry) {
    Items();
    items_.push_back(std::move(entry));
    ++revision_;
  }
  // Replaces the entries by what `loader` gives at the first look. The loader
  // reports no errors: whatever it cannot read is left out.
  void LoadLater(std::function<std::vector<LookupEntry>()> loader) {
    items_.clear();
    loader_ = std::move(loader);
    ++revision_;
  }
  // Whether the entries are still to be read at the first look.
  bool Deferred() const { return static_cast<bool>(loader_); }
  // Changes whenever the entries do: a window showing them row by row
  // knows when to ask again.
  unsigned long long Revision() const { return revision_; }

 private:
  const std::vector<LookupEntry>& Items() const {
    if (loader_) {
      auto loader = std::move(loader_);
      loader_ = nullptr;
      items_ = loader();
      ++revision_;
    }
    return items_;
  }
  mutable std::vector<LookupEntry> items_;
  mutable std::function<std::vector<LookupEntry>()> loader_;
  mutable unsigned long long revision_ = 0;
};

// A look-up list over a table: a key value and the entry it finds.
struct TLookupCombo : TControl {
  LookupEntries entries;
  int selected = -1;        // entry showing the key value, -1: none
  // The chosen entry's text when it is known before the entries are read
  // (the current employee of the person list); empty otherwise.
  Cp1251String chosenShown;
  Cp1251String keyValue;    // as set, also when no entry holds it
  bool hasValue = true;     // false after the user cleared the list
  bool readable = true;     // false when its table could not be read
  std::string loadError;    // why it could not be read (Windows-1251)
  int dropDownWidth = 0;
  int dropDownCount = 8;
  Rgb colour;

  Cp1251String ShownText() const {
    if (selected < 0) return {};
    if (entries.Deferred() && !chosenShown.empty()) return chosenShown;  // not read for this alone
    // Reading the entries may move the selection to where its record now is.
    if (entries.empty() || selected < 0 || selected >= static_cast<int>(entries.size())) return {};
    return entries[selected].shown;
  }
};

class TFormYslBnk {
 public:
  // Creation: reads the look-up lists and runs the opening steps.
  explicit TFormYslBnk(AppContext& context);
  // The person list, read later, keeps a reference to its form.
  TFormYslBnk(const TFormYslBnk&) = delete;
  TFormYslBnk& operator=(const TFormYslBnk&) = delete;

  // The OK button: runs BitBtnOKClick. True when the dialog may close with
  // OK; false when a message or an error was shown and the dialog stays open
  // with nothing written.
  bool PressOk();
  // The control whose value made the last OK fail, for the window to give
  // it the focus after the message; nullptr when OK passed or the failure
  // concerns no control.
  const TControl* ControlToCorrect() const { return controlToCorrect_; }

  // The activation steps, run once when the dialog is shown.
  void FormActivate();

  // The user turns to a page (0 or 1; others are ignored). Only this and
  // the activation steps change ActivePage: no rule sends the user back.
  void SelectPage(int page);
  bool CanGoToPage(int page) const { return page >= 0 && page < kPageCount; }
  static constexpr int kPageCount = 2;

  // What the user does. Each runs the rules that go with it; an error
  // raised inside is shown and the dialog stays as it was.
  void ClickRadioGroupFilSpis(int item);
  void ClickRadioGroupBik(int item);
  void ClickRadioGroupVidNY(int item);
  void ChooseShop(int entry);       // -1 clears the list
  void ChoosePerson(int entry);     // moves the employee table to the person
  void ChooseBank(int entry);
  void ChooseVidNY(int entry);
  void ChooseIspList(int entry);
  void SelectComboBoxHalf(int item);
  void SelectComboBoxMes(int item);
  void SelectComboBoxKodIspList(int item);
  void SetText(TEdit& edit, const Cp1251String& text);
  void SetDate(TDateEdit& edit, DayNumber date);
  void DBLooComShopExit();
  void DBLookComboSpisExit();
  void BitBtnViewGroupYdClick();
  void SpeedButton1Click();
  void LabelOpenInstrWwwClick();
  void BitBtnHelpClick();

  // ShowConditionsDialog: caption and the visibility flags 1 to 8.
  void ApplyFlags(const std::array<bool, 8>& flags);

  // Notices about stored settings the lists no longer hold, shown once
  // before the dialog (Windows-1251).
  const std::vector<Cp1251String>& OpeningNotices() const { return openingNotices_; }

  AppContext& Context() { return context_; }

  Cp1251String Caption;
  std::string FontName;  // ApplyFontName: the family the window uses
  int ActivePage = 0;    // 0 "Условия подготовки", 1 "Дополнительные реквизиты"

  // Page "Условия подготовки".
  TRadioGroup RadioGroupFilSpis;
  TLookupCombo DBLooComShop;
  TLookupCombo DBLookComboSpis;
  TRadioGroup RadioGroupBik;
  TLookupCombo RxDBLookupComboBik;
  TRadioGroup RadioGroupVidNY;
  TComboBox ComboBoxHalf;
  TLookupCombo RxDBLoComVidNY;
  TControl BitBtnViewGroupYd;
  TGroupBox GroupBoxMes;
  TComboBox ComboBoxMes;
  TGroupBox GroupBoxReestr;
  TEdit EditNomReestr;
  TDateEdit DateEditSost;
  TGroupBox GroupBoxPPor;
  TEdit EditNomPP;
  TDateEdit DateEditDatePP;
  TGroupBox GroupBoxFileName;
  TEdit EditFileBank;
  TGroupBox GroupBoxPath;
  TEdit DirectoryEditBank;

  // Page "Дополнительные реквизиты".
  TGroupBox GroupBoxSbB;
  TEdit EditOtdBank;
  TEdit EditFilBank;
  TEdit EditNameFilBank;
  TEdit EditVidVkl;
  TDateEdit DateEditDog;
  TEdit EditNomShet;
  TEdit EditBIK;
  TGroupBox GroupBoxKodFirm;
  TEdit EditKodFirm;
  TGroupBox GroupBoxKodFil;
  TEdit EditKodFil;
  TGroupBox GroupBoxKodIspList;
  TComboBox ComboBoxKodIspList;
  TLookupCombo RxDBLookupComboIspList;

 private:
  void FormCreate();
  void RadioGroupFilSpisClick();
  void RadioGroupBikClick();
  void RadioGroupVidNYClick();
  void SelectRadioItem(TRadioGroup& group, int item, int whenNegative);
  void SetLookupState(TLookupCombo& list, bool enabled);
  void SetComboState(TComboBox& box, bool enabled);
  void SetKeyValue(TLookupCombo& list, const Cp1251String& key);
  void Choose(TLookupCombo& list, int entry);
  void LoadKindLists();
  void PreparePersonList();
  // The first OK check that fails, as its message; empty when all pass.
  Cp1251String FirstFailedCheck();
  void BitBtnOKClick();
  // One key OK stores, in the order of the writes.
  struct StoredSetting {
    std::string section, key;
    Cp1251String text;
  };
  // What OK stores now; `refused` (when given) gets the message for a value
  // that cannot be stored.
  std::vector<StoredSetting> SettingsToStore(Cp1251String* refused);
  void RememberOpenedSettings();
  void NoteMissingStoredValues();
  template <typename Handler>
  bool Guarded(Handler&& handler);

  // The first folder check that fails, as its message; empty when it passes.
  Cp1251String FailedFolderCheck() const;

  AppContext& context_;
  std::vector<Cp1251String> openingNotices_;
  const TControl* controlToCorrect_ = nullptr;
  // Where the employee table's current record stands in the person list
  // (-1: not in it), and its key; known before the list itself is read.
  int presetPerson_ = -1;
  Cp1251String presetPersonKey_;
  Cp1251String presetPersonShown_;
  // What OK would have stored at the opening (by key and its n-th write),
  // and what the file held then (by key; nothing: no value).
  bool openedKnown_ = false;
  std::map<std::string, Cp1251String> openedStore_;
  std::map<std::string, std::optional<Cp1251String>> heldAtOpening_;
};

}  // namespace sirta
