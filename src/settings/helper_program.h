#pragma once
// Runs a helper program of the installation (the prepared-report viewer) and
// waits for it. The helper reads the scale factor from the program settings.
#include <string>
#include <vector>

namespace sirta {

class UserInterface;
class IniFile;

// Starts a program (no shell: program path and arguments are kept apart) in
// the working directory and waits for it to end. Writes ScaleFactor to the
// program settings first. On a failed start shows the warning through ui and
// returns false.
struct RunRequest {
  std::string program;                 // full path of the executable
  std::vector<std::string> arguments;  // passed as they are
  std::string workingDirectory;
  int showMode = 1;                    // 1: normal window
};
bool RunAndWait(const RunRequest& request, UserInterface& ui, IniFile& programIni, int scaleFactor);

}  // namespace sirta
