#include "ui/win32/console.h"

#include <cstdio>

#include "ui/win32/win32_common.h"

namespace sirta::win32 {

void AttachParentConsole() {
  // Handles inherited from a pipe or file (a script's redirection) stay.
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error && error != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* stream = nullptr;
  freopen_s(&stream, "CONOUT$", "w", stdout);
  freopen_s(&stream, "CONOUT$", "w", stderr);
}

}  // namespace sirta::win32
