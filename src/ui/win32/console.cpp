#include "ui/win32/console.h"

#include <cstdio>

#include "ui/win32/win32_common.h"

namespace sirta::win32 {

void AttachParentConsole() {
  // Handles inherited from a pipe or file (a script's redirection) stay.
  auto given = [](DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE;
  };
  const bool output = given(STD_OUTPUT_HANDLE), error = given(STD_ERROR_HANDLE);
  if (output && error) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* stream = nullptr;
  if (!output) freopen_s(&stream, "CONOUT$", "w", stdout);
  if (!error) freopen_s(&stream, "CONOUT$", "w", stderr);
}

}  // namespace sirta::win32
