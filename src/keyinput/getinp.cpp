#include "keyinput/getinp.h"

#include <array>
#include <iterator>

#include "console/con.h"
#include "console/keyboard.h"
#include "console/scancodes.h"
#include "mouse/mouse.h"
#include "screen/crt.h"

namespace QWgetinp {
namespace {

// While a key is awaited, Ctrl-C is a key, not a signal. A hook that itself
// waits for a key nests the wait: only the outermost switches.
class KeyWaitScope {
 public:
  KeyWaitScope() {
    if (depth_++ == 0) Console::SetKeyWait(true);
  }
  ~KeyWaitScope() {
    if (--depth_ == 0) Console::SetKeyWait(false);
  }
  KeyWaitScope(const KeyWaitScope&) = delete;
  KeyWaitScope& operator=(const KeyWaitScope&) = delete;

 private:
  static inline int depth_ = 0;
};

}  // namespace

KeySet KeySetOf(std::initializer_list<uint8_t> codes) {
  KeySet set;
  for (uint8_t code : codes) set.set(code);
  return set;
}

KeySet KeySetOf(std::string_view text) {
  KeySet set;
  for (char c : text) set.set(static_cast<unsigned char>(c));
  return set;
}

namespace {

constexpr int FirstScanCode = 15, LastScanCode = 140;

// The table from its rules; the key decoder's scan codes must agree with it
// (checked below). Each function key has two runs of scan codes, F1
// to F10 and F11, F12, and consecutive codes from F1 to F12.
constexpr std::array<uint8_t, 126> MakeExtKeyTable() {
  std::array<uint8_t, 126> table{};
  auto set = [&](int scanCode, uint8_t code) { table[scanCode - FirstScanCode] = code; };
  // Alt with the letters of a keyboard row, from the scan code of its first.
  auto altLetters = [&](int scanCode, std::string_view row) {
    for (char letter : row) set(scanCode++, static_cast<uint8_t>(letter | AltLetterBit));
  };
  auto run = [&](int scanCode, int count, uint8_t code) {
    for (int i = 0; i < count; ++i) set(scanCode + i, static_cast<uint8_t>(code + i));
  };
  auto functionKeys = [&](int scanF1, int scanF11, uint8_t codeF1) {
    run(scanF1, 10, codeF1);
    run(scanF11, 2, static_cast<uint8_t>(codeF1 + 10));
  };
  set(15, KeyShiftTab);
  altLetters(16, "QWERTYUIOP");
  altLetters(30, "ASDFGHJKL");
  altLetters(44, "ZXCVBNM");
  functionKeys(59, 133, KeyF1);
  functionKeys(84, 135, KeyShiftF1);
  functionKeys(94, 137, KeyCtrlF1);
  functionKeys(104, 139, KeyAltF1);
  run(120, 10, KeyAlt1);  // Alt-1 to Alt-9, Alt-0
  // The cursor and editing keys onto their control characters.
  set(71, KeyHome);
  set(72, KeyUp);
  set(73, KeyPgUp);
  set(75, KeyLeft);
  set(77, KeyRight);
  set(79, KeyEnd);
  set(80, KeyDown);
  set(81, KeyPgDn);
  set(82, KeyIns);
  set(83, KeyDel);
  set(114, KeyCtrlPrtSc);
  set(115, KeyCtrlLeft);
  set(116, KeyCtrlRight);
  set(117, KeyCtrlEnd);
  set(118, KeyCtrlPgDn);
  set(119, KeyCtrlHome);
  set(132, KeyCtrlPgUp);
  return table;
}

}  // namespace

constexpr std::array<uint8_t, 126> ExtKeyTable = MakeExtKeyTable();

namespace {

constexpr uint8_t CodeOf(uint8_t scanCode) {
  return scanCode >= FirstScanCode && scanCode <= LastScanCode
             ? ExtKeyTable[scanCode - FirstScanCode]
             : 0;
}

// The table and the key decoder's scan codes (console/scancodes.h) stay in
// step: the table knows every scan code the decoder gives but Ctrl-Space and
// Alt with punctuation, which the PC's key table leaves out too, and Alt with
// a letter or a digit gives that key's code.
constexpr bool AgreesWithTheKeyDecoder() {
  for (const Console::PcScanCodes& codes : Console::ScanCodes)
    for (uint8_t scanCode : {codes.plain, codes.shift, codes.ctrl, codes.alt})
      if (scanCode != 0 && CodeOf(scanCode) == 0) return false;
  for (int letter = 0; letter < 26; ++letter)
    if (CodeOf(Console::AltLetterScanCodes[letter]) != (('A' + letter) | AltLetterBit))
      return false;
  for (int i = 0; i < static_cast<int>(std::size(Console::AltOtherScanCodes)); ++i) {
    const uint8_t code = CodeOf(Console::AltOtherScanCodes[i].scanCode);
    if (code != (i < Console::AltDigitCount ? KeyAlt1 + i : 0)) return false;
  }
  return CodeOf(Console::CtrlSpaceScanCode) == 0;
}
static_assert(AgreesWithTheKeyDecoder(), "ExtKeyTable and console/scancodes.h differ");

}  // namespace

uint8_t ExtendedKeyCode(uint8_t scanCode) {
  return CodeOf(scanCode);
}

uint8_t UpperKey(uint8_t key) {
  if (key >= 'a' && key <= 'z') return static_cast<uint8_t>(key - 32);
  switch (key) {
    case 145:
      return 146;  // ae
    case 155:
      return 157;  // o-slash
    case 134:
      return 143;  // a-ring
    default:
      return key;
  }
}

void NoHotKey() {}
void NoIdleKey(uint8_t&) {}

uint8_t GetKey(uint8_t column, uint8_t row, KeySet allowed, bool upperCase) {
  KeyWaitScope waiting;
  uint8_t key;
  do {
    key = KeyNone;
    bool behindTone = false;  // the key waited behind a refused key that sounded
    Console::PlaceCursor(column, row);
    Console::SyncScreen();  // the terminal shows the screen and the cursor in its place
    if (Console::KeyWaiting()) {
      QWdos::StampNow(LastKeyTime);
      key = Console::TakeKey();
      behindTone = Console::TakenKeyWasMarked();
      if (key == 0 && Console::KeyWaiting()) {
        // An extended key: its scan code follows. Its code is never upper-cased.
        key = ExtendedKeyCode(Console::TakeKey());
      } else if (upperCase) {
        key = UpperKey(key);
      }
      if (key == HotKey && HotKeyOn && !HotKeyLock) {
        // The hot key is consumed whether or not a hook runs.
        if (HotKeyHook != NoHotKey && HotKeyHook != nullptr) HotKeyHook();
        key = KeyNone;
      }
    } else {
      // Keys of the idle hook and the mouse are taken as they come: not
      // mapped, upper-cased or compared with the hot key.
      if (IdleHookOn && IdleHook != nullptr) IdleHook(key);
      if (key == KeyNone && MouseKeysOn) QWmouse::MouseKey(key, allowed);
    }
    if (key != KeyNone && !allowed.test(key) && !behindTone) {
      // The keys already waiting behind this one (a paste, a script's stray
      // bytes) are refused without a tone of their own: a burst rings once.
      Console::MarkWaitingKeys();
      QWcrt::ErrorClick();
    }
  } while (!allowed.test(key));
  return key;
}

void StartUp() {
  using QWcrt::MakeAttr;
  QWcrt::SetAreaSpec(FirstArea, 3, 2, 78, 24, 1, MakeAttr(15, 15), MakeAttr(15, 0));
  QWcrt::SetAreaSpec(SecondArea, 1, 2, 4, 24, 2, MakeAttr(0, 3), MakeAttr(0, 15));
  ThirdAttr = MakeAttr(4, 15);
  HotKeyHook = NoHotKey;
  IdleHook = NoIdleKey;
  QWdos::StampNow(LastKeyTime);
}

void ResetSettings() {
  // The defaults of getinp.h, in its order.
  HotKey = KeyF1;
  HotKeyOn = false;
  HotKeyLock = false;
  HotKeyHook = NoHotKey;
  IdleHookOn = false;
  IdleHook = NoIdleKey;
  MouseKeysOn = false;
  LastKeyTime = {};
  FileNameBadChars = KeySetOf(" \"+,/;<=>[]|");
  NationalLetters = KeySetOf({134, 143, 145, 146, 155, 157});
  FirstArea = {};
  SecondArea = {};
  ThirdAttr = 0;
  EditOptions = eoKeepText | eoNeedText | eoBrackets | eoFirstKeyClears;
  EditPadChar = '\xFA';
  EditBracketAttr = 0x0E;
  EditExitKeys = KeySetOf({KeyEnter, KeyEscape});
  EditLastKey = 0;
  EditChanged = false;
}

}  // namespace QWgetinp
