// Large settings files: an unattended salary credit run (without the PDF)
// over a generated installation, once as generated and once with a 1 MB
// comment and a 1 MB value of a key nobody reads added to each of its three
// settings files. Settings are read for every employee; a file is parsed
// once and kept until it changes, so both runs should take about the same
// time. Medians of several runs of each, and their ratio (goal: at most 1.5).
//
//   settings_bench [employees] [--repeat N]        default 2000, 3
#define SIRTA_BENCH_OWN_MAIN 1

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sample/installation.h"
#include "support/temp_dir.h"
#include "support/timing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using sirta::test::Median;

#ifndef _WIN32
// Wall seconds of one run; negative when it did not end with status 0.
double TimeRun(const std::string& programDir) {
  const auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(nothing, 2);
    setenv("SIRTA_UNATTENDED", "1", 1);
    setenv("SIRTA_NO_PDF", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string exe = programDir + "sirta-bank";
    execl(exe.c_str(), exe.c_str(), "REESTR_BANK", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  const double seconds = sirta::test::SecondsSince(start);
  return WIFEXITED(raw) && WEXITSTATUS(raw) == 0 ? seconds : -1;
}
#endif

void AddLargeTexts(const std::string& path) {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::app);
  out << "\r\n;" << std::string(1 << 20, 'c') << "\r\n[Large]\r\nsNobodyReads=" << std::string(1 << 20, 'v')
      << "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  std::cerr << "settings_bench runs on POSIX systems only\n";
  return 1;
#else
  int employees = 2000;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else employees = std::atoi(argv[i]);
  }
  const sirta::test::TempDir root("settings-bench");
  const std::string dir = root.Path();
  sirta::sample::SampleOptions options;
  options.employees = employees;
  sirta::sample::WriteSampleInstallation(options, dir, true, false);
  fs::copy_file(SIRTA_BANK_EXE, dir + "sirta-bank");
  const sirta::sample::InstallationPaths paths =
      sirta::sample::PathsOf(sirta::sample::MakeEmptyInstallation(options.year), dir);

  int status = 0;
  std::vector<double> normal, large;
  for (int round = 0; round < repeat; ++round) normal.push_back(TimeRun(dir));
  for (const std::string& file : {paths.programDir + "VELTA.INI", paths.programDir + "MYORG.INI",
                                  paths.firmDir + "VELTA.INI"})
    AddLargeTexts(file);
  for (int round = 0; round < repeat; ++round) large.push_back(TimeRun(dir));
  if (*std::min_element(normal.begin(), normal.end()) < 0 || *std::min_element(large.begin(), large.end()) < 0) {
    std::fprintf(stderr, "a run did not end with status 0\n");
    status = 1;
  }
  const double ratio = Median(large) / Median(normal);
  std::printf("%d employees: settings as generated %.2f s, with 1 MB comment and value in each settings file "
              "%.2f s; ratio %.2f (goal <= 1.5)\n",
              employees, Median(normal), Median(large), ratio);
  if (ratio > 1.5) status = 1;
  return status;
#endif
}
