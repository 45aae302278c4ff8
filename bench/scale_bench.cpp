// Large organisations: generates installations of growing size and times an
// unattended salary credit run of the real program at each, by stage, with
// the time per employee and the child's peak memory, once with the PDF of
// the register and once without it (SIRTA_NO_PDF=1).
//
//   scale_bench [sizes...]        default: 1000 10000 100000 1000000
//
// The program runs with SIRTA_TIMINGS=1, which starts each of its lines on
// standard error with its own clock ("[12.345] ") and marks the ends of the
// stages: "Условия подготовки: подтверждаются" (tables opened and indexed),
// "Условия подготовки приняты" (dialog confirmed), "подготовлен, страниц"
// (register prepared), "Отчёт записан" / "не записывается" (PDF), and from
// "Подготовить файл" to the exit (exchange file and hand-over).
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
  double opened = 0, confirmed = 0, prepared = 0, written = 0, asked = 0, total = 0;
  long peakKib = 0;
  int status = -1;
};

// The child's own stamp at the start of a line, or -1.
double Stamp(const std::string& line) {
  if (line.empty() || line[0] != '[') return -1;
  return std::atof(line.c_str() + 1);
}

#ifndef _WIN32
Timing TimeRun(const std::string& programDir, bool withPdf) {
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
    setenv("SIRTA_TIMINGS", "1", 1);
    if (withPdf)
      unsetenv("SIRTA_NO_PDF");
    else
      setenv("SIRTA_NO_PDF", "1", 1);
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
    const double stamp = Stamp(line) >= 0 ? Stamp(line) : since();
    if (line.find("Условия подготовки: подтверждаются") != std::string::npos) timing.opened = stamp;
    if (line.find("Условия подготовки приняты") != std::string::npos) timing.confirmed = stamp;
    if (line.find("подготовлен, страниц") != std::string::npos) timing.prepared = stamp;
    if (line.find("Отчёт записан") != std::string::npos || line.find("не записывается") != std::string::npos)
      timing.written = stamp;
    if (line.find("Подготовить файл") != std::string::npos) timing.asked = stamp;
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

  std::printf("| employees | PDF | open and index, s | dialog, s | report, s | PDF, s | exchange file, s | total, s | "
              "per employee, ms | peak memory, MiB |\n|---:|:---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (int employees : sizes) {
    const std::string dir = (root / std::to_string(employees)).string() + "/";
    sirta::sample::SampleOptions options;
    options.employees = employees;
    sirta::sample::WriteSampleInstallation(options, dir, true, false);
    fs::copy_file(SIRTA_BANK_EXE, dir + "sirta-bank");
    for (bool withPdf : {false, true}) {
      Timing t = TimeRun(dir, withPdf);
      if (t.status != 0)
        std::fprintf(stderr, "run at %d employees ended with status %d\n", employees, t.status);
      std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.4f | %.0f |\n", employees,
                  withPdf ? "yes" : "no", t.opened, t.confirmed - t.opened, t.prepared - t.confirmed,
                  t.written - t.prepared, t.total - t.asked, t.total, 1000.0 * t.total / employees,
                  t.peakKib / 1024.0);
      std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
#endif
}
