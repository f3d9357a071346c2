// Whole runs with names that have no code-page form (bytes that are not
// UTF-8, characters the code page lacks) beside names that have one: the
// source is found, the listing is made under the very bytes the shell
// passed, and the console shows the name as the PC reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_qrf.h"

namespace {

using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

using Names = std::vector<std::string>;

struct NameRun {
  const char* what;
  Names args;
  Names entries;        // made before the run; a final slash makes a folder
  std::string keys;     // the answers typed
  std::string console;  // what the console shows of the names (on a pipe: UTF-8)
  std::string listing;  // the listing the run makes, as host bytes
  Names after;          // everything in the folder afterwards, one level deep
};

void PrintTo(const NameRun& c, std::ostream* os) {
  *os << c.what;
}

// The folder's entries and those of its folders, as "dir/name".
Names Everything(const std::string& path) {
  Names all;
  for (const std::string& name : ListDir(path)) {
    all.push_back(name);
    struct stat st;
    if (stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      for (const std::string& inner : ListDir(path + "/" + name)) all.push_back(name + "/" + inner);
  }
  return all;
}

class NamesWithoutACodePageForm : public testing::TestWithParam<NameRun> {};

TEST_P(NamesWithoutACodePageForm, ReachTheFileSystemAsTheShellPassedThem) {
  const NameRun& c = GetParam();
  ScratchDir dir;
  for (const std::string& entry : c.entries) {
    if (entry.back() == '/')
      mkdir((dir / entry).c_str(), 0755);
    else
      WriteFile(dir / entry, entry.ends_with(".pas") ? "x\r\n" : "earlier");
  }
  const auto run = RunQrf(c.args, {.directory = dir.Path(), .input = c.keys});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(c.console), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir / c.listing).rfind("     1 x\r\n", 0), 0u);
  EXPECT_EQ(Everything(dir.Path()), c.after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, NamesWithoutACodePageForm, testing::Values(
    NameRun{"a byte that is not UTF-8", {"\xE6"}, {"\xE6.pas"}, "",
            "Source file : \u00B5.PAS\r\nOutput file : \u00B5.QRF\r\n", "\xE6.QRF",
            {"\xE6.QRF", "\xE6.pas"}},
    NameRun{"a folder and a character the code page lacks", {"\u00E4/\u20AC.pas"},
            {"\u00E4/", "\u00E4/\u20AC.pas"}, "",
            "Source file : \u00E4/\u20AC.PAS\r\nOutput file : \u00E4/\u20AC.QRF\r\n",
            "\u00E4/\u20AC.QRF", {"\u00E4", "\u00E4/\u20AC.QRF", "\u00E4/\u20AC.pas"}},
    NameRun{"a folder that is not UTF-8", {"\xFF/x"}, {"\xFF/", "\xFF/x.pas"}, "",
            "Source file : \u00A0/X.PAS\r\n", "\xFF/X.QRF", {"\xFF", "\xFF/X.QRF", "\xFF/x.pas"}},
    NameRun{"a listing folder that is not UTF-8", {"demo", "\xE9t\xE9/out"},
            {"demo.pas", "\xE9t\xE9/"}, "", "Output file : \u0398T\u0398/OUT.QRF\r\n",
            "\xE9t\xE9/OUT.QRF", {"demo.pas", "\xE9t\xE9", "\xE9t\xE9/OUT.QRF"}},
    NameRun{"an earlier listing so named is offered and replaced", {"\xE6"},
            {"\xE6.pas", "\xE6.QRF"}, "y",
            "Output file \"\u00B5.QRF\" exists, Overwrite ? [Y,n,Esc] : Yes\r\n", "\xE6.QRF",
            {"\xE6.QRF", "\xE6.pas"}},
    NameRun{"characters the code page lacks in both names", {"\U0001F600", "\u20AC"},
            {"\U0001F600.pas"}, "",
            "Source file : \U0001F600.PAS\r\nOutput file : \u20AC.QRF\r\n", "\u20AC.QRF",
            {"\u20AC.QRF", "\U0001F600.pas"}},
    NameRun{"a name in the code page", {"pr\u00F8ve"}, {"pr\u00F8ve.pas"}, "",
            "Source file : PR\u00F8VE.PAS\r\n", "PR\u00F8VE.QRF",
            {"PR\u00F8VE.QRF", "pr\u00F8ve.pas"}}));
// clang-format on

}  // namespace
