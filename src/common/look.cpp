/*
 * Skins are neither read, written nor applied here; edit colours come from the interface when
 * there is one, and the font name from the program's settings.
 */
#include "common/look.h"

#include "main/app_context.h"

namespace sirta {

std::optional<Skin> ReadSkinFile(const std::string&) { return std::nullopt; }
void WriteStandardSkins(const std::string&) {}
void ApplySkin(AppContext&) {}
Rgb EditColor(const AppContext& context, bool enabled) {
  if (!context.ui) return enabled ? Rgb{255, 255, 255} : Rgb{240, 240, 240};
  return enabled ? context.ui->SystemWindowColour() : context.ui->SystemButtonFaceColour();
}
std::string ConfiguredFontName(const AppContext& context) {
  std::string name = context.ProgramIni.ReadString("Main", "FontName", "MS Sans Serif");
  // Any name shorter than three characters, empty included, gives the default.
  return name.size() < 3 ? std::string("MS Sans Serif") : name;
}

}  // namespace sirta
