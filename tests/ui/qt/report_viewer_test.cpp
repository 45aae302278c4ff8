// The external viewer ShowFR: opens a prepared report named on its command
// line, relative to its working directory, and refuses a missing or damaged
// one with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "reports/prepared_report_file.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;

#ifdef SIRTA_SHOWFR_EXE
// Runs the viewer from inside `directory`, so file names on its command line resolve there, and
// sends its standard error to `errors`. Returns the exit code, or -1 when the viewer did not exit
// normally.
int RunViewer(const fs::path& directory, const std::string& arguments, const fs::path& errors) {
  std::string command = "cd '" + directory.string() + "' && '" SIRTA_SHOWFR_EXE "' " + arguments + " 2>'" +
                        errors.string() + "'";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the whole file as a string, or an empty string if it cannot be opened.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ReportViewer, ShowsAPreparedReportAndRefusesBadFiles) {
  const fs::path dir = fs::temp_directory_path() / ("sirta_viewer_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  PreparedReport report;
  report.title = "frRepPlBank";
  PreparedPage page;
  PreparedText text;
  text.left = 72;
  text.top = 140;
  text.width = 300;
  text.height = 20;
  text.lineHeight = 14.6;
  page.Add(text, Win1251("Реестр № 12"));
  report.pages.push_back(page);
  // A one-page report holding a single line of text, written as ved.frp for the viewer to open.
  WritePreparedReport(report, (dir / "ved.frp").string());
  { std::ofstream(dir / "bad.frp") << "sirta-prepared-report 1\nreport \"x\" pages=1\n"; }

  // On failure, the viewer's standard error is shown with the test.
  EXPECT_EQ(RunViewer(dir, "ved.frp --pdf out.pdf", dir / "err.txt"), 0) << ReadAll(dir / "err.txt");
  EXPECT_GT(fs::file_size(dir / "out.pdf"), 500u);

  // A missing file must give exit code 1 and a Russian message, and no PDF.
  EXPECT_EQ(RunViewer(dir, "missing.frp --pdf out2.pdf", dir / "err.txt"), 1);
  EXPECT_NE(ReadAll(dir / "err.txt").find("Не удалось открыть отчет"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out2.pdf"));

  // bad.frp has only a header and a report line claiming pages=1, with no page. The error must
  // name the file.
  EXPECT_EQ(RunViewer(dir, "bad.frp --pdf out3.pdf", dir / "err.txt"), 1);
  EXPECT_NE(ReadAll(dir / "err.txt").find("bad.frp"), std::string::npos);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
#endif

}  // namespace
}  // namespace sirta
