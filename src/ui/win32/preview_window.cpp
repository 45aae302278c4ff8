/*
 * Shows a prepared report one page at a time, with zoom, paging, printing and saving to PDF, for a
 * finished report or for one still being prepared. PreviewWindow owns the windows and leaves
 * paging and zoom to a PreviewState: a command goes to state_ first, then Update loads the shown
 * page, sets the controls and scroll bars and repaints. GrowingPreviewWindow opens it with
 * preparing on. Between steps the preparing code calls SetProgress and Answer to show new pages
 * and handle input, and it checks StopRequested. RunWhole then ends the preparing and waits for
 * the close.
 */
#include "ui/win32/preview_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "reports/pdf_writer.h"
#include "ui/model/preview_state.h"
#include "ui/model/progress_texts.h"
#include "ui/win32/message_box_win32.h"
#include "ui/win32/progress_window.h"
#include "ui/win32/report_gdi.h"
#include "ui/win32/skin_colours.h"

namespace sirta::win32 {

namespace {

// Used alike by layout, scroll ranges, painting and fit-to-width, so the paper sits in the same
// place in all four.
constexpr int kMargin = 12;       // grey border round the paper, at 96 dpi
constexpr int kButtonHeight = 28;
constexpr int kProgressHeight = 40;  // the row of the work's progress, at 96 dpi

}  // namespace

class PreviewWindow {
 public:
  // report_ is a reference, so the report must outlive the window. With preparing on, the state
  // starts in its preparing mode.
  PreviewWindow(const PreparedReport& report, const Skin* skin, bool preparing)
      : report_(report), state_(report), colours_(skin), skin_(skin) {
    if (preparing) state_.StartPreparing();
  }
  // Even a window left by an exception gives its owner input back.
  ~PreviewWindow() { Close(); }
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Opens the window over owner, which takes no input while it stands.
  void Open(HWND owner) {
    RegisterWindowClass(kPreviewWindowClass, &PreviewWindow::Procedure);
    // The page's class background is the workspace colour, though painting covers the whole client
    // area itself.
    RegisterWindowClass(kPreviewPageClass, &PreviewWindow::PageProcedure, reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1));
    owner_ = owner;
    // The object travels as the creation parameter and is stored by Procedure on WM_NCCREATE.
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kPreviewWindowClass, Text("Просмотр отчета").c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, owner,
                              nullptr, GetModuleHandleW(nullptr), this);
    // Without a window, RunUntilClosed and Pump return at once, because both loop only while
    // window_ is set.
    if (!window_) return;
    const int dpi = WindowDpi(window_);
    PlaceOnScreen(window_, owner, Scaled(1000, dpi), Scaled(900, dpi));
    Layout();
    Update();
    // Disabling the owner makes the window modal while the preparing code keeps running on this
    // thread; Close enables it again.
    if (owner_) EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }

  // Answers what is waiting for the windows of this thread and returns.
  void Pump() {
    MSG message;
    // A message dispatched here can close the window, which ends the loop.
    while (window_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // WM_QUIT belongs to the outer loop: hand it on.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      Dispatch(message);
    }
  }

  // The modal loop, until the person closes the window.
  void RunUntilClosed() {
    MSG message;
    // done_ is set only by AskToClose, once the state agrees to close.
    while (window_ && !done_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      // GetMessageW answers 0 on WM_QUIT, which is posted again for the outer loop, and -1 on
      // failure.
      if (got == 0) {
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got < 0) break;
      Dispatch(message);
    }
  }

  void Close() {
    if (!window_) return;
    // The owner takes input again before this window goes, so that the
    // system gives it the activation back.
    if (owner_) {
      EnableWindow(owner_, TRUE);
      SetActiveWindow(owner_);
    }
    // Hidden first, so that it does not remain on screen while it is destroyed.
    ShowWindow(window_, SW_HIDE);
    DestroyWindow(window_);
    window_ = nullptr;
    // The font is deleted only after the controls using it are destroyed.
    if (font_) DeleteObject(font_);
    font_ = nullptr;
  }

  const PreparedReport& Report() const { return report_; }
  void SetProgress(const Cp1251String& task, long long done, long long total) { state_.SetProgress(task, done, total); }
  bool StopRequested() const { return state_.StopRequested(); }
  // The pages and the count of employees there are now.
  void Refresh() {
    if (!window_) return;
    // The preparing code keeps adding pages to the report; the count is taken anew on each call.
    state_.SetPageCount(static_cast<int>(report_.pages.size()));
    UpdateControls();
  }
  void FinishPreparing() {
    state_.FinishPreparing(static_cast<int>(report_.pages.size()));
    if (!window_) return;
    // Ending the preparing may hide the progress row, so the page is laid out again and repainted.
    Layout();
    Update();
  }

 private:
  void Dispatch(MSG& message) {
    // Paging, zoom and Escape keys are caught before IsDialogMessageW, which would take Escape and
    // the arrows for itself. Only keys aimed at this window or one of its children are caught.
    if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
        (message.hwnd == window_ || IsChild(window_, message.hwnd)) && Keys(window_, message))
      return;
    // IsDialogMessageW moves the focus with Tab between the controls marked WS_TABSTOP.
    if (IsDialogMessageW(window_, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Escape, the close box and "Выход": while the report is prepared they
  // ask the work to stop, and the window goes when it has.
  void AskToClose() {
    // While preparing, the state answers false and records a stop request; the window stays until
    // the work ends and the close is asked again.
    if (state_.Close()) done_ = true;
    else UpdateControls();
  }

  static PreviewWindow* From(HWND window) {
    return reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message carrying the creation parameter. The pointer is stored for
    // From, and the children are made here so that they exist before the first WM_SIZE lays them
    // out. Messages that come earlier find no object and get the default procedure.
    if (message == WM_NCCREATE) {
      auto* self = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->window_ = window;
      self->Create();
    }
    if (PreviewWindow* self = From(window)) return self->Handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The page child keeps no pointer of its own; it reaches the object through its parent.
    PreviewWindow* self = From(GetParent(page));
    if (!self) return DefWindowProcW(page, message, wParam, lParam);
    switch (message) {
      case WM_PAINT: self->PaintPage(); return 0;
      // Nothing is erased, because PaintPage covers every pixel from its bitmap.
      case WM_ERASEBKGND: return 1;
      case WM_VSCROLL: self->Scroll(SB_VERT, LOWORD(wParam)); return 0;
      case WM_HSCROLL: self->Scroll(SB_HORZ, LOWORD(wParam)); return 0;
      case WM_MOUSEWHEEL:
        // Ctrl with the wheel zooms. A plain wheel scrolls 40 pixels per notch at 96 dpi, so a
        // forward notch (delta 120) gives -120*40/120 = -40, upward.
        if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)
          self->Act(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? kPreviewZoomIn : kPreviewZoomOut);
        else
          self->ScrollBy(SB_VERT, -GET_WHEEL_DELTA_WPARAM(wParam) * Scaled(40, WindowDpi(page)) / WHEEL_DELTA);
        return 0;
      // A click gives the page the keyboard focus.
      case WM_LBUTTONDOWN: SetFocus(page); return 0;
      default: break;
    }
    return DefWindowProcW(page, message, wParam, lParam);
  }

  // Keys of the whole window: paging and zoom; Escape closes.
  static bool Keys(HWND window, const MSG& message) {
    PreviewWindow* self = From(window);
    // WM_SYSKEYDOWN is passed on, so Alt combinations keep their usual meaning.
    if (!self || message.message != WM_KEYDOWN) return false;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (message.wParam) {
      case VK_NEXT: return self->Key(PreviewKey::PageDown);
      case VK_PRIOR: return self->Key(PreviewKey::PageUp);
      // Home and End act only with Ctrl. Without it the key goes on to the focused control.
      case VK_HOME: return control && self->Key(PreviewKey::FirstPage);
      case VK_END: return control && self->Key(PreviewKey::LastPage);
      case VK_ADD:
      case VK_OEM_PLUS: return self->Key(PreviewKey::ZoomIn);
      case VK_SUBTRACT:
      case VK_OEM_MINUS: return self->Key(PreviewKey::ZoomOut);
      case VK_ESCAPE: self->AskToClose(); return true;
      // Ctrl+P and Ctrl+S: the keys of Print and Save whatever the layout.
      case 'P':
        // Virtual key codes for letters do not depend on the keyboard layout.
        if (!control) return false;
        // The key is used up even when the state refuses printing at the moment.
        if (self->state_.PressKey(PreviewKey::Print)) self->Print();
        return true;
      case 'S':
        if (!control) return false;
        if (self->state_.PressKey(PreviewKey::SavePdf)) self->SavePdf();
        return true;
      case VK_DOWN: self->ScrollBy(SB_VERT, Scaled(40, WindowDpi(window))); return true;
      case VK_UP: self->ScrollBy(SB_VERT, -Scaled(40, WindowDpi(window))); return true;
      default: return false;
    }
  }

  bool Key(PreviewKey key) {
    const int page = state_.PageIndex();
    state_.PressKey(key);
    // Only a new page starts at the top; after a zoom, UpdateScrollBars clamps the old position.
    if (state_.PageIndex() != page) ResetScroll();
    Update();
    return true;
  }

  void Create() {
    // Every button starts at 10x10 at the origin; Layout gives it its place.
    auto button = [&](int id, const char* caption) {
      CreateWindowExW(0, L"BUTTON", Text(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                      10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    button(kPreviewZoomIn, "Крупнее");
    button(kPreviewZoomOut, "Мельче");
    button(kPreviewFitWidth, "По ширине");
    button(kPreviewPrevious, "<< Назад");
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, 0, 0, 10, 10, window_,
                    reinterpret_cast<HMENU>(kPreviewPageLabel), nullptr, nullptr);
    button(kPreviewNext, "Вперед >>");
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, 0, 0, 10, 10, window_,
                    reinterpret_cast<HMENU>(kPreviewZoomLabel), nullptr, nullptr);
    button(kPreviewPrint, "Печать...");
    button(kPreviewSavePdf, "Сохранить в PDF...");
    button(kPreviewClose, "Выход");
    // the work on the report while it goes on, as the progress window shows it
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, window_,
                    reinterpret_cast<HMENU>(kPreviewProgressLabel), nullptr, nullptr);
    CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, 0, 0, 10, 10, window_,
                    reinterpret_cast<HMENU>(kPreviewProgressBar), nullptr, nullptr);
    CreateWindowExW(0, L"BUTTON", Text("Отмена").c_str(), WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10, window_,
                    reinterpret_cast<HMENU>(kPreviewStop), nullptr, nullptr);
    CreateWindowExW(WS_EX_CLIENTEDGE, kPreviewPageClass, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                    0, 0, 10, 10, window_, reinterpret_cast<HMENU>(kPreviewPage), nullptr, nullptr);
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Skin colours are answered before anything else.
    if (auto answer = colours_.WindowColours(window_, message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_COMMAND:
        // Only button clicks act; other notifications from the controls are ignored.
        if (HIWORD(wParam) == BN_CLICKED) Act(LOWORD(wParam));
        return 0;
      case WM_SIZE: Layout(); return 0;
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {Scaled(320, WindowDpi(window_)), Scaled(300, WindowDpi(window_))};
        return 0;
      }
      case WM_DPICHANGED: {
        // The window moves to the rectangle the system proposes for the new DPI. Layout then makes
        // a font for that DPI and places the rows again.
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        Update();
        return 0;
      }
      case WM_CLOSE: AskToClose(); return 0;
      case WM_MOUSEWHEEL:
        // A wheel turned over the frame is sent on to the page, which scrolls or zooms.
        return SendMessageW(GetDlgItem(window_, kPreviewPage), message, wParam, lParam);
      default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
  }

  void Act(int id) {
    switch (id) {
      case kPreviewZoomIn: state_.ZoomIn(); break;
      case kPreviewZoomOut: state_.ZoomOut(); break;
      case kPreviewFitWidth: FitWidth(); break;
      case kPreviewPrevious: state_.PreviousPage(); ResetScroll(); break;
      case kPreviewNext: state_.NextPage(); ResetScroll(); break;
      case kPreviewPrint: Print(); break;
      case kPreviewSavePdf: SavePdf(); break;
      // Returns without Update, as the window may be on its way out.
      case kPreviewClose: AskToClose(); return;
      case kPreviewStop:
        // The work itself stops when the preparing code next sees StopRequested; here only the
        // buttons change.
        state_.RequestStop();
        UpdateControls();
        return;
      default: return;
    }
    Update();
  }

  void FitWidth() {
    // The page must be loaded to know its paper width.
    LoadPage();
    if (!page_) return;
    RECT client;
    GetClientRect(GetDlgItem(window_, kPreviewPage), &client);
    const int dpi = WindowDpi(window_);
    const double paper = TenthsOfMillimetreToUnits(page_->paperWidth);
    // A margin on each side is left out of the width the paper may fill.
    state_.FitWidth(paper, client.right - 2 * Scaled(kMargin, dpi), dpi);
  }

  void Print() {
    // A long report prints for a while: its progress, with "Отмена".
    ProgressWindow progress(skin_);
    // The progress window lasts the whole print, and each count of printed pages is passed on to
    // it.
    const Cp1251String error = PrintReportWithDialog(window_, report_, [&progress](int printed, int total) {
      return progress.UpdateText(PrintProgressCaption(), PrintProgressLabel(printed, total), printed, total);
    });
    progress.Close();
    // An empty error text means the print went through or was not started.
    if (!error.empty()) ShowMessageBox(window_, error, {}, MessageKind::Error, kButtonOk);
  }

  void SavePdf() {
    wchar_t file[MAX_PATH] = L"";
    // The report's title and the day, as a name to start from.
    const std::wstring proposed = Wide(ProposedPdfFileName(report_.documentTitle, report_.title,
                                                           static_cast<DayNumber>(std::floor(NowDateTime()))));
    // The proposed name is used only when it fits the buffer with its terminating null; otherwise
    // the dialog starts with an empty name.
    if (proposed.size() < MAX_PATH) std::copy(proposed.begin(), proposed.end(), file);
    // The filter is a list of null-separated pairs closed by two nulls. The nulls are added as
    // characters, because a literal would end at the first one.
    const std::wstring filter = Text("Документ PDF (*.pdf)") + std::wstring(1, L'\0') + L"*.pdf" + std::wstring(2, L'\0');
    const std::wstring title = Text("Сохранить отчет в PDF");
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"pdf";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return;
    std::wstring name = file;
    // The extension is compared without regard to case, so "A.PDF" stays as it is while "a.txt"
    // becomes "a.txt.pdf".
    if (name.size() < 4 || lstrcmpiW(name.c_str() + name.size() - 4, L".pdf") != 0) name += L".pdf";
    try {
      // The file system speaks UTF-16; the writer takes the name in the
      // program's code page, which every name chosen here fits or is refused.
      const Cp1251String narrow = Narrow(name);
      // A letter with no place in the code page comes back changed from the round trip, and such a
      // name is refused with an IoError carrying it.
      if (Wide(narrow) != name) throw IoError(Win1251("Имя файла содержит знаки, которых нет в кодировке Windows-1251: ") + narrow);
      WritePdf(report_, narrow);
    } catch (const SirtaError& error) {
      ShowMessageBox(window_, error.what(), Win1251("Просмотр отчета"), MessageKind::Error, kButtonOk);
    }
  }

  // Lays the buttons in rows and the page under them.
  void Layout() {
    const int dpi = WindowDpi(window_);
    // fontDpi_ starts at 0, so the first Layout always makes the font; later ones make a new one
    // only when the DPI has changed.
    if (dpi != fontDpi_) {
      if (font_) DeleteObject(font_);
      font_ = CreateDialogFont(dpi);
      fontDpi_ = dpi;
      SetFontDeep(window_, font_);
    }
    RECT client;
    GetClientRect(window_, &client);
    const int gap = Scaled(6, dpi), height = Scaled(kButtonHeight, dpi);
    int x = gap;
    struct Slot {
      int id;
      int width;
    };
    // The widths are at 96 dpi and are scaled below.
    const Slot row[] = {{kPreviewZoomIn, 80},   {kPreviewZoomOut, 80},  {kPreviewZoomLabel, 56}, {kPreviewFitWidth, 90},
                        {kPreviewPrevious, 84}, {kPreviewPageLabel, 130}, {kPreviewNext, 84}, {kPreviewPrint, 84},
                        {kPreviewSavePdf, 140}, {kPreviewClose, 70}};
    // A window narrower than the row wraps it: every button stays in sight.
    HDWP positions = BeginDeferWindowPos(12);
    int y = gap;
    for (const Slot& slot : row) {
      const int width = Scaled(slot.width, dpi);
      // A slot wraps only if it is not the first in its row, so a single button wider than the
      // window still gets a row. At 96 dpi in a client 400 wide, "<< Назад" would reach
      // x=336+84=420, past 394, so it starts a second row at y=40.
      if (x > gap && x + width > client.right - gap) {
        x = gap;
        y += height + gap;
      }
      positions = DeferWindowPos(positions, GetDlgItem(window_, slot.id), nullptr, x, y, width, height,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
      x += width + gap;
    }
    const int top = y + height + gap;
    // under the page while the report is prepared: the count, a bar, "Отмена"
    const int progress = state_.ShowsProgress() ? Scaled(kProgressHeight, dpi) + gap : 0;
    // The page never gets a negative height, even in a window too short for the rows and the
    // progress row.
    const int pageBottom = std::max(top, static_cast<int>(client.bottom) - progress);
    positions = DeferWindowPos(positions, GetDlgItem(window_, kPreviewPage), nullptr, 0, top, client.right,
                               pageBottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (progress) {
      const int row = pageBottom + gap, rowHeight = Scaled(kProgressHeight, dpi);
      const int stopWidth = Scaled(88, dpi), barWidth = Scaled(260, dpi);
      // "Отмена" keeps to the right and the bar stands left of it. The label takes whatever width
      // is left, at least none.
      const int stopLeft = std::max<int>(gap, client.right - gap - stopWidth);
      const int barLeft = std::max(gap, stopLeft - gap - barWidth);
      positions = DeferWindowPos(positions, GetDlgItem(window_, kPreviewProgressLabel), nullptr, gap, row,
                                 std::max(0, barLeft - 2 * gap), rowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
      positions = DeferWindowPos(positions, GetDlgItem(window_, kPreviewProgressBar), nullptr, barLeft,
                                 row + (rowHeight - Scaled(18, dpi)) / 2, barWidth, Scaled(18, dpi),
                                 SWP_NOZORDER | SWP_NOACTIVATE);
      positions = DeferWindowPos(positions, GetDlgItem(window_, kPreviewStop), nullptr, stopLeft,
                                 row + (rowHeight - Scaled(26, dpi)) / 2, stopWidth, Scaled(26, dpi),
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EndDeferWindowPos(positions);
    // SW_SHOWNA shows the row without activating it.
    for (int id : {kPreviewProgressLabel, kPreviewProgressBar, kPreviewStop})
      ShowWindow(GetDlgItem(window_, id), progress ? SW_SHOWNA : SW_HIDE);
    // The page's size may have changed, so the scroll ranges are set again.
    UpdateScrollBars();
  }

  // The paper size is turned from tenths of a millimetre into units and then into pixels at the
  // state's zoom and the window's DPI, then rounded. Without a page it is zero.
  SIZE PaperPixels() const {
    if (!page_) return {0, 0};
    const PreparedPage& page = *page_;
    const double perUnit = state_.PixelsPerUnit(WindowDpi(window_));
    return {static_cast<LONG>(std::lround(TenthsOfMillimetreToUnits(page.paperWidth) * perUnit)),
            static_cast<LONG>(std::lround(TenthsOfMillimetreToUnits(page.paperHeight) * perUnit))};
  }

  void UpdateScrollBars() {
    HWND page = GetDlgItem(window_, kPreviewPage);
    RECT client;
    GetClientRect(page, &client);
    const int margin = Scaled(kMargin, WindowDpi(window_));
    const SIZE paper = PaperPixels();
    const int total[2] = {static_cast<int>(paper.cx) + 2 * margin, static_cast<int>(paper.cy) + 2 * margin};
    const int visible[2] = {client.right, client.bottom};
    const int bars[2] = {SB_HORZ, SB_VERT};
    for (int i = 0; i < 2; ++i) {
      // The position is clamped to the part of the paper and margins that does not fit. A paper
      // 800 high with margins of 12 in a view 600 high can move 824-600=224.
      const int limit = std::max(0, total[i] - visible[i]);
      scroll_[i] = std::clamp(scroll_[i], 0, limit);
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMin = 0;
      // With nMax at total-1 and nPage at the visible size, the bar's farthest position is exactly
      // limit.
      info.nMax = std::max(0, total[i] - 1);
      info.nPage = static_cast<UINT>(std::max(0, visible[i]));
      info.nPos = scroll_[i];
      SetScrollInfo(page, bars[i], &info, TRUE);
    }
  }

  // The new position may lie out of range; ScrollTo and UpdateScrollBars clamp it.
  void Scroll(int bar, int request) {
    HWND page = GetDlgItem(window_, kPreviewPage);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(page, bar, &info);
    const int line = Scaled(40, WindowDpi(window_));
    int position = info.nPos;
    switch (request) {
      case SB_LINEUP: position -= line; break;
      case SB_LINEDOWN: position += line; break;
      case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
      case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
      case SB_THUMBTRACK:
      // During a drag nTrackPos carries the thumb's place, as nPos moves only when the drag ends.
      case SB_THUMBPOSITION: position = info.nTrackPos; break;
      case SB_TOP: position = 0; break;
      case SB_BOTTOM: position = info.nMax; break;
      default: return;
    }
    ScrollTo(bar, position);
  }

  void ResetScroll() { scroll_[0] = scroll_[1] = 0; }

  // Index 0 holds the horizontal position and index 1 the vertical one.
  void ScrollBy(int bar, int delta) { ScrollTo(bar, scroll_[bar == SB_HORZ ? 0 : 1] + delta); }

  void ScrollTo(int bar, int position) {
    // The value is stored unclamped; UpdateScrollBars clamps it before it is shown or painted.
    scroll_[bar == SB_HORZ ? 0 : 1] = position;
    UpdateScrollBars();
    InvalidateRect(GetDlgItem(window_, kPreviewPage), nullptr, FALSE);
  }

  // The page shown, read when another is shown; nothing, after a message,
  // when it cannot be read.
  void LoadPage() {
    // With no pages yet, nothing is shown.
    if (!state_.PageCount()) {
      page_.reset();
      return;
    }
    const auto index = static_cast<size_t>(state_.PageIndex());
    // The page is read again only when a different one is shown.
    if (page_ && pageIndex_ == index) return;
    try {
      page_ = report_.pages.Page(index);
      pageIndex_ = index;
    } catch (const SirtaError& error) {
      // With page_ empty nothing is drawn, and the next LoadPage tries the read again.
      page_.reset();
      ShowMessageBox(window_, error.what(), Win1251("Просмотр отчета"), MessageKind::Error, kButtonOk);
    }
  }

  void Update() {
    // The page is loaded first, because the scroll ranges and the painting depend on its size.
    LoadPage();
    UpdateControls();
    UpdateScrollBars();
    InvalidateRect(GetDlgItem(window_, kPreviewPage), nullptr, FALSE);
  }

  // The labels and buttons, the page left as it is.
  void UpdateControls() {
    SetDlgItemTextW(window_, kPreviewPageLabel, Wide(state_.PageLabel()).c_str());
    SetDlgItemTextW(window_, kPreviewZoomLabel, Wide(state_.ZoomLabel()).c_str());
    const std::pair<int, bool> enabled[] = {
        {kPreviewZoomIn, state_.CanZoomIn()},  {kPreviewZoomOut, state_.CanZoomOut()},
        {kPreviewPrevious, state_.CanGoBack()}, {kPreviewNext, state_.CanGoForward()},
        {kPreviewPrint, state_.CanPrint()},     {kPreviewSavePdf, state_.CanSave()},
        {kPreviewFitWidth, state_.CanFitWidth()}, {kPreviewStop, state_.CanStop()},
    };
    for (const auto& [id, on] : enabled) {
      HWND button = GetDlgItem(window_, id);
      // A button that goes grey while it has the focus hands it to the page.
      if (!on && GetFocus() == button) SetFocus(GetDlgItem(window_, kPreviewPage));
      // EnableWindow is called only when the button's state really changes.
      if ((IsWindowEnabled(button) != FALSE) != on) EnableWindow(button, on);
    }
    if (state_.ShowsProgress()) {
      SetDlgItemTextW(window_, kPreviewProgressLabel, Wide(state_.ProgressText()).c_str());
      HWND bar = GetDlgItem(window_, kPreviewProgressBar);
      SendMessageW(bar, PBM_SETRANGE32, 0, state_.ProgressMaximum());
      // The position is set only when there is a maximum to measure it against.
      if (state_.ProgressMaximum() > 0) SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(state_.ProgressValue()), 0);
    }
  }

  // Paints into a bitmap first so that paging does not flicker.
  void PaintPage() {
    HWND page = GetDlgItem(window_, kPreviewPage);
    PAINTSTRUCT paint;
    HDC device = BeginPaint(page, &paint);
    RECT client;
    GetClientRect(page, &client);
    HDC memory = CreateCompatibleDC(device);
    // A client area of zero size, as when the window is minimized, still gets a bitmap of at least
    // one pixel.
    HBITMAP bitmap = CreateCompatibleBitmap(device, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    FillRect(memory, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    const int dpi = WindowDpi(window_);
    const int margin = Scaled(kMargin, dpi);
    const SIZE paper = PaperPixels();
    if (paper.cx > 0) {
      // The paper stands in the middle when narrower than the window.
      int x = margin - scroll_[0];
      // When the paper and its margins are narrower than the view, the paper is centred and the
      // horizontal position is not used.
      if (paper.cx + 2 * margin < client.right) x = (client.right - paper.cx) / 2;
      const int y = margin - scroll_[1];
      RECT sheet{x, y, x + paper.cx, y + paper.cy};
      // The shadow is offset by 3 pixels, whatever the DPI.
      RECT shadow{sheet.left + 3, sheet.top + 3, sheet.right + 3, sheet.bottom + 3};
      FillRect(memory, &shadow, GetSysColorBrush(COLOR_3DDKSHADOW));
      FillRect(memory, &sheet, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DrawReportPage(memory, *page_, state_.PixelsPerUnit(dpi), x, y);
    }
    // The finished picture goes to the screen in a single copy.
    BitBlt(device, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(page, &paint);
  }

  const PreparedReport& report_;
  PreviewState state_;
  // The page is shared with the report's page store and kept until another is shown.
  std::shared_ptr<const PreparedPage> page_;
  // Holds meaning only while page_ is set.
  size_t pageIndex_ = 0;
  SkinColours colours_;
  const Skin* skin_;  // the progress window of printing takes its colours
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  int fontDpi_ = 0;
  // Scroll positions in pixels: index 0 horizontal, index 1 vertical.
  int scroll_[2] = {0, 0};
  HWND owner_ = nullptr;
  bool done_ = false;
};

// The window returned by the loop is closed by the destructor at the end of the scope.
void RunPreviewWindow(const PreparedReport& report, HWND owner, const Skin* skin) {
  InitialiseWindowing();
  PreviewWindow window(report, skin, false);
  window.Open(owner);
  window.RunUntilClosed();
}

// The window opens at once with preparing on and stays open until RunWhole or destruction.
GrowingPreviewWindow::GrowingPreviewWindow(const PreparedReport& report, HWND owner, const Skin* skin)
    : window_(std::make_unique<PreviewWindow>(report, skin, true)) {
  InitialiseWindowing();
  window_->Open(owner);
}

GrowingPreviewWindow::~GrowingPreviewWindow() = default;

const PreparedReport& GrowingPreviewWindow::Report() const { return window_->Report(); }

void GrowingPreviewWindow::SetProgress(const Cp1251String& task, long long done, long long total) {
  window_->SetProgress(task, done, total);
}

// New pages and progress are shown first, then the waiting input is answered and control returns
// to the preparing code.
void GrowingPreviewWindow::Answer() {
  window_->Refresh();
  window_->Pump();
}

bool GrowingPreviewWindow::StopRequested() const { return window_->StopRequested(); }

// After the loop the window closes here; the later Close from the destructor finds no window and
// does nothing.
void GrowingPreviewWindow::RunWhole() {
  window_->FinishPreparing();
  window_->RunUntilClosed();
  window_->Close();
}

}  // namespace sirta::win32
