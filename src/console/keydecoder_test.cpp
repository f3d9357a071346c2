/*
 * Feeds byte strings, as terminals or pipes send them, into KeyDecoder and compares the BIOS bytes
 * that come out. Most cases go through Decode, which builds a new decoder, feeds it once and then
 * flushes it as if the timeout had passed; ExpectKeys and ExpectKeysAlone run tables of cases over
 * it. Tests about split input, timeouts and terminal replies drive a decoder by hand, because
 * there the order of Feed, FlushOnTimeout and ExpectReplies is what matters. The expected scan
 * codes are written as plain numbers instead of being taken from the decoder's tables, so a wrong
 * table entry shows up as a failure.
 */
#include "console/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Console::KeyDecoder;
using Console::KeyDecoderSetup;
using Console::TerminalFamily;
using namespace std::string_literals;

// The BIOS bytes of an extended key.
std::string Ext(int scanCode) {
  // The s suffix keeps the NUL: a plain "\0" literal would convert to an empty string and the
  // leading 0 of the key would be lost.
  return "\0"s + static_cast<char>(scanCode);
}

// The Escape key followed by `bios`.
std::string EscapeThen(const std::string& bios) {
  std::string out(1, '\x1b');
  out += bios;
  return out;
}

// What the decoder makes of `bytes` when nothing follows them.
std::string Decode(std::string_view bytes, const KeyDecoderSetup& setup = {}) {
  // A new decoder for each call, so no held byte, carriage-return flag or reply setting passes
  // from one case to the next.
  KeyDecoder decoder(setup);
  std::string bios;
  decoder.Feed(bytes, bios);
  decoder.FlushOnTimeout(bios);
  // A flush leaves bytes held only inside a terminal's reply, and that state cannot be reached
  // here because ExpectReplies is not called.
  EXPECT_FALSE(decoder.Pending());
  return bios;
}

// Both byte fields are std::string because an extended key contains a 0 byte. Input with a NUL
// must be given with the s suffix, or it ends at that NUL.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::string bios;
};

// Cases here must be complete, or be broken off by a following x. A lone ESC does not qualify:
// with x behind it, it becomes Alt-x, one key instead of two.
void ExpectKeys(const std::vector<KeyCase>& cases, const KeyDecoderSetup& setup = {}) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes, setup), c.bios) << c.name;
    // Each sequence ends where it should: nothing of it is left to spoil
    // the key behind it.
    EXPECT_EQ(Decode(c.bytes + "x", setup), c.bios + "x") << c.name << " then x";
  }
}

// Cases whose meaning depends on nothing following within the timeout.
void ExpectKeysAlone(const std::vector<KeyCase>& cases) {
  // No x is added here, since it would change the meaning: ESC [ alone is Alt-[, but ESC [ x is an
  // unknown sequence and gives nothing.
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.bios) << c.name;
}

TEST(KeyDecoder, XtermCursorKeysInBothCursorModes) {
  // The keypad cases index KeypadChars from 'j': 'p' is 6 places on, which is '0', and 'k' is 1
  // place on, which is '+'.
  ExpectKeys({
      {"Up", "\x1b[A", Ext(72)},        {"Down", "\x1b[B", Ext(80)},
      {"Right", "\x1b[C", Ext(77)},     {"Left", "\x1b[D", Ext(75)},
      {"Home", "\x1b[H", Ext(71)},      {"End", "\x1b[F", Ext(79)},
      {"app Up", "\x1bOA", Ext(72)},    {"app Down", "\x1bOB", Ext(80)},
      {"app Right", "\x1bOC", Ext(77)}, {"app Left", "\x1bOD", Ext(75)},
      {"app Home", "\x1bOH", Ext(71)},  {"app End", "\x1bOF", Ext(79)},
      {"Ins", "\x1b[2~", Ext(82)},      {"Del", "\x1b[3~", Ext(83)},
      {"PgUp", "\x1b[5~", Ext(73)},     {"PgDn", "\x1b[6~", Ext(81)},
      {"Shift-Tab", "\x1b[Z", Ext(15)}, {"keypad Enter", "\x1bOM", "\r"},
      {"keypad 0", "\x1bOp", "0"},      {"keypad plus", "\x1bOk", "+"},
  });
}

TEST(KeyDecoder, XtermModifiers) {
  // The modifier parameter is 1 plus the modifier bits. So 5 is Ctrl (4), and 6 is Shift and Ctrl
  // (1 + 4), where Ctrl wins and Left gives 115. 17 lies beyond the accepted 16, so the key is
  // dropped rather than taken as a plain Left. In the old form ESC O 5 C the only number is the
  // modifier.
  ExpectKeys({
      {"Ctrl-Left", "\x1b[1;5D", Ext(115)},
      {"Ctrl-Right", "\x1b[1;5C", Ext(116)},
      {"Ctrl-End", "\x1b[1;5F", Ext(117)},
      {"Ctrl-PgDn", "\x1b[6;5~", Ext(118)},
      {"Ctrl-Home", "\x1b[1;5H", Ext(119)},
      {"Ctrl-PgUp", "\x1b[5;5~", Ext(132)},
      {"app-mode Ctrl-Right, old form", "\x1bO5C", Ext(116)},
      {"Shift leaves a cursor key as it is", "\x1b[1;2A", Ext(72)},
      {"Shift-Del", "\x1b[3;2~", Ext(83)},
      {"Ctrl-Shift-Left is Ctrl-Left", "\x1b[1;6D", Ext(115)},
      // Keys the PC has no code for are dropped.
      {"Ctrl-Up", "\x1b[1;5A", ""},
      {"Alt-Left", "\x1b[1;3D", ""},
      {"Ctrl-Ins", "\x1b[2;5~", ""},
      {"Super-Left", "\x1b[1;17D", ""},
  });
}

TEST(KeyDecoder, XtermFunctionKeys) {
  // F1 to F10 run on from 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt, but F11 and F12
  // have separate pairs from 133 on. Parameter 9 is bit 8, Meta, which counts as Alt; 7 is Alt and
  // Ctrl, where Alt wins, so F2 gives 104 + 1 = 105.
  ExpectKeys({
      {"F1", "\x1bOP", Ext(59)},
      {"F2", "\x1bOQ", Ext(60)},
      {"F3", "\x1bOR", Ext(61)},
      {"F4", "\x1bOS", Ext(62)},
      {"F5", "\x1b[15~", Ext(63)},
      {"F6", "\x1b[17~", Ext(64)},
      {"F7", "\x1b[18~", Ext(65)},
      {"F8", "\x1b[19~", Ext(66)},
      {"F9", "\x1b[20~", Ext(67)},
      {"F10", "\x1b[21~", Ext(68)},
      {"F11", "\x1b[23~", Ext(133)},
      {"F12", "\x1b[24~", Ext(134)},
      {"Shift-F1", "\x1b[1;2P", Ext(84)},
      {"Shift-F4", "\x1b[1;2S", Ext(87)},
      {"Shift-F5", "\x1b[15;2~", Ext(88)},
      {"Shift-F10", "\x1b[21;2~", Ext(93)},
      {"Shift-F11", "\x1b[23;2~", Ext(135)},
      {"Shift-F12", "\x1b[24;2~", Ext(136)},
      {"Ctrl-F1", "\x1b[1;5P", Ext(94)},
      {"Ctrl-F10", "\x1b[21;5~", Ext(103)},
      {"Ctrl-F11", "\x1b[23;5~", Ext(137)},
      {"Ctrl-F12", "\x1b[24;5~", Ext(138)},
      {"Alt-F1", "\x1b[1;3P", Ext(104)},
      {"Alt-F10", "\x1b[21;3~", Ext(113)},
      {"Alt-F11", "\x1b[23;3~", Ext(139)},
      {"Alt-F12", "\x1b[24;3~", Ext(140)},
      {"Meta-F1 as Alt-F1", "\x1b[1;9P", Ext(104)},
      {"Shift-F1, old form", "\x1bO2P", Ext(84)},
      // The BIOS gives Alt precedence over Ctrl, and Ctrl over Shift.
      {"Ctrl-Shift-F1", "\x1b[1;6P", Ext(94)},
      {"Ctrl-Alt-F2", "\x1b[1;7Q", Ext(105)},
  });
}

TEST(KeyDecoder, Vt220Keys) {
  // The default family is Xterm, so 25 means Shift-F3 (84 + 2 = 86); LinuxConsoleKeys expects
  // another key for the same bytes.
  ExpectKeys({
      {"Find as Home", "\x1b[1~", Ext(71)},
      {"Select as End", "\x1b[4~", Ext(79)},
      {"F1", "\x1b[11~", Ext(59)},
      {"F2", "\x1b[12~", Ext(60)},
      {"F3", "\x1b[13~", Ext(61)},
      {"F4", "\x1b[14~", Ext(62)},
      {"F13 as Shift-F3", "\x1b[25~", Ext(86)},
      {"F20 as Shift-F10", "\x1b[34~", Ext(93)},
  });
}

TEST(KeyDecoder, TmuxAndScreenKeys) {
  // Both hand keys on in the xterm forms, with Home and End as VT220 keys.
  ExpectKeys({
      {"Home", "\x1b[1~", Ext(71)},
      {"End", "\x1b[4~", Ext(79)},
      {"Up", "\x1bOA", Ext(72)},
      {"F1", "\x1bOP", Ext(59)},
      {"Ctrl-Right", "\x1b[1;5C", Ext(116)},
      {"Shift-F5", "\x1b[15;2~", Ext(88)},
  });
}

TEST(KeyDecoder, RxvtKeys) {
  // The closing byte carries the modifier: $ is Shift, ^ Ctrl, @ both. It adds to what the row
  // implies: 25 already stands for Shift-F3, ^ adds Ctrl, and Ctrl wins, giving 94 + 2 = 96. The
  // added x also proves that $ ends the key at once instead of waiting as an intermediate for a
  // final byte.
  ExpectKeys(
      {
          {"Home", "\x1b[7~", Ext(71)},
          {"End", "\x1b[8~", Ext(79)},
          {"Shift-Ins", "\x1b[2$", Ext(82)},
          {"Shift-Del", "\x1b[3$", Ext(83)},
          {"Shift-Home", "\x1b[7$", Ext(71)},
          {"Ctrl-Home", "\x1b[7^", Ext(119)},
          {"Ctrl-End", "\x1b[8^", Ext(117)},
          {"Ctrl-PgUp", "\x1b[5^", Ext(132)},
          {"Ctrl-PgDn", "\x1b[6^", Ext(118)},
          {"Shift-Up", "\x1b[a", Ext(72)},
          {"Shift-Left", "\x1b[d", Ext(75)},
          {"Ctrl-Left", "\x1bOd", Ext(115)},
          {"Ctrl-Right", "\x1bOc", Ext(116)},
          {"Ctrl-Up", "\x1bOa", ""},
          {"F1", "\x1b[11~", Ext(59)},
          {"Shift-F3", "\x1b[25~", Ext(86)},
          {"Shift-F10", "\x1b[34~", Ext(93)},
          {"Shift-F11", "\x1b[23$", Ext(135)},
          {"Shift-F12", "\x1b[24$", Ext(136)},
          {"Ctrl-F1", "\x1b[11^", Ext(94)},
          {"Ctrl-F12", "\x1b[24^", Ext(138)},
          {"Ctrl-Shift-F3", "\x1b[25^", Ext(96)},
          {"Ctrl-Shift-F11", "\x1b[23@", Ext(137)},
          {"Alt-F1", "\x1b\x1b[11~", Ext(104)},
          {"Alt-Up", "\x1b\x1b[A", ""},
      },
      {.family = TerminalFamily::Rxvt});
}

TEST(KeyDecoder, LinuxConsoleKeys) {
  // Behind ESC [ [ only A to E name keys; F is still consumed as the final byte, so it does not
  // turn up as a typed letter. The family setting makes 25 Shift-F1 (84) here, and 34 Shift-F8 (84
  // + 7 = 91).
  ExpectKeys(
      {
          {"F1", "\x1b[[A", Ext(59)},
          {"F2", "\x1b[[B", Ext(60)},
          {"F3", "\x1b[[C", Ext(61)},
          {"F4", "\x1b[[D", Ext(62)},
          {"F5", "\x1b[[E", Ext(63)},
          {"F6", "\x1b[17~", Ext(64)},
          {"F12", "\x1b[24~", Ext(134)},
          {"Home", "\x1b[1~", Ext(71)},
          {"End", "\x1b[4~", Ext(79)},
          {"Shift-F1", "\x1b[25~", Ext(84)},
          {"Shift-F2", "\x1b[26~", Ext(85)},
          {"Shift-F3", "\x1b[28~", Ext(86)},
          {"Shift-F8", "\x1b[34~", Ext(91)},
          {"no F6 behind the brackets", "\x1b[[F", ""},
      },
      {.family = TerminalFamily::LinuxConsole});
}

TEST(KeyDecoder, StEditingKeysOutsideKeypadMode) {
  // The parameter tells these from other keys with the same final byte: ESC [ P without a number
  // is Del, while ESC [ 1 ; 2 P is Shift-F1.
  ExpectKeys({
      {"Del", "\x1b[P", Ext(83)},
      {"Ins", "\x1b[4h", Ext(82)},
      {"Shift-Home", "\x1b[2J", Ext(71)},
      {"Ctrl-End", "\x1b[J", Ext(117)},
  });
}

TEST(KeyDecoder, AltWithALetterGivesTheLettersScanCode) {
  // The letters in the order of their scan codes: three rows of the keyboard.
  const struct {
    const char* letters;
    int first;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  // Decode is called directly because capital O also begins SS3: it becomes Alt-O (16 + 8 = 24)
  // only at the flush. With an x behind it, ESC O x would be the keypad's 8.
  for (const auto& row : rows) {
    for (int i = 0; row.letters[i]; ++i) {
      const char letter = row.letters[i];
      // In ASCII a capital lies 32 below its small letter; both must give the same scan code.
      const char capital = static_cast<char>(letter - 32);
      EXPECT_EQ(Decode("\x1b"s + letter), Ext(row.first + i)) << letter;
      EXPECT_EQ(Decode("\x1b"s + capital), Ext(row.first + i)) << capital;
    }
  }
}

TEST(KeyDecoder, AltWithADigitOrPunctuation) {
  // Keyboard order, with 0 last: 1 gives 120 and 0 gives 129, just before minus at 130.
  const std::string digits = "1234567890";
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Decode("\x1b"s + digits[static_cast<size_t>(i)]), Ext(120 + i)) << digits[i];
  // The shifted character counts as its key, so ! gives the code of 1. For the character beyond
  // ASCII, both UTF-8 bytes have to be consumed, which the x added behind them confirms.
  ExpectKeys({
      {"Alt-minus", "\x1b-", Ext(130)},
      {"Alt-equals", "\x1b=", Ext(131)},
      {"Alt-!", "\x1b!", Ext(120)},
      {"Alt-Space", "\x1b ", " "},
      {"Alt with a character beyond ASCII", "\x1b\xc3\xb8", ""},
      {"Alt with a control key", "\x1b\x01", ""},
  });
}

TEST(KeyDecoder, ControlBytes) {
  // With the default erase byte 127, 7Fh is turned into 8, while Ctrl-H passes through as the
  // control code 8 it already is.
  ExpectKeys({
      {"Enter", "\r", "\r"},
      {"erase byte as Backspace", "\x7f", "\b"},
      {"Ctrl-H as Backspace", "\b", "\b"},
      {"Tab", "\t", "\t"},
      {"Ctrl-C", "\x03", "\x03"},
      {"Ctrl-J", "\n", "\n"},
      {"Ctrl-Space", "\0"s, Ext(3)},
      {"Ctrl-Space does not take the key behind it", "\0y"s, Ext(3) + "y"},
  });
  // A terminal whose erase byte is Ctrl-H sends 7Fh for the Ctrl-Backspace.
  ExpectKeys({{"erase Ctrl-H", "\b", "\b"}, {"DEL", "\x7f", "\x7f"}}, {.eraseByte = 8});
}

TEST(KeyDecoder, LineEndsFromAPipeAreEnter) {
  // Only a line feed directly behind a carriage return is swallowed, so CR LF gives one Enter but
  // two equal line ends give two.
  ExpectKeys(
      {
          {"line feed", "y\n", "y\r"},
          {"carriage return", "y\r", "y\r"},
          {"CR LF is one Enter", "y\r\n", "y\r"},
          {"two line feeds", "\n\n", "\r\r"},
          {"two carriage returns", "\r\r", "\r\r"},
          {"Backspace", "\x7f", "\b"},
      },
      {.fromPipe = true});
}

TEST(KeyDecoder, EscapeAloneAfterTheTimeout) {
  KeyDecoder decoder;
  std::string bios;
  decoder.Feed("\x1b", bios);
  EXPECT_EQ(bios, "");
  EXPECT_TRUE(decoder.Pending());
  decoder.FlushOnTimeout(bios);
  EXPECT_EQ(bios, "\x1b");
  EXPECT_FALSE(decoder.Pending());
  // With three ESCs, the third byte releases the first as an Escape key and is then taken again,
  // leaving two held for the flush to release.
  ExpectKeysAlone({
      {"ESC ESC: two Escapes", "\x1b\x1b", "\x1b\x1b"},
      {"three", "\x1b\x1b\x1b", "\x1b\x1b\x1b"},
      {"Escape, then Alt-x", "\x1b\x1bx", EscapeThen(Ext(45))},
      {"Alt-[ when nothing follows", "\x1b[", Ext(26)},
      {"Alt-O when nothing follows", "\x1bO", Ext(24)},
      {"Escape and Alt-[", "\x1b\x1b[", EscapeThen(Ext(26))},
  });
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneKey) {
  const std::vector<std::vector<std::string>> splits = {
      {"\x1b", "[A"}, {"\x1b[", "A"},   {"\x1b", "[", "1", ";", "5", "C"},
      {"\x1bO", "P"}, {"\x1b[2", "4~"}, {"\x1b\x1b", "[11~"},
      {"\x1b[", "[A"}};
  // Matched to splits by index, so an entry added to one list needs its counterpart at the same
  // place in the other.
  const std::vector<std::string> keys = {Ext(72),  Ext(72),  Ext(116), Ext(59),
                                         Ext(134), Ext(104), Ext(59)};
  for (size_t i = 0; i < splits.size(); ++i) {
    KeyDecoder decoder;
    std::string bios;
    // Each part but the last must produce nothing and leave the decoder pending; a key given out
    // early would be a wrong one.
    for (size_t part = 0; part + 1 < splits[i].size(); ++part) {
      decoder.Feed(splits[i][part], bios);
      EXPECT_EQ(bios, "") << i;
      EXPECT_TRUE(decoder.Pending()) << i;
    }
    decoder.Feed(splits[i].back(), bios);
    EXPECT_EQ(bios, keys[i]) << i;
    EXPECT_FALSE(decoder.Pending()) << i;
  }
}

TEST(KeyDecoder, AnUnfinishedSequenceIsDroppedAtTheTimeout) {
  KeyDecoder decoder;
  std::string bios;
  decoder.Feed("\x1b[1;5", bios);
  // The flush must also forget the collected 1;5, or the C behind it would complete Ctrl-Right.
  decoder.FlushOnTimeout(bios);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("C", bios);  // arrives too late: a key of its own
  EXPECT_EQ(bios, "C");
}

TEST(KeyDecoder, UnknownAndOverlongSequencesGiveNothing) {
  // The huge number fits the 16-byte buffer but stops growing once it reaches 1000 or more: its
  // nines end at 9999, which matches no row, and it cannot wrap round to a valid one. The 200-byte
  // cases outgrow the buffer instead; their remaining bytes are still consumed up to the final
  // byte.
  ExpectKeys({
      {"unknown number", "\x1b[99~", ""},
      {"unknown final", "\x1b[1;5X", ""},
      {"keypad 5", "\x1b[E", ""},
      {"three parameters", "\x1b[38;5;1m", ""},
      {"sub-parameters", "\x1b[1:5A", ""},
      {"an intermediate", "\x1b[1 q", ""},
      {"a parameter behind an intermediate", "\x1b[ 1A", ""},
      {"private parameters", "\x1b[>0;1;2c", ""},
      {"a mouse report", "\x1b[<0;12;5M", ""},
      {"a huge number", "\x1b[99999999999999~", ""},
      {"overlong", "\x1b[" + std::string(200, '1') + "~", ""},
      {"overlong intermediates", "\x1b[" + std::string(200, ' ') + "A", ""},
      {"unknown SS3", "\x1bOz", ""},
      {"bracketed-paste markers", "\x1b[200~\x1b[201~", ""},
      {"device attributes", "\x1b[?1;2c", ""},
  });
}

TEST(KeyDecoder, ABrokenOffSequenceLeavesTheByteThatBrokeIt) {
  // A byte that cannot continue the sequence ends it and is decoded again from the ground state,
  // so the next key is not lost with the broken one.
  ExpectKeys({
      {"ESC begins anew", "\x1b[1;\x1b[A", Ext(72)},
      {"a carriage return", "\x1b[12\r", "\r"},
      {"a character beyond ASCII", "\x1b[1\xc3\xb8", "\x9b"},
  });
}

TEST(KeyDecoder, PastedTextArrivesAsTypedKeys) {
  // The two markers give nothing and the text between them is decoded as usual, its UTF-8
  // included.
  ExpectKeys({{"paste", "\x1b[200~ab \xc3\xa5\r\x1b[201~", "ab \x86\r"}});
}

TEST(KeyDecoder, Utf8BecomesTheCodePage) {
  // The overlong three-byte form works out to F8h, the same o-slash that C3 B8 gives, and is
  // refused only because three bytes must encode at least 800h. C0 is no lead byte at all, so it
  // and the byte behind it are dropped separately.
  ExpectKeys({
      {"o-slash", "\xc3\xb8", "\x9b"},
      {"capital A-ring", "\xc3\x85", "\x8f"},
      {"e-acute", "\xc3\xa9", "\x82"},
      {"no-break space", "\xc2\xa0", "\xff"},
      {"box drawing", "\xe2\x95\x90", "\xcd"},
      {"the euro sign has no code-page form", "\xe2\x82\xac", ""},
      {"a control code's glyph is not the control code", "\xe2\x98\xba", ""},
      {"four bytes", "\xf0\x9f\x98\x80", ""},
      {"a stray continuation byte", "\xb8", ""},
      {"an invalid lead byte", "\xff", ""},
      {"a lead byte without its continuation", "\xc3x", "x"},
      {"an overlong form", "\xc0\xaf", ""},
      {"an overlong three-byte form", "\xe0\x83\xb8", ""},
      {"a surrogate", "\xed\xa0\x80", ""},
      {"a character cut off by the timeout", "\xe2\x95", ""},
  });
  KeyDecoder decoder;
  std::string bios;
  decoder.Feed("\xc3", bios);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("\xb8", bios);
  EXPECT_EQ(bios, "\x9b");
}

TEST(KeyDecoder, TheTerminalsCursorStyleReplyIsTakenOut) {
  struct ReplyCase {
    const char* name;
    std::string bytes;
    int style;
  };
  const ReplyCase cases[] = {
      {"steady block", "\x1bP1$r2 q\x1b\\", 2},
      {"blinking bar", "\x1bP1$r5 q\x1b\\", 5},
      {"older xterm's valid reply", "\x1bP0$r4 q\x1b\\", 4},
      {"invalid request", "\x1bP0$r\x1b\\", -1},
      {"another setting", "\x1bP1$r0m\x1b\\", -1},
      {"a style out of range", "\x1bP1$r9 q\x1b\\", -1},
      {"overlong", "\x1bP1$r" + std::string(100, '2') + " q\x1b\\", -1},
  };
  for (const ReplyCase& c : cases) {
    KeyDecoder decoder;
    // Must come before the feed: without it ESC P is Alt-P and the rest of the reply would arrive
    // as typed text.
    decoder.ExpectReplies();
    std::string bios;
    // The letters on both sides show that nothing leaks from the replies and no key is lost. The
    // attributes answer behind each style reply also checks that a refused or overlong one does
    // not spoil the next sequence.
    decoder.Feed("a" + c.bytes + "\x1b[?62;22c" + "b", bios);
    EXPECT_EQ(bios, "ab") << c.name;
    EXPECT_EQ(decoder.CursorStyleReported(), c.style) << c.name;
    EXPECT_TRUE(decoder.AttributesReported()) << c.name;
  }
}

TEST(KeyDecoder, AReplySplitAcrossTheTimeoutIsStillTakenOut) {
  KeyDecoder decoder;
  decoder.ExpectReplies();
  std::string bios;
  decoder.Feed("\x1bP1$r", bios);
  // Inside a reply's data the flush keeps the state. The second flush falls between the ESC and
  // the backslash of the terminator, where that ESC must not become an Escape key.
  decoder.FlushOnTimeout(bios);
  decoder.Feed("6 q\x1b", bios);
  decoder.FlushOnTimeout(bios);
  decoder.Feed("\\y", bios);
  EXPECT_EQ(bios, "y");
  EXPECT_EQ(decoder.CursorStyleReported(), 6);
}

TEST(KeyDecoder, EscPIsAltPUnlessRepliesAreExpected) {
  // P is the tenth letter of its row, 16 + 9 = 25. Even when replies are expected, ESC P with
  // nothing collected behind it falls back to Alt-P at the flush, so the key stays usable.
  EXPECT_EQ(Decode("\x1bPy"), Ext(25) + "y");
  KeyDecoder decoder;
  decoder.ExpectReplies();
  std::string bios;
  decoder.Feed("\x1bP", bios);
  decoder.FlushOnTimeout(bios);  // alone: the key
  EXPECT_EQ(bios, Ext(25));
  EXPECT_FALSE(decoder.AttributesReported());
}

}  // namespace
