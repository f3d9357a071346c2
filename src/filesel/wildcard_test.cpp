// Wildcard specifications: the PC's matching of a name against a pattern,
// and the files of a folder that a specification stands for.
#include "filesel/wildcard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ScratchDir;
using QrfTest::WriteFile;

TEST(Wildcard, MatchesAsThePcDoes) {
  struct Case {
    const char* pattern;  // as composed: with its extension
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      // Letters without regard to case, in both parts.
      {"DEMO.PAS", "demo.pas", true},
      {"DEMO.PAS", "Demo.Pas", true},
      {"DEMO.PAS", "demo.pa", false},
      {"DEMO.PAS", "demos.pas", false},
      // "*" takes the rest of its part, and what follows it there is of no
      // account.
      {"*.PAS", "demo.pas", true},
      {"*.PAS", "demo.p", false},
      {"*.PAS", ".pas", false},  // a hidden file
      {"D*.PAS", "demo.pas", true},
      {"D*.PAS", "d.pas", true},
      {"D*.PAS", "xdemo.pas", false},
      {"D*O.PAS", "dxyz.pas", true},
      {"*.P*", "demo.pp", true},
      {"*.P*", "demo.p", true},
      {"*.P*", "demo", false},
      {"*.*", "demo", true},
      {"*.*", "demo.pas", true},
      {"*.*", "a.b.c", true},
      // "?" is one character, or none at the end of its part.
      {"DEM?.PAS", "demo.pas", true},
      {"DEM?.PAS", "dem.pas", true},
      {"DEM?.PAS", "demos.pas", false},
      {"D?MO.PAS", "dmo.pas", false},
      {"????.PAS", "ab.pas", true},
      {"DEMO.P?S", "demo.pas", true},
      {"DEMO.P?S", "demo.ps", false},
      {"DEMO.PA?", "demo.pa", true},
      // No extension: "*." is the files without one.
      {"*.", "readme", true},
      {"*.", "readme.txt", false},
      {"*.", "readme.", true},
      // The extension is behind the last full stop.
      {"*.PAS", "unit.old.pas", true},
      {"UNIT.*", "unit.old.pas", false},
      {"UNIT.OLD.*", "unit.old.pas", true},
      // Hidden files never match, as on the PC.
      {"*.*", ".profile", false},
      {".*", ".profile", false},
      {"?PROFILE.*", ".profile", false},
      // Characters of the code page's upper half stand as themselves.
      {"\x91*.PAS", "\x91x.pas", true},
      {"\x91*.PAS", "\x92x.pas", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Qrf::WildcardMatches(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
}

TEST(Wildcard, ComposesTheDefaultExtensionAsForOneName) {
  EXPECT_EQ(Qrf::ComposedSpecification("*"), "*.PAS");
  EXPECT_EQ(Qrf::ComposedSpecification("src/d*"), "SRC/D*.PAS");
  EXPECT_EQ(Qrf::ComposedSpecification("src\\*.*"), "SRC\\*.*");
  EXPECT_EQ(Qrf::ComposedSpecification("*."), "*.");
  EXPECT_EQ(Qrf::ComposedSpecification("a?.pp"), "A?.PP");
}

class WildcardFolder : public QrfTest::PlatformTest {};

TEST_F(WildcardFolder, ListsTheMatchingFilesInNameOrderEachOnce) {
  ScratchDir dir;
  mkdir((dir / "src").c_str(), 0755);
  for (const char* name : {"b.pas", "A.PAS", "c.Pas", "d.pp", "readme", ".hidden.pas", "a.pas"})
    WriteFile(dir / ("src/" + std::string(name)), "x\r\n");
  // Folders never match, nor does a link to one; a link to a file does.
  mkdir((dir / "src/folder.pas").c_str(), 0755);
  ASSERT_EQ(symlink("folder.pas", (dir / "src/dirlink.pas").c_str()), 0);
  ASSERT_EQ(symlink("b.pas", (dir / "src/link.pas").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "src/dangling.pas").c_str()), 0);
  QrfTest::InDirectory in(dir.Path());
  struct Case {
    const char* spec;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      // "a.pas" and "A.PAS" are one name for the PC.
      {"src/*", {"SRC/A.PAS", "SRC/B.PAS", "SRC/C.PAS", "SRC/LINK.PAS"}},
      {"SRC/*.pas", {"SRC/A.PAS", "SRC/B.PAS", "SRC/C.PAS", "SRC/LINK.PAS"}},
      {"src/?.p*", {"SRC/A.PAS", "SRC/B.PAS", "SRC/C.PAS", "SRC/D.PP"}},
      {"src/*.", {"SRC/README."}},
      {"src/.*", {}},
      {"src/z*", {}},
      {"nowhere/*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Qrf::ExpandWildcard(c.spec), c.sources) << c.spec;
}

}  // namespace
