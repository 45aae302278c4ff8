#include "ui/win32/conditions_window.h"

#include <commctrl.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings/look.h"
#include "common/paths.h"
#include "dialog/form_yslbnk.h"
#include "ui/model/conditions_captions.h"
#include "ui/model/control_texts.h"
#include "ui/win32/skin_colours.h"

namespace sirta::win32 {

namespace {

constexpr int kDesignWidth = 625, kDesignHeight = 540;  // client area at 96 dpi
constexpr int kDesignPagesBottom = 488;  // the pages' frame ends here, the buttons below it
constexpr int kPagesGap = 6;             // between two groups of a column, at 96 dpi
constexpr int kBothPages = -1;
namespace captions = conditions_captions;

constexpr const char* kPageCaptions[2] = {captions::kConditionsPage, captions::kRequisitesPage};
// Where the right column of each page begins, at 96 dpi.
constexpr int kRightColumn[2] = {375, 345};

SYSTEMTIME ToSystemTime(DayNumber day) {
  const CalendarDate date = FromDayNumber(day);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(date.year);
  time.wMonth = static_cast<WORD>(date.month);
  time.wDay = static_cast<WORD>(date.day);
  return time;
}

// The folder browser opens at the folder the dialog holds.
int CALLBACK BrowseStartsAt(HWND dialog, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

// Work in the window that may last beyond a blink (a list as long as the
// staff read for the first time) shows the wait cursor meanwhile.
class BusyCursor {
 public:
  BusyCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~BusyCursor() { SetCursor(previous_); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  HCURSOR previous_;
};

// A control filled item by item does not repaint after each one.
class SendWhileHidden {
 public:
  explicit SendWhileHidden(HWND hwnd) : hwnd_(hwnd) { SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0); }
  ~SendWhileHidden() {
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  SendWhileHidden(const SendWhileHidden&) = delete;
  SendWhileHidden& operator=(const SendWhileHidden&) = delete;

 private:
  HWND hwnd_;
};

class ConditionsWindow {
 public:
  ConditionsWindow(TFormYslBnk& form, const Skin* skin) : form_(form), skin_(skin), colours_(skin) {}

  ~ConditionsWindow() {
    for (HFONT font : {font_, boldFont_})
      if (font) DeleteObject(font);
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
  }

  bool Run(HWND owner) {
    RegisterWindowClass(kConditionsWindowClass, &ConditionsWindow::Procedure);
    RegisterWindowClass(kConditionsPagesClass, &ConditionsWindow::PagesProcedure);
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kConditionsWindowClass,
                              Wide(form_.Caption).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                              CW_USEDEFAULT, CW_USEDEFAULT, kDesignWidth, kDesignHeight, owner, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) return false;
    // The pages' controls stand in a part of their own that scrolls when the
    // screen is smaller than the window would be; it draws no background of
    // its own beneath them, as the window does not (see Build).
    pages_ = CreateWindowExW(WS_EX_CONTROLPARENT, kConditionsPagesClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                             window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPages)),
                             GetModuleHandleW(nullptr), this);
    Build();
    // Tab goes from the page's tabs to the page's controls, then to the buttons.
    SetWindowPos(pages_, Control(kPageControl), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    page_ = std::clamp(form_.ActivePage, 0, 1);
    // The values first: the columns grow to show them.
    Sync();
    Compact();
    Scale(WindowDpi(window_), nullptr);
    Sync();
    SetFocus(Control(kBitBtnOK));
    RunModal(window_, done_, owner, &ConditionsWindow::Keys);
    DestroyWindow(window_);
    return accepted_;
  }

 private:
  // How a control follows its column when the window grows to show the
  // values whole.
  enum class Growth { kNone, kWidens, kTrails };
  struct Placed {
    HWND hwnd;
    int page;
    RECT design;  // at 96 dpi
    std::function<bool()> visible;
    std::function<bool()> enabled;
    Growth growth = Growth::kNone;
    bool box = false;  // a group box: the controls inside it move with it
    int lift = 0;      // how far it moved up, at 96 dpi (see Compact)
  };
  // A look-up list is drawn by the window: the closed list shows the name,
  // a drop-down row the code in a column and the name beside it.
  struct LookupBinding {
    HWND hwnd;
    TLookupCombo* model;
    std::function<void(int)> choose;
    // A list as long as the staff holds one item standing for the chosen
    // row; its drop-down is a list of its own that asks the model for the
    // rows in sight. The short lists keep their texts for type-ahead.
    bool rowsOnDemand;
    LookupExtent shown;
    int current = -1;       // the row the closed list shows (rows on demand)
    HWND popup = nullptr;   // the drop-down (rows on demand), made when first opened
    int codeWidth = 0;  // pixels of the code column, 0: none
    int nameWidth = 0;  // pixels of the widest name
    int rowsWidth = 0;  // pixels of the widest drop-down row
  };
  struct ComboBinding {
    HWND hwnd;
    TComboBox* model;
    std::function<void(int)> select;
    bool coloured;
  };
  struct EditBinding {
    HWND hwnd;
    TEdit* model;
  };
  struct DateBinding {
    HWND hwnd;
    TDateEdit* model;
  };
  struct RadioBinding {
    std::vector<HWND> buttons;
    TRadioGroup* model;
    std::function<void(int)> click;
    int firstId;
  };

  static ConditionsWindow* From(HWND window) {
    return reinterpret_cast<ConditionsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<ConditionsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->window_ = window;
    }
    if (ConditionsWindow* self = From(window)) return self->Handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }

  // The scrolled part hands what its controls tell to the window.
  static LRESULT CALLBACK PagesProcedure(HWND pages, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<ConditionsWindow>(pages, message, lParam);
    if (!self) return DefWindowProcW(pages, message, wParam, lParam);
    switch (message) {
      case WM_COMMAND:
      case WM_NOTIFY:
      case WM_DRAWITEM:
      case WM_MEASUREITEM:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        return self->Handle(message, wParam, lParam);
      case WM_ERASEBKGND:
        if (self->colours_.EraseBackground(pages, reinterpret_cast<HDC>(wParam))) return 1;
        break;
      case WM_LBUTTONDOWN: self->CloseDropDowns(); break;
      case WM_VSCROLL: self->CloseDropDowns(); self->ScrollPages(SB_VERT, LOWORD(wParam)); return 0;
      case WM_HSCROLL: self->CloseDropDowns(); self->ScrollPages(SB_HORZ, LOWORD(wParam)); return 0;
      case WM_MOUSEWHEEL:
        self->CloseDropDowns();
        self->ScrollPages(SB_VERT, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN);
        return 0;
      default: break;
    }
    return DefWindowProcW(pages, message, wParam, lParam);
  }

  // F1 asks for help wherever the focus is; Ctrl+Tab turns the page;
  // Alt+letter goes to a page, a group or a button; the arrow keys choose
  // within an option group.
  static bool Keys(HWND window, const MSG& message) {
    ConditionsWindow* self = From(window);
    if (!self) return false;
    if (message.message == WM_SYSCHAR) return self->Accelerator(static_cast<wchar_t>(message.wParam));
    if (message.message != WM_KEYDOWN) return false;
    if (message.wParam == VK_UP || message.wParam == VK_DOWN || message.wParam == VK_LEFT ||
        message.wParam == VK_RIGHT)
      return self->ArrowInGroup(message.hwnd, message.wParam == VK_DOWN || message.wParam == VK_RIGHT);
    if (message.wParam == VK_F1) {
      self->form_.BitBtnHelpClick();
      return true;
    }
    if (message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
      self->ShowPage(1 - self->page_);
      return true;
    }
    return false;
  }

  HWND Control(int id) const { return FindControl(window_, id); }

  static wchar_t Capital(wchar_t letter) {
    wchar_t text[2] = {letter, 0};
    CharUpperW(text);
    return text[0];
  }
  // The letter after the single "&" of a caption, as a capital (0: none).
  static wchar_t MarkedLetter(const std::wstring& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != L'&') continue;
      if (caption[i + 1] != L'&') return Capital(caption[i + 1]);
      ++i;
    }
    return 0;
  }
  bool Usable(HWND hwnd) const { return hwnd && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

  // Alt+letter: a page's tab turns to it; a group gives the focus to its
  // chosen option or its first field; a button is pressed.
  bool Accelerator(wchar_t typed) {
    const wchar_t letter = Capital(typed);
    for (int page = 0; page < 2; ++page)
      if (MarkedLetter(Wide(AcceleratedCaption(Win1251(kPageCaptions[page])))) == letter) {
        ShowPage(page);
        SetFocus(Control(kPageControl));
        return true;
      }
    for (int id : {kBitBtnHelp, kBitBtn3})
      if (Usable(Control(id)) && MarkedLetter(WindowText(Control(id))) == letter) {
        SendMessageW(Control(id), BM_CLICK, 0, 0);
        return true;
      }
    static const std::pair<int, int> kGroups[] = {
        {kGroupBoxMes, kComboBoxMes},           {kGroupBoxReestr, kEditNomReestr},
        {kGroupBoxPPor, kEditNomPP},            {kGroupBoxFileName, kEditFileBank},
        {kGroupBoxPath, kDirectoryEditBank},    {kGroupBoxSbB, kEditOtdBank},
        {kGroupBoxKodFirm, kEditKodFirm},       {kGroupBoxKodFil, kEditKodFil},
        {kGroupBoxKodIspList, kComboBoxKodIspList}};
    for (const RadioBinding& radio : radios_) {
      HWND box = Control(radio.firstId - 1);
      if (!IsWindowVisible(box) || MarkedLetter(WindowText(box)) != letter) continue;
      const int item = std::clamp(radio.model->itemIndex, 0, static_cast<int>(radio.buttons.size()) - 1);
      if (Usable(radio.buttons[static_cast<size_t>(item)])) SetFocus(radio.buttons[static_cast<size_t>(item)]);
      return true;
    }
    for (const auto& [boxId, fieldId] : kGroups) {
      HWND box = Control(boxId);
      if (!IsWindowVisible(box) || MarkedLetter(WindowText(box)) != letter) continue;
      if (Usable(Control(fieldId))) SetFocus(Control(fieldId));
      return true;
    }
    return false;
  }

  // The arrow keys in an option group choose the next or the previous
  // option, round the group, as on Windows.
  bool ArrowInGroup(HWND focus, bool forward) {
    for (RadioBinding& radio : radios_) {
      const auto at = std::find(radio.buttons.begin(), radio.buttons.end(), focus);
      if (at == radio.buttons.end()) continue;
      const int count = static_cast<int>(radio.buttons.size());
      int item = static_cast<int>(at - radio.buttons.begin());
      for (int step = 0; step < count; ++step) {
        item = (item + (forward ? 1 : count - 1)) % count;
        if (Usable(radio.buttons[static_cast<size_t>(item)])) break;
      }
      radio.click(item);
      Sync();
      SetFocus(radio.buttons[static_cast<size_t>(item)]);
      return true;
    }
    return false;
  }

  // After a check's message the person corrects the control it names.
  void FocusOn(const TControl* control) {
    if (!control) return;
    HWND hwnd = nullptr;
    for (const LookupBinding& lookup : lookups_)
      if (lookup.model == control) hwnd = lookup.hwnd;
    for (const EditBinding& edit : edits_)
      if (edit.model == control) hwnd = edit.hwnd;
    for (const Placed& placed : placed_)
      if (placed.hwnd == hwnd && placed.page != kBothPages && placed.page != page_) ShowPage(placed.page);
    if (Usable(hwnd)) SetFocus(hwnd);
  }

  HWND Make(const wchar_t* className, const std::wstring& text, DWORD style, int id, int page, RECT design,
            std::function<bool()> visible, std::function<bool()> enabled = nullptr, DWORD exStyle = 0,
            Growth growth = Growth::kNone) {
    HWND parent = page == kBothPages ? window_ : pages_;
    HWND hwnd = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    placed_.push_back({hwnd, page, design, std::move(visible), std::move(enabled), growth});
    return hwnd;
  }

  static RECT At(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }
  static std::function<bool()> Always() { return [] { return true; }; }
  static std::function<bool()> VisibleOf(const TControl& control) {
    return [&control] { return control.visible; };
  }
  static std::function<bool()> VisibleOf(const TControl& group, const TControl& control) {
    return [&group, &control] { return group.visible && control.visible; };
  }
  static std::function<bool()> EnabledOf(const TControl& control) {
    return [&control] { return control.enabled; };
  }

  // A group's caption ends in a blank: the frame's line then starts after
  // the last letter instead of over its overhang (")" of "(договор)").
  static std::wstring GroupCaption(const Cp1251String& caption) { return Wide(caption) + L" "; }

  void Group(TGroupBox& model, int id, int page, RECT design) {
    Make(L"BUTTON", GroupCaption(AcceleratedCaption(model.caption)), BS_GROUPBOX, id, page, design, VisibleOf(model), nullptr, 0,
         Growth::kWidens);
    placed_.back().box = true;
  }

  void Label(const char* caption, int page, RECT design, const TControl& group) {
    Make(L"STATIC", Text(caption), SS_LEFT | SS_NOPREFIX, -1, page, design, VisibleOf(group));
  }

  void Edit(TEdit& model, int id, int page, RECT design, const TControl& group) {
    HWND hwnd = Make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, id, page, design, VisibleOf(group, model),
                     EnabledOf(model), WS_EX_CLIENTEDGE, Growth::kWidens);
    if (model.maxLength > 0) SendMessageW(hwnd, EM_SETLIMITTEXT, static_cast<WPARAM>(model.maxLength), 0);
    edits_.push_back({hwnd, &model});
  }

  void Date(TDateEdit& model, int id, int page, RECT design, const TControl& group) {
    HWND hwnd = Make(DATETIMEPICK_CLASSW, L"", WS_TABSTOP | DTS_SHORTDATECENTURYFORMAT, id, page, design,
                     VisibleOf(group, model), EnabledOf(model));
    SendMessageW(hwnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"dd.MM.yyyy"));
    SYSTEMTIME range[2] = {ToSystemTime(ToDayNumber(1900, 1, 1)), ToSystemTime(ToDayNumber(9999, 12, 31))};
    SendMessageW(hwnd, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    dates_.push_back({hwnd, &model});
  }

  HWND Combo(int id, int page, RECT design, int dropDownCount, int dropDownWidth, std::function<bool()> visible,
             std::function<bool()> enabled, DWORD style = 0) {
    RECT withList = design;
    withList.bottom += 18 * std::max(dropDownCount, 1) + 4;  // room of the drop-down
    HWND hwnd = Make(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | style, id, page, withList,
                     std::move(visible), std::move(enabled), 0, Growth::kWidens);
    SendMessageW(hwnd, CB_SETMINVISIBLE, static_cast<WPARAM>(std::max(dropDownCount, 1)), 0);
    dropWidths_.push_back({hwnd, dropDownWidth});
    return hwnd;
  }

  void Lookup(TLookupCombo& model, int id, int page, RECT design, const TControl& group,
              std::function<void(int)> choose, bool rowsOnDemand = false) {
    HWND hwnd = Combo(id, page, design, model.dropDownCount, model.dropDownWidth, VisibleOf(group, model),
                      EnabledOf(model), CBS_OWNERDRAWFIXED | (rowsOnDemand ? 0 : CBS_HASSTRINGS));
    lookups_.push_back({hwnd, &model, std::move(choose), rowsOnDemand, {}, -1, nullptr, 0, 0, 0});
    if (rowsOnDemand) SetWindowSubclass(hwnd, &ConditionsWindow::RowsOnDemand, 1, reinterpret_cast<DWORD_PTR>(this));
  }

  // A list whose items hold no text answers for its texts from the model,
  // as a list of strings would (the closed list's own text, an item's text
  // for a screen reader), and a letter typed walks to the next name that
  // begins with it.
  static LRESULT CALLBACK RowsOnDemand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data) {
    auto* self = reinterpret_cast<ConditionsWindow*>(data);
    LookupBinding* lookup = nullptr;
    for (LookupBinding& binding : self->lookups_)
      if (binding.hwnd == hwnd) lookup = &binding;
    if (!lookup) return DefSubclassProc(hwnd, message, wParam, lParam);
    const bool dropped = lookup->popup && IsWindowVisible(lookup->popup);
    const int count = static_cast<int>(lookup->shown.count);
    auto rowText = [&](LRESULT index) {
      if (index < 0 || static_cast<size_t>(index) >= lookup->shown.count) return std::wstring();
      return Wide(LookupRowAt(*lookup->model, lookup->shown, static_cast<size_t>(index)).name);
    };
    // room 0: the caller made room for the whole text (CB_GETLBTEXT).
    auto copy = [](const std::wstring& text, wchar_t* buffer, size_t room) -> LRESULT {
      if (room == 0) room = text.size() + 1;
      if (!buffer) return 0;
      const size_t length = std::min(text.size(), room - 1);
      std::copy_n(text.c_str(), length, buffer);
      buffer[length] = L'\0';
      return static_cast<LRESULT>(length);
    };
    switch (message) {
      case CB_GETLBTEXTLEN:
        if (static_cast<size_t>(wParam) >= lookup->shown.count) return CB_ERR;
        return static_cast<LRESULT>(rowText(static_cast<LRESULT>(wParam)).size());
      case CB_GETLBTEXT:
        if (static_cast<size_t>(wParam) >= lookup->shown.count) return CB_ERR;
        return copy(rowText(static_cast<LRESULT>(wParam)), reinterpret_cast<wchar_t*>(lParam), 0);
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>(rowText(SendMessageW(hwnd, CB_GETCURSEL, 0, 0)).size());
      case WM_GETTEXT:
        return copy(rowText(SendMessageW(hwnd, CB_GETCURSEL, 0, 0)), reinterpret_cast<wchar_t*>(lParam),
                    static_cast<size_t>(wParam));
      case CB_GETCOUNT: return static_cast<LRESULT>(count);
      case CB_GETCURSEL: return lookup->current >= 0 && lookup->current < count ? lookup->current : CB_ERR;
      case CB_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        lookup->current = index >= 0 && index < count ? index : -1;
        DefSubclassProc(hwnd, CB_SETCURSEL, lookup->current >= 0 ? 0 : static_cast<WPARAM>(-1), 0);
        if (dropped) self->MarkPopupRow(*lookup, lookup->current);
        InvalidateRect(hwnd, nullptr, FALSE);
        return lookup->current >= 0 ? lookup->current : CB_ERR;
      }
      case CB_GETDROPPEDSTATE: return dropped ? TRUE : FALSE;
      case CB_SHOWDROPDOWN:
        if (wParam && !dropped) self->OpenPopup(*lookup);
        else if (!wParam && dropped) self->ClosePopup(*lookup, false);
        return TRUE;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd) SetFocus(hwnd);
        if (dropped) self->ClosePopup(*lookup, false);
        else self->OpenPopup(*lookup);
        return 0;
      case WM_GETDLGCODE: {
        // Opened, the list takes Enter and Escape itself; Tab still leaves it.
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        const bool ownKey = key && key->message == WM_KEYDOWN && (key->wParam == VK_ESCAPE || key->wParam == VK_RETURN);
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped && ownKey ? DLGC_WANTMESSAGE : 0);
      }
      case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
          if (dropped) self->ClosePopup(*lookup, true);
          else self->OpenPopup(*lookup);
          return 0;
        }
        break;
      case WM_KEYDOWN: {
        if (wParam == VK_F4) {
          if (dropped) self->ClosePopup(*lookup, true);
          else self->OpenPopup(*lookup);
          return 0;
        }
        if (dropped && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
          self->ClosePopup(*lookup, wParam == VK_RETURN);
          return 0;
        }
        const int from = dropped ? self->PopupRow(*lookup) : lookup->current;
        const int page = dropped ? std::max(1, static_cast<int>(SendMessageW(lookup->popup, LVM_GETCOUNTPERPAGE, 0, 0)))
                                 : 1;
        int to = from;
        switch (wParam) {
          case VK_UP: to = from - 1; break;
          case VK_DOWN: to = from + 1; break;
          case VK_PRIOR: to = from - page; break;
          case VK_NEXT: to = from + page; break;
          case VK_HOME: to = 0; break;
          case VK_END: to = count - 1; break;
          default: return DefSubclassProc(hwnd, message, wParam, lParam);
        }
        if (count == 0) return 0;
        to = std::clamp(to, 0, count - 1);
        if (dropped) {
          self->MarkPopupRow(*lookup, to);
        } else if (to != from) {
          SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(to), 0);
          SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
      }
      case WM_MOUSEWHEEL:
        if (dropped) return SendMessageW(lookup->popup, message, wParam, lParam);
        return 0;
      case WM_KILLFOCUS:
        if (dropped) self->ClosePopup(*lookup, false);
        break;
      case WM_CHAR: {
        const std::wstring typed(1, static_cast<wchar_t>(wParam));
        const Cp1251String letter = Narrow(typed);
        if (wParam < L' ' || letter.size() != 1 || letter[0] == ' ') break;
        const int current = dropped ? self->PopupRow(*lookup) : static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0));
        const int next = NextLookupRowByLetter(*lookup->model, lookup->shown, letter[0], current);
        if (dropped) {
          if (next >= 0) self->MarkPopupRow(*lookup, next);
        } else if (next >= 0 && next != current) {
          SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
          SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
      }
      case WM_NCDESTROY:
        if (lookup->popup) DestroyWindow(lookup->popup);
        lookup->popup = nullptr;
        RemoveWindowSubclass(hwnd, &ConditionsWindow::RowsOnDemand, 1);
        break;
      default: break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }

  // The drop-down of a list as long as the staff: a list view that holds
  // no rows, only their count, and asks for the texts of the rows in sight
  // (LVN_GETDISPINFO). It never takes the focus: the keys stay with the
  // closed list, which steers it.
  void OpenPopup(LookupBinding& lookup) {
    if (!IsWindowEnabled(lookup.hwnd)) return;
    if (!lookup.popup) {
      lookup.popup = CreateWindowExW(WS_EX_TOOLWINDOW, WC_LISTVIEWW, L"",
                                     WS_POPUP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                                         LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                                     0, 0, 0, 0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (!lookup.popup) return;
      SendMessageW(lookup.popup, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH;
      SendMessageW(lookup.popup, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
      SendMessageW(lookup.popup, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
      SetWindowSubclass(lookup.popup, &ConditionsWindow::PopupRows, 2, reinterpret_cast<DWORD_PTR>(this));
    }
    HWND popup = lookup.popup;
    SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const COLORREF back = ToColorRef(lookup.model->colour);
    SendMessageW(popup, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(popup, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(popup, LVM_SETTEXTCOLOR, 0,
                 static_cast<LPARAM>(skin_ ? ToColorRef(skin_->text) : GetSysColor(COLOR_WINDOWTEXT)));
    SendMessageW(popup, LVM_SETITEMCOUNT, static_cast<WPARAM>(lookup.shown.count), LVSICF_NOINVALIDATEALL);
    // As wide as the model asks and as the widest measured row, under the
    // closed list (above it where the screen ends), within the work area.
    RECT box{};
    GetWindowRect(lookup.hwnd, &box);
    int width = std::max<int>(box.right - box.left, lookup.rowsWidth);
    for (const auto& [hwnd, asked] : dropWidths_)
      if (hwnd == lookup.hwnd && asked > 0) width = std::max(width, Scaled(asked, dpi_));
    const int rows = std::clamp<int>(static_cast<int>(lookup.shown.count), 1, std::max(lookup.model->dropDownCount, 1));
    const DWORD size = static_cast<DWORD>(SendMessageW(popup, LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(rows),
                                                       MAKELPARAM(-1, -1)));
    int height = HIWORD(size) + 2 * GetSystemMetrics(SM_CYBORDER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(lookup.hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    width = std::min<int>(width, work.right - work.left);
    int x = std::clamp<int>(box.left, work.left, work.right - width);
    int y = box.bottom;
    if (y + height > work.bottom) {
      if (box.top - height >= work.top) y = box.top - height;
      else height = std::max<int>(work.bottom - y, 1);
    }
    const int margins = 2 * Scaled(kRowMargin, dpi_);
    const int code = lookup.codeWidth > 0 ? lookup.codeWidth + margins : 0;
    SendMessageW(popup, LVM_SETCOLUMNWIDTH, 0, code);
    SendMessageW(popup, LVM_SETCOLUMNWIDTH, 1,
                 std::max(width - code - GetSystemMetrics(SM_CXVSCROLL) - 2 * GetSystemMetrics(SM_CXBORDER), 1));
    SetWindowPos(popup, HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    MarkPopupRow(lookup, lookup.current);
  }

  // Closes the drop-down: with a choice, the row marked in it is picked as
  // a click in a drop-down picks it; without, the chosen row stays.
  void ClosePopup(LookupBinding& lookup, bool choose) {
    if (!lookup.popup || !IsWindowVisible(lookup.popup)) return;
    const int row = PopupRow(lookup);
    ShowWindow(lookup.popup, SW_HIDE);
    HWND parent = GetParent(lookup.hwnd);
    const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(lookup.hwnd));
    if (choose && row >= 0) {
      SendMessageW(lookup.hwnd, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(lookup.hwnd));
    } else {
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDCANCEL), reinterpret_cast<LPARAM>(lookup.hwnd));
    }
  }

  void CloseDropDowns() {
    for (LookupBinding& lookup : lookups_) ClosePopup(lookup, false);
  }

  static int PopupRow(const LookupBinding& lookup) {
    if (!lookup.popup) return -1;
    return static_cast<int>(SendMessageW(lookup.popup, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }

  static void MarkPopupRow(const LookupBinding& lookup, int row) {
    if (!lookup.popup) return;
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    SendMessageW(lookup.popup, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    if (row < 0 || static_cast<size_t>(row) >= lookup.shown.count) return;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(lookup.popup, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    SendMessageW(lookup.popup, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  }

  // The drop-down is never activated; the mouse marks the row under it and
  // a click picks it.
  static LRESULT CALLBACK PopupRows(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<ConditionsWindow*>(data);
    LookupBinding* lookup = nullptr;
    for (LookupBinding& binding : self->lookups_)
      if (binding.popup == hwnd) lookup = &binding;
    auto rowAt = [&]() {
      LVHITTESTINFO hit{};
      hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int row = static_cast<int>(SendMessageW(hwnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      return (hit.flags & LVHT_ONITEM) ? row : -1;
    };
    switch (message) {
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      case WM_MOUSEMOVE:
        if (lookup) {
          const int row = rowAt();
          if (row >= 0 && row != PopupRow(*lookup)) MarkPopupRow(*lookup, row);
        }
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (lookup) {
          const int row = rowAt();
          if (row >= 0) {
            MarkPopupRow(*lookup, row);
            self->ClosePopup(*lookup, true);
          }
        }
        return 0;
      case WM_RBUTTONDOWN:
      case WM_LBUTTONUP: return 0;
      case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &ConditionsWindow::PopupRows, 2); break;
      default: break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }

  // The drop-down never has the focus, yet its marked row is drawn in the
  // colours of a chosen one, as in a drop-down of a list.
  std::optional<LRESULT> PopupColours(NMLVCUSTOMDRAW& draw) {
    const LookupBinding* lookup = nullptr;
    for (const LookupBinding& binding : lookups_)
      if (binding.popup && binding.popup == draw.nmcd.hdr.hwndFrom) lookup = &binding;
    if (!lookup) return std::nullopt;
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    const auto row = static_cast<WPARAM>(draw.nmcd.dwItemSpec);
    if (SendMessageW(lookup->popup, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) {
      draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
      draw.clrTextBk = skin_ ? ToColorRef(skin_->highlight) : GetSysColor(COLOR_HIGHLIGHT);
      draw.clrText = skin_ ? ToColorRef(skin_->highlightedText) : GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    return CDRF_DODEFAULT;
  }

  // A row's texts for the drop-down: the code in the first column, the
  // name in the second.
  bool PopupText(NMLVDISPINFOW& info) {
    for (const LookupBinding& lookup : lookups_) {
      if (lookup.popup != info.hdr.hwndFrom) continue;
      if (!(info.item.mask & LVIF_TEXT) || !info.item.pszText || info.item.cchTextMax <= 0) return true;
      std::wstring text;
      if (info.item.iItem >= 0 && static_cast<size_t>(info.item.iItem) < lookup.shown.count) {
        const LookupRow row = LookupRowAt(*lookup.model, lookup.shown, static_cast<size_t>(info.item.iItem));
        text = Wide(info.item.iSubItem == 0 ? row.code : row.name);
      }
      const size_t length = std::min(text.size(), static_cast<size_t>(info.item.cchTextMax - 1));
      std::copy_n(text.c_str(), length, info.item.pszText);
      info.item.pszText[length] = L'\0';
      return true;
    }
    return false;
  }

  void Choice(TComboBox& model, int id, int page, RECT design, const TControl& group,
              std::function<void(int)> select, bool coloured = false) {
    HWND hwnd = Combo(id, page, design, model.dropDownCount, model.dropDownWidth, VisibleOf(group, model),
                      EnabledOf(model));
    combos_.push_back({hwnd, &model, std::move(select), coloured});
  }

  void Radio(TRadioGroup& model, int boxId, RECT box, const std::vector<RECT>& buttons,
             std::function<void(int)> click) {
    Make(L"BUTTON", GroupCaption(AcceleratedCaption(model.caption)), BS_GROUPBOX, boxId, 0, box, VisibleOf(model), nullptr, 0, Growth::kWidens);
    placed_.back().box = true;
    RadioBinding binding{{}, &model, std::move(click), boxId + 1};
    const std::vector<Cp1251String> captions = RadioButtonCaptions(form_, model);
    for (size_t i = 0; i < model.items.size() && i < buttons.size(); ++i) {
      DWORD style = BS_RADIOBUTTON | BS_NOTIFY | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
      binding.buttons.push_back(Make(L"BUTTON", Wide(captions[i]), style,
                                     boxId + 1 + static_cast<int>(i), 0, buttons[i], VisibleOf(model),
                                     EnabledOf(model)));
    }
    radios_.push_back(std::move(binding));
  }

  void Build() {
    TFormYslBnk& f = form_;
    // The tab control is only the strip of tabs; the window draws the
    // pages' frame itself. The window does not clip its children: group
    // boxes and radio buttons are transparent and show the window's own
    // background, which a hidden control of the other page must not stain.
    // Its tabs are made in the window's font, by Scale.
    Make(WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, kPageControl, kBothPages, At(8, 8, 609, 24), Always());

    // Page "Условия подготовки", left column.
    Radio(f.RadioGroupFilSpis, kRadioGroupFilSpis, At(20, 40, 350, 124),
          {At(32, 60, 320, 20), At(32, 84, 112, 20), At(32, 108, 112, 20), At(32, 132, 320, 20)},
          [this](int i) { form_.ClickRadioGroupFilSpis(i); });
    Lookup(f.DBLooComShop, kDBLooComShop, 0, At(150, 83, 210, 22), f.RadioGroupFilSpis,
           [this](int i) { form_.ChooseShop(i); });
    Lookup(f.DBLookComboSpis, kDBLookComboSpis, 0, At(150, 107, 210, 22), f.RadioGroupFilSpis,
           [this](int i) { form_.ChoosePerson(i); }, true);
    Radio(f.RadioGroupBik, kRadioGroupBik, At(20, 170, 350, 74), {At(32, 190, 320, 20), At(32, 214, 112, 20)},
          [this](int i) { form_.ClickRadioGroupBik(i); });
    Lookup(f.RxDBLookupComboBik, kRxDBLookupComboBik, 0, At(150, 213, 210, 22), f.RadioGroupBik,
           [this](int i) { form_.ChooseBank(i); });
    Radio(f.RadioGroupVidNY, kRadioGroupVidNY, At(20, 250, 350, 104),
          {At(32, 270, 112, 20), At(32, 296, 112, 20), At(32, 322, 112, 20)},
          [this](int i) { form_.ClickRadioGroupVidNY(i); });
    Choice(f.ComboBoxHalf, kComboBoxHalf, 0, At(150, 269, 210, 22), f.RadioGroupVidNY,
           [this](int i) { form_.SelectComboBoxHalf(i); }, true);
    Lookup(f.RxDBLoComVidNY, kRxDBLoComVidNY, 0, At(150, 295, 210, 22), f.RadioGroupVidNY,
           [this](int i) { form_.ChooseVidNY(i); });
    Make(L"BUTTON", L"...", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, kBitBtnViewGroupYd, 0, At(150, 320, 34, 24),
         VisibleOf(f.RadioGroupVidNY, f.BitBtnViewGroupYd), EnabledOf(f.BitBtnViewGroupYd));

    // Right column.
    Group(f.GroupBoxMes, kGroupBoxMes, 0, At(380, 40, 225, 54));
    Choice(f.ComboBoxMes, kComboBoxMes, 0, At(392, 62, 200, 22), f.GroupBoxMes,
           [this](int i) { form_.SelectComboBoxMes(i); });
    auto numberAndDate = [&](TGroupBox& box, int boxId, int top, TEdit& number, int numberId, TDateEdit& date,
                             int dateId) {
      Group(box, boxId, 0, At(380, top, 225, 80));
      Label(captions::kNumber, 0, At(392, top + 24, 44, 18), box);
      Edit(number, numberId, 0, At(440, top + 21, 152, 22), box);
      Label(captions::kDate, 0, At(392, top + 52, 44, 18), box);
      Date(date, dateId, 0, At(440, top + 49, 152, 22), box);
    };
    numberAndDate(f.GroupBoxReestr, kGroupBoxReestr, 100, f.EditNomReestr, kEditNomReestr, f.DateEditSost,
                  kDateEditSost);
    numberAndDate(f.GroupBoxPPor, kGroupBoxPPor, 186, f.EditNomPP, kEditNomPP, f.DateEditDatePP, kDateEditDatePP);
    Group(f.GroupBoxFileName, kGroupBoxFileName, 0, At(380, 272, 225, 54));
    Edit(f.EditFileBank, kEditFileBank, 0, At(392, 294, 200, 22), f.GroupBoxFileName);
    Group(f.GroupBoxPath, kGroupBoxPath, 0, At(380, 332, 225, 54));
    Edit(f.DirectoryEditBank, kDirectoryEditBank, 0, At(392, 354, 168, 22), f.GroupBoxPath);
    Make(L"BUTTON", L"...", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, kDirectoryEditBankButton, 0, At(564, 353, 28, 24),
         VisibleOf(f.GroupBoxPath, f.DirectoryEditBank), EnabledOf(f.DirectoryEditBank), 0, Growth::kTrails);

    // Page "Дополнительные реквизиты".
    Group(f.GroupBoxSbB, kGroupBoxSbB, 1, At(20, 40, 320, 262));
    struct Row {
      const char* caption;
      TEdit* edit;
      TDateEdit* date;
      int id;
    };
    const Row rows[] = {{captions::kBankOffice, &f.EditOtdBank, nullptr, kEditOtdBank},
                        {captions::kBranchCode, &f.EditFilBank, nullptr, kEditFilBank},
                        {captions::kBranchName, &f.EditNameFilBank, nullptr, kEditNameFilBank},
                        {captions::kDepositKind, &f.EditVidVkl, nullptr, kEditVidVkl},
                        {captions::kContractDate, nullptr, &f.DateEditDog, kDateEditDog},
                        {captions::kAccountNumber, &f.EditNomShet, nullptr, kEditNomShet},
                        {captions::kBik, &f.EditBIK, nullptr, kEditBIK}};
    int y = 62;
    for (const Row& row : rows) {
      Label(row.caption, 1, At(32, y - 4, 112, 30), f.GroupBoxSbB);
      if (row.edit) Edit(*row.edit, row.id, 1, At(148, y, 180, 22), f.GroupBoxSbB);
      else Date(*row.date, row.id, 1, At(148, y, 180, 22), f.GroupBoxSbB);
      y += 33;
    }
    Group(f.GroupBoxKodFirm, kGroupBoxKodFirm, 1, At(350, 40, 255, 54));
    Edit(f.EditKodFirm, kEditKodFirm, 1, At(362, 62, 230, 22), f.GroupBoxKodFirm);
    Group(f.GroupBoxKodFil, kGroupBoxKodFil, 1, At(350, 100, 255, 54));
    Edit(f.EditKodFil, kEditKodFil, 1, At(362, 122, 230, 22), f.GroupBoxKodFil);
    Group(f.GroupBoxKodIspList, kGroupBoxKodIspList, 1, At(350, 160, 255, 200));
    Label(captions::kDirectionNote, 1, At(362, 180, 230, 32), f.GroupBoxKodIspList);
    Label(captions::kAmountsKind, 1, At(362, 220, 70, 32), f.GroupBoxKodIspList);
    Choice(f.ComboBoxKodIspList, kComboBoxKodIspList, 1, At(434, 222, 160, 22), f.GroupBoxKodIspList,
           [this](int i) { form_.SelectComboBoxKodIspList(i); });
    Label(captions::kWithheldKind, 1, At(362, 258, 70, 46), f.GroupBoxKodIspList);
    Lookup(f.RxDBLookupComboIspList, kRxDBLookupComboIspList, 1, At(434, 266, 128, 22), f.GroupBoxKodIspList,
           [this](int i) { form_.ChooseIspList(i); });
    Make(L"BUTTON", L"\u00D7", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, kSpeedButton1, 1, At(566, 265, 28, 24),
         VisibleOf(f.GroupBoxKodIspList), nullptr, 0, Growth::kTrails);
    // The blank after the link keeps wine's link from cutting its last letter.
    Make(WC_LINK, L"<a>" + Text(captions::kInstructionLink) + L"</a> ", WS_TABSTOP, kLabelOpenInstrWww, 1, At(362, 318, 200, 24),
         VisibleOf(f.GroupBoxKodIspList));

    // The buttons under the pages.
    Make(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, kBitBtnOK, kBothPages, At(171, 500, 88, 28), Always());
    Make(L"BUTTON", Wide(AcceleratedCaption(Win1251(captions::kHelpButton))), WS_TABSTOP | BS_PUSHBUTTON, kBitBtnHelp, kBothPages, At(269, 500, 88, 28),
         Always());
    Make(L"BUTTON", Wide(AcceleratedCaption(Win1251(captions::kStopButton))), WS_TABSTOP | BS_PUSHBUTTON, kBitBtn3, kBothPages, At(367, 500, 88, 28),
         Always());
  }

  // Places every control for a DPI; suggested: the rectangle the system
  // offers for the whole window after a move to another monitor.
  void Scale(int dpi, const RECT* suggested) {
    dpi_ = dpi;
    for (HFONT font : {font_, boldFont_})
      if (font) DeleteObject(font);
    font_ = CreateDialogFont(dpi, form_.FontName);
    LOGFONTW bold{};
    GetObjectW(font_, sizeof(bold), &bold);
    bold.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&bold);
    SetFontDeep(window_, font_);
    SendMessageW(Control(kBitBtnViewGroupYd), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
    // The tabs measure their captions when inserted: made anew in the new font.
    HWND tabs = Control(kPageControl);
    TabCtrl_DeleteAllItems(tabs);
    // Room beside each caption, so that no tab cuts its last letters.
    TabCtrl_SetPadding(tabs, Scaled(10, dpi), Scaled(3, dpi));
    std::wstring captions[2] = {Wide(AcceleratedCaption(Win1251(kPageCaptions[0]))),
                                Wide(AcceleratedCaption(Win1251(kPageCaptions[1])))};
    for (int i = 0; i < 2; ++i) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = captions[i].data();
      TabCtrl_InsertItem(tabs, i, &item);
    }
    TabCtrl_SetCurSel(tabs, page_);
    MeasureLookups();
    FitColumnsToValues();
    // The strip is as high as its tabs.
    RECT tab{};
    TabCtrl_GetItemRect(Control(kPageControl), 0, &tab);
    stripHeight_ = std::max<int>(tab.bottom, Scaled(20, dpi));
    for (const auto& [hwnd, width] : dropWidths_) SetDropWidth(hwnd);
    // The whole window at this DPI; on a screen too small for it the window
    // takes the screen's free area, the pages scroll and the buttons stay.
    const int fullWidth = Scaled(kDesignWidth + Grown(), dpi);
    const int fullHeight = Scaled(pagesBottom_ + kDesignHeight - kDesignPagesBottom, dpi);
    RECT frame{0, 0, fullWidth, fullHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    const int frameWidth = frame.right - frame.left - fullWidth, frameHeight = frame.bottom - frame.top - fullHeight;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    HWND owner = GetWindow(window_, GW_OWNER);
    GetMonitorInfoW(suggested ? MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromWindow(owner ? owner : window_, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT& work = monitor.rcWork;
    fullWidth_ = fullWidth;
    clientWidth_ = std::max(Scaled(200, dpi), std::min<int>(fullWidth, work.right - work.left - frameWidth));
    clientHeight_ = std::max(Scaled(200, dpi), std::min<int>(fullHeight, work.bottom - work.top - frameHeight));
    scrollX_ = scrollY_ = 0;
    LayOut();
    const int width = clientWidth_ + frameWidth, height = clientHeight_ + frameHeight;
    if (suggested) {
      // Where the system suggests, held inside that monitor's free area.
      const int left = std::max<int>(work.left, std::min<int>(suggested->left, work.right - width));
      const int top = std::max<int>(work.top, std::min<int>(suggested->top, work.bottom - height));
      SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    else
      PlaceOnScreen(window_, owner, width, height);
    // The frame the system draws may differ a little from the one it
    // reckoned: the client area is set to the size wanted, within the screen.
    RECT client{}, outer{};
    GetClientRect(window_, &client);
    if (client.right != clientWidth_ || client.bottom != clientHeight_) {
      GetWindowRect(window_, &outer);
      const int fixedWidth = std::min<int>(outer.right - outer.left + clientWidth_ - client.right, work.right - work.left);
      const int fixedHeight =
          std::min<int>(outer.bottom - outer.top + clientHeight_ - client.bottom, work.bottom - work.top);
      SetWindowPos(window_, nullptr, std::max<int>(work.left, std::min<int>(outer.left, work.right - fixedWidth)),
                   std::max<int>(work.top, std::min<int>(outer.top, work.bottom - fixedHeight)), fixedWidth,
                   fixedHeight, SWP_NOZORDER | SWP_NOACTIVATE);
      GetClientRect(window_, &client);
      clientWidth_ = client.right;
      clientHeight_ = client.bottom;
      LayOut();
    }
    InvalidateRect(window_, nullptr, TRUE);
  }

  // Places the tab strip, the scrolled pages and the buttons in the window
  // as large as it is now.
  void LayOut() {
    const int dpi = dpi_;
    MoveWindow(Control(kPageControl), Scaled(8, dpi), Scaled(8, dpi), clientWidth_ - 2 * Scaled(8, dpi), stripHeight_,
               FALSE);
    pagesFrame_ = RECT{Scaled(8, dpi), Scaled(8, dpi) + stripHeight_ - 1, clientWidth_ - Scaled(8, dpi),
                       clientHeight_ - Scaled(kDesignHeight - kDesignPagesBottom, dpi)};
    const int edge = 2;  // the raised frame drawn round the pages
    MoveWindow(pages_, pagesFrame_.left + edge, pagesFrame_.top + edge,
               std::max(0, static_cast<int>(pagesFrame_.right - pagesFrame_.left) - 2 * edge),
               std::max(0, static_cast<int>(pagesFrame_.bottom - pagesFrame_.top) - 2 * edge), FALSE);
    // What the pages would take in a window large enough for them.
    contentOrigin_ = POINT{Scaled(8, dpi) + edge, Scaled(8, dpi) + stripHeight_ - 1 + edge};
    contentSize_ = SIZE{fullWidth_ - Scaled(8, dpi) - edge - contentOrigin_.x,
                        Scaled(pagesBottom_, dpi) - edge - contentOrigin_.y};
    // The room of the pages without scroll bars, less each bar the content
    // calls for; twice, since one bar may take the room that calls for the
    // other. Reckoned, not read: bars shown before would take room still.
    RECT outer{};
    GetWindowRect(pages_, &outer);
    SIZE room{outer.right - outer.left, outer.bottom - outer.top};
    bool across = false, down = false;
    for (int pass = 0; pass < 2; ++pass) {
      across = contentSize_.cx > room.cx - (down ? GetSystemMetrics(SM_CXVSCROLL) : 0);
      down = contentSize_.cy > room.cy - (across ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    }
    SetScrollRange(SB_HORZ, contentSize_.cx, room.cx - (down ? GetSystemMetrics(SM_CXVSCROLL) : 0), scrollX_);
    SetScrollRange(SB_VERT, contentSize_.cy, room.cy - (across ? GetSystemMetrics(SM_CYHSCROLL) : 0), scrollY_);
    PlacePages();
    for (const Placed& control : placed_) {
      if (control.page != kBothPages || control.hwnd == Control(kPageControl)) continue;
      // The buttons keep their place under the pages, centred.
      const RECT r = Laid(control);
      MoveWindow(control.hwnd, Scaled(r.left, dpi) - (fullWidth_ - clientWidth_) / 2,
                 clientHeight_ - Scaled(kDesignHeight - r.top, dpi), Scaled(r.right - r.left, dpi),
                 Scaled(r.bottom - r.top, dpi), FALSE);
    }
  }

  void SetScrollRange(int bar, int content, int room, int& position) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, content - 1);
    info.nPage = static_cast<UINT>(std::max(0, room));
    position = std::clamp(position, 0, std::max(0, content - room));
    info.nPos = position;
    SetScrollInfo(pages_, bar, &info, TRUE);
  }

  // The pages' controls where the scroll bars stand.
  void PlacePages() {
    for (const Placed& control : placed_) {
      if (control.page == kBothPages) continue;
      const RECT r = Laid(control);
      MoveWindow(control.hwnd, Scaled(r.left, dpi_) - contentOrigin_.x - scrollX_,
                 Scaled(r.top, dpi_) - contentOrigin_.y - scrollY_, Scaled(r.right - r.left, dpi_),
                 Scaled(r.bottom - r.top, dpi_), FALSE);
    }
    RedrawWindow(pages_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  void ScrollPages(int bar, int code) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(pages_, bar, &info);
    int position = info.nPos;
    const int line = Scaled(20, dpi_);
    switch (code) {
      case SB_LINEUP: position -= line; break;
      case SB_LINEDOWN: position += line; break;
      case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
      case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: position = info.nTrackPos; break;
      case SB_TOP: position = 0; break;
      case SB_BOTTOM: position = info.nMax; break;
      default: return;
    }
    ScrollTo(bar == SB_HORZ ? position : scrollX_, bar == SB_VERT ? position : scrollY_);
  }

  void ScrollTo(int x, int y) {
    RECT room{};
    GetClientRect(pages_, &room);
    const int oldX = scrollX_, oldY = scrollY_;
    scrollX_ = x;
    scrollY_ = y;
    SetScrollRange(SB_HORZ, contentSize_.cx, room.right, scrollX_);
    SetScrollRange(SB_VERT, contentSize_.cy, room.bottom, scrollY_);
    if (scrollX_ != oldX || scrollY_ != oldY) PlacePages();
  }

  // A control that takes the focus out of sight (by Tab) is scrolled into view.
  void ScrollIntoView(HWND control) {
    if (!control || GetParent(control) != pages_) return;
    RECT room{}, box{};
    GetClientRect(pages_, &room);
    GetWindowRect(control, &box);
    MapWindowPoints(nullptr, pages_, reinterpret_cast<POINT*>(&box), 2);
    // The closed height of a list, not its drop-down's.
    COMBOBOXINFO list{};
    list.cbSize = sizeof(list);
    if (GetComboBoxInfo(control, &list)) box.bottom = box.top + (list.rcButton.bottom + list.rcButton.top);
    int x = scrollX_, y = scrollY_;
    if (box.right > room.right) x += std::min<int>(box.right - room.right, box.left);
    else if (box.left < 0) x += box.left;
    if (box.bottom > room.bottom) y += std::min<int>(box.bottom - room.bottom, box.top);
    else if (box.top < 0) y += box.top;
    ScrollTo(x, y);
  }

  // The variant that hides most groups (the opening of card accounts) is
  // as small as what it shows: the groups left in a column close up under
  // one another, the controls inside a group move with it, and the pages
  // end under the lowest group.
  void Compact() {
    if (form_.GroupBoxMes.visible) return;
    int bottom = 0;
    for (int page = 0; page < 2; ++page)
      for (bool right : {false, true}) {
        std::vector<Placed*> boxes;
        for (Placed& control : placed_)
          if (control.box && control.page == page && (control.design.left >= kRightColumn[page]) == right)
            boxes.push_back(&control);
        std::sort(boxes.begin(), boxes.end(), [](const Placed* a, const Placed* b) { return a->design.top < b->design.top; });
        int next = boxes.empty() ? 0 : boxes.front()->design.top;
        for (Placed* box : boxes) {
          if (!box->visible()) continue;
          box->lift = box->design.top - next;
          next = box->design.bottom - box->lift + kPagesGap;
          bottom = std::max<int>(bottom, box->design.bottom - box->lift);
        }
      }
    for (Placed& control : placed_) {
      if (control.box || control.page == kBothPages) continue;
      for (const Placed& box : placed_)
        if (box.box && box.page == control.page && control.design.left >= box.design.left &&
            control.design.left < box.design.right && control.design.top >= box.design.top &&
            control.design.top < box.design.bottom)
          control.lift = box.lift;
    }
    if (bottom > 0) pagesBottom_ = std::min(kDesignPagesBottom, bottom + 2 * kPagesGap);
  }

  int Grown() const { return leftGrowth_ + rightGrowth_; }

  // A drop-down as wide as the model asks and, for a look-up list, as its
  // widest row. Set again as the list opens: a list resized after the
  // setting may have dropped it.
  void SetDropWidth(HWND list) {
    for (const auto& [hwnd, width] : dropWidths_) {
      if (hwnd != list) continue;
      int pixels = width > 0 ? Scaled(width, dpi_) : 0;
      for (const LookupBinding& lookup : lookups_)
        if (lookup.hwnd == hwnd) pixels = std::max(pixels, lookup.rowsWidth);
      if (pixels > 0) SendMessageW(hwnd, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(pixels), 0);
    }
  }

  // Where a control stands at 96 dpi once the columns have grown: the left
  // column of the first page widens by its growth and pushes the right one
  // aside; the right column widens by its own (on the second page, by the
  // whole growth); the buttons under the pages stay centred.
  RECT Laid(const Placed& control) const {
    RECT r = control.design;
    OffsetRect(&r, 0, -control.lift);
    if (control.page == kBothPages) {
      if (control.hwnd == Control(kPageControl)) r.right += Grown();
      else OffsetRect(&r, Grown() / 2, 0);
      return r;
    }
    const bool right = r.left >= kRightColumn[control.page];
    if (control.page == 0 && !right) {
      if (control.growth == Growth::kWidens) r.right += leftGrowth_;
      return r;
    }
    if (!right) return r;
    const int widen = control.page == 0 ? rightGrowth_ : Grown();
    if (control.page == 0) OffsetRect(&r, leftGrowth_, 0);
    if (control.growth == Growth::kWidens) r.right += widen;
    else if (control.growth == Growth::kTrails) OffsetRect(&r, widen, 0);
    return r;
  }

  // The look-up lists' rows in the window's font: as high as a line, the
  // code column as wide as the longest code, the drop-down as wide as the
  // widest row.
  void MeasureLookups() {
    HDC device = GetDC(window_);
    HGDIOBJ previous = SelectObject(device, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(device, &metrics);
    const int rowHeight = metrics.tmHeight + Scaled(4, dpi_);
    const int margins = 2 * Scaled(kRowMargin, dpi_) + GetSystemMetrics(SM_CXVSCROLL);
    for (LookupBinding& lookup : lookups_) {
      SendMessageW(lookup.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), rowHeight);
      SendMessageW(lookup.hwnd, CB_SETITEMHEIGHT, 0, rowHeight);
      lookup.codeWidth = 0;
      int widestName = 0;
      // A list as long as the staff is measured by its first rows and the
      // chosen one: measuring them all would take seconds.
      const size_t measured = std::min(lookup.shown.count, kMeasuredRows);
      for (size_t i = 0; i <= measured; ++i) {
        const size_t index = i < measured ? i : static_cast<size_t>(lookup.shown.selected);
        if (i == measured && (lookup.shown.selected < 0 || index < measured)) break;
        const LookupRow row = LookupRowAt(*lookup.model, lookup.shown, index);
        if (!row.code.empty()) lookup.codeWidth = std::max(lookup.codeWidth, TextWidth(device, Wide(row.code) + L"  "));
        widestName = std::max(widestName, TextWidth(device, Wide(row.name)));
      }
      lookup.nameWidth = widestName;
      lookup.rowsWidth = lookup.codeWidth + widestName + margins;
    }
    SelectObject(device, previous);
    ReleaseDC(window_, device);
  }

  static int TextWidth(HDC device, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(device, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  }

  // The window grows so that the lists of the first page show their names
  // whole and the edits of its right column their values (the folder
  // above all), as they stand when the window opens, but never beyond the
  // screen's free area.
  void FitColumnsToValues() {
    HDC device = GetDC(window_);
    HGDIOBJ previous = SelectObject(device, font_);
    const int listRoom = GetSystemMetrics(SM_CXVSCROLL) + Scaled(2 * kRowMargin + 6, dpi_);
    const int editRoom = 2 * GetSystemMetrics(SM_CXEDGE) + Scaled(10, dpi_);
    const int captionRoom = Scaled(24, dpi_);
    // How many units at 96 dpi a control lacks to show `pixels`.
    auto lacks = [&](const RECT& design, int pixels) {
      return std::max(0, MulDiv(pixels, 96, dpi_) - static_cast<int>(design.right - design.left));
    };
    int left = 0, right = 0, second = 0;  // the first page's columns, the second page's right column
    for (const Placed& control : placed_) {
      if (control.page == kBothPages || control.growth != Growth::kWidens) continue;
      if (control.page == 1 && control.design.left < kRightColumn[1]) continue;
      int& growth = control.page == 1 ? second : control.design.left < kRightColumn[0] ? left : right;
      wchar_t className[32] = L"";
      GetClassNameW(control.hwnd, className, 32);
      const std::wstring kind = className;
      int needed = 0;
      if (kind == L"Button") {
        needed = TextWidth(device, WindowText(control.hwnd)) + captionRoom;
      } else if (kind == L"Edit") {
        needed = TextWidth(device, WindowText(control.hwnd)) + editRoom;
      } else {
        for (const LookupBinding& lookup : lookups_)
          if (lookup.hwnd == control.hwnd) needed = lookup.nameWidth + listRoom;
        for (const ComboBinding& combo : combos_)
          if (combo.hwnd == control.hwnd)
            for (const Cp1251String& item : combo.model->items)
              needed = std::max(needed, TextWidth(device, Wide(item)) + listRoom);
      }
      growth = std::max(growth, lacks(control.design, needed));
    }
    SelectObject(device, previous);
    ReleaseDC(window_, device);
    // The second page's right column widens by what both columns of the
    // first one grew. A window wider than the screen scrolls its pages; a
    // column grows by half the screen at most (a folder may be very long).
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int cap = MulDiv(monitor.rcWork.right - monitor.rcWork.left, 96, dpi_) / 2;
    left = std::min(left, cap);
    right = std::min(right, cap);
    right = std::max(right, std::min(second, cap) - left);
    leftGrowth_ = left;
    rightGrowth_ = right;
  }

  void ShowPage(int page) {
    page_ = std::clamp(page, 0, 1);
    TabCtrl_SetCurSel(Control(kPageControl), page_);
    // The focus leaves a control that is about to be hidden.
    HWND focus = GetFocus();
    for (const Placed& control : placed_)
      if (control.hwnd == focus && control.page != kBothPages && control.page != page_) SetFocus(Control(kPageControl));
    Sync();
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }

  // Shows the model's state: values, lists, visibility, enabled state.
  void Sync() {
    syncing_ = true;
    SetWindowTextW(window_, Wide(form_.Caption).c_str());
    // Tab enters an option group at its chosen option (the first when none is).
    for (RadioBinding& radio : radios_) {
      const int count = static_cast<int>(radio.buttons.size());
      const int tabStop = radio.model->itemIndex >= 0 && radio.model->itemIndex < count ? radio.model->itemIndex : 0;
      for (size_t i = 0; i < radio.buttons.size(); ++i) {
        SendMessageW(radio.buttons[i], BM_SETCHECK,
                     static_cast<int>(i) == radio.model->itemIndex ? BST_CHECKED : BST_UNCHECKED, 0);
        LONG_PTR style = GetWindowLongPtrW(radio.buttons[i], GWL_STYLE);
        style = static_cast<int>(i) == tabStop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(radio.buttons[i], GWL_STYLE, style);
      }
    }
    bool rowsChanged = false;
    for (LookupBinding& lookup : lookups_) {
      const LookupExtent extent = LookupExtentOf(*lookup.model);
      if (!extent.SameRows(lookup.shown)) {
        SendWhileHidden redraw(lookup.hwnd);
        SendMessageW(lookup.hwnd, CB_RESETCONTENT, 0, 0);
        lookup.shown = extent;
        if (lookup.rowsOnDemand) {
          // One item without text stands for the chosen row; the drop-down
          // takes the count alone.
          if (extent.count > 0) SendMessageW(lookup.hwnd, CB_ADDSTRING, 0, 0);
          if (lookup.popup)
            SendMessageW(lookup.popup, LVM_SETITEMCOUNT, static_cast<WPARAM>(extent.count), LVSICF_NOINVALIDATEALL);
        } else {
          // The list's own strings are the names: what the closed list shows.
          for (size_t i = 0; i < extent.count; ++i)
            SendMessageW(lookup.hwnd, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(Wide(LookupRowAt(*lookup.model, extent, i).name).c_str()));
        }
        rowsChanged = true;
      }
      lookup.shown.selected = extent.selected;
      SendMessageW(lookup.hwnd, CB_SETCURSEL, static_cast<WPARAM>(extent.selected), 0);
    }
    if (rowsChanged && font_) MeasureLookups();
    for (ComboBinding& combo : combos_) {
      if (SendMessageW(combo.hwnd, CB_GETCOUNT, 0, 0) != static_cast<LRESULT>(combo.model->items.size())) {
        SendMessageW(combo.hwnd, CB_RESETCONTENT, 0, 0);
        for (const Cp1251String& text : combo.model->items)
          SendMessageW(combo.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
      }
      SendMessageW(combo.hwnd, CB_SETCURSEL, static_cast<WPARAM>(combo.model->itemIndex), 0);
    }
    for (EditBinding& edit : edits_) {
      const std::wstring text = Wide(edit.model->text);
      if (WindowText(edit.hwnd) != text) {
        SetWindowTextW(edit.hwnd, text.c_str());
        SendMessageW(edit.hwnd, EM_SETSEL, 0, 0);  // a long value shows its beginning
      }
    }
    for (DateBinding& date : dates_) {
      SYSTEMTIME time = ToSystemTime(date.model->date);
      SendMessageW(date.hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    }
    for (const Placed& control : placed_) {
      const bool onPage = control.page == kBothPages || control.page == page_;
      const bool visible = onPage && control.visible();
      ShowWindow(control.hwnd, visible ? SW_SHOWNA : SW_HIDE);
      if (control.enabled) EnableWindow(control.hwnd, control.enabled());
    }
    syncing_ = false;
    InvalidateRect(window_, nullptr, TRUE);
  }

  static std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  void Command(int id, int code, HWND hwnd) {
    if (syncing_) return;
    if (code == BN_CLICKED) {
      switch (id) {
        case kBitBtnOK:
          if (form_.PressOk()) {
            accepted_ = true;
            done_ = true;
          } else {
            Sync();
            FocusOn(form_.ControlToCorrect());
          }
          return;
        case kBitBtn3: done_ = true; return;
        case kBitBtnHelp: form_.BitBtnHelpClick(); return;
        case kBitBtnViewGroupYd: form_.BitBtnViewGroupYdClick(); Sync(); return;
        case kSpeedButton1: form_.SpeedButton1Click(); Sync(); return;
        case kDirectoryEditBankButton: BrowseFolder(); return;
        default: break;
      }
      for (RadioBinding& radio : radios_) {
        const int item = id - radio.firstId;
        if (item >= 0 && item < static_cast<int>(radio.buttons.size())) {
          BusyCursor busy;  // "Только одного" reads the whole staff the first time
          radio.click(item);
          Sync();
          return;
        }
      }
      return;
    }
    if (code == EN_CHANGE) {
      for (EditBinding& edit : edits_)
        if (edit.hwnd == hwnd) form_.SetText(*edit.model, Narrow(WindowText(hwnd)));
      return;
    }
    if (code == CBN_DROPDOWN) {
      SetDropWidth(hwnd);
      return;
    }
    // Escape (or a click elsewhere) closes the drop-down without a choice:
    // the row the mouse passed over gives way to the chosen one again.
    if (code == CBN_SELENDCANCEL) {
      for (LookupBinding& lookup : lookups_)
        if (lookup.hwnd == hwnd) SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(lookup.shown.selected), 0);
      return;
    }
    // A pick in a list: by the drop-down (SELENDOK) or by the keys of the
    // closed list (SELCHANGE while it is not dropped).
    const bool picked = code == CBN_SELENDOK ||
                        (code == CBN_SELCHANGE && !SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0));
    if (picked) {
      const int index = static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0));
      if (index < 0) return;
      BusyCursor busy;
      for (LookupBinding& lookup : lookups_)
        if (lookup.hwnd == hwnd) lookup.choose(index);
      for (ComboBinding& combo : combos_)
        if (combo.hwnd == hwnd) combo.select(index);
      Sync();
      return;
    }
    if (code == CBN_KILLFOCUS && (id == kDBLooComShop || id == kDBLookComboSpis)) {
      // Leaving a person list greys it at once; another window taking the
      // focus (a message box, another program) is not leaving it.
      HWND focus = GetFocus();
      if (!focus || !IsChild(window_, focus)) return;
      if (id == kDBLooComShop) form_.DBLooComShopExit();
      else form_.DBLookComboSpisExit();
      Sync();
    }
  }

  void BrowseFolder() {
    const std::wstring start = Wide(form_.DirectoryEditBank.text);
    const std::wstring title = Text(captions::kFolderBrowserTitle);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    browse.lpfn = &BrowseStartsAt;
    browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (!chosen) return;
    wchar_t path[MAX_PATH] = L"";
    const bool ok = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    if (!ok || !*path) return;
    form_.SetText(form_.DirectoryEditBank, ChosenFolderText(NativePath(Narrow(path))));
    Sync();
  }

  HBRUSH Brush(COLORREF colour) {
    for (auto& [known, brush] : brushes_)
      if (known == colour) return brush;
    HBRUSH brush = CreateSolidBrush(colour);
    brushes_.emplace_back(colour, brush);
    return brush;
  }

  // Lists and edits take the model's colours (the skin's edit colours by
  // their enabled state); the rest the skin's window colours.
  LRESULT Colour(UINT message, HDC device, HWND control) {
    for (const LookupBinding& lookup : lookups_) {
      COMBOBOXINFO info{};
      info.cbSize = sizeof(info);
      GetComboBoxInfo(lookup.hwnd, &info);
      if (control == lookup.hwnd || control == info.hwndList || control == info.hwndItem) {
        const COLORREF colour = ToColorRef(lookup.model->colour);
        SetBkColor(device, colour);
        if (skin_) SetTextColor(device, ToColorRef(skin_->text));
        return reinterpret_cast<LRESULT>(Brush(colour));
      }
    }
    if (auto colour = colours_.ControlColour(message, device, control)) return *colour;
    return DefWindowProcW(window_, message, reinterpret_cast<WPARAM>(device), reinterpret_cast<LPARAM>(control));
  }

  // A row of a look-up list: in the closed list the name alone, in the
  // drop-down the code in its column and the name beside it.
  bool DrawLookupRow(const DRAWITEMSTRUCT& item) {
    const LookupBinding* lookup = nullptr;
    for (const LookupBinding& binding : lookups_)
      if (binding.hwnd == item.hwndItem) lookup = &binding;
    if (!lookup) return false;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const COLORREF highlight = skin_ ? ToColorRef(skin_->highlight) : GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF back = selected && !disabled ? highlight : ToColorRef(lookup->model->colour);
    COLORREF ink = skin_ ? ToColorRef(skin_->text) : GetSysColor(COLOR_WINDOWTEXT);
    if (disabled) ink = GetSysColor(COLOR_GRAYTEXT);
    else if (selected) ink = skin_ ? ToColorRef(skin_->highlightedText) : GetSysColor(COLOR_HIGHLIGHTTEXT);
    FillRect(item.hDC, &item.rcItem, Brush(back));
    int index = static_cast<int>(item.itemID);
    if (lookup->rowsOnDemand && index >= 0) index = lookup->current;  // its one item stands for the chosen row
    if (index >= 0 && static_cast<size_t>(index) < lookup->shown.count) {
      const LookupRow row = LookupRowAt(*lookup->model, lookup->shown, static_cast<size_t>(index));
      const int mode = SetBkMode(item.hDC, TRANSPARENT);
      const COLORREF previousInk = SetTextColor(item.hDC, ink);
      HGDIOBJ previousFont = SelectObject(item.hDC, font_);
      RECT text = item.rcItem;
      text.left += Scaled(kRowMargin, dpi_);
      text.right -= Scaled(kRowMargin, dpi_);
      const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
      if ((item.itemState & ODS_COMBOBOXEDIT) == 0 && lookup->codeWidth > 0) {
        RECT code = text;
        code.right = std::min<LONG>(text.right, text.left + lookup->codeWidth);
        const std::wstring codeText = Wide(row.code);
        DrawTextW(item.hDC, codeText.c_str(), static_cast<int>(codeText.size()), &code, format);
        text.left = code.right;
      }
      const std::wstring name = Wide(row.name);
      DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &text, format);
      SelectObject(item.hDC, previousFont);
      SetTextColor(item.hDC, previousInk);
      SetBkMode(item.hDC, mode);
    }
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusRect(item.hDC, &item.rcItem);
    return true;
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_MOVE:
        CloseDropDowns();  // a click beside an opened drop-down closes it, as a list's own does
        break;
      case WM_DRAWITEM:
        if (DrawLookupRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
      case WM_MEASUREITEM: {
        // Asked while the list is made; Scale sets the heights of the font.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_COMBOBOX) {
          item->itemHeight = static_cast<UINT>(Scaled(18, dpi_));
          return TRUE;
        }
        break;
      }
      case WM_COMMAND: {
        const int code = HIWORD(wParam);
        if (code == EN_SETFOCUS || code == CBN_SETFOCUS || code == BN_SETFOCUS)
          ScrollIntoView(reinterpret_cast<HWND>(lParam));
        Command(LOWORD(wParam), code, reinterpret_cast<HWND>(lParam));
        return 0;
      }
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFOW && PopupText(*reinterpret_cast<NMLVDISPINFOW*>(lParam))) return 0;
        if (header->code == NM_CUSTOMDRAW)
          if (auto drawn = PopupColours(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam))) return *drawn;
        if (header->code == NM_SETFOCUS) ScrollIntoView(header->hwndFrom);
        if (header->idFrom == kPageControl && header->code == TCN_SELCHANGE) {
          ShowPage(TabCtrl_GetCurSel(header->hwndFrom));
        } else if (header->idFrom == kLabelOpenInstrWww && (header->code == NM_CLICK || header->code == NM_RETURN)) {
          form_.LabelOpenInstrWwwClick();
        } else if (header->code == DTN_DATETIMECHANGE && !syncing_) {
          const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
          for (DateBinding& date : dates_)
            if (date.hwnd == header->hwndFrom && change->dwFlags == GDT_VALID)
              form_.SetDate(*date.model,
                            ToDayNumber(change->st.wYear, change->st.wMonth, change->st.wDay));
        }
        return 0;
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        return Colour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      case WM_ERASEBKGND:
        if (colours_.EraseBackground(window_, reinterpret_cast<HDC>(wParam))) return 1;
        break;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC device = BeginPaint(window_, &paint);
        RECT page = pagesFrame_;
        DrawEdge(device, &page, EDGE_RAISED, BF_RECT);
        EndPaint(window_, &paint);
        return 0;
      }
      case DM_GETDEFID: return MAKELRESULT(kBitBtnOK, DC_HASDEFID);
      case WM_HELP: form_.BitBtnHelpClick(); return TRUE;
      case WM_DPICHANGED: Scale(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam)); return 0;
      case WM_CLOSE: done_ = true; return 0;
      default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  }

  TFormYslBnk& form_;
  const Skin* skin_;
  SkinColours colours_;
  HWND window_ = nullptr;
  HWND pages_ = nullptr;  // the scrolled part holding both pages' controls
  int pagesBottom_ = kDesignPagesBottom;  // at 96 dpi (see Compact)
  int fullWidth_ = 0, clientWidth_ = 0, clientHeight_ = 0;  // pixels
  int scrollX_ = 0, scrollY_ = 0;
  RECT pagesFrame_{};
  POINT contentOrigin_{};
  SIZE contentSize_{};
  static constexpr int kRowMargin = 3;  // blank beside a list row's text, at 96 dpi
  static constexpr size_t kMeasuredRows = 5000;  // rows of a look-up list measured for its width
  HFONT font_ = nullptr, boldFont_ = nullptr;
  int dpi_ = 96;
  int leftGrowth_ = 0, rightGrowth_ = 0;  // how much the columns grew, at 96 dpi
  int stripHeight_ = 24;
  int page_ = 0;
  bool syncing_ = false, done_ = false, accepted_ = false;
  std::vector<Placed> placed_;
  std::vector<LookupBinding> lookups_;
  std::vector<ComboBinding> combos_;
  std::vector<EditBinding> edits_;
  std::vector<DateBinding> dates_;
  std::vector<RadioBinding> radios_;
  std::vector<std::pair<HWND, int>> dropWidths_;
  std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
};

}  // namespace

bool RunConditionsWindow(TFormYslBnk& form, HWND owner, const Skin* skin) {
  InitialiseWindowing();
  ConditionsWindow window(form, skin);
  return window.Run(owner);
}

}  // namespace sirta::win32
