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
// be started.
std::optional<int> StartProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory);
// Clears the read-only attribute (or gives the owner write permission).
bool MakeFileWritable(const std::string& path);
// Whether windows can be shown: always on Windows and macOS; elsewhere when
// an X11 or Wayland display, or a Qt platform plugin, is named.
bool HasDisplay();
// Environment variable, nothing when unset.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace sirta
