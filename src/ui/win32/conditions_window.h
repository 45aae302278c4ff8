#pragma once
// The Win32 window of the conditions dialog over the TFormYslBnk model: two
// pages, every control of the model, OK/Помощь/Прекратить, Enter, Escape
// and F1. The window only shows the model and forwards what the person does.
#include "common/user_interface.h"
#include "ui/win32/win32_common.h"

namespace sirta {
class TFormYslBnk;
struct Skin;
}  // namespace sirta

namespace sirta::win32 {

inline constexpr const wchar_t* kConditionsWindowClass = L"SirtaConditions";
// The scrolled part of the window that holds both pages' controls.
inline constexpr const wchar_t* kConditionsPagesClass = L"SirtaConditionsPages";

// Control identifiers, named after the model's components; the buttons of a
// radio group follow its box's identifier (box + 1 + item).
enum ConditionsControl : int {
  kBitBtnOK = IDOK,
  kBitBtn3 = IDCANCEL,
  kBitBtnHelp = IDHELP,
  kPageControl = 300,
  kPages,  // the scrolled part holding the pages
  kRadioGroupFilSpis = 310,
  kRadioGroupBik = 320,
  kRadioGroupVidNY = 330,
  kDBLooComShop = 400,
  kDBLookComboSpis,
  kRxDBLookupComboBik,
  kComboBoxHalf,
  kRxDBLoComVidNY,
  kBitBtnViewGroupYd,
  kGroupBoxMes,
  kComboBoxMes,
  kGroupBoxReestr,
  kEditNomReestr,
  kDateEditSost,
  kGroupBoxPPor,
  kEditNomPP,
  kDateEditDatePP,
  kGroupBoxFileName,
  kEditFileBank,
  kGroupBoxPath,
  kDirectoryEditBank,
  kDirectoryEditBankButton,
  kGroupBoxSbB,
  kEditOtdBank,
  kEditFilBank,
  kEditNameFilBank,
  kEditVidVkl,
  kDateEditDog,
  kEditNomShet,
  kEditBIK,
  kGroupBoxKodFirm,
  kEditKodFirm,
  kGroupBoxKodFil,
  kEditKodFil,
  kGroupBoxKodIspList,
  kComboBoxKodIspList,
  kRxDBLookupComboIspList,
  kSpeedButton1,
  kLabelOpenInstrWww,
};

// Shows the dialog modally over owner; true when closed with OK. skin: the
// colours of the active skin, or none.
bool RunConditionsWindow(TFormYslBnk& form, HWND owner, const Skin* skin);

}  // namespace sirta::win32
