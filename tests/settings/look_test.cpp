/*
 * Tests for skin files and the look they give the program, run in a scratch program directory that
 * holds the standard skins but no VELTA.INI yet. ReadSkinFile parses a Gamma<N>.asz file into a
 * Skin, or yields nothing when the file is missing or damaged. ApplySkin picks a skin number from
 * the settings, reads that file and hands the result to the recording UI. After that, EditColor
 * answers from the skin or from the UI's system colours. ConfiguredFontName and DisabledTextColour
 * are checked as plain functions.
 */
#include "settings/look.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/file_utils.h"
#include "settings/app_context.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Skins folder must exist before WriteStandardSkins fills it.
    fs::create_directories(dir_ / "Skins");
    context_.values.ProgramDir = dir_.string() + "/";
    // VELTA.INI is named here but not written, so the first ApplySkin of a test sees a first run.
    context_.ProgramIni = IniFile((dir_ / "VELTA.INI").string());
    // System colours unlike any skin's and the fallbacks without a screen.
    ui_.windowColour = {250, 250, 250};
    ui_.buttonFaceColour = {200, 200, 200};
    context_.ui = &ui_;
    WriteStandardSkins((dir_ / "Skins").string());
  }
  void SetIni(const std::string& text) { WriteFileAtomically(context_.ProgramIni.Path(), text); }
  std::string SkinPath(int number) const {
    return (dir_ / "Skins" / ("Gamma" + std::to_string(number) + ".asz")).string();
  }

  // temp_ is declared before dir_ so that it already exists when dir_'s initialiser reads its
  // path.
  test::TempDir temp_{"look"};
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
  test::RecordingUi ui_;
  AppContext context_;
};

TEST_F(LookTest, StandardSkinsReadBackLightAndDark) {
  int dark = 0, light = 0;
  for (int number = 1; number <= 4; ++number) {
    auto skin = ReadSkinFile(SkinPath(number));
    ASSERT_TRUE(skin.has_value()) << number;
    EXPECT_FALSE(skin->name.empty());
    // A channel sum under 3 * 128 = 384 means an average channel below 128, which counts as dark;
    // the test needs at least one dark and one light skin among skins 1 to 4.
    const int brightness = skin->window.red + skin->window.green + skin->window.blue;
    (brightness < 3 * 128 ? dark : light)++;
    EXPECT_NE(skin->editColour, skin->disabledColour) << number;
    EXPECT_NE(skin->text, skin->base) << number;
  }
  EXPECT_GE(dark, 1);
  EXPECT_GE(light, 1);
  // Only four standard skins are written, so number 5 has no file.
  EXPECT_FALSE(ReadSkinFile(SkinPath(5)).has_value());
}

// A disabled control's text stands apart from an enabled one's and still
// from its background, on every standard skin, light or dark.
TEST_F(LookTest, DisabledTextLooksDisabledOnEverySkin) {
  // Sum of the absolute channel differences, so black to white is 255 * 3 = 765.
  auto distance = [](Rgb a, Rgb b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
  };
  for (int number = 1; number <= 4; ++number) {
    auto skin = ReadSkinFile(SkinPath(number));
    ASSERT_TRUE(skin.has_value()) << number;
    const std::pair<Rgb, Rgb> pairs[] = {{skin->windowText, skin->window},
                                         {skin->buttonText, skin->button},
                                         {skin->text, skin->disabledColour}};
    for (const auto& [text, background] : pairs) {
      const Rgb disabled = DisabledTextColour(text, background);
      const int whole = distance(text, background);
      // Each check needs at least a third of the text-to-background distance. The fixed cases
      // below sit at the per-channel midpoint rounded up, (0+255)/2 = 127.5 -> 128 and (240+43)/2
      // = 141.5 -> 142, so each side gets half of the distance.
      EXPECT_GE(distance(disabled, text) * 3, whole) << number;      // faded a good way
      EXPECT_GE(distance(disabled, background) * 3, whole) << number;  // still readable
    }
  }
  EXPECT_EQ(DisabledTextColour({0, 0, 0}, {255, 255, 255}), (Rgb{128, 128, 128}));
  EXPECT_EQ(DisabledTextColour({240, 240, 240}, {43, 43, 43}), (Rgb{142, 142, 142}));
}

TEST_F(LookTest, DamagedSkinFilesAreRefused) {
  const std::string good = ReadWholeFile(SkinPath(1));
  const std::string cases[] = {
      "",
      "Name=x\r\n",                                        // no header
      good.substr(0, good.size() / 2),                     // cut short: colours missing
      good + "Extra=#000000\r\n",                          // unknown key
      good + "Window=#12345\r\n",                          // bad colour
      good + "Window=12345G\r\n",
      good + "garbage line\r\n",
      std::string("\0\0\0\xFF", 4),
  };
  for (const auto& content : cases) {
    // Every case reuses slot 9, which no standard skin occupies, so the real skins stay intact.
    WriteFileAtomically(SkinPath(9), content);
    EXPECT_FALSE(ReadSkinFile(SkinPath(9)).has_value()) << content;
  }
  // comments, blank lines, LF endings and lower-case hex are accepted
  std::string relaxed = "; comment\n\n" + good;
  for (char& c : relaxed)
    if (c == 'F') c = 'f';
  WriteFileAtomically(SkinPath(9), relaxed);
  EXPECT_TRUE(ReadSkinFile(SkinPath(9)).has_value());
}

TEST_F(LookTest, FirstRunChoosesSkinTwoOnce) {
  // With no VELTA.INI this is a first run: skin 2 is chosen and stored, and the first-run flag is
  // cleared to 0.
  ApplySkin(context_);
  EXPECT_EQ(context_.ProgramIni.ReadString("Skin", "iGamma", ""), "2");
  EXPECT_EQ(context_.ProgramIni.ReadString("Skin", "bFirstGamma", ""), "0");
  const Skin two = *ReadSkinFile(SkinPath(2));
  EXPECT_EQ(EditColor(context_, true), two.editColour);
  EXPECT_EQ(EditColor(context_, false), two.disabledColour);
  ASSERT_EQ(ui_.skinsApplied.size(), 2u);
  EXPECT_EQ(ui_.skinsApplied[0], "");  // unskinned first
  EXPECT_EQ(ui_.skinsApplied[1], two.name);

  // later runs keep whatever number the settings hold
  context_.ProgramIni.WriteInteger("Skin", "iGamma", 3);
  ApplySkin(context_);
  EXPECT_EQ(context_.ProgramIni.ReadInteger("Skin", "iGamma", 0), 3);
  EXPECT_EQ(EditColor(context_, true), ReadSkinFile(SkinPath(3))->editColour);
}

TEST_F(LookTest, NoSkinMeansSystemColoursAndNoMessage) {
  struct Case {
    const char* ini;
    bool damageSkinTwo;
  } cases[] = {
      {"[Skin]\r\nbFirstGamma=0\r\niGamma=0\r\n", false},
      {"[Skin]\r\nbFirstGamma=0\r\niGamma=-1\r\n", false},
      {"[Skin]\r\nbFirstGamma=0\r\niGamma=7\r\n", false},  // no such file
      {"[Skin]\r\nbFirstGamma=0\r\n", true},               // skin 2 damaged
  };
  for (const auto& c : cases) {
    // Applying once beforehand leaves a skin active, so each case shows that the second call drops
    // it instead of keeping it.
    ApplySkin(context_);  // some skin active before
    SetIni(c.ini);
    // Without iGamma the number falls back to skin 2, so in this case only the damaged file leaves
    // no skin.
    if (c.damageSkinTwo) WriteFileAtomically(SkinPath(2), "[SirtaSkin]\r\nWindow=#zzzzzz\r\n");
    ui_.skinsApplied.clear();
    ApplySkin(context_);
    // With no skin, enabled edits take the window colour and disabled edits take the button-face
    // colour.
    EXPECT_EQ(EditColor(context_, true), ui_.windowColour) << c.ini;
    EXPECT_EQ(EditColor(context_, false), ui_.buttonFaceColour) << c.ini;
    EXPECT_EQ(ui_.skinsApplied, std::vector<std::string>{""}) << c.ini;
    EXPECT_TRUE(ui_.messages.empty());
    // Rewrites skin 2 for the next case.
    WriteStandardSkins((dir_ / "Skins").string());
  }
}

TEST_F(LookTest, SkinDirectoryInAnyLetterCase) {
  // Both the folder and the file are renamed to upper case; the default skin 2 must still be
  // found.
  fs::rename(dir_ / "Skins", dir_ / "SKINS");
  fs::rename(dir_ / "SKINS" / "Gamma2.asz", dir_ / "SKINS" / "GAMMA2.ASZ");
  ApplySkin(context_);
  EXPECT_EQ(ui_.skinsApplied.back(), ReadSkinFile((dir_ / "SKINS" / "GAMMA2.ASZ").string())->name);
}

TEST_F(LookTest, FontName) {
  // Empty and two-character names fall back to the default font, and other names come back exactly
  // as written, letter case kept.
  struct Case {
    const char* ini;
    const char* font;
  } cases[] = {
      {"", "MS Sans Serif"},
      {"[Main]\r\nFontName=Ab\r\n", "MS Sans Serif"},
      {"[Main]\r\nFontName=\r\n", "MS Sans Serif"},
      {"[Main]\r\nFontName=tahoma\r\n", "tahoma"},
      {"[Main]\r\nFontName=Arial\r\n", "Arial"},
  };
  for (const auto& c : cases) {
    SetIni(c.ini);
    EXPECT_EQ(ConfiguredFontName(context_), c.font) << c.ini;
  }
}

}  // namespace
}  // namespace sirta
