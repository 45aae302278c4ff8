/*
 * Keeps the process's look (whether a skin is active, the edit and disabled edit colours and the
 * loaded skin), reads and writes "[SirtaSkin]" skin files, and applies the skin chosen in the
 * program settings. ApplySkin first resets the look to the system colours, then reads the Gamma
 * number, loads Skins\Gamma<number>.asz through ReadSkinFile and, on success, stores it and hands
 * it to the UI. EditColor answers from that shared state, so before ApplySkin runs it gives the
 * system colours. kColourKeys drives parsing, writing and building skins, so the three stay in one
 * key order.
 */
#include "settings/look.h"

#include <array>
#include <cstdio>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/text_utils.h"
#include "settings/app_context.h"
#include "settings/settings_keys.h"

namespace sirta {

namespace {

// The look of the process, shared by every window (one UI thread).
struct LookState {
  // Stays false until ApplySkin loads a skin; EditColor then falls back to the system colours.
  bool skinActive = false;
  Rgb skinEditColor;
  Rgb skinDisabledColor;
  Skin activeSkin;
};

LookState& State() {
  static LookState state;
  return state;
}

constexpr const char* kHeader = "[SirtaSkin]";

// The colour keys of a skin file, in the order they are written.
struct ColourKey {
  const char* key;
  // A member pointer, so one loop can read or set each colour of a Skin by table entry.
  Rgb Skin::*member;
};
// The order here is the order of lines in a written file and of MakeSkin's colour arguments.
constexpr std::array<ColourKey, 10> kColourKeys{{
    {"Window", &Skin::window},
    {"WindowText", &Skin::windowText},
    {"Base", &Skin::base},
    {"Text", &Skin::text},
    {"Button", &Skin::button},
    {"ButtonText", &Skin::buttonText},
    {"Highlight", &Skin::highlight},
    {"HighlightedText", &Skin::highlightedText},
    {"Edit", &Skin::editColour},
    {"EditDisabled", &Skin::disabledColour},
}};

// Accepts only "#" plus six hex digits in either case, and leaves colour untouched on failure. For
// "#1A2B3C", value becomes 0x1A2B3C, giving red 0x1A, green 0x2B and blue 0x3C.
bool ParseColour(const std::string& text, Rgb& colour) {
  if (text.size() != 7 || text[0] != '#') return false;
  unsigned value = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else return false;
    value = value * 16 + digit;
  }
  // Each cast keeps only the low byte of its shift.
  colour = Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
  return true;
}

std::string ColourText(Rgb colour) {
  char buffer[8];
  // Eight bytes hold "#", six upper-case hex digits and the terminator.
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return buffer;
}

std::string SkinFileText(const Skin& skin) {
  // Lines end in CR LF, and the name goes out as its bytes.
  std::string text = std::string(kHeader) + "\r\nName=" + skin.name + "\r\n";
  for (const auto& key : kColourKeys) text += std::string(key.key) + "=" + ColourText(skin.*key.member) + "\r\n";
  return text;
}

Skin MakeSkin(const char* nameUtf8, const char* window, const char* windowText, const char* base, const char* text,
              const char* button, const char* buttonText, const char* highlight, const char* highlightedText,
              const char* edit, const char* editDisabled) {
  Skin skin;
  skin.name = Win1251(nameUtf8);
  const char* values[] = {window, windowText, base, text, button, buttonText, highlight, highlightedText,
                          edit, editDisabled};
  for (std::size_t i = 0; i < kColourKeys.size(); ++i) ParseColour(values[i], skin.*kColourKeys[i].member);
  return skin;
}

// Gamma1.asz, Gamma2.asz, ... in this order.
std::vector<Skin> StandardSkins() {
  return {
      MakeSkin("Классическая", "#D4D0C8", "#000000", "#FFFFFF", "#000000", "#D4D0C8", "#000000", "#0A246A",
               "#FFFFFF", "#FFFFFF", "#D4D0C8"),
      MakeSkin("Светлая", "#EEF3FA", "#1A1A1A", "#FFFFFF", "#1A1A1A", "#DCE6F4", "#1A1A1A", "#3D7DCA",
               "#FFFFFF", "#FFFFF0", "#E4E9F0"),
      MakeSkin("Темная", "#2B2B2B", "#E6E6E6", "#1E1E1E", "#E6E6E6", "#3C3F41", "#E6E6E6", "#2F65CA",
               "#FFFFFF", "#1E1E1E", "#3A3A3A"),
      MakeSkin("Графит", "#37414B", "#F0F0F0", "#232A31", "#F0F0F0", "#46525E", "#F0F0F0", "#D08A2E",
               "#000000", "#232A31", "#4A545E"),
  };
}

}  // namespace

std::optional<Skin> ReadSkinFile(const std::string& path) {
  std::string content;
  try {
    if (!FileExists(path)) return std::nullopt;
    content = ReadWholeFile(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The header line, then "key=value" lines; every colour key once.
  Skin skin;
  std::array<bool, kColourKeys.size()> seen{};
  bool headerSeen = false;
  std::size_t start = 0;
  // Using "<=" also handles a last line with no newline; a trailing newline yields one empty
  // piece, which is skipped.
  while (start <= content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = Trim(content.substr(start, end - start));
    start = end + 1;
    // Blank lines and ";" lines are skipped anywhere, even before the header.
    if (line.empty() || line[0] == ';') continue;
    if (!headerSeen) {
      // The first line that is neither blank nor a comment must be exactly the header.
      if (line != kHeader) return std::nullopt;
      headerSeen = true;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    // Name is optional. A repeated Name, or a repeated colour key, overwrites the earlier value.
    if (key == "Name") {
      skin.name = value;
      continue;
    }
    bool known = false;
    for (std::size_t i = 0; i < kColourKeys.size(); ++i) {
      if (key != kColourKeys[i].key) continue;
      // One bad colour value rejects the whole file.
      if (!ParseColour(value, skin.*kColourKeys[i].member)) return std::nullopt;
      seen[i] = known = true;
    }
    // An unknown key also rejects the file.
    if (!known) return std::nullopt;
  }
  // An empty or all-comment file ends up here.
  if (!headerSeen) return std::nullopt;
  // All ten colour keys are required.
  for (bool s : seen)
    if (!s) return std::nullopt;
  return skin;
}

void WriteStandardSkins(const std::string& skinsDirectory) {
  const std::string directory = WithTrailingSeparator(NativePath(skinsDirectory));
  const auto skins = StandardSkins();
  for (std::size_t i = 0; i < skins.size(); ++i)
    WriteFileAtomically(directory + "Gamma" + std::to_string(i + 1) + ".asz", SkinFileText(skins[i]));
}

void ApplySkin(AppContext& context) {
  LookState& state = State();
  // Resetting first means any early return below leaves the program unskinned, with system
  // colours, or 255,255,255 and 240,240,240 when there is no UI.
  state.skinActive = false;
  state.skinEditColor = context.ui ? context.ui->SystemWindowColour() : Rgb{255, 255, 255};
  state.skinDisabledColor = context.ui ? context.ui->SystemButtonFaceColour() : Rgb{240, 240, 240};
  if (context.ui) context.ui->ApplySkin(nullptr);

  if (keys::ReadSetting(context.ProgramIni, keys::FirstGamma)) {
    // A settings file that cannot be written costs the installation only
    // its first-run choice of skin, not the run.
    try {
      // Gamma is written before the flag is cleared. If only the second write fails, the next run
      // sets Gamma 2 again.
      keys::WriteSetting(context.ProgramIni, keys::Gamma, 2);
      keys::WriteSetting(context.ProgramIni, keys::FirstGamma, false);
    } catch (const IoError&) {
    }
  }
  const int number = keys::ReadSetting(context.ProgramIni, keys::Gamma);
  // Zero or a negative number means no skin.
  if (number <= 0) return;
  // ProgramDir is joined with no separator added. For number 3 this gives ProgramDir followed by
  // "Skins\Gamma3.asz".
  const std::string path =
      context.values.ProgramDir + "Skins" + "\\" + "Gamma" + std::to_string(number) + ".asz";
  // A missing or damaged skin file leaves the program unskinned, silently.
  std::optional<Skin> skin = ReadSkinFile(path);
  if (!skin) return;
  state.activeSkin = *skin;
  state.skinActive = true;
  state.skinEditColor = skin->editColour;
  state.skinDisabledColor = skin->disabledColour;
  // The pointer refers to the process-wide state, so it outlives this call.
  if (context.ui) context.ui->ApplySkin(&state.activeSkin);
}

Rgb EditColor(const AppContext& context, bool enabled) {
  const LookState& state = State();
  if (state.skinActive) return enabled ? state.skinEditColor : state.skinDisabledColor;
  if (context.ui) return enabled ? context.ui->SystemWindowColour() : context.ui->SystemButtonFaceColour();
  return enabled ? Rgb{255, 255, 255} : Rgb{240, 240, 240};
}

std::string ConfiguredFontName(const AppContext& context) {
  std::string name = keys::ReadSetting(context.ProgramIni, keys::FontName);
  // Names shorter than three characters, including an empty one, fall back to "MS Sans Serif".
  return name.size() < 3 ? std::string("MS Sans Serif") : name;
}

Rgb DisabledTextColour(Rgb text, Rgb background) {
  // A rounded mean worked in int, so it cannot overflow; 0 and 255 give (0+255+1)/2 = 128.
  auto half = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a + b + 1) / 2); };
  return Rgb{half(text.red, background.red), half(text.green, background.green), half(text.blue, background.blue)};
}

}  // namespace sirta
