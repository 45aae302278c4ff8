// Large organisations: generates installations of growing size and times an
// unattended salary credit run of the real program at each, by stage, with
// the time per employee and the child's peak memory.
//
//   scale_bench [sizes...]        default: 1000 10000 100000 1000000
//
// The stages come from the moments the program's unattended lines reach
// standard error: start -> "Условия подготовки" (tables opened and indexed),
// -> "Отчёт записан" (dialog confirmed, report prepared and its PDF
// written), -> "Подготовить файл" (the question), -> exit (exchange file).
#define SIRTA_BENCH_OWN_MAIN 1

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "sample/installation.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Timing {
  double opened = 0, reported = 0, asked = 0, total = 0;
  long peakKib = 0;
  int status = -1;
};

#ifndef _WIN32
Timing TimeRun(const std::string& programDir) {
  Timing timing;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return timing;
  const auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(nothing, 1);
    setenv("SIRTA_UNATTENDED", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string exe = programDir + "sirta-bank";
    execl(exe.c_str(), exe.c_str(), "REESTR_BANK", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string line;
  char c;
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (read(pipeFds[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.find("Условия подготовки") != std::string::npos) timing.opened = since();
    if (line.find("Отчёт записан") != std::string::npos) timing.reported = since();
    if (line.find("Подготовить файл") != std::string::npos) timing.asked = since();
    line.clear();
  }
  close(pipeFds[0]);
  int raw = 0;
  struct rusage usage {};
  wait4(child, &raw, 0, &usage);
  timing.total = since();
  timing.peakKib = usage.ru_maxrss;
  timing.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return timing;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  std::cerr << "scale_bench runs on POSIX systems only\n";
  return 1;
#else
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  const fs::path root = fs::temp_directory_path() / ("sirta-scale-" + std::to_string(getpid()));

  std::printf("| employees | open and index, s | dialog, report and PDF, s | exchange file, s | total, s | "
              "per employee, ms | peak memory, MiB |\n|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (int employees : sizes) {
    const std::string dir = (root / std::to_string(employees)).string() + "/";
    sirta::sample::SampleOptions options;
    options.employees = employees;
    sirta::sample::WriteSampleInstallation(options, dir, true, false);
    fs::copy_file(SIRTA_BANK_EXE, dir + "sirta-bank");
    Timing t = TimeRun(dir);
    if (t.status != 0) std::fprintf(stderr, "run at %d employees ended with status %d\n", employees, t.status);
    std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.4f | %.0f |\n", employees, t.opened, t.reported - t.opened,
                t.total - t.asked, t.total, 1000.0 * t.total / employees, t.peakKib / 1024.0);
    std::fflush(stdout);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
#endif
}
