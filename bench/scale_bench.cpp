// Large organisations: the whole unattended run of the real program (real
// reference payroll library and ledger) against reading all its input tables
// once from a warm cache, paired in one run of the benchmark, at growing
// sizes, in both modes (salary credit and account opening), with and
// without the PDF of the register, several repetitions each, medians.
//
//   scale_bench [--repeat N] [--installations DIR] [--mode M] [--pdf P] [sizes...]
//       sizes default to 10000 100000 1000000; N to 3; both modes unless
//       --mode 0 (salary credit) or --mode 1 (account opening) is given;
//       with and without the PDF unless --pdf 0 (without) or 1 (with).
//       DIR keeps the generated installations (DIR/<size>/) for later runs:
//       one that is there is used again as it is.
//
// Each repetition first reads every table and index file of the
// installation (*.DBF, *.NTX) once to warm the cache, then times a second
// read of them all (the reference), then runs the program
// (SIRTA_UNATTENDED=1 sirta-bank REESTR_BANK|OPEN_BANK 1, all employees,
// question answered Yes). The runs set SIRTA_TIMINGS=1: the program starts
// each line on standard error with the seconds since its start and marks the
// ends of the stages: "Условия подготовки: подтверждаются" (tables opened and
// indexed), "Условия подготовки приняты" (dialog confirmed), "подготовлен,
// страниц" (report prepared), "Отчет записан" / "не записывается" (PDF),
// and from "Подготовить файл" to the exit (exchange file and hand-over).
// The account-opening runs have a second reference, taken right after each
// run: every table and index file read and the run's exchange file written
// once with `cat` (CPU time of the two cat processes).
// Peak memory is the child's maximum resident set (getrusage), which counts
// the pages of the table files the program maps into memory (the system's
// file cache, shared and given back under pressure); peak own memory is
// the largest anonymous resident set (/proc/PID/status "RssAnon", sampled
// every 50 ms), what the program itself holds. Wall times
// and CPU times (user and system, the child's from getrusage, the read's
// from the benchmark's own) are both shown: on a machine shared with other
// work the CPU times are the steadier measure.
#define SIRTA_BENCH_OWN_MAIN 1

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "sample/installation.h"
#include "support/timing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Timing {
  double opened = 0, confirmed = 0, prepared = 0, written = 0, asked = 0, total = 0;
  double cpu = 0;  // user and system time of the child
  double peakMib = 0;
  double privateMib = 0;  // largest anonymous resident set seen (sampled)
  int status = -1;
};

using sirta::test::Median;
using sirta::test::SecondsSince;

// The child's own stamp at the start of a line, or -1.
double Stamp(const std::string& line) {
  if (line.empty() || line[0] != '[') return -1;
  return std::atof(line.c_str() + 1);
}

#ifndef _WIN32
double CpuSeconds(const struct rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}
#endif

bool IsTableFile(const fs::path& path) {
  std::string extension = path.extension().string();
  for (auto& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".DBF" || extension == ".NTX";
}

// Reads every table and index file of the installation once; the bytes read.
long long ReadAllTables(const std::string& programDir) {
  static std::vector<char> buffer(1 << 20);
  long long bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(programDir)) {
    if (!entry.is_regular_file() || !IsTableFile(entry.path())) continue;
#ifndef _WIN32
    int file = open(entry.path().c_str(), O_RDONLY);
    if (file < 0) continue;
    ssize_t got;
    while ((got = read(file, buffer.data(), buffer.size())) > 0) bytes += got;
    close(file);
#endif
  }
  return bytes;
}

#ifndef _WIN32
// Runs `cat` with the arguments, its standard output going to `output`; the
// child's CPU time (user and system), or -1 when it failed.
double CatCpuSeconds(const std::vector<std::string>& arguments, const std::string& output) {
  pid_t child = fork();
  if (child == 0) {
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(127);
    dup2(out, 1);
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp("cat", argv.data());
    _exit(127);
  }
  int raw = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &raw, 0, &usage) != child || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return -1;
  return CpuSeconds(usage);
}

// The account-opening reference: every table and index file read once and
// the exchange file the run wrote written once, both with `cat`; CPU
// seconds, -1 when there is no exchange file.
double CatReferenceCpu(const std::string& programDir) {
  std::vector<std::string> tables;
  fs::path exchange;
  for (const auto& entry : fs::recursive_directory_iterator(programDir)) {
    if (!entry.is_regular_file()) continue;
    if (IsTableFile(entry.path())) tables.push_back(entry.path().string());
    const std::string name = entry.path().filename().string();
    if (name.size() > 5 && name.substr(name.size() - 5) == "o.XML") exchange = entry.path();
  }
  if (exchange.empty()) return -1;
  const double read = CatCpuSeconds(tables, "/dev/null");
  const std::string copy = programDir + "cat-reference.xml";
  const double written = CatCpuSeconds({exchange.string()}, copy);
  std::error_code ignored;
  fs::remove(copy, ignored);
  return read < 0 || written < 0 ? -1 : read + written;
}

// The child's resident memory of its own (not the pages of files it maps,
// which belong to the system's cache), in MiB; 0 where the system does not
// tell.
double PrivateMib(pid_t child) {
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024.0;
  return 0;
}

Timing TimeRun(const std::string& programDir, int mode, bool withPdf) {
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
    execl(exe.c_str(), exe.c_str(), mode == 0 ? "REESTR_BANK" : "OPEN_BANK", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string line;
  // The run may say a great deal (a list of wrong accounts of a million
  // employees): read in pieces, and the memory sampled every 50 ms, not at
  // every piece, so that the reader never holds the run back.
  char piece[1 << 16];
  auto sampled = Clock::now();
  timing.privateMib = PrivateMib(child);
  for (;;) {
    struct pollfd ready {pipeFds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, 50);
    if (Clock::now() - sampled >= std::chrono::milliseconds(50)) {
      timing.privateMib = std::max(timing.privateMib, PrivateMib(child));
      sampled = Clock::now();
    }
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t got = polled < 0 ? -1 : read(pipeFds[0], piece, sizeof piece);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = piece[i];
      if (c != '\n') {
        line += c;
        continue;
      }
      const double stamp = Stamp(line) >= 0 ? Stamp(line) : SecondsSince(start);
      if (line.find("Условия подготовки: подтверждаются") != std::string::npos) timing.opened = stamp;
      if (line.find("Условия подготовки приняты") != std::string::npos) timing.confirmed = stamp;
      if (line.find("подготовлен, страниц") != std::string::npos) timing.prepared = stamp;
      if (line.find("Отчет записан") != std::string::npos || line.find("не записывается") != std::string::npos)
        timing.written = stamp;
      if (line.find("Подготовить файл") != std::string::npos) timing.asked = stamp;
      line.clear();
    }
  }
  close(pipeFds[0]);
  int raw = 0;
  struct rusage usage {};
  wait4(child, &raw, 0, &usage);
  timing.total = SecondsSince(start);
  timing.peakMib = usage.ru_maxrss / 1024.0;
  timing.cpu = CpuSeconds(usage);
  timing.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return timing;
}
#endif

struct Row {
  int employees = 0;
  int mode = 0;
  bool pdf = false;
  double read = 0, run = 0, readCpu = 0, runCpu = 0, report = 0, pdfTime = 0, exchange = 0, peak = 0, privatePeak = 0;
  double catCpu = 0;  // account opening: the tables read and its exchange file written with cat
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  std::cerr << "scale_bench runs on POSIX systems only\n";
  return 1;
#else
  std::vector<int> sizes;
  int repeat = 3;
  std::string kept;
  std::vector<int> modes = {0, 1};
  std::vector<bool> pdfChoices = {false, true};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--mode" && i + 1 < argc) modes = {std::atoi(argv[++i]) == 1 ? 1 : 0};
    else if (arg == "--installations" && i + 1 < argc) kept = argv[++i];
    else if (arg == "--pdf" && i + 1 < argc) pdfChoices = {std::atoi(argv[++i]) == 1};
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const fs::path root =
      kept.empty() ? fs::temp_directory_path() / ("sirta-scale-" + std::to_string(getpid())) : fs::path(kept);

  std::printf("| employees | mode | PDF | tables read, s | run, s | run / read | tables read, CPU s | run, CPU s | "
              "run / read, CPU | report, s | PDF, s | exchange file, s | per employee, CPU ms | peak memory, MiB | "
              "peak own memory, MiB | cat reference, CPU s | run / cat, CPU |\n"
              "|---:|:---:|:---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  std::vector<Row> rows;
  int status = 0;
  for (int employees : sizes) {
    const std::string dir = (root / std::to_string(employees)).string() + "/";
    const std::string ready = dir + "generated.txt";
    if (!fs::exists(ready)) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
      sirta::sample::SampleOptions options;
      options.employees = employees;
      sirta::sample::WriteSampleInstallation(options, dir, true, false);
      std::ofstream(ready) << employees << "\n";
    }
    fs::copy_file(SIRTA_BANK_EXE, dir + "sirta-bank", fs::copy_options::overwrite_existing);
    for (int mode : modes)
      for (bool withPdf : pdfChoices) {
        std::vector<double> reads, runs, readCpus, runCpus, reports, pdfs, exchanges, peaks, privatePeaks, cats;
        for (int round = 0; round < repeat; ++round) {
          ReadAllTables(dir);  // warms the cache
          const auto start = Clock::now();
          const double cpuBefore = OwnCpuSeconds();
          ReadAllTables(dir);
          reads.push_back(SecondsSince(start));
          readCpus.push_back(OwnCpuSeconds() - cpuBefore);
          const Timing t = TimeRun(dir, mode, withPdf);
          if (t.status != 0) {
            std::fprintf(stderr, "run at %d employees, mode %d ended with status %d\n", employees, mode, t.status);
            status = 1;
          }
          runs.push_back(t.total);
          runCpus.push_back(t.cpu);
          reports.push_back(t.prepared - t.confirmed);
          pdfs.push_back(t.written - t.prepared);
          exchanges.push_back(t.total - t.asked);
          peaks.push_back(t.peakMib);
          privatePeaks.push_back(t.privateMib);
          // Measured right after the run, on the same warm cache.
          if (mode == 1) cats.push_back(CatReferenceCpu(dir));
        }
        Row row{employees,       mode,           withPdf,         Median(reads),
                Median(runs),    Median(readCpus), Median(runCpus), Median(reports),
                Median(pdfs),    Median(exchanges), *std::max_element(peaks.begin(), peaks.end()),
                *std::max_element(privatePeaks.begin(), privatePeaks.end())};
        if (!cats.empty()) row.catCpu = Median(cats);
        rows.push_back(row);
        std::printf("| %d | %d | %s | %.2f | %.2f | %.1f | %.2f | %.2f | %.1f | %.2f | %.2f | %.2f | %.4f | %.0f | %.0f |",
                    employees, mode, withPdf ? "yes" : "no", row.read, row.run, row.run / row.read, row.readCpu,
                    row.runCpu, row.runCpu / row.readCpu, row.report, row.pdfTime, row.exchange,
                    1000.0 * row.runCpu / employees, row.peak, row.privatePeak);
        if (row.catCpu > 0)
          std::printf(" %.2f | %.1f |\n", row.catCpu, row.runCpu / row.catCpu);
        else
          std::printf(" | |\n");
        std::fflush(stdout);
      }
    if (kept.empty()) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  }
  // Scaling: time per employee at the largest size against the smallest.
  std::printf("\n");
  for (int mode : {0, 1})
    for (bool withPdf : {false, true}) {
      const Row* smallest = nullptr;
      const Row* largest = nullptr;
      for (const Row& row : rows) {
        if (row.mode != mode || row.pdf != withPdf) continue;
        if (!smallest || row.employees < smallest->employees) smallest = &row;
        if (!largest || row.employees > largest->employees) largest = &row;
      }
      if (!smallest || smallest == largest) continue;
      const double ratio = (largest->run / largest->employees) / (smallest->run / smallest->employees);
      const double cpuRatio = (largest->runCpu / largest->employees) / (smallest->runCpu / smallest->employees);
      std::printf("mode %d, PDF %s: per employee at %d is %.2f times (CPU %.2f times) that at %d (goal <= 1.5); "
                  "run at %d is %.1f times (CPU %.1f times) reading its tables",
                  mode, withPdf ? "yes" : "no", largest->employees, ratio, cpuRatio, smallest->employees,
                  largest->employees, largest->run / largest->read, largest->runCpu / largest->readCpu);
      if (mode == 0)
        std::printf(" (goal <= 15 without the PDF)");
      else if (largest->catCpu > 0)
        std::printf(", CPU %.1f times the cat reference (goal <= 15 without the PDF)", largest->runCpu / largest->catCpu);
      std::printf("; peak own %.0f MiB (goal < 512)\n", largest->privatePeak);
    }
  if (kept.empty()) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  return status;
#endif
}
