#pragma once
// The program is a windowed one on Windows; an unattended run started from
// a console still writes its messages there.
namespace sirta::win32 {
// Connects the standard streams to the parent's console when the process
// was given none; nothing when there is no such console.
void AttachParentConsole();
}  // namespace sirta::win32
