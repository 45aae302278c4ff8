// Tables written by an independent xBase writer (Debian's python3-dbf).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/codepage.h"
#include "tables/support/table_fixture.h"
#include "tables/table.h"

namespace sirta {
namespace {

// A Python with the dbf module: the system one first (a private Python may lack it).
std::string PythonWithDbf() {
  // The system interpreter is tried before whatever python3 is first on PATH, and the first one
  // whose silenced "import dbf" exits with status 0 is returned.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string command = std::string(python) + " -c \"import dbf\" >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return python;
  }
  // An empty result means no interpreter can import dbf, and the test skips instead of failing.
  return {};
}

TEST(InteropTest, ReadsATableWrittenByPythonDbf) {
  const std::string python = PythonWithDbf();
  if (python.empty()) GTEST_SKIP() << "python3-dbf is not installed";
  test::TempDir dir;
  const std::string script = dir.File("write.py");
  // The script writes four cp866 dBASE III rows and then marks the third deleted, so a reader
  // should meet only records 1, 2 and 4.
  std::ofstream(script) << "# -*- coding: utf-8 -*-\n"
                           "import dbf, datetime, sys\n"
                           "t = dbf.Table(sys.argv[1], 'SURNAME C(20); SUMMA N(12,2); BORN D; REZIDENT L; "
                           "KOD N(5,0)', codepage='cp866', dbf_type='db3')\n"
                           "t.open(dbf.READ_WRITE)\n"
                           "t.append((u'Иванов', 12345.67, datetime.date(1980, 1, 2), True, 7))\n"
                           "t.append((u'Ёлкина', -3.25, None, False, -12))\n"
                           "t.append((u'Deleted', 1, None, False, 0))\n"
                           "t.append((u'Петров', 0, datetime.date(2000, 2, 29), True, 99999))\n"
                           "dbf.delete(t[2])\n"
                           "t.close()\n";
  const std::string command = python + " " + script + " " + dir.File("PY.DBF");
  ASSERT_EQ(std::system(command.c_str()), 0);

  Table table("ApTPy");
  table.SetDirectory(dir.Path());
  table.SetFileName("py.dbf");
  table.Open();
  // The expected surnames below are Windows-1251 while the file holds cp866, so these comparisons
  // depend on the translation switched on here.
  table.SetTranslation(true);
  struct Row {
    long record;
    std::string surname;
    std::int64_t ticks;
    DayNumber born;
    bool rezident;
    std::int64_t kod;
  };
  // Money keeps four decimals, so 12345.67 gives 123456700 ticks and -3.25 gives -32500; the
  // missing date of the second row reads as day 0.
  const Row rows[] = {{1, Win1251("Иванов"), 123456700, ToDayNumber(1980, 1, 2), true, 7},
                      {2, Win1251("Ёлкина"), -32500, 0, false, -12},
                      {4, Win1251("Петров"), 0, ToDayNumber(2000, 2, 29), true, 99999}};
  table.First();
  for (const auto& row : rows) {
    ASSERT_FALSE(table.Eof());
    EXPECT_EQ(table.RecNo(), row.record);
    EXPECT_EQ(table.FieldText("SURNAME"), row.surname);
    EXPECT_EQ(table.FieldMoney("SUMMA").Ticks(), row.ticks);
    EXPECT_EQ(table.FieldDate("BORN"), row.born);
    EXPECT_EQ(table.FieldLogical("REZIDENT"), row.rezident);
    EXPECT_EQ(table.FieldInteger("KOD"), row.kod);
    table.Skip();
  }
  // The walk passes over deleted record 3 and ends after record 4.
  EXPECT_TRUE(table.Eof());

  // A seek on the partial upper-case key "ПЕТ" finds Петров, record 4.
  table.CreateIndex("py.ntx", "UPPER(SURNAME)", false);
  table.SetOrder(1);
  ASSERT_TRUE(table.Seek(Win1251("ПЕТ")));
  EXPECT_EQ(table.RecNo(), 4);
}

}  // namespace
}  // namespace sirta
