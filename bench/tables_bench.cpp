// Speed and memory of the table engine on a generated employee table.
// A timed run with its own main: writes SPIS.DBF with the employee table's
// structure, then measures and prints
//   - a filtered scan reading three fields per record against python3-dbfread
//     reading the same file (goal: at least 20 times faster) and against
//     reading the file's bytes once (goal: at most 3 times slower);
//   - creating an NTX index over every record's key against a plain sort of
//     pointers to the same keys in memory (goal: at most 2 times slower);
//   - the peak memory of the process (bounded by the index being built).
// Ends with status 1 when a goal is missed.
//
//   tables_bench [records] [--no-python] [--dir DIRECTORY]
//
// The index file is written to DIRECTORY (the system's temporary directory
// by default): on a slow disk its writing counts against the goal.
#define SIRTA_BENCH_OWN_MAIN 1

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "sample/installation.h"
#include "support/timing.h"
#include "tables/table.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace sirta;

namespace {

using test::SecondsSince;

long PeakMemoryMb() {
#ifdef __linux__
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
#else
  return -1;
#endif
}

void PutLe16(char* p, unsigned value) {
  p[0] = static_cast<char>(value & 0xFF);
  p[1] = static_cast<char>(value >> 8);
}

// Streams a SPIS.DBF of `records` employees: names in code page 866, every
// third one marked (INSERT = 1), every fiftieth deleted.
void WriteSpis(const std::string& path, long records) {
  const auto fields = sample::MakeEmptyInstallation().spis.fields;
  const unsigned headerLength = 32 + 32 * static_cast<unsigned>(fields.size()) + 1;
  unsigned recordLength = 1;
  std::vector<unsigned> offsets;
  for (const auto& field : fields) {
    offsets.push_back(recordLength);
    recordLength += static_cast<unsigned>(field.length);
  }
  std::string header(headerLength, '\0');
  header[0] = 0x03;
  header[1] = 110;
  header[2] = 1;
  header[3] = 1;
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  PutLe16(&header[8], headerLength);
  PutLe16(&header[10], recordLength);
  for (size_t i = 0; i < fields.size(); ++i) {
    char* descriptor = &header[32 + 32 * i];
    std::memcpy(descriptor, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
    descriptor[11] = fields[i].type;
    descriptor[16] = static_cast<char>(fields[i].length & 0xFF);
    descriptor[17] = static_cast<char>(fields[i].decimals);
  }
  header[headerLength - 1] = 0x0D;
  auto fieldIndex = [&](const char* name) {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == name) return i;
    std::fprintf(stderr, "no field %s\n", name);
    std::exit(2);
  };
  const size_t tab = fieldIndex("TAB_N"), shop = fieldIndex("SHOP"), surname = fieldIndex("SURNAME"),
               name = fieldIndex("NAME"), patron = fieldIndex("PATRON"), insert = fieldIndex("INSERT"),
               unic = fieldIndex("UNIC");
  const char* const surnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Лебедев",
                                  "Козлов", "Новиков", "Морозов", "Волков", "Соловьёв", "Васильев"};
  const char* const names[] = {"Иван", "Пётр", "Анна", "Мария", "Сергей", "Ольга", "Дмитрий"};
  std::vector<std::string> oemSurnames, oemNames;
  for (const char* s : surnames) oemSurnames.push_back(AnsiToOem(Win1251(s)));
  for (const char* s : names) oemNames.push_back(AnsiToOem(Win1251(s)));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::string buffer;
  std::string record(recordLength, ' ');
  auto put = [&](size_t field, const std::string& text) {
    std::memcpy(&record[offsets[field]], text.data(), std::min<size_t>(text.size(), fields[field].length));
  };
  for (long i = 0; i < records; ++i) {
    std::fill(record.begin(), record.end(), ' ');
    record[0] = i % 50 == 49 ? '*' : ' ';
    put(tab, std::to_string(i + 1));
    put(shop, std::to_string(i % 20));
    put(surname, oemSurnames[static_cast<size_t>(i * 7 % 13)] + std::to_string(i % 977));
    put(name, oemNames[static_cast<size_t>(i % 7)]);
    put(patron, oemNames[static_cast<size_t>(i * 3 % 7)]);
    record[offsets[insert]] = i % 3 == 0 ? '1' : '0';
    char unicText[16];
    std::snprintf(unicText, sizeof unicText, "%08ld", (i * 7919) % 100000000);
    put(unic, unicText);
    buffer += record;
    if (buffer.size() > (1 << 20)) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  buffer += '\x1A';
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

double ReadBytesOnce(const std::string& path, unsigned long& checksum) {
  auto start = std::chrono::steady_clock::now();
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  checksum = 0;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); i += 512) checksum += static_cast<unsigned char>(chunk[i]);
  }
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  long records = 1000000;
  bool python = true;
  fs::path base = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-python") == 0) python = false;
    else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) base = argv[++i];
    else records = std::atol(argv[i]);
  }
  const fs::path directory = base / ("sirta_tables_bench_" + std::to_string(records));
  fs::create_directories(directory);
  const std::string dbf = (directory / "SPIS.DBF").string();
  auto start = std::chrono::steady_clock::now();
  WriteSpis(dbf, records);
  std::printf("SPIS.DBF: %ld records, %.0f MB, written in %.2f s\n", records, fs::file_size(dbf) / 1048576.0,
              SecondsSince(start));

#ifdef __linux__
  sync();  // let the written table reach the disk before anything is timed
#endif
  unsigned long checksum = 0;
  ReadBytesOnce(dbf, checksum);  // warm the system's file cache
  double bytesOnce = 1e9;
  for (int run = 0; run < 3; ++run) bytesOnce = std::min(bytesOnce, ReadBytesOnce(dbf, checksum));

  Table table("ApTSpis");
  table.SetDirectory(directory.string());
  table.SetFileName("spis.dbf");
  table.Open();
  table.SetTranslation(true);
  // Each time is the best of three runs: the machine may be busy with others.
  table.SetFilter("INSERT = 1");
  double scan = 1e9;
  size_t visited = 0;
  size_t characters = 0;
  for (int run = 0; run < 3; ++run) {
    start = std::chrono::steady_clock::now();
    visited = 0;
    characters = 0;
    for (table.First(); !table.Eof(); table.Skip()) {
      characters +=
          table.FieldText("SURNAME").size() + table.FieldText("TAB_N").size() + table.FieldText("SHOP").size();
      ++visited;
    }
    scan = std::min(scan, SecondsSince(start));
  }
  table.SetFilter("");
  std::printf("filtered scan, 3 fields: %.3f s (%zu records, %zu characters); file bytes once: %.3f s\n", scan,
              visited, characters, bytesOnce);

  bool ok = true;
  const double scanToBytes = scan / bytesOnce;
  std::printf("ratio scan / bytes once: %.2f (goal <= 3)\n", scanToBytes);
  ok = ok && scanToBytes <= 3;

  if (python) {
    const std::string script = (directory / "scan.py").string();
    std::ofstream(script) << "import sys\nfrom dbfread import DBF\nn = 0\n"
                             "for r in DBF(sys.argv[1], encoding='cp866'):\n"
                             "    if r['INSERT'] == 1:\n"
                             "        s = r['SURNAME'] + r['TAB_N'] + r['SHOP']\n        n += 1\n"
                             "print(n)\n";
    start = std::chrono::steady_clock::now();
    std::string command = "/usr/bin/python3 " + script + " " + dbf + " > " + (directory / "py.txt").string();
    if (std::system(command.c_str()) == 0) {
      const double pythonTime = SecondsSince(start);
      std::printf("python3-dbfread scan: %.2f s; ratio python / ours: %.1f (goal >= 20)\n", pythonTime,
                  pythonTime / scan);
      ok = ok && pythonTime / scan >= 20;
    } else {
      std::printf("python3-dbfread is not available: comparison skipped\n");
    }
  }

  // Index creation against sorting the same keys.
  const std::string key = "UPPER(SURNAME+NAME+PATRON)";
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(records));
  table.SetTranslation(false);
  for (long number = 1; number <= records; ++number) {
    table.GoTo(number);
    std::string text = table.FieldText("SURNAME");
    text.resize(25, ' ');
    std::string name = table.FieldText("NAME");
    name.resize(17, ' ');
    std::string patron = table.FieldText("PATRON");
    patron.resize(20, ' ');
    keys.push_back(text + name + patron);
  }
  // The reference is a plain sort of pointers to the keys: no key is copied
  // or moved, as the index need not either.
  std::vector<const std::string*> pointers;
  pointers.reserve(keys.size());
  for (const std::string& k : keys) pointers.push_back(&k);
  double sortTime = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::vector<const std::string*> copy = pointers;
    start = std::chrono::steady_clock::now();
    std::sort(copy.begin(), copy.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    sortTime = std::min(sortTime, SecondsSince(start));
  }
  keys.clear();
  keys.shrink_to_fit();
  double createTime = 1e9;
  for (int run = 0; run < 3; ++run) {
    table.CloseAllIndexes();
    start = std::chrono::steady_clock::now();
    table.CreateIndex("spis_fio.ntx", key, false);
    createTime = std::min(createTime, SecondsSince(start));
  }
  std::printf("NTX on %s over %ld keys: %.3f s (%.0f MB); sorting pointers to the keys: %.3f s; ratio %.2f (goal <= 2)\n",
              key.c_str(), records, createTime, fs::file_size(directory / "spis_fio.ntx") / 1048576.0, sortTime,
              createTime / sortTime);
  ok = ok && createTime / sortTime <= 2;

  table.SetOrder(1);
  start = std::chrono::steady_clock::now();
  visited = 0;
  for (table.First(); !table.Eof(); table.Skip()) ++visited;
  std::printf("walk in index order: %.3f s (%zu records)\n", SecondsSince(start), visited);
  std::printf("peak memory: %ld MB (table file %.0f MB)\n", PeakMemoryMb(), fs::file_size(dbf) / 1048576.0);
  table.Close();
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  std::printf(ok ? "all goals met\n" : "a goal was missed\n");
  return ok ? 0 : 1;
}
