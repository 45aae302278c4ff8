#include "settings/helper_program.h"

#include <optional>

#include "common/codepage.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/user_interface.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"

namespace sirta {

bool RunAndWait(const RunRequest& request, UserInterface& ui, IniFile& programIni, int scaleFactor) {
  keys::WriteSetting(programIni, keys::ScaleFactor, scaleFactor);
  // The helper's window takes the screen now: a progress window left
  // standing would stay behind it, unpainted, until it ends.
  ui.EndProgress();
  std::optional<int> failure = StartProcessAndWait(ResolvePath(request.program), request.arguments,
                                                   request.workingDirectory, request.showMode);
  if (!failure) return true;
  ui.ShowMessage(Win1251("Ошибка:") + std::to_string(*failure) +
                     Win1251(" вызова подпрограммы. Возможно она заблокирована вашим антивирусом."),
                 Cp1251String(), MessageKind::Warning);
  return false;
}

}  // namespace sirta
