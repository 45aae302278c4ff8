#pragma once
// The checklist window of the payroll library's kind choice on Win32.
#include <optional>
#include <vector>

#include "ui/model/mark_list.h"
#include "ui/win32/win32_common.h"

namespace sirta {
struct Skin;
}  // namespace sirta

namespace sirta::win32 {

inline constexpr const wchar_t* kMarkItemsWindowClass = L"SirtaMarkItems";
inline constexpr int kMarkItemsList = 201;

// Shows the list modally; the marks when closed with OK, nothing on Cancel.
// skin: the colours of the active skin, or none.
std::optional<std::vector<bool>> RunMarkItemsWindow(MarkList marks, HWND owner, const Skin* skin = nullptr);

}  // namespace sirta::win32
