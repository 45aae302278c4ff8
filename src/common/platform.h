#pragma once
// The few things that differ between Windows and the other systems.
#include <optional>
#include <string>
#include <vector>

namespace sirta {

// Full path of the running executable (argv0 is the fallback).
std::string ExecutablePath(const char* argv0);
// Raises IoError naming the directory.
void SetWorkingDirectory(const std::string& directory);
std::string WorkingDirectory();
// Starts the program with the arguments as they are (no shell, no
// command-line interpolation) in the working directory and waits for it.
// Returns nothing when it ran, or the system's error code when it could not
// be started. showMode is the Windows show-window code of its first window
// (1: normal); other systems open every window normally.
std::optional<int> StartProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory, int showMode = 1);
// One argument of a Windows command line, quoted so that the program's
// start-up code reads it back exactly: quotes escaped, and the backslashes
// before a quote or the closing quote doubled ("C:\BANK\" stays one
// argument).
std::string WindowsCommandLineArgument(const std::string& argument);
// Clears the read-only attribute (or gives the owner write permission).
bool MakeFileWritable(const std::string& path);
// Whether windows can be shown: always on Windows and macOS; elsewhere when
// an X11 or Wayland display, or a Qt platform plugin, is named.
bool HasDisplay();
// Environment variable, nothing when unset.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace sirta
