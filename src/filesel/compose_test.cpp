#include "filesel/compose.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ComposeCase {
  const char* typed;
  const char* defaultExt;
  const char* name;
  const char* ext;
};

void PrintTo(const ComposeCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

class ComposeName : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeName, SplitsAndCompletesTheName) {
  std::string name = GetParam().typed, ext = GetParam().defaultExt;
  Qrf::ComposeName(name, ext);
  EXPECT_EQ(name, GetParam().name);
  EXPECT_EQ(ext, GetParam().ext);
  // Composing the joined name again with the same (upper-case) default gives
  // the same parts.
  std::string again = name + ext, againExt = GetParam().defaultExt;
  Qrf::ComposeName(again, againExt);
  if (ext != "." && std::string(GetParam().defaultExt) != ".pas") {
    EXPECT_EQ(again, name);
    EXPECT_EQ(againExt, ext);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ComposeName,
    testing::Values(
        ComposeCase{"foo", ".PAS", "FOO", ".PAS"}, ComposeCase{"foo.inc", ".PAS", "FOO", ".INC"},
        ComposeCase{"c:\\work\\foo", ".PAS", "C:\\WORK\\FOO", ".PAS"},
        ComposeCase{"..\\src\\Main", ".PAS", "..\\SRC\\MAIN", ".PAS"},
        ComposeCase{"a.dir\\foo", ".PAS", "A.DIR\\FOO", ".PAS"},
        ComposeCase{"\\foo", ".PAS", "\\FOO", ".PAS"},
        ComposeCase{"c:foo", ".PAS", "C:FOO", ".PAS"}, ComposeCase{"foo.", ".PAS", "FOO", "."},
        ComposeCase{"foo.bar.pas", ".PAS", "FOO.BAR", ".PAS"},
        ComposeCase{"c:\\out\\", ".QRF", "C:\\OUT\\", ".QRF"},
        ComposeCase{"FOO.BAR", ".QRF", "FOO", ".BAR"}, ComposeCase{"", ".PAS", "", ".PAS"}));

INSTANTIATE_TEST_SUITE_P(EdgeCases, ComposeName,
                         testing::Values(
                             // Only a to z are upper-cased; the default extension stays as given.
                             ComposeCase{"\x86rlig", ".pas", "\x86RLIG", ".pas"},
                             ComposeCase{"x.Inc", ".PAS", "X", ".INC"},
                             // Full stops in the directory never count.
                             ComposeCase{"v1.2\\prog", ".PAS", "V1.2\\PROG", ".PAS"},
                             // The slash separates directories like the backslash.
                             ComposeCase{"../src.d/foo", ".PAS", "../SRC.D/FOO", ".PAS"},
                             ComposeCase{"/usr/src/prog.pp", ".PAS", "/USR/SRC/PROG", ".PP"},
                             ComposeCase{"out/", ".QRF", "OUT/", ".QRF"},
                             ComposeCase{"a\\b/c.d\\e", ".PAS", "A\\B/C.D\\E", ".PAS"},
                             // A typed extension of more than three letters is kept whole.
                             ComposeCase{"foo.pascal", ".PAS", "FOO", ".PASCAL"},
                             ComposeCase{".hidden", ".PAS", "", ".HIDDEN"}));

}  // namespace
