/*
 * Shows two modal windows. The first is a table of wrong accounts or of changed data, where the
 * user can sort, save to CSV or PDF, print, and then choose to prepare or skip. The second is a
 * small box announcing a created file, with a button that opens the file's folder. Each Run
 * registers the window class and creates the window with the object as its create parameter, so
 * the static Procedure can reach it. Run then builds and lays out the controls, loops in RunModal
 * until done_ is set, destroys the window and frees its fonts. The free functions at the end build
 * each window on the stack.
 */
#include "ui/win32/wrong_accounts_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "reports/pdf_writer.h"
#include "ui/model/message_rules.h"
#include "ui/model/wrong_accounts_list.h"
#include "ui/win32/message_box_win32.h"
#include "ui/win32/report_gdi.h"
#include "ui/win32/skin_colours.h"

namespace sirta::win32 {

namespace {

// Long work in a window (a hundred thousand rows sorted, written or
// printed) shows the wait cursor.
class WaitCursor {
 public:
  // The previous cursor is stored so the destructor can restore it; scoped blocks limit the wait
  // cursor to the slow step alone.
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// The width a button needs for its text (without the "&" of its key).
int ButtonWidth(HWND button, int dpi) {
  // At most 127 characters of the button's text are read.
  wchar_t text[128] = {};
  GetWindowTextW(button, text, 128);
  std::wstring shown;
  for (const wchar_t* c = text; *c; ++c)
    if (*c != L'&') shown += *c;
  // The text is measured in the button's own font, so the result matches what the button draws.
  HDC device = GetDC(button);
  HGDIOBJ old = SelectObject(device, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(device, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(device, old);
  ReleaseDC(button, device);
  // A button is at least 88 pixels wide at 96 DPI, otherwise its text plus 24. Example at 144 DPI
  // with text 100 pixels wide: max(132, 100 + 36) = 136.
  return std::max(Scaled(88, dpi), static_cast<int>(size.cx) + Scaled(24, dpi));
}

// The height a multi-line text takes at a width in a control's font.
int TextHeight(HWND control, const std::wstring& text, int width) {
  HDC device = GetDC(control);
  HGDIOBJ old = SelectObject(device, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT box{0, 0, width, 0};
  // DT_CALCRECT keeps the given width and moves only the bottom edge, so box.bottom is the wrapped
  // height. DT_NOPREFIX keeps "&" as a visible character, as the labels show it.
  DrawTextW(device, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(device, old);
  ReleaseDC(control, device);
  return box.bottom;
}

HWND MakeButton(HWND parent, const std::wstring& text, int id, bool isDefault) {
  // Created at a 10 by 10 placeholder size; the callers then move the control into place. The
  // identifier travels in the HMENU argument, as it does for child windows.
  return CreateWindowExW(0, L"BUTTON", text.c_str(),
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, 0,
                         10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

HWND MakeLabel(HWND parent, const std::wstring& text, int id) {
  // SS_NOPREFIX shows "&" literally instead of underlining the next letter.
  return CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

class WrongAccountsWindow {
 public:
  WrongAccountsWindow(const WrongAccounts& accounts, WrongAccountsList::Purpose purpose, const Skin* skin)
      : list_(accounts, purpose), colours_(skin) {}

  // Returns true only when the user chose to prepare. A window that fails to be created answers
  // false, the same as skipping.
  bool Run(HWND owner) {
    RegisterWindowClass(kWrongAccountsWindowClass, &WrongAccountsWindow::Procedure);
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kWrongAccountsWindowClass,
                              Wide(list_.Caption()).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                              CW_USEDEFAULT, CW_USEDEFAULT, 600, 400, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return false;
    const int dpi = WindowDpi(window_);
    // The font is created after the window exists so that it can take the DPI of the monitor the
    // window is on.
    font_ = CreateDialogFont(dpi);
    Create(dpi);
    SetFontDeep(window_, font_);
    // The question stands out from the lines over the table, in bold.
    LOGFONTW bold{};
    // The bold font copies the dialog font's description, so it has the same face and size.
    GetObjectW(font_, sizeof(bold), &bold);
    bold.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&bold);
    // FALSE skips the redraw here, because Layout follows and repaints.
    SendMessageW(question_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
    // Held inside the work area of its screen, whatever its size and scale.
    PlaceOnScreen(window_, owner, Scaled(ChangedData() ? 950 : 820, dpi), Scaled(520, dpi));
    // Layout runs after PlaceOnScreen so the controls fill the final client size.
    Layout();
    SetFocus(table_);
    RunModal(window_, done_, owner);
    // The fonts are deleted only after DestroyWindow, because the controls use them until they are
    // destroyed.
    DestroyWindow(window_);
    DeleteObject(font_);
    DeleteObject(boldFont_);
    return prepare_;
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<WrongAccountsWindow>(window, message, lParam);
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO during creation, find no
    // object and get the default handling.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // The skin colours are answered first, so the messages they claim never reach the switch.
    if (auto answer = self->colours_.WindowColours(window, message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          // IDOK comes from the default button or Enter, and IDCANCEL from the skip button or
          // Escape through IsDialogMessage.
          case IDOK: self->Close(true); break;
          case IDCANCEL: self->Close(false); break;
          case kWrongAccountsSave: self->Save(); break;
          case kWrongAccountsPrint: self->Print(); break;
          default: break;
        }
        return 0;
      case WM_NOTIFY: return self->Notify(reinterpret_cast<NMHDR*>(lParam));
      // Tells IsDialogMessage that Enter presses IDOK, which is the prepare button.
      case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
      case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const int dpi = WindowDpi(window);
        // The window can shrink to 480 by 300 pixels at 96 DPI, scaled by the current DPI.
        limits->ptMinTrackSize = {Scaled(480, dpi), Scaled(300, dpi)};
        return 0;
      }
      case WM_SIZE: self->Layout(); return 0;
      case WM_CLOSE: self->Close(false); return 0;
      default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  bool ChangedData() const { return list_.ListPurpose() == WrongAccountsList::Purpose::kChangedData; }

  // The list view is virtual (LVS_OWNERDATA): it holds no text and asks for each cell as it draws
  // it.
  LRESULT Notify(NMHDR* header) {
    if (header->idFrom != kWrongAccountsList) return 0;
    if (header->code == LVN_GETDISPINFOW) {
      // The list view asks for the cells it draws, and only for those.
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0 &&
          info->item.iItem >= 0 && static_cast<std::size_t>(info->item.iItem) < list_.RowCount()) {
        // cell_ is a member so that the text stays alive while the list view copies it; lstrcpynW
        // cuts it to the buffer size the list view offers. Row numbers outside the list are
        // ignored and leave the cell empty.
        cell_ = Wide(list_.Cell(static_cast<std::size_t>(info->item.iItem), info->item.iSubItem));
        lstrcpynW(info->item.pszText, cell_.c_str(), info->item.cchTextMax);
      }
      return 0;
    }
    if (header->code == LVN_COLUMNCLICK) {
      const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
      {
        WaitCursor wait;
        // The sort changes only list_, so afterwards the whole table is invalidated to redraw with
        // the new order.
        list_.SortBy(column);
      }
      ShowSortArrow();
      InvalidateRect(table_, nullptr, FALSE);
      return 0;
    }
    return 0;
  }

  // Clears both arrow flags on every column and sets one only on list_'s sort column, so at most
  // one arrow ever shows.
  void ShowSortArrow() {
    HWND titles = ListView_GetHeader(table_);
    for (int column = 0; column < WrongAccountsList::kColumnCount; ++column) {
      HDITEMW item{};
      item.mask = HDI_FORMAT;
      Header_GetItem(titles, column, &item);
      item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
      if (column == list_.SortColumn()) item.fmt |= list_.Descending() ? HDF_SORTDOWN : HDF_SORTUP;
      Header_SetItem(titles, column, &item);
    }
  }

  void Create(int dpi) {
    explanation_ = MakeLabel(window_, Wide(list_.Explanation()), kWrongAccountsExplanation);
    table_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                             0, 0, 10, 10, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWrongAccountsList)), nullptr, nullptr);
    ListView_SetExtendedListViewStyle(table_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);
    // Applied before the columns and rows are added.
    colours_.ColourListView(table_);
    // What changed names two amounts or two accounts: a wider last column.
    const int widths[WrongAccountsList::kColumnCount] = {210, 84, 170, ChangedData() ? 420 : 290};
    for (int column = 0; column < WrongAccountsList::kColumnCount; ++column) {
      std::wstring title = Wide(list_.ColumnTitle(column));
      LVCOLUMNW item{};
      item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      item.pszText = title.data();
      item.cx = Scaled(widths[column], dpi);
      item.iSubItem = column;
      ListView_InsertColumn(table_, column, &item);
    }
    // The item count alone makes the rows; LVSICF_NOINVALIDATEALL avoids a full repaint, since the
    // window is not yet shown.
    ListView_SetItemCountEx(table_, static_cast<int>(list_.RowCount()), LVSICF_NOINVALIDATEALL);
    // The first row gets focus and selection only when the list is not empty.
    if (list_.RowCount())
      ListView_SetItemState(table_, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    // The saved-file line starts empty; Layout then gives it no height until Save fills it.
    saved_ = MakeLabel(window_, L"", kWrongAccountsSaved);
    question_ = MakeLabel(window_, Wide(list_.Question()), kWrongAccountsQuestion);
    save_ = MakeButton(window_, Wide(WrongAccountsList::SaveText()), kWrongAccountsSave, false);
    print_ = MakeButton(window_, Wide(WrongAccountsList::PrintText() + "\x85"), kWrongAccountsPrint, false);
    // The prepare button carries IDOK, and is also the default push button.
    prepare_button_ = MakeButton(window_, Wide(list_.PrepareText()), IDOK, true);
    skip_ = MakeButton(window_, Wide(list_.SkipText()), IDCANCEL, false);
  }

  void Layout() {
    // WM_SIZE arrives during CreateWindowExW, before Create has made the controls; the missing
    // table marks that case.
    if (!table_) return;
    const int dpi = WindowDpi(window_);
    RECT client;
    GetClientRect(window_, &client);
    const int gap = Scaled(8, dpi), buttonHeight = Scaled(26, dpi);
    // The parts are stacked from both ends: the explanation is at the top, and the buttons,
    // question and saved line rise from the bottom, while the table fills the gap between them.
    // Example at 96 DPI in an 820 by 520 client: the buttons start at 520 - 8 - 26 = 486. A
    // question 16 high starts at 486 - 16 - 4 = 466. With no saved line and a 32-high explanation,
    // the table runs from 48 and is 466 - 8 - 48 = 410 high.
    const int width = client.right - 2 * gap;
    const int explanationHeight = TextHeight(explanation_, Wide(list_.Explanation()), width);
    MoveWindow(explanation_, gap, gap, width, explanationHeight, TRUE);
    // "Ag" measures the height of one line; the saved line takes room only once it has text.
    const int savedHeight = GetWindowTextLengthW(saved_) ? TextHeight(saved_, L"Ag", width) : 0;
    const int buttonsTop = client.bottom - gap - buttonHeight;
    const std::wstring question = Wide(list_.Question());
    const int questionHeight = question.empty() ? 0 : TextHeight(question_, question, width);
    const int questionTop = buttonsTop - (questionHeight ? questionHeight + gap / 2 : 0);
    MoveWindow(question_, gap, questionTop, width, questionHeight, TRUE);
    const int savedTop = questionTop - (savedHeight ? savedHeight + gap / 2 : 0);
    const int tableTop = gap + explanationHeight + gap;
    // The height is held at zero or above when the window is too short for everything.
    MoveWindow(table_, gap, tableTop, width, std::max(0, savedTop - gap - tableTop), TRUE);
    MoveWindow(saved_, gap, savedTop, width, savedHeight, TRUE);
    // The save and print buttons at the left, the answers at the right; each
    // as wide as its text needs at this scale.
    int left = gap;
    for (HWND button : {save_, print_}) {
      const int w = ButtonWidth(button, dpi);
      MoveWindow(button, left, buttonsTop, w, buttonHeight, TRUE);
      left += w + gap;
    }
    int right = client.right - gap;
    // Skip is placed at the right edge and prepare to its left; std::max(left, right) stops them
    // from sliding over save and print in a narrow window.
    for (HWND button : {skip_, prepare_button_}) {
      const int w = ButtonWidth(button, dpi);
      right -= w;
      MoveWindow(button, std::max(left, right), buttonsTop, w, buttonHeight, TRUE);
      right -= gap;
    }
  }

  void Save() {
    wchar_t file[MAX_PATH] = {};
    lstrcpynW(file, Wide(list_.SuggestedFileName()).c_str(), MAX_PATH);
    const std::wstring csv = Text("Таблица CSV (*.csv)"), pdf = Text("Документ PDF (*.pdf)");
    // The filter is a list of name and pattern pairs separated by nulls and ended by two nulls,
    // which is why the nulls are built explicitly.
    std::wstring filter = csv + std::wstring(1, L'\0') + L"*.csv" + std::wstring(1, L'\0') + pdf +
                          std::wstring(1, L'\0') + L"*.pdf" + std::wstring(2, L'\0');
    const std::wstring title = Wide(list_.SaveDialogTitle());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    // The filter index is 1-based, so 1 selects CSV first and 2 means PDF.
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return;
    std::wstring name = file;
    // PDF counts as chosen when the user picked its filter or typed a name ending in .pdf.
    const bool pdfChosen = dialog.nFilterIndex == 2 ||
                           (name.size() >= 4 && lstrcmpiW(name.c_str() + name.size() - 4, L".pdf") == 0);
    if (pdfChosen && (name.size() < 4 || lstrcmpiW(name.c_str() + name.size() - 4, L".pdf") != 0)) {
      // The default extension came from the first kind of file.
      if (name.size() >= 4 && lstrcmpiW(name.c_str() + name.size() - 4, L".csv") == 0) name.resize(name.size() - 4);
      name += L".pdf";
    }
    try {
      // The writers take the name in the program's code page, which every
      // name chosen here fits or is refused.
      const Cp1251String narrow = Narrow(name);
      // Narrow turns characters it cannot encode into "?", so a name that does not convert back
      // unchanged is refused before any file is written.
      if (Wide(narrow) != name)
        throw IoError(Win1251("Имя файла содержит знаки, которых нет в кодировке Windows-1251: ") + narrow);
      WaitCursor wait;
      if (pdfChosen) WritePdf(list_.Report(), narrow);
      else WriteFileAtomically(narrow, list_.Csv());
      // The confirmation line gets its text and then Layout runs, which shrinks the table to make
      // room for it.
      SetWindowTextW(saved_, (Text("Список сохранен в файл ") + name).c_str());
      Layout();
    } catch (const std::exception& error) {
      // Every failure, including a refused name, ends here and leaves the window open.
      ShowMessageBox(window_, Win1251("Список не сохранен в файл ") + Narrow(name) + "\n" + error.what(),
                     list_.Caption(), MessageKind::Error, kButtonOk, {}, colours_.skin());
    }
  }

  void Print() {
    PreparedReport report;
    {
      WaitCursor wait;
      // The report is built under the wait cursor, which is released before the print dialog
      // opens.
      report = list_.Report();
    }
    const Cp1251String error = PrintReportWithDialog(window_, report);
    // An empty error text means the print succeeded or was cancelled without error.
    if (!error.empty())
      ShowMessageBox(window_, error, list_.Caption(), MessageKind::Error, kButtonOk, {}, colours_.skin());
  }

  void Close(bool prepare) {
    prepare_ = prepare;
    // RunModal checks done_ before it fetches each message, so the loop ends after the message
    // that is being handled now.
    done_ = true;
  }

  WrongAccountsList list_;
  SkinColours colours_;
  HWND window_ = nullptr, explanation_ = nullptr, table_ = nullptr, saved_ = nullptr, question_ = nullptr;
  HWND save_ = nullptr, print_ = nullptr, prepare_button_ = nullptr, skip_ = nullptr;
  HFONT font_ = nullptr, boldFont_ = nullptr;
  // cell_ keeps the last cell text alive while the list view copies it.
  std::wstring cell_;  // the text handed to the list view last, kept while it copies it
  bool done_ = false, prepare_ = false;
};

class FileCreatedBox {
 public:
  FileCreatedBox(Cp1251String text, std::string path, const Skin* skin)
      : text_(std::move(text)), path_(std::move(path)), colours_(skin) {}

  void Run(HWND owner) {
    RegisterWindowClass(kFileCreatedWindowClass, &FileCreatedBox::Procedure);
    // The window has no WS_THICKFRAME, so it keeps the size that Run computes.
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kFileCreatedWindowClass,
                              Wide(StandardMessageCaption(MessageKind::Information)).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 400, 160, owner,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return;
    const int dpi = WindowDpi(window_);
    font_ = CreateDialogFont(dpi);
    icon_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 10, 10, window_, nullptr,
                            nullptr, nullptr);
    // The system's information icon is shared and is not destroyed here.
    SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)), 0);
    label_ = MakeLabel(window_, Wide(text_), kFileCreatedText);
    open_ = MakeButton(window_, Wide(OpenFolderButtonText()), kFileCreatedOpenFolder, false);
    ok_ = MakeButton(window_, Text("ОК"), IDOK, true);
    SetFontDeep(window_, font_);
    // As wide as the text needs (a long path wraps inside the work area).
    HMONITOR monitor = MonitorFromWindow(owner ? owner : window_, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const int areaWidth = info.rcWork.right - info.rcWork.left;
    // Spacing is in pixels at 96 DPI, scaled.
    const int gap = Scaled(12, dpi), iconSize = Scaled(32, dpi);
    const int buttonHeight = Scaled(26, dpi);
    const int buttons = ButtonWidth(open_, dpi) + ButtonWidth(ok_, dpi) + gap;
    // The text is as wide as its longest line or the two buttons, plus 4, but no wider than the
    // work area minus margins and icon. Example at 96 DPI with buttons of 100 and 88: 100 + 88 +
    // 12 = 200. A 350-wide line then gives 354, and the client width becomes max(36 + 32 + 354,
    // 200 + 24) = 422.
    const int textWidth = std::min(std::max(buttons, SingleLineWidth()) + Scaled(4, dpi),
                                   areaWidth - 4 * gap - iconSize - Scaled(40, dpi));
    const int textHeight = std::max(iconSize, TextHeight(label_, Wide(text_), textWidth));
    const int clientWidth = std::max(gap * 3 + iconSize + textWidth, buttons + 2 * gap);
    const int clientHeight = gap * 3 + textHeight + buttonHeight;
    RECT frame{0, 0, clientWidth, clientHeight};
    // Converts the client size into the outer window size that PlaceOnScreen expects.
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
    PlaceOnScreen(window_, owner, frame.right - frame.left, frame.bottom - frame.top);
    MoveWindow(icon_, gap, gap, iconSize, iconSize, TRUE);
    MoveWindow(label_, gap * 2 + iconSize, gap, textWidth, textHeight, TRUE);
    const int y = gap * 2 + textHeight;
    const int okWidth = ButtonWidth(ok_, dpi), openWidth = ButtonWidth(open_, dpi);
    MoveWindow(ok_, clientWidth - gap - okWidth, y, okWidth, buttonHeight, TRUE);
    // OK sits at the right edge and the open button sits one gap to its left.
    MoveWindow(open_, clientWidth - 2 * gap - okWidth - openWidth, y, openWidth, buttonHeight, TRUE);
    MessageBeep(MB_ICONINFORMATION);
    SetFocus(ok_);
    RunModal(window_, done_, owner);
    DestroyWindow(window_);
    DeleteObject(font_);
    // The folder is opened only after the box is destroyed, so any error message appears over the
    // owner.
    if (openFolder_) {
      const std::string folder = FolderOfFile(path_);
      if (const std::optional<int> error = OpenFolderOnDesktop(folder))
        ShowMessageBox(owner, FolderNotOpenedText(PathText1251(folder), SystemErrorText(*error)), {},
                       MessageKind::Error, kButtonOk, {}, colours_.skin());
    }
  }

 private:
  int SingleLineWidth() const {
    HDC device = GetDC(label_);
    // font_ is selected directly; it is the same font that SetFontDeep gave the label.
    HGDIOBJ old = SelectObject(device, font_);
    int widest = 0;
    const std::wstring text = Wide(text_);
    // The loop runs while start <= size, so text ending in a line break measures one more, empty,
    // line at zero width. It returns the widest line in pixels.
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      SIZE size{};
      GetTextExtentPoint32W(device, text.c_str() + start, static_cast<int>(end - start), &size);
      widest = std::max(widest, static_cast<int>(size.cx));
      start = end + 1;
    }
    SelectObject(device, old);
    ReleaseDC(label_, device);
    return widest;
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<FileCreatedBox>(window, message, lParam);
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (auto answer = self->colours_.WindowColours(window, message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_COMMAND:
        // The open button both records the request and closes the box.
        if (LOWORD(wParam) == kFileCreatedOpenFolder) self->openFolder_ = true;
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == kFileCreatedOpenFolder)
          self->done_ = true;
        return 0;
      case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
      // Closing from the title bar ends the box without opening the folder.
      case WM_CLOSE: self->done_ = true; return 0;
      default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  Cp1251String text_;
  std::string path_;
  SkinColours colours_;
  HWND window_ = nullptr, icon_ = nullptr, label_ = nullptr, open_ = nullptr, ok_ = nullptr;
  HFONT font_ = nullptr;
  bool done_ = false, openFolder_ = false;
};

}  // namespace

bool RunWrongAccountsWindow(const WrongAccounts& accounts, HWND owner, const Skin* skin) {
  // Common controls must be ready before the list view class is used.
  InitialiseWindowing();
  WrongAccountsWindow window(accounts, WrongAccountsList::Purpose::kWrongAccounts, skin);
  return window.Run(owner);
}

bool RunPrepareAgainWindow(const WrongAccounts& changes, HWND owner, const Skin* skin) {
  InitialiseWindowing();
  // The same window serves changed data, and it gets wider columns and a wider window for that
  // purpose.
  WrongAccountsWindow window(changes, WrongAccountsList::Purpose::kChangedData, skin);
  return window.Run(owner);
}

void RunFileCreatedBox(const Cp1251String& text, const std::string& path, HWND owner, const Skin* skin) {
  InitialiseWindowing();
  FileCreatedBox box(text, path, skin);
  box.Run(owner);
}

}  // namespace sirta::win32
