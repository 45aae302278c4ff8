#pragma once
// Which build of a Windows program this machine can run under wine: the i686
// exe under the 32-bit loader where that starts, else the x86_64 exe under
// the 64-bit loader, found by trying (scripts/wine-route). scripts/test finds
// it once before the tests and names the route file in SIRTA_WINE_ROUTE; a
// test program started by hand runs the script itself, once, into a
// temporary folder of its own.
//
// Use from a test (also for a cross-built test program):
//   const WineRoute& wine = TheWineRoute();
//   if (!wine.CanRun()) GTEST_SKIP() << wine.SkipText();
//   RunChild(wine.loader, {wine.Exe("sirta-bank.exe"), ...}, dir, wine.Environment({...}));
#include <string>
#include <vector>

namespace sirta::e2e {

struct WineRoute {
  std::string arch;        // "i686" or "x86_64"; empty when no Windows program can run
  std::string loader;      // the wine loader to start the exe with
  std::string prefix;      // WINEPREFIX, booted
  std::string skipReason;  // what was tried and what it printed, when none can run
  bool givenByScript = false;  // from scripts/test (SIRTA_WINE_ROUTE), which built the exe

  bool CanRun() const { return !arch.empty(); }
  std::string SkipText() const { return "no Windows program can run here: " + skipReason; }
  // build/windows-<arch>/<name> beside the build of the tests.
  std::string Exe(const std::string& name) const;
  // The command that builds that exe.
  std::string BuildCommand() const;
  // Environment entries for RunChild: the prefix, quiet wine, no Mono or
  // Gecko installer, no display (add "DISPLAY=..." to more for windows).
  std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const;
};

const WineRoute& TheWineRoute();
// Reads a route file written by scripts/wine-route.
WineRoute ReadWineRoute(const std::string& path);
// Stops the prefix's wine server (its programs too); for the end of a test
// program that started its own.
void StopWineServer(const WineRoute& route);

}  // namespace sirta::e2e
