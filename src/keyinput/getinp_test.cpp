// The key reader: key codes and the extended-key table, GetKey against the
// scripted keyboard (upper-casing, refusal tones, the hot key, the time
// stamp), against an open pipe with no key waiting (the poll, the idle hook,
// the mouse), and the module's start-up and defaults.
#include "keyinput/getinp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "keyinput/keyinput_testing.h"
#include "keyinput/system.h"

namespace {

using namespace KeyTest;
using QWgetinp::GetKey;
using QWgetinp::KeySet;
using QWgetinp::KeySetOf;

// Spot cases of the extended-key table: the ends of each run of its rules
// and every cursor and editing key.
TEST(ExtKeyTable, GivesTheCodeOfEachKey) {
  const std::pair<int, uint8_t> cases[] = {
      {15, 0x0A},                                          // Shift-Tab
      {16, 0xD1},  {25, 0xD0},  {30, 0xC1},  {38, 0xCC},   // Alt-Q, Alt-P, Alt-A, Alt-L
      {44, 0xDA},  {50, 0xCD},                             // Alt-Z, Alt-M
      {59, 0xDB},  {68, 0xE4},  {133, 0xE5}, {134, 0xE6},  // F1, F10, F11, F12
      {84, 0xE7},  {93, 0xF0},  {135, 0xF1}, {136, 0xF2},  // Shift-F1, -F10, -F11, -F12
      {94, 0xF3},  {103, 0xFC}, {137, 0xFD}, {138, 0xFE},  // Ctrl-F1, -F10, -F11, -F12
      {104, 0xA4}, {113, 0xAD}, {139, 0xAE}, {140, 0xAF},  // Alt-F1, -F10, -F11, -F12
      {120, 0xB0}, {128, 0xB8}, {129, 0xB9},               // Alt-1, Alt-9, Alt-0
      {71, 23},    {72, 5},     {73, 18},    {75, 19},    {77, 4},    {79, 26},
      {80, 24},    {81, 3},     {82, 22},    {83, 7},     {114, 255}, {115, 1},
      {116, 6},    {117, 31},   {118, 14},   {119, 30},   {132, 16},
  };
  for (const auto& [scan, code] : cases) {
    EXPECT_EQ(QWgetinp::ExtendedKeyCode(static_cast<uint8_t>(scan)), code) << "scan " << scan;
    EXPECT_EQ(QWgetinp::ExtKeyTable[scan - 15], code) << "scan " << scan;
  }
}

// The scan codes from 15 to 140 that the table leaves out are exactly these;
// every scan code outside 15 to 140 is ignored too, and no two keys share a
// code.
TEST(ExtKeyTable, IgnoresTheCodesLeftOutAndNoOthers) {
  const std::set<int> leftOut = {26, 27, 28, 29, 39, 40, 41, 42, 43, 51, 52,  53,
                                 54, 55, 56, 57, 58, 69, 70, 74, 76, 78, 130, 131};
  std::set<uint8_t> codes;
  int mapped = 0;
  for (int scan = 0; scan <= 255; ++scan) {
    const uint8_t code = QWgetinp::ExtendedKeyCode(static_cast<uint8_t>(scan));
    const bool ignored = scan < 15 || scan > 140 || leftOut.count(scan) > 0;
    EXPECT_EQ(code == 0, ignored) << "scan " << scan;
    if (scan >= 15 && scan <= 140) {
      EXPECT_EQ(QWgetinp::ExtKeyTable[scan - 15], code);
    }
    if (code != 0) codes.insert(code), ++mapped;
  }
  EXPECT_EQ(mapped, 126 - static_cast<int>(leftOut.size()));
  EXPECT_EQ(codes.size(), static_cast<size_t>(mapped));
}

TEST(FlagSet, IsTrueWhenAnyBitOfTheMaskIsSet) {
  struct Case {
    uint32_t flags, mask;
    bool set;
  };
  const Case cases[] = {
      {0x01, 0x8D, true},
      {0x8D, 0, false},
      {0, 0, false},
      {0xFFFFFFFF, 0, false},
      {0x72, 0x8D, false},
      {0x80, 0x8D, true},
      {0x80000000, 0x80000000, true},
      {0x40000000, 0x80000000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QWsystem::FlagSet(c.flags, c.mask), c.set) << std::hex << c.flags << " " << c.mask;
}

int hookRuns = 0;
void CountingHotKeyHook() {
  ++hookRuns;
}

class GetKeyTest : public KeyInputTest {};

struct KeyCase {
  const char* name;
  std::string keys;  // BIOS bytes
  std::vector<uint8_t> allowed;
  bool upperCase;
  uint8_t key;  // returned
  int tones;    // refusals heard
  int stamps;   // keys taken from the keyboard
  bool hotKeyOn = false, hotKeyLock = false, hookReplaced = false;
  int hookRuns = 0;
  uint8_t hotKey = QWgetinp::KeyF1;
};

TEST_F(GetKeyTest, ReturnsTheFirstAllowedKey) {
  const KeyCase cases[] = {
      {"y upper-cased", "y", {89}, true, 89, 0, 1},
      {"y as typed", "y", {89, 121}, false, 121, 0, 1},
      {"y refused without upper-casing", "yY", {89}, false, 89, 1, 2},
      {"Alt-Y with upper-casing", AltY, {0xD9}, true, 0xD9, 0, 1},
      {"Alt-Y without upper-casing", AltY, {0xD9}, false, 0xD9, 0, 1},
      {"small Nordic letters to capitals", "\x91\x9B\x86", {146, 157, 143}, true, 146, 0, 1},
      {"o-slash upper-cased", "\x9B", {157}, true, 157, 0, 1},
      {"a-ring upper-cased", "\x86", {143}, true, 143, 0, 1},
      {"capital letters stay", "\x92Q", {146}, true, 146, 0, 1},
      {"Nordic letters kept without upper-casing", "\x91", {145, 146}, false, 145, 0, 1},
      {"code 123 is not a letter", "{", {'{', '['}, true, '{', 0, 1},
      {"PgDn gives 3", PgDn, {3}, false, 3, 0, 1},
      {"Ctrl-C gives 3", "\x03", {3}, true, 3, 0, 1},
      {"Ctrl-Left gives 1", CtrlLeft, {1}, false, 1, 0, 1},
      {"Ctrl-A gives 1", "\x01", {1}, false, 1, 0, 1},
      {"Up", Up, {5}, false, 5, 0, 1},
      {"Home", Home, {23}, false, 23, 0, 1},
      {"Enter is a character", "\r", {13}, false, 13, 0, 1},
      {"a refused key sounds once", "xY", {89}, true, 89, 1, 2},
      {"refused keys waiting behind the one that rang sound nothing", "xq Y", {89}, true, 89, 1, 4},
      {"a refused extended key sounds", Ins + "Y", {89}, true, 89, 1, 2},
      {"an ignored extended key sounds nothing", Keypad5 + "Y", {89}, true, 89, 0, 2},
      {"scan codes beyond the table are ignored", Ext(141) + Ext(14) + "Y", {89}, true, 89, 0, 3},
      {"an allowed 0 returns an ignored key", Keypad5 + "Y", {0, 89}, true, 0, 0, 1},
      {"the hot key is swallowed", F1 + "Y", {0xDB, 89}, true, 89, 0, 2, true},
      {"a swallowed hot key returns an allowed 0", F1 + "Y", {0, 89}, true, 0, 0, 1, true},
      {"the hot key runs a replaced hook",
       F1 + F1 + "Y",
       {89},
       true,
       89,
       0,
       3,
       true,
       false,
       true,
       2},
      {"the lock lets the hot key through", F1, {0xDB}, true, 0xDB, 0, 1, true, true, true, 0},
      {"the hot key is off by default", F1, {0xDB}, true, 0xDB, 0, 1, false, false, true, 0},
      {"the hot key is compared after upper-casing",
       "u",
       {0},
       true,
       0,
       0,
       1,
       true,
       false,
       false,
       0,
       'U'},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded() = Record{};
    TickingClock::ticks = 1;
    hookRuns = 0;
    QWgetinp::ResetSettings();
    QWgetinp::HotKeyOn = c.hotKeyOn;
    QWgetinp::HotKeyLock = c.hotKeyLock;
    if (c.hookReplaced) QWgetinp::HotKeyHook = CountingHotKeyHook;
    QWgetinp::HotKey = c.hotKey;
    Console::ScriptKeyboard(c.keys);
    KeySet allowed;
    for (uint8_t code : c.allowed) allowed.set(code);
    EXPECT_EQ(GetKey(30, 12, allowed, c.upperCase), c.key);
    EXPECT_EQ(Recorded().tones, c.tones);
    // Each tone is 25 ms.
    EXPECT_EQ(Recorded().waits, std::vector<uint16_t>(static_cast<size_t>(c.tones), 25));
    EXPECT_EQ(Stamps(), c.stamps);
    EXPECT_EQ(hookRuns, c.hookRuns);
  }
}

TEST_F(GetKeyTest, StampsLastKeyTimeWithTheClock) {
  Console::ScriptKeyboard("abc");
  GetKey(1, 1, KeySetOf("c"), false);
  // The start-up's stamp was the first tick, the three keys the next three.
  EXPECT_EQ(std::tuple(QWgetinp::LastKeyTime.Year, QWgetinp::LastKeyTime.Month,
                       QWgetinp::LastKeyTime.Day, QWgetinp::LastKeyTime.Hour,
                       QWgetinp::LastKeyTime.Minute, QWgetinp::LastKeyTime.Second),
            std::tuple(1990, 6, 1, 10, 0, 4));
}

// A burst of stray keys (a paste, a script's stray bytes) costs one tone on
// a terminal, and no tone and no time where tones are silent (the plain
// stream): a thousand of them took 25 s.
TEST_F(GetKeyTest, AThousandStrayKeysRingOnceAndFromAPlainStreamNotAtAll) {
  const std::string stray(1000, 'x');
  Console::ScriptKeyboard(stray + "Y");
  EXPECT_EQ(GetKey(30, 12, KeySetOf("Y"), true), 'Y');
  EXPECT_EQ(Recorded().tones, 1);
  EXPECT_EQ(Recorded().waits, std::vector<uint16_t>{25});

  Recorded() = Record{};
  Console::StartConsoleOn(Console::NewPlainDisplay([](std::string_view) {}));
  Console::ScriptKeyboard(stray + "Y");
  EXPECT_EQ(GetKey(30, 12, KeySetOf("Y"), true), 'Y');
  EXPECT_EQ(Recorded().waits, std::vector<uint16_t>{});
}

// The cursor the hook leaves behind, far from the key reader's.
void HookMovingTheCursor() {
  Console::PlaceCursor(1, 1);
}

TEST_F(GetKeyTest, PlacesTheCursorAtEveryPass) {
  QWgetinp::HotKeyOn = true;
  QWgetinp::HotKeyHook = HookMovingTheCursor;
  Console::ScriptKeyboard("x" + F1 + "q" + F1 + "Y");
  EXPECT_EQ(GetKey(30, 12, KeySetOf("Y"), true), 'Y');
  ASSERT_EQ(Recorded().syncs.size(), 5u);  // one pass a key, each shown before its key is taken
  for (const Shown& shown : Recorded().syncs)
    EXPECT_EQ(std::tuple(shown.column, shown.row), std::tuple(30, 12));
  EXPECT_EQ(std::tuple(Console::CursorColumn(), Console::CursorRow()), std::tuple(30, 12));
}

// With standard input on an open pipe, a pass can find no key.
class GetKeyIdleTest : public KeyInputTest {
 protected:
  StdinPipe input_;
};

TEST_F(GetKeyIdleTest, AnAllowedZeroReturnsAtTheFirstPassWithoutAKey) {
  EXPECT_EQ(GetKey(5, 6, KeySetOf({0, 'y'}), true), 0);
  EXPECT_EQ(Recorded().syncs.size(), 1u);
  EXPECT_EQ(Stamps(), 0);
  EXPECT_EQ(Recorded().tones, 0);
}

TEST_F(GetKeyIdleTest, AZeroWithNothingBehindIsNoKey) {
  input_.Write(std::string(1, '\0'));
  EXPECT_EQ(GetKey(5, 6, KeySetOf({0, 'y'}), true), 0);
  EXPECT_EQ(Stamps(), 1);
  EXPECT_EQ(Recorded().tones, 0);
}

// An idle hook that hands out its keys one call after the other, then 0.
std::vector<uint8_t> idleKeys;
size_t idleCalls = 0;
void ScriptedIdleHook(uint8_t& key) {
  EXPECT_EQ(key, 0) << "the idle hook is called with no key";
  if (idleCalls < idleKeys.size()) key = idleKeys[idleCalls];
  ++idleCalls;
  Console::PlaceCursor(80, 25);
}

class GetKeyHookTest : public GetKeyIdleTest {
 protected:
  void SetUp() override {
    GetKeyIdleTest::SetUp();
    idleKeys.clear();
    idleCalls = 0;
    QWgetinp::IdleHook = ScriptedIdleHook;
  }
  // A mouse whose next status is a move of 8 down from the reference: cursor down.
  static void MouseMovedDown() {
    Pc::InstallMouseDriver();
    QWmouse::StartUp();
    QWmouse::MouseRefX = QWmouse::MouseRefY = 100;
    Pc::MoveMouse(100, 108);
  }
};

TEST_F(GetKeyHookTest, TakesTheIdleHooksKeysAsTheyCome) {
  QWgetinp::IdleHookOn = true;
  QWgetinp::HotKeyOn = true;
  // Not upper-cased, not the hot key, refused with the tone like any key.
  idleKeys = {'x', 0, QWgetinp::KeyF1};
  EXPECT_EQ(GetKey(5, 6, KeySetOf({'y', QWgetinp::KeyF1}), true), QWgetinp::KeyF1);
  EXPECT_EQ(idleCalls, 3u);
  EXPECT_EQ(Recorded().tones, 1);
  EXPECT_EQ(Stamps(), 0);
  idleKeys = {'y'};
  idleCalls = 0;
  EXPECT_EQ(GetKey(5, 6, KeySetOf({'y', 'Y'}), true), 'y');
  // The cursor is placed again at every pass, whatever the hook did.
  for (const Shown& shown : Recorded().syncs)
    EXPECT_EQ(std::tuple(shown.column, shown.row), std::tuple(5, 6));
}

TEST_F(GetKeyHookTest, KeysWaitingComeBeforeTheIdleHook) {
  QWgetinp::IdleHookOn = true;
  idleKeys = {'z'};
  input_.Write("a");
  EXPECT_EQ(GetKey(5, 6, KeySetOf("az"), false), 'a');
  EXPECT_EQ(idleCalls, 0u);
  EXPECT_EQ(Stamps(), 1);
}

TEST_F(GetKeyHookTest, AsksTheIdleHookBeforeTheMouse) {
  MouseMovedDown();
  QWgetinp::IdleHookOn = true;
  QWgetinp::MouseKeysOn = true;
  idleKeys = {'i'};
  EXPECT_EQ(GetKey(5, 6, KeySetOf({'i', QWgetinp::KeyDown}), false), 'i');
  // The mouse was not asked: its reference has not moved.
  EXPECT_EQ(QWmouse::MouseRefY, 100);
  // With the idle hook giving nothing, the mouse gives cursor down.
  EXPECT_EQ(GetKey(5, 6, KeySetOf({'i', QWgetinp::KeyDown}), false), QWgetinp::KeyDown);
  EXPECT_EQ(QWmouse::MouseRefY, 108);
  EXPECT_EQ(Stamps(), 0);
  EXPECT_EQ(Recorded().tones, 0);
}

TEST_F(GetKeyHookTest, AsksNeitherWhileTheyAreOff) {
  MouseMovedDown();
  idleKeys = {'i'};
  EXPECT_EQ(GetKey(5, 6, KeySetOf({0, 'i', QWgetinp::KeyDown}), false), 0);
  EXPECT_EQ(idleCalls, 0u);
  EXPECT_EQ(QWmouse::MouseRefY, 100);
}

TEST_F(GetKeyHookTest, AMouseKeyOutsideTheSetIsNoKeyAndNoTone) {
  MouseMovedDown();
  QWgetinp::MouseKeysOn = true;
  EXPECT_EQ(GetKey(5, 6, KeySetOf({0, 'i'}), false), 0);
  EXPECT_EQ(QWmouse::MouseRefY, 108);
  EXPECT_EQ(Recorded().tones, 0);
}

class StartUpTest : public KeyInputTest {};

TEST_F(StartUpTest, FillsTheRecordsSetsTheHooksAndStampsTheTime) {
  QWgetinp::HotKeyHook = CountingHotKeyHook;
  QWgetinp::IdleHook = ScriptedIdleHook;
  QWgetinp::FirstArea = {};
  TickingClock::ticks = 41;
  QWgetinp::StartUp();
  const QWcrt::AreaSpec& first = QWgetinp::FirstArea;
  const QWcrt::AreaSpec& second = QWgetinp::SecondArea;
  EXPECT_EQ(std::vector<uint8_t>(first.Values, first.Values + 7),
            (std::vector<uint8_t>{3, 2, 78, 24, 1, 0x7F, 0x70}));
  EXPECT_EQ(std::tuple(first.Selector, first.Flag), std::tuple(0, true));
  EXPECT_EQ(std::vector<uint8_t>(second.Values, second.Values + 7),
            (std::vector<uint8_t>{1, 2, 4, 24, 2, 0x03, 0x0F}));
  EXPECT_EQ(std::tuple(second.Selector, second.Flag), std::tuple(0, true));
  EXPECT_EQ(QWgetinp::ThirdAttr, 0x4F);
  EXPECT_EQ(QWgetinp::HotKeyHook, &QWgetinp::NoHotKey);
  EXPECT_EQ(QWgetinp::IdleHook, &QWgetinp::NoIdleKey);
  EXPECT_EQ(std::tuple(QWgetinp::LastKeyTime.Year, QWgetinp::LastKeyTime.Hour,
                       QWgetinp::LastKeyTime.Second),
            std::tuple(1990, 10, 42));
}

void ExpectDefaults() {
  using namespace QWgetinp;
  EXPECT_EQ(std::tuple(HotKey, HotKeyOn, HotKeyLock, IdleHookOn, MouseKeysOn),
            std::tuple(0xDB, false, false, false, false));
  EXPECT_EQ(HotKeyHook, &NoHotKey);
  EXPECT_EQ(IdleHook, &NoIdleKey);
  EXPECT_EQ(FileNameBadChars, KeySetOf(" \"+,/;<=>[]|"));
  EXPECT_EQ(FileNameBadChars.count(), 12u);
  EXPECT_EQ(NationalLetters, KeySetOf({134, 143, 145, 146, 155, 157}));
  EXPECT_EQ(EditOptions, 0x8Du);
  EXPECT_EQ(EditPadChar, '\xFA');
  EXPECT_EQ(EditBracketAttr, 0x0E);
  EXPECT_EQ(EditExitKeys, KeySetOf({13, 27}));
  EXPECT_EQ(EditCommandKeys, KeySetOf({1, 4, 6, 7, 8, 15, 19, 20, 21, 22, 23, 25, 26}));
}

// Run alone (as CTest runs each test) this sees the values the program
// starts with; every fixture leaves the settings at their defaults.
TEST(Settings, StartAtTheirDefaults) {
  ExpectDefaults();
}

TEST(Settings, ResetSettingsGivesTheDefaultsBack) {
  using namespace QWgetinp;
  HotKey = 1;
  HotKeyOn = HotKeyLock = IdleHookOn = MouseKeysOn = true;
  HotKeyHook = CountingHotKeyHook;
  IdleHook = ScriptedIdleHook;
  FileNameBadChars.reset();
  NationalLetters.reset();
  EditOptions = 0;
  EditPadChar = 'x';
  EditBracketAttr = 0;
  EditExitKeys.reset();
  ResetSettings();
  ExpectDefaults();
}

}  // namespace
