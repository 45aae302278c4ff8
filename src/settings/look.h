#pragma once
// Look of the installation: skins (our own palette files under
// ProgramDir + "Skins"), the edit colours that follow the active skin, and
// the font name applied to the windows.
#include <optional>
#include <string>

#include "common/user_interface.h"

namespace sirta {

struct AppContext;

// A palette read from a skin file "Gamma<n>.asz".
struct Skin {
  std::string name;
  Rgb window, windowText, base, text, button, buttonText, highlight, highlightedText;
  Rgb editColour;      // an enabled edit box
  Rgb disabledColour;  // a disabled edit box
};

// Reads a skin file; nothing when it is missing or not a valid skin.
std::optional<Skin> ReadSkinFile(const std::string& path);

// Writes the standard skin files (Gamma1.asz, ...) into a directory;
// installation tools use it.
void WriteStandardSkins(const std::string& skinsDirectory);

// The text of a disabled control on its background: halfway between the
// two, so that it reads as disabled on a light skin and a dark one alike.
Rgb DisabledTextColour(Rgb text, Rgb background);

// Loads and activates the configured skin (settings "Skin" of ProgramIni).
void ApplySkin(AppContext& context);
// The colour of an edit control by its enabled state, following the skin.
Rgb EditColor(const AppContext& context, bool enabled);
// "Main" "FontName" of ProgramIni, "MS Sans Serif" when shorter than 3.
std::string ConfiguredFontName(const AppContext& context);

}  // namespace sirta
