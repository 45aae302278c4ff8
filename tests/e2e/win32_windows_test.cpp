// The Win32 windows under wine: runs the cross-built window test program
// for the Windows build this machine can run (scripts/cross-windows --arch
// <arch> --tests, as scripts/test does) on an X display, then
// compares the report page it drew with GDI with the PDF of the same page:
// every line of text stands where the PDF puts it, within a few pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/wine_route.h"
#include "reports/prepared_report.h"

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

// The window test program of the Windows build this machine can run
// (SIRTA_WIN32_TEST_EXE names another).
std::string TestExe(const WineRoute& route) {
  if (const char* path = std::getenv("SIRTA_WIN32_TEST_EXE"); path && *path) return path;
  return route.Exe("sirta_win32_windows_test.exe");
}

struct Line {
  bool turned = false;
  double x = 0, y = 0, along = 0, across = 0;
  std::string text;
};

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

std::vector<Word> PdfWords(const std::string& pdf) {
  TempDir out("bbox");
  const std::string html = out.Path() + "words.html";
  RunResult run = RunChild("/usr/bin/env", {"pdftotext", "-bbox", pdf, html}, "/", {});
  EXPECT_EQ(run.status, 0) << run.errorText;
  std::vector<Word> words;
  const std::string text = ReadBytes(html);
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return words;
}

TEST(Win32Windows, RealWindowsDrivenUnderWine) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the Windows program under wine";
#endif
  // Skipped only where no Windows program can run; where one can, the test
  // program must be there when scripts/test found the route and built it.
  const WineRoute& route = TheWineRoute();
  if (!route.CanRun()) GTEST_SKIP() << route.SkipText();
  const std::string exe = TestExe(route);
  const std::string build = "scripts/cross-windows --arch " + route.arch + " --tests";
  if (!Exists(exe)) {
    if (route.givenByScript) FAIL() << exe << " is missing (" << build << ")";
    GTEST_SKIP() << exe << " is missing (" << build << ")";
  }
  const std::string wine = route.loader;
  const bool haveDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  if (!haveDisplay && !HaveTool("xvfb-run")) GTEST_SKIP() << "no X display and no xvfb-run";

  const fs::path directory = fs::path(exe).parent_path();
  // A fresh prefix for each try: wine now and then fails to set one up
  // ("could not load kernel32.dll"); a second prefix then starts. At 150 %
  // the prefix's screen is set to 144 dpi before the program starts, and
  // only the given tests run.
  auto tryRun = [&](TempDir& prefix, std::string& output, int scale = 100, const std::string& filter = "*") {
    std::vector<std::string> environment = {"WINEPREFIX=" + prefix.Path(), "WINEDEBUG=-all",
                                            "WINEDLLOVERRIDES=mscoree,mshtml=", "LANG=C.UTF-8", "LC_ALL",
                                            "SIRTA_FONT_DIR=Z:\\usr\\share\\fonts\\truetype\\liberation",
                                            "SIRTA_SCALE=" + std::to_string(scale), "GTEST_FILTER=" + filter};
    if (wine.rfind("/usr/lib/wine/", 0) == 0) environment.push_back("WINELOADER=" + wine);
    // The prefix is made on the same display the test uses: its desktop
    // process belongs to the display it was started on.
    const std::string log = prefix.Path() + "windows_test.log";
    const std::string setDpi =
        scale == 100 ? ""
                     : "for key in \"$2\" \"$3\"; do \"$0\" reg add \"$key\" /v LogPixels /t REG_DWORD /d " +
                           std::to_string(96 * scale / 100) +
                           " /f >/dev/null 2>&1; done; wineserver -k >/dev/null 2>&1; ";
    const std::string script = "\"$0\" wineboot -i >/dev/null 2>&1; " + setDpi + "\"$0\" \"$1\" > '" + log +
                               "' 2>&1; status=$?; wineserver -k >/dev/null 2>&1; exit $status";
    std::vector<std::string> command = {"/bin/sh", "-c", script, wine, exe, "HKCU\\Control Panel\\Desktop",
                                        "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"};
    if (!haveDisplay) command.insert(command.begin(), {"xvfb-run", "-a", "-s", "-screen 0 1024x768x24"});
    const RunResult run = RunChild("/usr/bin/env", command, directory.string(), environment);
    output = ReadBytes(log);
    return run;
  };
  TempDir firstPrefix("wine");
  std::string output;
  RunResult run = tryRun(firstPrefix, output);
  TempDir secondPrefix("wine");
  if (output.find("[==========]") == std::string::npos) run = tryRun(secondPrefix, output);
  if (output.find("[==========]") == std::string::npos) {
    // The route says this machine runs such programs: not starting is a fault.
    if (route.givenByScript)
      FAIL() << "wine could not run the Windows test program (status " << run.status << "): " << output.substr(0, 400);
    GTEST_SKIP() << "wine could not run the Windows test program here (status " << run.status << "): "
                 << output.substr(0, 400);
  }
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
  EXPECT_EQ(output.find("[  FAILED  ]"), std::string::npos) << output;

  // The conditions dialog, the checklist, the progress window, the wrong
  // accounts and the preview once more on a screen of 150 % (screenshots in
  // win32_150).
  const std::string largeTests =
      "Win32ConditionsWindow.*:Win32Progress.*:Win32MarkItems.*:Win32WrongAccounts.*:Win32Preview.FitsTheScreen*";
  TempDir largePrefix("wine"), secondLargePrefix("wine");
  std::string largeOutput;
  RunResult large = tryRun(largePrefix, largeOutput, 150, largeTests);
  if (largeOutput.find("[==========]") == std::string::npos)
    large = tryRun(secondLargePrefix, largeOutput, 150, largeTests);
  EXPECT_EQ(large.status, 0) << largeOutput;
  EXPECT_NE(largeOutput.find("[  PASSED  ]"), std::string::npos) << largeOutput;
  EXPECT_EQ(largeOutput.find("[  FAILED  ]"), std::string::npos) << largeOutput;

  // The page drawn with GDI against the PDF of the same page.
  const fs::path results = directory / "test-output" / "win32";
  std::ifstream places(results / "preview_bitmap_page1.txt");
  ASSERT_TRUE(places) << "no line places written";
  std::string word;
  double pixelsPerUnit = 0;
  places >> word >> pixelsPerUnit;
  ASSERT_GT(pixelsPerUnit, 0);
  std::vector<Line> lines;
  for (std::string row; std::getline(places, row);) {
    if (row.empty()) continue;
    std::istringstream in(row);
    Line line;
    int turned = 0;
    in >> turned >> line.x >> line.y >> line.along >> line.across;
    line.turned = turned != 0;
    in.get();
    std::getline(in, line.text);
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  const std::vector<Word> words = PdfWords((results / "preview_bitmap_page1.pdf").string());
  ASSERT_FALSE(words.empty());
  // Points of the PDF as pixels of the bitmap.
  const double pixelsPerPoint = pixelsPerUnit * kTemplateUnitsPerInch / 72.0;
  // Fonts differ a little between GDI and the PDF reader's metrics: a line
  // may stand two pixels off at 96 dpi (here about twice that).
  const double tolerance = 2.0 * pixelsPerUnit * kTemplateUnitsPerInch / 96.0;
  for (const Line& line : lines) {
    const std::string first = line.text.substr(0, line.text.find(' '));
    const Word* best = nullptr;
    double bestDistance = 1e9;
    for (const Word& candidate : words) {
      if (candidate.text != first) continue;
      // The start of the line and the middle across it, in pixels.
      double start, middle, wordStart, wordMiddle;
      if (line.turned) {
        start = line.y;
        middle = line.x + line.across / 2;
        wordStart = candidate.yMax * pixelsPerPoint;
        wordMiddle = (candidate.xMin + candidate.xMax) / 2 * pixelsPerPoint;
      } else {
        start = line.x;
        middle = line.y + line.across / 2;
        wordStart = candidate.xMin * pixelsPerPoint;
        wordMiddle = (candidate.yMin + candidate.yMax) / 2 * pixelsPerPoint;
      }
      const double distance = std::max(std::abs(start - wordStart), std::abs(middle - wordMiddle));
      if (distance < bestDistance) {
        bestDistance = distance;
        best = &candidate;
      }
    }
    ASSERT_NE(best, nullptr) << "the PDF has no line beginning \"" << first << "\"";
    EXPECT_LE(bestDistance, tolerance) << line.text << ": " << bestDistance << " pixels from the PDF's place";
  }
}

}  // namespace
}  // namespace sirta::e2e
