#include "keyinput/getinp.h"

#include "console/con.h"
#include "console/keyboard.h"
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

// clang-format off
// Scan codes 15 to 140, ten to a row; the comment of a row names its keys.
const uint8_t ExtKeyTable[126] = {
    // 15 Shift-Tab; 16-24 Alt-Q W E R T Y U I O
    0x0A, 0xD1, 0xD7, 0xC5, 0xD2, 0xD4, 0xD9, 0xD5, 0xC9, 0xCF,
    // 25 Alt-P; 26-29 ignored; 30-34 Alt-A S D F G
    0xD0, 0,    0,    0,    0,    0xC1, 0xD3, 0xC4, 0xC6, 0xC7,
    // 35-38 Alt-H J K L; 39-43 ignored; 44 Alt-Z
    0xC8, 0xCA, 0xCB, 0xCC, 0,    0,    0,    0,    0,    0xDA,
    // 45-50 Alt-X C V B N M; 51-54 ignored
    0xD8, 0xC3, 0xD6, 0xC2, 0xCE, 0xCD, 0,    0,    0,    0,
    // 55-58 ignored; 59-64 F1-F6
    0,    0,    0,    0,    0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0,
    // 65-68 F7-F10; 69, 70 ignored; 71 Home, 72 Up, 73 PgUp; 74 ignored
    0xE1, 0xE2, 0xE3, 0xE4, 0,    0,    23,   5,    18,   0,
    // 75 Left; 76 ignored; 77 Right; 78 ignored; 79 End, 80 Down, 81 PgDn,
    // 82 Ins, 83 Del; 84 Shift-F1
    19,   0,    4,    0,    26,   24,   3,    22,   7,    0xE7,
    // 85-93 Shift-F2 to Shift-F10; 94 Ctrl-F1
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF3,
    // 95-103 Ctrl-F2 to Ctrl-F10; 104 Alt-F1
    0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xA4,
    // 105-113 Alt-F2 to Alt-F10; 114 Ctrl-PrtSc
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xFF,
    // 115 Ctrl-Left, 116 Ctrl-Right, 117 Ctrl-End, 118 Ctrl-PgDn,
    // 119 Ctrl-Home; 120-124 Alt-1 to Alt-5
    1,    6,    31,   14,   30,   0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
    // 125-129 Alt-6 to Alt-9, Alt-0; 130, 131 ignored; 132 Ctrl-PgUp;
    // 133, 134 F11, F12
    0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0,    0,    16,   0xE5, 0xE6,
    // 135, 136 Shift-F11, Shift-F12; 137, 138 Ctrl-F11, Ctrl-F12;
    // 139, 140 Alt-F11, Alt-F12
    0xF1, 0xF2, 0xFD, 0xFE, 0xAE, 0xAF,
};
// clang-format on

uint8_t ExtendedKeyCode(uint8_t scanCode) {
  return scanCode >= 15 && scanCode <= 140 ? ExtKeyTable[scanCode - 15] : 0;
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
    Console::PlaceCursor(column, row);
    Console::SyncScreen();  // the terminal shows the screen and the cursor in its place
    if (Console::KeyWaiting()) {
      QWdos::StampNow(LastKeyTime);
      key = Console::TakeKey();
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
    if (key != KeyNone && !allowed.test(key)) QWcrt::ErrorClick();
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
