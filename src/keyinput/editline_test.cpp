// The line editor against the scripted keyboard: each case types its keys
// and checks the text returned, the key that ended the edit, whether the
// text changed, where the cursor stayed, and the field in screen memory as
// it stood while the last key was awaited and after the end. Then the
// letter sets of the word commands, when the field is drawn again, the
// cursor shapes, the attributes, and the end of the keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "keyinput/getinp.h"
#include "keyinput/keyinput_testing.h"

namespace {

using namespace KeyTest;
using QWgetinp::EditLine;
using QWgetinp::KeySet;
using QWgetinp::KeySetOf;

constexpr uint8_t Column = 10, Row = 5;  // where every field starts
constexpr uint8_t PlainAttr = 0x07;      // the console's attribute in most cases
constexpr char Pad = '\xFA';
constexpr uint8_t Marker = 0x70;  // the attribute of the cells around the field before an edit

// The printable ASCII characters and the Nordic letters.
KeySet Typable() {
  KeySet set = QWgetinp::NationalLetters;
  for (int c = 32; c <= 126; ++c) set.set(static_cast<size_t>(c));
  return set;
}

// What an edit is to give.
struct Outcome {
  std::string text;  // returned
  uint8_t lastKey;
  bool changed;
  int position;   // of the cursor in the text when the edit ended
  int tones = 0;  // refusals heard
  // The text the field showed while the last key was awaited, when not `text`.
  std::optional<std::string> lastShown = {};
};

// How an edit is called, where not as by default.
struct Setup {
  uint32_t options = 0x8D;
  uint8_t width = 8;
  uint8_t start = 1;
  std::vector<uint8_t> exitKeys = {};  // beside Enter and Esc
  std::optional<KeySet> allowed = {};  // else Typable()
};

struct EditCase {
  const char* name;
  std::string initial;
  std::string keys;  // BIOS bytes
  Outcome expect;
  Setup setup = {};
};

class EditLineTest : public KeyInputTest {
 protected:
  // Runs one case from a fresh module and screen: the cells around the
  // field hold '#', so that what the edit wrote shows.
  std::string Edit(const EditCase& c) {
    Recorded() = Record{};
    QWgetinp::ResetSettings();
    QWgetinp::EditOptions = c.setup.options;
    for (uint8_t key : c.setup.exitKeys) QWgetinp::EditExitKeys.set(key);
    for (int column = 1; column <= 80; ++column) {
      Cell(column, Row)[0] = '#';
      Cell(column, Row)[1] = Marker;
    }
    Console::ScriptKeyboard(c.keys);
    return EditLine(Column, Row, c.setup.width, c.setup.start, c.initial,
                    c.setup.allowed.value_or(Typable()));
  }

  // The cells from the left bracket's to the right bracket's.
  static std::string FieldChars(const Shown& shown, uint8_t width) {
    std::string chars;
    for (int column = Column - 1; column <= Column + width; ++column)
      chars += shown.Char(column, Row);
    return chars;
  }
  static std::vector<uint8_t> FieldAttrs(const Shown& shown, uint8_t width) {
    std::vector<uint8_t> attrs;
    for (int column = Column - 1; column <= Column + width; ++column)
      attrs.push_back(shown.Attr(column, Row));
    return attrs;
  }
  static Shown ScreenNow() {
    Shown now{Console::CursorColumn(), Console::CursorRow(), Pc::CurrentCursorShape(), {}};
    std::copy(Cell(1, 1), Cell(1, 1) + Pc::ScreenBytes, now.screen.begin());
    return now;
  }

  // The field as the user sees it: `text`, then `pad` up to the width,
  // between `left` and `right`, in their attributes.
  static std::string Field(char left, const std::string& text, char pad, uint8_t width,
                           char right) {
    return left + text + std::string(width - text.size(), pad) + right;
  }
  static std::vector<uint8_t> Attrs(uint8_t bracket, uint8_t width) {
    std::vector<uint8_t> attrs(width + 2u, PlainAttr);
    attrs.front() = attrs.back() = bracket;
    return attrs;
  }

  void Check(const EditCase& c) {
    SCOPED_TRACE(c.name);
    const Outcome& expect = c.expect;
    const uint8_t width = c.setup.width;
    EXPECT_EQ(Edit(c), expect.text);
    EXPECT_EQ(QWgetinp::EditLastKey, expect.lastKey);
    EXPECT_EQ(QWgetinp::EditChanged, expect.changed);
    EXPECT_EQ(std::tuple(Console::CursorColumn(), Console::CursorRow()),
              std::tuple(Column + expect.position - 1, Row));
    EXPECT_EQ(Recorded().tones, expect.tones);

    const bool brackets = (c.setup.options & QWgetinp::eoBrackets) != 0;
    // While the last key was awaited: the text padded with dots between
    // the brackets, the cursor at the editing position.
    ASSERT_FALSE(Recorded().syncs.empty());
    const Shown& waiting = Recorded().syncs.back();
    EXPECT_EQ(FieldChars(waiting, width),
              Field(brackets ? '[' : '#', expect.lastShown.value_or(expect.text), Pad, width,
                    brackets ? ']' : '#'));
    EXPECT_EQ(FieldAttrs(waiting, width), Attrs(brackets ? 0x0E : Marker, width));
    EXPECT_EQ(std::tuple(waiting.column, waiting.row),
              std::tuple(Column + expect.position - 1, Row));
    // After the end: the text padded with blanks, the brackets blanked.
    const Shown after = ScreenNow();
    EXPECT_EQ(FieldChars(after, width),
              Field(brackets ? ' ' : '#', expect.text, ' ', width, brackets ? ' ' : '#'));
    EXPECT_EQ(FieldAttrs(after, width), Attrs(brackets ? PlainAttr : Marker, width));
    // Nothing beyond the field and its brackets was written.
    EXPECT_EQ(after.Char(Column - 2, Row), '#');
    EXPECT_EQ(after.Char(Column + width + 1, Row), '#');
  }
};

const std::string Enter = "\r", Esc = "\x1b";
const std::string CtrlO = "\x0f", CtrlT = "\x14", CtrlU = "\x15", CtrlY = "\x19";

// clang-format off
TEST_F(EditLineTest, EndsWithEnterOrEscAndTheFirstKeyDecides) {
  const EditCase cases[] = {
      {"Enter keeps the text", "abc", Enter, {"abc", 13, false, 1}},
      {"Esc returns the current text", "abc", End + "x" + Esc, {"abcx", 27, true, 5}},
      {"a first typed character replaces the text", "abc", "x" + Enter, {"x", 13, true, 2}},
      {"End first, then x appends", "abc", End + "x" + Enter, {"abcx", 13, true, 5}},
      {"Right first, then x overwrites", "abc", Right + "x" + Enter, {"axc", 13, true, 3}},
      {"after a first movement typing at 1 overwrites", "abc", Right + Left + "x" + Enter,
       {"xbc", 13, true, 2}},
      {"without eoFirstKeyClears the first key overwrites", "abc", "x" + Enter,
       {"xbc", 13, true, 2}, {.options = 0x0D}},
      {"an empty text ignores Enter and Esc", "", Enter + Esc + "a" + Enter, {"a", 13, true, 2}},
      {"without eoNeedText Enter ends an empty edit", "", Enter, {"", 13, false, 1},
       {.options = 0x89}},
      {"without eoKeepText the edit starts empty", "abc", "x" + Enter, {"x", 13, true, 2},
       {.options = 0x8C}},
      {"an empty result differs from the initial text", "abc", Enter, {"", 13, true, 1},
       {.options = 0x88}},
      {"a long initial text is cut to the width", "abcdefghij", Enter, {"abcdefgh", 13, false, 1}},
      {"EditChanged compares with the cut text", "abcdefghij", End + CtrlO + Enter,
       {"abcdefgh", 13, false, 9}},
      {"a start position in the text", "abc", "x" + Enter, {"axc", 13, true, 3}, {.start = 2}},
      {"a start position beyond the end is behind the text", "abc", "x" + Enter,
       {"abcx", 13, true, 5}, {.start = 9}},
      {"a start position of 0 is 1", "abc", "x" + Enter, {"x", 13, true, 2}, {.start = 0}},
      {"a start position beyond an empty start text is 1", "abc", CtrlO + Enter,
       {"abc", 13, false, 1}, {.options = 0x8C, .start = 3}},
      // F1 waited behind the Tab that rang: one tone for both.
      {"refused keys sound the tone and are lost", "abc", End + "\t" + F1 + "x" + Enter,
       {"abcx", 13, true, 5, 1}},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST_F(EditLineTest, TypesInOverwriteAndInsertMode) {
  const EditCase cases[] = {
      {"overwrite mode replaces", "abc", Right + "xy" + Enter, {"axy", 13, true, 4}},
      {"overwrite mode appends behind the text", "abc", End + "xy" + Enter,
       {"abcxy", 13, true, 6}},
      {"overwrite mode replaces in a full field", "abcdefgh", Right + "x" + Enter,
       {"axcdefgh", 13, true, 3}},
      {"behind a full field characters are dropped", "abcdefgh", End + "x" + Enter,
       {"abcdefgh", 13, false, 9}},
      {"insert mode inserts", "abc", Right + "x" + Enter, {"axbc", 13, true, 3},
       {.options = 0xAD}},
      {"insert mode drops characters in a full field", "abcdefgh", Right + "x" + Enter,
       {"abcdefgh", 13, false, 2}, {.options = 0xAD}},
      {"Ins switches to insert mode", "abc", Right + Ins + "x" + Enter, {"axbc", 13, true, 3}},
      {"Ctrl-V switches back to overwrite mode", "abc", Right + "\x16x" + Enter,
       {"axc", 13, true, 3}, {.options = 0xAD}},
      {"typing fills the field up to its width", "", "abcdefghij" + Enter,
       {"abcdefgh", 13, true, 9}},
      {"eoAutoExit ends as Enter when the last column is typed", "ab", End + "cd",
       {"abcd", 13, true, 4, 0, "abc"}, {.options = 0xCD, .width = 4}},
      {"eoAutoExit ends when a character behind a full field is dropped", "abcd", End + "x",
       {"abcd", 13, false, 5}, {.options = 0xCD, .width = 4}},
      {"eoAutoExit waits while the cursor is in the field", "", "ab" + Enter,
       {"ab", 13, true, 3}, {.options = 0xCD, .width = 4}},
      {"eoAutoExit in insert mode", "abc", End + "x",
       {"abcx", 13, true, 4, 0, "abc"}, {.options = 0xED, .width = 4}},
      {"eoDecimalPoint stores a comma as a full stop", "", "1,5" + Enter, {"1.5", 13, true, 4},
       {.options = 0x8F}},
      {"without eoDecimalPoint the comma stays", "", "1,5" + Enter, {"1,5", 13, true, 4}},
      {"eoDecimalPoint drops a comma when the full stop is not allowed", "", "1,5" + Enter,
       {"15", 13, true, 3}, {.options = 0x8F, .allowed = KeySetOf("0123456789,")}},
      {"eoUpperCase upper-cases a to z and the small Nordic letters", "",
       "ab\x91\x9B\x86z" + Enter, {"AB\x92\x9D\x8FZ", 13, true, 7}, {.options = 0x9D}},
      {"without eoUpperCase letters stay as typed", "", "a\x91" + Enter, {"a\x91", 13, true, 3}},
      {"without eoBrackets nothing is drawn beside the field", "abc", End + "d" + Enter,
       {"abcd", 13, true, 5}, {.options = 0x85}},
      {"a command code in the allowed set is never typed", "abc", Del + Enter,
       {"bc", 13, true, 1}, {.allowed = Typable() | KeySetOf({QWgetinp::KeyDel})}},
      {"an allowed exit key is typed and ends the edit", "ab", End + "#",
       {"ab#", '#', true, 3, 0, "ab"}, {.exitKeys = {'#'}}},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST_F(EditLineTest, MovesTheCursorAndMeetsTheEdges) {
  const EditCase cases[] = {
      {"Left and Right", "abc", Right + Right + Left + "x" + Enter, {"axc", 13, true, 3}},
      {"Ctrl-D and Ctrl-S", "abc", "\x04\x04\x13x" + Enter, {"axc", 13, true, 3}},
      {"Right stops behind the last character", "abc", End + Right + Right + "x" + Enter,
       {"abcx", 13, true, 5}},
      {"Left stops on the first character", "abc", Left + Left + "x" + Enter,
       {"xbc", 13, true, 2}},
      {"Home and End", "abc", End + Home + "x" + Enter, {"xbc", 13, true, 2}},
      {"Ctrl-Z and Ctrl-W", "abc", "\x1a\x17x" + Enter, {"xbc", 13, true, 2}},
      {"End on an empty text", "", End + "x" + Enter, {"x", 13, true, 2}},
      {"the edges do nothing with the default exit keys", "abc",
       Left + CtrlLeft + End + Right + CtrlRight + Enter, {"abc", 13, false, 4}},
      {"Left at position 1 leaves 1", "abc", Left, {"abc", 1, false, 1}, {.exitKeys = {1}}},
      {"word left at position 1 leaves 1", "abc", CtrlLeft, {"abc", 1, false, 1},
       {.exitKeys = {1}}},
      {"word left at position 2 leaves 1", "abc", "\x01", {"abc", 1, false, 2},
       {.start = 2, .exitKeys = {1}}},
      {"Right behind the text leaves 6", "abc", End + Right, {"abc", 6, false, 4},
       {.exitKeys = {6}}},
      {"word right on the last character leaves 6", "abc", CtrlRight, {"abc", 6, false, 3},
       {.start = 3, .exitKeys = {6}}},
      {"word right behind the text leaves 6", "abc", "\x06", {"abc", 6, false, 4},
       {.start = 4, .exitKeys = {6}}},
      {"a word move that moves leaves 0", "ab cd", CtrlRight + CtrlRight + CtrlRight,
       {"ab cd", 6, false, 6}, {.exitKeys = {6}}},
      {"an edge code does not end an empty edit under eoNeedText", "", Left + "a" + Left + Left,
       {"a", 1, true, 1}, {.exitKeys = {1}}},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST_F(EditLineTest, MovesAndDeletesByWords) {
  const EditCase cases[] = {
      {"word right stops at the next word", "ab cd", CtrlRight + Enter, {"ab cd", 13, false, 4}},
      {"word right from the last word goes behind the text", "ab cd", CtrlRight + Enter,
       {"ab cd", 13, false, 6}, {.start = 4}},
      {"word right skips to the end from a last one-letter word", "ab c", CtrlRight + Enter,
       {"ab c", 13, false, 5}},
      {"word right over several blanks", "a   b cd", CtrlRight + CtrlRight + Enter,
       {"a   b cd", 13, false, 7}},
      {"word left goes to the start of the word", "ab cd", End + CtrlLeft + Enter,
       {"ab cd", 13, false, 4}},
      {"word left from a word start goes to the previous word", "ab cd", CtrlLeft + Enter,
       {"ab cd", 13, false, 1}, {.start = 4}},
      {"word left from inside a word", "abc def", CtrlLeft + Enter, {"abc def", 13, false, 5},
       {.start = 7}},
      {"word left stops at 1 before a word at 2", " bc", End + CtrlLeft + Enter,
       {" bc", 13, false, 1}},
      {"word right stops at ae", "ab\x91" "cd", CtrlRight + Enter, {"ab\x91" "cd", 13, false, 4}},
      {"word left passes over ae", "ab\x91" "cd", End + CtrlLeft + Enter,
       {"ab\x91" "cd", 13, false, 1}},
      {"word right passes over a-ring", "ab\x86" "cd", CtrlRight + Enter,
       {"ab\x86" "cd", 13, false, 6}},
      {"word right passes over a bracket", "ab[cd", CtrlRight + Enter, {"ab[cd", 13, false, 6}},
      {"word left stops at a bracket", "ab[cd", End + CtrlLeft + Enter, {"ab[cd", 13, false, 4}},
      {"word right stops at a digit", "ab1cd", CtrlRight + Enter, {"ab1cd", 13, false, 4}},
      {"word left stops at a digit", "ab1cd", End + CtrlLeft + Enter, {"ab1cd", 13, false, 4}},
      {"Ctrl-T deletes the word and the blanks behind it", "ab cd", CtrlT + Enter,
       {"cd", 13, true, 1}},
      {"Ctrl-T from inside a word", "ab cd", CtrlT + Enter, {"acd", 13, true, 2}, {.start = 2}},
      {"Ctrl-T in the last word deletes to the end", "ab cd", CtrlT + Enter,
       {"ab ", 13, true, 4}, {.start = 4}},
      {"Ctrl-T on blanks deletes only them", "a  cd", CtrlT + Enter, {"acd", 13, true, 2},
       {.start = 2}},
      {"Ctrl-T takes ae with the blanks", "ab\x91" "cd", CtrlT + Enter, {"cd", 13, true, 1}},
      {"Ctrl-T behind the text does nothing", "ab", End + CtrlT + Enter, {"ab", 13, false, 3}},
      {"Ctrl-T on an empty text does nothing", "", CtrlT + Enter, {"", 13, false, 1},
       {.options = 0x89}},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST_F(EditLineTest, DeletesCharacters) {
  const EditCase cases[] = {
      {"Backspace at position 1 does nothing", "abc", "\x08" + Enter, {"abc", 13, false, 1}},
      {"Backspace deletes behind the cursor", "abc", End + "\x08" + Enter, {"ab", 13, true, 3}},
      {"Backspace in the text", "abc", "\x08" + Enter, {"ac", 13, true, 2}, {.start = 3}},
      {"Del deletes under the cursor", "abc", Del + Enter, {"ac", 13, true, 2}, {.start = 2}},
      {"Del behind the text deletes the last character", "abc", End + Del + Enter,
       {"ab", 13, true, 3}},
      {"Ctrl-G is Del", "abc", End + "\x07" + Enter, {"ab", 13, true, 3}},
      {"Del deletes every character in turn", "ab", Del + Del + Del + "x" + Enter,
       {"x", 13, true, 2}},
      {"Del on an empty text does nothing", "", Del + Enter, {"", 13, false, 1},
       {.options = 0x89}},
  };
  for (const EditCase& c : cases) Check(c);
}

TEST_F(EditLineTest, RestoresClearsAndUndoes) {
  const EditCase cases[] = {
      {"Ctrl-O brings back the initial text", "abc", End + "xy" + CtrlO + Enter,
       {"abc", 13, false, 1}},
      {"Ctrl-O brings back the initial text without eoKeepText", "abc", CtrlO + Enter,
       {"abc", 13, false, 1}, {.options = 0x8C}},
      {"Ctrl-O on the initial text does nothing", "abc", End + CtrlO + Enter,
       {"abc", 13, false, 4}},
      {"Ctrl-U undoes Ctrl-O", "abc", End + "xy" + CtrlO + CtrlU + Enter, {"abcxy", 13, true, 6}},
      {"Ctrl-Y clears", "abc", End + CtrlY + "q" + Enter, {"q", 13, true, 2}},
      {"Ctrl-Y then Ctrl-U gives back the text and its position", "abc", CtrlY + CtrlU + Enter,
       {"abc", 13, false, 3}, {.start = 3}},
      {"a second Ctrl-U empties the field again", "abc", CtrlY + CtrlU + CtrlU + Enter,
       {"", 13, true, 1}, {.options = 0x89, .start = 3}},
      {"Ctrl-U before any clear goes back to the start", "abc", End + "x" + CtrlU + Enter,
       {"abc", 13, false, 2}, {.start = 2}},
      {"typing does not touch the undo copy", "abc", End + CtrlY + "q" + CtrlU + Enter,
       {"abc", 13, false, 4}},
      {"Ctrl-U swaps back and forth", "abc", End + CtrlY + "q" + CtrlU + CtrlU + Enter,
       {"q", 13, true, 2}},
  };
  for (const EditCase& c : cases) Check(c);
}
// clang-format on

// Word right and word left over the text "x", c, "yz": word right from 1
// passes c when it is a word-right letter (to 5) and stops behind it (at 3)
// when it is not; word left from the end passes c when it is a word-left
// letter (to 1) and stops behind it (at 3) when it is not.
TEST_F(EditLineTest, WordCommandsKnowTheirLetters) {
  for (int code = 0; code <= 255; ++code) {
    const char c = static_cast<char>(code);
    const bool az = code >= 'a' && code <= 'z';
    const bool wordRight = (code >= 65 && code <= 143) || az;
    const bool wordLeft = (code >= 'A' && code <= 'Z') || az || code == 134 || code == 143 ||
                          code == 145 || code == 146 || code == 155 || code == 157;
    const std::string text = std::string("x") + c + "yz";
    EXPECT_EQ(Edit({"", text, CtrlRight + Enter}), text);
    EXPECT_EQ(Console::CursorColumn(), Column + (wordRight ? 5 : 3) - 1) << "word right, " << code;
    EXPECT_EQ(Edit({"", text, End + CtrlLeft + Enter}), text);
    EXPECT_EQ(Console::CursorColumn(), Column + (wordLeft ? 1 : 3) - 1) << "word left, " << code;
    // Ctrl-T from 1 deletes x and c with it when c is no word-right letter.
    EXPECT_EQ(Edit({"", text, CtrlT + Enter, {}, {.options = 0x89}}), wordRight ? "" : "yz")
        << "delete word, " << code;
  }
}

TEST_F(EditLineTest, WordLeftCountsTheNationalLettersOfTheSetting) {
  const std::string text =
      "ab\x91"
      "cd";
  QWgetinp::NationalLetters.reset(145);
  Console::ScriptKeyboard(End + CtrlLeft + Enter);
  EditLine(Column, Row, 8, 1, text, Typable());
  EXPECT_EQ(Console::CursorColumn(), Column + 3);
}

// Each case pokes the first and the last cell of the field while its key is
// awaited; a key after which the field is drawn again overwrites them.
TEST_F(EditLineTest, DrawsTheFieldAgainOnlyAfterKeysThatCanChangeIt) {
  struct Case {
    const char* name;
    std::string keys;
    bool drawn;
    std::string initial = "abcd";
    uint32_t options = 0x89;  // no eoNeedText: every Enter ends
    uint8_t start = 3;
  };
  const Case cases[] = {
      {"Left", Left, false},
      {"Right", Right, false},
      {"Home", Home, false},
      {"End", End, false},
      {"Ins", Ins, false},
      {"word left", CtrlLeft, false},
      {"word right", CtrlRight, false},
      {"Left at the edge", Left, false, "abcd", 0x89, 1},
      {"a refused key", "\t", false},
      {"a refused exit", Enter, false, "", 0x8D},
      {"Del", Del, true},
      {"Backspace", "\x08", true},
      {"Ctrl-O with nothing to restore", CtrlO, true},
      {"Ctrl-T", CtrlT, true},
      {"Ctrl-U", CtrlU, true},
      {"Ctrl-Y", CtrlY, true},
      {"a typed character", "x", true},
      {"a character dropped from a full field", "x", true, "abcdefgh", 0xA9},
  };
  constexpr uint8_t width = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded() = Record{};
    QWgetinp::ResetSettings();
    QWgetinp::EditOptions = c.options;
    Recorded().onSync = [](size_t sync) {
      if (sync != 0) return;
      Cell(Column, Row)[0] = Cell(Column + width - 1, Row)[0] = 'Z';
    };
    Console::ScriptKeyboard(c.keys + Enter + "a" + Enter);
    EditLine(Column, Row, width, c.start, c.initial, Typable());
    Recorded().onSync = nullptr;
    // The second sync: the next key awaited after the case's key.
    ASSERT_GE(Recorded().syncs.size(), 2u);
    const Shown& next = Recorded().syncs[1];
    EXPECT_EQ(next.Char(Column, Row) != 'Z', c.drawn);
    EXPECT_EQ(next.Char(Column + width - 1, Row) != 'Z', c.drawn);
  }
}

TEST_F(EditLineTest, ShowsTheModeInTheCursorShapeAndRestoresTheShapeBefore) {
  QWcrt::SetCursorShape(0x0102);
  Console::ScriptKeyboard(Ins + Ins + Enter);
  EditLine(Column, Row, 8, 1, "abc", Typable());
  std::vector<uint16_t> shapes;
  for (const Shown& shown : Recorded().syncs) shapes.push_back(shown.cursorShape);
  // Overwrite mode, the underline; insert mode, the half-height block.
  EXPECT_EQ(shapes, (std::vector<uint16_t>{0x0607, 0x0508, 0x0607}));
  EXPECT_EQ(QWcrt::GetCursorShape(), 0x0102);
  EXPECT_EQ(Pc::CurrentCursorShape(), 0x0102);

  Recorded() = Record{};
  QWgetinp::EditOptions |= QWgetinp::eoInsert;
  Console::ScriptKeyboard("\x16" + Enter);
  EditLine(Column, Row, 8, 1, "abc", Typable());
  ASSERT_EQ(Recorded().syncs.size(), 2u);
  EXPECT_EQ(Recorded().syncs[0].cursorShape, 0x0508);
  EXPECT_EQ(Recorded().syncs[1].cursorShape, 0x0607);
  EXPECT_EQ(Pc::CurrentCursorShape(), 0x0102);
}

TEST_F(EditLineTest, UsesTheMonochromeShapesInMode7) {
  Pc::SetServiceHandler(0x10, [](RegisterBlock& regs) {
    if (HighByte(regs.AX) == 0x0F)
      SetLowByte(regs.AX, 7);
    else
      Pc::VideoService(regs);
  });
  QWcrt::StartUp();
  Console::ScriptKeyboard(Ins + Enter);
  EditLine(Column, Row, 8, 1, "abc", Typable());
  ASSERT_EQ(Recorded().syncs.size(), 2u);
  EXPECT_EQ(Recorded().syncs[0].cursorShape, 0x0B0C);
  EXPECT_EQ(Recorded().syncs[1].cursorShape, 0x070C);
  EXPECT_EQ(Pc::CurrentCursorShape(), 0x0B0C);  // the shape before the edit
}

// A console whose attribute is white on blue (with the blink bit, which
// the console drops).
class EditLineColourTest : public EditLineTest {
 protected:
  uint8_t ConsoleAttr() const override { return 0x9F; }
};

TEST_F(EditLineColourTest, BracketsTakeTheConsolesBackground) {
  ASSERT_EQ(Console::ConTextAttr(), 0x1F);
  QWgetinp::EditBracketAttr = 0xAE;  // blink, green background, yellow foreground
  Console::ScriptKeyboard("x" + Enter);
  EditLine(Column, Row, 4, 1, "", Typable());
  EXPECT_EQ(QWgetinp::EditBracketAttr, 0x1E);
  const Shown& waiting = Recorded().syncs.back();
  EXPECT_EQ(FieldChars(waiting, 4), "[x" + std::string(3, Pad) + "]");
  EXPECT_EQ(FieldAttrs(waiting, 4), (std::vector<uint8_t>{0x1E, 0x1F, 0x1F, 0x1F, 0x1F, 0x1E}));
  const Shown after = ScreenNow();
  EXPECT_EQ(FieldChars(after, 4), " x    ");
  EXPECT_EQ(FieldAttrs(after, 4), std::vector<uint8_t>(6, 0x1F));
}

TEST_F(EditLineTest, UsesThePadCharacterOfTheSetting) {
  QWgetinp::EditPadChar = '_';
  Console::ScriptKeyboard(Enter);
  EditLine(Column, Row, 5, 1, "ab", Typable());
  EXPECT_EQ(FieldChars(Recorded().syncs.back(), 5), "[ab___]");
}

TEST_F(EditLineTest, AnEditWhoseKeysRunOutEndsTheRunAsABreak) {
  EXPECT_EXIT(
      {
        Console::ScriptKeyboard("ab");
        EditLine(Column, Row, 8, 1, "", Typable());
      },
      testing::ExitedWithCode(255), "");
}

// An idle hook that hands out no key, x, no key, then Enter.
void IdleKeys(uint8_t& key) {
  static const uint8_t keys[] = {0, 'x', 0, 13};
  static size_t next = 0;
  key = keys[next++ % 4];
}

TEST_F(EditLineTest, NeverTypesCodeZero) {
  StdinPipe input;  // no key ever waits
  QWgetinp::IdleHookOn = true;
  QWgetinp::IdleHook = IdleKeys;
  EXPECT_EQ(EditLine(Column, Row, 8, 1, "", Typable() | KeySetOf({0})), "x");
  EXPECT_EQ(QWgetinp::EditLastKey, 13);
}

}  // namespace
