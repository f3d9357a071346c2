#include "pc/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, ShowsPcGlyphsAndNordicLetters) {
  struct Case {
    unsigned char pc;
    const char* utf8;
  };
  const Case cases[] = {
      {0x01, "\u263A"}, {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x7F, "\u2302"}, {'A', "A"},
      {0x86, "\u00E5"}, {0x8F, "\u00C5"}, {0x91, "\u00E6"}, {0x9B, "\u00F8"}, {0x9D, "\u00D8"},
      {0xFA, "\u00B7"}, {0xC4, "\u2500"}, {0xDB, "\u2588"}, {0xAF, "\u00A4"}, {0x00, " "},
  };
  for (const Case& c : cases) {
    std::string out;
    Pc::AppendUtf8(out, c.pc);
    EXPECT_EQ(out, c.utf8) << int(c.pc);
  }
}

TEST(CodePage, HostTextEntersInTheCodePageWhereItCan) {
  EXPECT_EQ(Pc::HostToPc("pr\u00F8ve.pas"), "pr\x9Bve.pas");
  EXPECT_EQ(Pc::PcToHost("pr\x9Bve.pas"), "pr\u00F8ve.pas");
  // A name with a character the code page lacks passes through as bytes, both ways.
  const std::string foreign = "\u65E5\u672C.pas";
  EXPECT_EQ(Pc::HostToPc(foreign), foreign);
  EXPECT_EQ(Pc::PcToHost(foreign), foreign);
  // Malformed UTF-8 is kept as it is too.
  EXPECT_EQ(Pc::HostToPc("a\xFF"), "a\xFF");
}

// Each character has one spelling: only the shortest form converts, so a
// name converted and read back is the name it was.
TEST(CodePage, OnlyTheShortestFormOfACharacterConverts) {
  EXPECT_EQ(Pc::HostToPc("\xC2\xB5"), "\xE6");                      // the micro sign
  EXPECT_EQ(Pc::HostToPc("\xE0\x82\xB5"), "\xE0\x82\xB5");          // the same, overlong
  EXPECT_EQ(Pc::HostToPc("\xC1\x81x"), "\xC1\x81x");                // an overlong A
  EXPECT_EQ(Pc::HostToPc("\xED\xA0\x80"), "\xED\xA0\x80");          // a surrogate
  EXPECT_EQ(Pc::HostToPc("\xF4\x90\x80\x80"), "\xF4\x90\x80\x80");  // beyond U+10FFFF
}

TEST(CodePage, PcCharOfFindsTheByteOfEveryCharacterOfTheUpperHalf) {
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(Pc::PcCharOf(Pc::Cp865ToUnicode[b]), b) << b;
  // Characters of the lower half, the PC's glyphs of the control codes among
  // them, and characters the code page lacks have no byte here.
  for (char32_t c : {0x00u, 0x20u, 0x41u, 0x7Fu, 0x263Au, 0x2302u, 0x00A7u, 0x20ACu, 0x65E5u,
                     0xFFFFu, 0x10000u, 0x10FFFFu})
    EXPECT_EQ(Pc::PcCharOf(c), 0) << std::hex << static_cast<uint32_t>(c);
}

TEST(CodePage, PcToUtf8UndoesTheConversionOfEveryCharacter) {
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string pc(1, static_cast<char>(b));
    EXPECT_EQ(Pc::HostToPc(Pc::PcToUtf8(pc)), pc) << b;
  }
  // Unlike PcToHost, it never guesses that text came in unchanged.
  EXPECT_EQ(Pc::PcToUtf8("\xE2\x82\xAC"), "\u0393\u00E9\u00BC");
  EXPECT_EQ(Pc::PcToHost("\xE2\x82\xAC"), "\u20AC");
}

// Text shown to the host never holds a raw control byte: a name's ESC, CR
// or BEL is its glyph, in plain text, in code-page text and in text that
// came in unchanged.
TEST(CodePage, PcToHostShowsControlBytesAsTheirGlyphs) {
  EXPECT_EQ(Pc::PcToHost("a\x1B]0;x\x07"), "a\u2190]0;x\u2022");
  EXPECT_EQ(Pc::PcToHost("\r\n\b\x7F"), "\u266A\u25D9\u25D8\u2302");
  EXPECT_EQ(Pc::PcToHost("pr\x9Bve\x1B"), "pr\u00F8ve\u2190");
  EXPECT_EQ(Pc::PcToHost("\u65E5\x1B[6n"), "\u65E5\u2190[6n");
}

}  // namespace
