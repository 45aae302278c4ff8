/*
 * Shows a modal checklist of the items of a MarkList, one row with a check box per item, and
 * returns every item's mark when the window is closed with OK. RunMarkItemsWindow moves the list
 * into a MarkItemsWindow. Run creates the frame, fills the list view in Create, lays it out and
 * hands done_ to RunModal until Close sets it. Each check box the person flips reaches Procedure
 * as LVN_ITEMCHANGED and is written straight into marks_, so after OK the window's own list
 * already holds the answer. The filling_ flag keeps the checks set while filling from being
 * written back.
 */
#include "ui/win32/mark_items_window.h"

#include <commctrl.h>

#include "ui/model/control_texts.h"
#include "ui/win32/skin_colours.h"

namespace sirta::win32 {

namespace {

class MarkItemsWindow {
 public:
  // The list is moved in and edited in place. The skin may be null.
  MarkItemsWindow(MarkList marks, const Skin* skin) : marks_(std::move(marks)), colours_(skin) {}

  bool Run(HWND owner) {
    RegisterWindowClass(kMarkItemsWindowClass, &MarkItemsWindow::Procedure);
    // The object is passed as the creation parameter, where WindowObject in Procedure can reach
    // it.
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kMarkItemsWindowClass,
                              Wide(marks_.Caption()).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                              CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, owner, nullptr, GetModuleHandleW(nullptr), this);
    // Without a window Run answers false, which the caller treats the same as Cancel.
    if (!window_) return false;
    const int dpi = WindowDpi(window_);
    font_ = CreateDialogFont(dpi);
    Create(dpi);
    SetFontDeep(window_, font_);
    // The frame is created at a fixed 400x300 and only here takes its size for the window's DPI.
    PlaceOnScreen(window_, owner, Scaled(420, dpi), Scaled(360, dpi));
    Layout();
    SetFocus(list_);
    RunModal(window_, done_, owner);
    // The window and its controls go before the font they were drawing with is deleted.
    DestroyWindow(window_);
    DeleteObject(font_);
    return accepted_;
  }

  const MarkList& Marks() const { return marks_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<MarkItemsWindow>(window, message, lParam);
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // Skin colour messages are answered first; anything the skin does not answer is handled below.
    if (auto answer = self->colours_.WindowColours(window, message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) self->Close(true);
        else if (LOWORD(wParam) == IDCANCEL) self->Close(false);
        return 0;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Selection and focus changes arrive as LVN_ITEMCHANGED too, and so do the changes made
        // while filling; neither may reach the marks.
        if (header->idFrom == kMarkItemsList && header->code == LVN_ITEMCHANGED && !self->filling_) {
          auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
          // The list view keeps the check box in the state image bits, so only a change there
          // counts. The new check state is read back from the control.
          if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK))
            self->marks_.SetMarked(static_cast<size_t>(change->iItem),
                                   ListView_GetCheckState(self->list_, change->iItem) != 0);
        }
        return 0;
      }
      // Names OK as the default button, so that the dialog keys treat it as the one to press.
      case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
      case WM_SIZE: self->Layout(); return 0;
      case WM_CLOSE: self->Close(false); return 0;
      default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void Create(int dpi) {
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                                LVS_SHOWSELALWAYS,
                            0, 0, 10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMarkItemsList)),
                            nullptr, nullptr);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    colours_.ColourListView(list_);
    // An item is a code, blanks and a name: shown as two columns, so that
    // the names line up whatever the font.
    for (int index = 0; index < 2; ++index) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH;
      column.cx = Scaled(index == 0 ? 80 : 280, dpi);
      ListView_InsertColumn(list_, index, &column);
    }
    // ListView_SetCheckState raises LVN_ITEMCHANGED for each row; the flag keeps those changes out
    // of marks_.
    filling_ = true;
    for (size_t i = 0; i < marks_.Size(); ++i) {
      const CodeAndName columns = SplitCodeAndName(marks_.Item(i));
      std::wstring code = Wide(columns.code), name = Wide(columns.name);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.pszText = code.data();
      ListView_InsertItem(list_, &item);
      ListView_SetItemText(list_, static_cast<int>(i), 1, name.data());
      ListView_SetCheckState(list_, static_cast<int>(i), marks_.IsMarked(i));
    }
    filling_ = false;
    // The first row starts focused and selected so the keyboard works at once. An empty list
    // selects nothing.
    if (marks_.Size()) ListView_SetItemState(list_, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ok_ = CreateWindowExW(0, L"BUTTON", Text("ОК").c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0,
                          10, 10, window_, reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    cancel_ = CreateWindowExW(0, L"BUTTON", Text("Отмена").c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                              0, 0, 10, 10, window_, reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
  }

  void Layout() {
    // WM_SIZE can arrive while the frame is being created, before Create has made any control.
    if (!list_) return;
    const int dpi = WindowDpi(window_);
    RECT client;
    GetClientRect(window_, &client);
    const int gap = Scaled(8, dpi), buttonWidth = Scaled(88, dpi), buttonHeight = Scaled(26, dpi);
    // The list takes the client area less a gap on each side and three gaps (top, above the
    // buttons, bottom) plus the buttons' row.
    MoveWindow(list_, gap, gap, client.right - 2 * gap, client.bottom - 3 * gap - buttonHeight, TRUE);
    // The codes' column fits the longest code, and the names' column, being the last, takes the
    // width that is left.
    ListView_SetColumnWidth(list_, 0, LVSCW_AUTOSIZE);
    ListView_SetColumnWidth(list_, 1, LVSCW_AUTOSIZE_USEHEADER);
    const int y = client.bottom - gap - buttonHeight;
    MoveWindow(cancel_, client.right - gap - buttonWidth, y, buttonWidth, buttonHeight, TRUE);
    // The buttons stand at the right, OK before Cancel. At 96 dpi with a client 420 wide, Cancel
    // starts at 324 and OK at 228, ending 8 short of Cancel.
    MoveWindow(ok_, client.right - 2 * (gap + buttonWidth), y, buttonWidth, buttonHeight, TRUE);
  }

  void Close(bool accepted) {
    accepted_ = accepted;
    done_ = true;
  }

  MarkList marks_;
  SkinColours colours_;
  HWND window_ = nullptr, list_ = nullptr, ok_ = nullptr, cancel_ = nullptr;
  HFONT font_ = nullptr;
  bool filling_ = false, done_ = false, accepted_ = false;
};

}  // namespace

// The window set-up is done before any window of this kind is made.
std::optional<std::vector<bool>> RunMarkItemsWindow(MarkList marks, HWND owner, const Skin* skin) {
  InitialiseWindowing();
  MarkItemsWindow window(std::move(marks), skin);
  if (!window.Run(owner)) return std::nullopt;
  // Only an OK close gets here; the marks are read from the edited list.
  return window.Marks().Marks();
}

}  // namespace sirta::win32
