// make-installation: writes a sample payroll installation for trying the
// program out, for tests by hand and for benchmarks.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "common/codepage.h"
#include "sample/installation.h"

namespace {

// Exit status 2 marks a usage problem, apart from status 1, which main returns when an exception
// ends the run.
int Usage() {
  std::cerr << "usage: make-installation <programDir> [--employees N] [--seed S] [--organisation NAME]\n"
               "                         [--year Y] [--month M] [--no-indexes] [--no-skins]\n";
  return 2;
}

// Accepts the text only when std::stoll consumes all of it and the result lies in [low, high]; for
// example "12x" stops after 2 of 3 characters and is rejected.
long long ParseNumber(const std::string& option, const std::string& text, long long low, long long high) {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    // Non-numeric or out-of-range text makes stoll throw; resetting used routes it into the same
    // error message as trailing junk.
    used = 0;
  }
  if (used != text.size() || text.empty() || value < low || value > high)
    throw std::invalid_argument(option + " needs a number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

// The record count from a DBF header; -1 when the file cannot be read.
long long RecordCount(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  unsigned char header[8] = {};
  // A file shorter than the 8 header bytes, or one that cannot be opened, gives -1.
  if (!in.read(reinterpret_cast<char*>(header), 8)) return -1;
  // Bytes 4..7 hold the count little-endian, so 0x10 0x27 0x00 0x00 gives 10000; header[7] is
  // widened first so shifting it by 24 cannot overflow int.
  return header[4] | header[5] << 8 | header[6] << 16 | static_cast<long long>(header[7]) << 24;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sirta::sample;
  if (argc < 2) return Usage();
  std::string programDir;
  SampleOptions options;
  bool indexes = true, skins = true;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      // Consumes the following argument by advancing i, so the loop does not read that argument
      // again as an option; throws when the option is the last argument.
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
        return argv[++i];
      };
      // The ranges passed to ParseNumber keep every value within the type it is cast to.
      if (arg == "--employees") options.employees = static_cast<int>(ParseNumber(arg, value(), 0, 100000000));
      else if (arg == "--seed") options.seed = static_cast<std::uint32_t>(ParseNumber(arg, value(), 0, UINT32_MAX));
      else if (arg == "--organisation") options.organisation = sirta::Utf8ToAnsi(value());
      else if (arg == "--year") options.year = static_cast<int>(ParseNumber(arg, value(), 1998, 2099));
      else if (arg == "--month") options.month = static_cast<int>(ParseNumber(arg, value(), 1, 12));
      else if (arg == "--no-indexes") indexes = false;
      else if (arg == "--no-skins") skins = false;
      else if (arg == "--help" || arg == "-h") return Usage();
      else if (!arg.empty() && arg[0] == '-') throw std::invalid_argument("unknown option " + arg);
      else if (programDir.empty()) programDir = arg;
      else throw std::invalid_argument("more than one program directory: " + arg);
    }
    // Options given with no directory print usage instead of writing anything.
    if (programDir.empty()) return Usage();

    WriteSampleInstallation(options, programDir, indexes, skins);

    // The report builds the directory layout again from the year and programDir; it does not
    // receive that layout from the writer.
    Installation layout = MakeEmptyInstallation(options.year);
    InstallationPaths paths = PathsOf(layout, programDir);
    std::cout << "Sample installation in " << paths.programDir << "\n"
              << "  " << paths.programDir << "VELTA.INI, MYORG.INI\n"
              << "  " << paths.firmDir << "VELTA.INI\n";
    // Prints the header count of each table, or -1 when the file cannot be read.
    auto table = [&](const std::string& dir, const std::string& name) {
      std::cout << "  " << dir << name << ": " << RecordCount(dir + name) << " records\n";
    };
    table(paths.yearDir, "SPIS.DBF");
    table(paths.yearDir, "EXT_SPIS.DBF");
    table(paths.yearDir, "LEDGER.DBF");
    table(paths.workDir, "FIRMA.DBF");
    table(paths.workDir, "SHOP.DBF");
    table(paths.workDir, "SPR_YDER.DBF");
    table(paths.ankDir, "ANK.DBF");
    table(paths.kladrDir, "BIK.DBF");
    std::cout << "  exchange files go to " << paths.exchangeDir << "\n";
    // Only index files present on disk are listed, so the listing shows which indexes exist after
    // the run.
    for (const std::string& index : {paths.yearDir + "spis_fio.ntx", paths.yearDir + "spis_otf.ntx",
                                     paths.yearDir + "spis_uni.ntx", paths.yearDir + "ext_spis.ntx",
                                     paths.ankDir + "ank.ntx", paths.workDir + "SHOP.NTX"})
      if (std::filesystem::exists(std::filesystem::path(index))) std::cout << "  " << index << "\n";
    return 0;
  } catch (const std::exception& error) {
    // Bad options and write failures both end here with status 1.
    std::cerr << "make-installation: " << error.what() << "\n";
    return 1;
  }
}
