/*
 * Reads the route file that scripts/wine-route writes into a WineRoute, and hands the whole test
 * program one shared route. TheWineRoute uses the file named by SIRTA_WINE_ROUTE when that is set,
 * marking it givenByScript. Otherwise it runs the script once into a temporary folder of its own,
 * and stops that prefix's wine server at program exit.
 */
#include "e2e/support/wine_route.h"

#include <cstdlib>
#include <fstream>
#include <memory>

#include "e2e/support/e2e.h"

namespace sirta::e2e {

WineRoute ReadWineRoute(const std::string& path) {
  WineRoute route;
  std::ifstream in(path);
  if (!in) {
    route.skipReason = "no route file " + path + " (scripts/wine-route)";
    return route;
  }
  // Lines without '=' and unknown keys are ignored; a repeated key keeps its last value.
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "SIRTA_WINDOWS_ARCH") route.arch = value;
    else if (key == "SIRTA_WINE_LOADER") route.loader = value;
    else if (key == "WINEPREFIX") route.prefix = value;
    else if (key == "SIRTA_WINE_SKIP") route.skipReason = value;
  }
  // An arch with no loader or prefix cannot start anything, so clearing arch makes CanRun false
  // and the tests skip with this reason.
  if (route.CanRun() && (route.loader.empty() || route.prefix.empty())) {
    route.skipReason = "incomplete route file " + path;
    route.arch.clear();
  }
  return route;
}

std::string WineRoute::Exe(const std::string& name) const {
  // For example, arch "x86_64" and name "sirta-bank.exe" give
  // SIRTA_BINARY_DIR/../windows-x86_64/sirta-bank.exe.
  return std::string(SIRTA_BINARY_DIR) + "/../windows-" + arch + "/" + name;
}

std::string WineRoute::BuildCommand() const {
  return arch == "i686" ? "scripts/cross-windows" : "scripts/cross-windows --arch " + arch;
}

std::vector<std::string> WineRoute::Environment(const std::vector<std::string>& more) const {
  // The bare "DISPLAY", "WAYLAND_DISPLAY" and "LC_ALL" entries remove those variables. Entries
  // from more are appended after them.
  std::vector<std::string> environment = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                                          "DISPLAY", "WAYLAND_DISPLAY", "LANG=C.UTF-8", "LC_ALL"};
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

void StopWineServer(const WineRoute& route) {
  if (route.CanRun()) RunChild("/usr/bin/env", {"wineserver", "-k"}, "/", route.Environment());
}

namespace {

// A route found by this test program itself, with its prefix removed at exit.
struct OwnRoute {
  TempDir dir{"wine"};
  WineRoute route;
  OwnRoute() {
    RunResult run = RunChild("/bin/bash", {std::string(SIRTA_SOURCE_DIR) + "/scripts/wine-route", dir.Path()}, "/", {});
    route = ReadWineRoute(dir.Path() + "route");
    // The script's own SIRTA_WINE_SKIP reason is kept; only when there is none do its exit status
    // and standard error explain the skip.
    if (!route.CanRun() && route.skipReason.empty())
      route.skipReason = "scripts/wine-route ended with status " + std::to_string(run.status) + ": " + run.errorText;
  }
  ~OwnRoute() { StopWineServer(route); }
};

}  // namespace

const WineRoute& TheWineRoute() {
  // Initialised once on first call. Both routes are function statics, so OwnRoute's destructor
  // stops the wine server at program exit.
  static const WineRoute* route = [] {
    if (const char* path = std::getenv("SIRTA_WINE_ROUTE"); path && *path) {
      static WineRoute given = ReadWineRoute(path);
      given.givenByScript = true;
      return &given;
    }
    static OwnRoute own;
    return &own.route;
  }();
  return *route;
}

}  // namespace sirta::e2e
