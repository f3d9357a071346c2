// QWgetinp: every keystroke as a one-byte key code, the key reader GetKey
// that waits for a key from an allowed set, and the line editor EditLine,
// with the settings of both and the module's start-up. The key reader lives
// in getinp.cpp, the editor in editline.cpp.
//
// Key codes: 0 is no key; 1 to 31 are the control characters as typed with
// Ctrl, onto which the cursor and editing keys are mapped; 32 to 255 are
// characters of code page 865, and from 128 on the function and Alt keys
// share the code space with them. A key and the control character it is
// mapped onto cannot be told apart: PgDn and Ctrl-C both give 3.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "dosinfo/dos.h"
#include "screen/rect.h"

namespace QWgetinp {

// A set of the 256 key codes.
using KeySet = std::bitset<256>;

// The set of `codes`.
KeySet KeySetOf(std::initializer_list<uint8_t> codes);
// The set of the characters of `text`.
KeySet KeySetOf(std::string_view text);

// Key codes of the cursor, editing and function keys. Enter, Esc, Backspace
// and Tab arrive as the characters they are.
inline constexpr uint8_t KeyNone = 0;
inline constexpr uint8_t KeyCtrlLeft = 1;   // as Ctrl-A
inline constexpr uint8_t KeyPgDn = 3;       // as Ctrl-C
inline constexpr uint8_t KeyRight = 4;      // as Ctrl-D
inline constexpr uint8_t KeyUp = 5;         // as Ctrl-E
inline constexpr uint8_t KeyCtrlRight = 6;  // as Ctrl-F
inline constexpr uint8_t KeyDel = 7;        // as Ctrl-G
inline constexpr uint8_t KeyBackspace = 8;  // as Ctrl-H
inline constexpr uint8_t KeyTab = 9;
inline constexpr uint8_t KeyShiftTab = 10;
inline constexpr uint8_t KeyEnter = 13;
inline constexpr uint8_t KeyCtrlPgDn = 14;  // as Ctrl-N
inline constexpr uint8_t KeyCtrlO = 15;
inline constexpr uint8_t KeyCtrlPgUp = 16;  // as Ctrl-P
inline constexpr uint8_t KeyPgUp = 18;      // as Ctrl-R
inline constexpr uint8_t KeyLeft = 19;      // as Ctrl-S
inline constexpr uint8_t KeyCtrlT = 20;
inline constexpr uint8_t KeyCtrlU = 21;
inline constexpr uint8_t KeyIns = 22;   // as Ctrl-V
inline constexpr uint8_t KeyHome = 23;  // as Ctrl-W
inline constexpr uint8_t KeyDown = 24;  // as Ctrl-X
inline constexpr uint8_t KeyCtrlY = 25;
inline constexpr uint8_t KeyEnd = 26;  // as Ctrl-Z
inline constexpr uint8_t KeyEscape = 27;
inline constexpr uint8_t KeyCtrlHome = 30;
inline constexpr uint8_t KeyCtrlEnd = 31;
inline constexpr uint8_t KeyAltF1 = 0xA4;  // to Alt-F12 AFh
inline constexpr uint8_t KeyAlt1 = 0xB0;   // to Alt-9 B8h, Alt-0 B9h
inline constexpr uint8_t KeyF1 = 0xDB;     // to F10 E4h, F11 E5h, F12 E6h
inline constexpr uint8_t KeyShiftF1 = 0xE7;
inline constexpr uint8_t KeyCtrlF1 = 0xF3;
inline constexpr uint8_t KeyCtrlPrtSc = 0xFF;
// Alt with a letter: the capital letter's code plus 80h (Alt-A C1h).
inline constexpr uint8_t AltLetterBit = 0x80;

// The key code of each extended key (the keyboard gives 0, then its scan
// code), by scan code 15 to 140; 0 ignores the key. Built when the program is
// compiled, from rules that must stay in step with the key decoder's scan
// codes (console/scancodes.h): getinp.cpp checks them against each other.
extern const std::array<uint8_t, 126> ExtKeyTable;

// The key code of extended key `scanCode`: its ExtKeyTable entry, 0 for scan
// codes outside 15 to 140.
uint8_t ExtendedKeyCode(uint8_t scanCode);

// `key` upper-cased as the key reader does it: a to z become A to Z, and the
// small Nordic letters ae (145), o-slash (155) and a-ring (134) their
// capitals (146, 157, 143). Every other code stays.
uint8_t UpperKey(uint8_t key);

// The module's empty procedures, the hooks' defaults. GetKey never calls
// the empty hot-key hook.
void NoHotKey();
void NoIdleKey(uint8_t& key);

using HotKeyProc = void (*)();
using IdleHookProc = void (*)(uint8_t& key);

// Settings and variables of the key reader. Nothing in the tool changes
// them, so the hot key, the idle hook and the mouse are inactive in a run.
// ResetSettings gives each the default written here; keep both in step.

// The code of the hot key, F1.
inline uint8_t HotKey = KeyF1;
// The hot key is recognised.
inline bool HotKeyOn = false;
// While true, the hot key is not recognised and goes through as any key.
inline bool HotKeyLock = false;
// Run when the hot key is recognised.
inline HotKeyProc HotKeyHook = NoHotKey;
// IdleHook is asked for a key while none waits.
inline bool IdleHookOn = false;
// May supply a key while none waits; called with 0.
inline IdleHookProc IdleHook = NoIdleKey;
// MouseKey is asked while no key waits and the idle hook gave none.
inline bool MouseKeysOn = false;
// When the last key was taken from the keyboard (keys then refused, ignored
// or consumed as the hot key included; keys of the idle hook or the mouse
// not); stamped at start-up.
inline QWdos::DateTimeRec LastKeyTime;
// The characters a file name may not hold: the blank, the double quote and
// + , / ; < = > [ ] |.
inline KeySet FileNameBadChars = KeySetOf(" \"+,/;<=>[]|");
// The letters beyond a to z: small and capital a-ring (134, 143), ae (145,
// 146) and o-slash (155, 157) of code page 865. The editor's word moves
// count them as letters.
inline KeySet NationalLetters = KeySetOf({134, 143, 145, 146, 155, 157});

// Two screen-area records and an attribute that the start-up fills and
// nothing reads.
inline QWcrt::AreaSpec FirstArea{};
inline QWcrt::AreaSpec SecondArea{};
inline uint8_t ThirdAttr = 0;

// Waits with the cursor at (column, row) until a key from `allowed` arrives
// and returns it. Each pass places the cursor there again (whatever a hook
// did with it) and shows the screen, then takes a key from the keyboard
// (stamping LastKeyTime), mapping an extended key through ExtKeyTable and
// upper-casing an ordinary one when `upperCase` is set; the hot key runs
// HotKeyHook and is consumed. With no key waiting it asks the idle hook,
// then the mouse, when they are on. A key outside `allowed` sounds
// ErrorClick once and is lost, unless it was already waiting behind a
// refused key that sounded (a burst rings once); an ignored extended key
// and a consumed hot key sound nothing. An `allowed` holding 0 makes it return 0 at the first
// pass without a key: a poll. While it waits, Ctrl-C is the key 3, not a
// break; a break by other means ends the process.
uint8_t GetKey(uint8_t column, uint8_t row, KeySet allowed, bool upperCase);

// The line editor's option bits, in EditOptions:
// eoKeepText: the edit starts with the initial text; when clear it starts
//   empty, and the initial text is only reachable with the restore command.
// eoDecimalPoint: a typed comma (44) is taken as a full stop (46).
// eoNeedText: an exit key is ignored, silently, while the text is empty.
// eoBrackets: "[" and "]" stand beside the field, in EditBracketAttr.
// eoUpperCase: keys are upper-cased as GetKey does it.
// eoInsert: the edit starts in insert mode; when clear, in overwrite mode.
// eoAutoExit: a typed character that leaves the cursor behind the field's
//   last column ends the edit as Enter does.
// eoFirstKeyClears: when the first key is a character typed at position 1,
//   the text is emptied before the character is taken.
inline constexpr uint32_t eoKeepText = 0x01;
inline constexpr uint32_t eoDecimalPoint = 0x02;
inline constexpr uint32_t eoNeedText = 0x04;
inline constexpr uint32_t eoBrackets = 0x08;
inline constexpr uint32_t eoUpperCase = 0x10;
inline constexpr uint32_t eoInsert = 0x20;
inline constexpr uint32_t eoAutoExit = 0x40;
inline constexpr uint32_t eoFirstKeyClears = 0x80;

// Settings and results of the line editor; ResetSettings gives each the
// default written here (keep both in step).
inline uint32_t EditOptions = eoKeepText | eoNeedText | eoBrackets | eoFirstKeyClears;  // 8Dh
// Fills the empty part of the field while editing: FAh, a small centred dot.
inline char EditPadChar = '\xFA';
// The attribute of the brackets. Each edit keeps its foreground (bits 0 to
// 3), takes the background of the console's attribute and clears the blink
// bit, and the setting keeps that value.
inline uint8_t EditBracketAttr = 0x0E;
// The keys that end an edit: Enter and Esc. With 1 or 6 added, pushing
// against the left or right edge of the text ends it too.
inline KeySet EditExitKeys = KeySetOf({KeyEnter, KeyEscape});
// The keys the editor handles as commands; none of them is ever typed.
inline const KeySet EditCommandKeys =
    KeySetOf({KeyCtrlLeft, KeyRight, KeyCtrlRight, KeyDel, KeyBackspace, KeyCtrlO, KeyLeft,
              KeyCtrlT, KeyCtrlU, KeyIns, KeyHome, KeyCtrlY, KeyEnd});
// Set at the end of every edit: the key code that ended it.
inline uint8_t EditLastKey = 0;
// Set at the end of every edit: the returned text differs from the initial
// text as cut to the field width.
inline bool EditChanged = false;

// Lets the user edit one line of text in a field of `width` cells from
// (column, row) and returns the text, at most `width` characters; the caller
// tells Enter from Esc by EditLastKey (Esc keeps the edited text, it undoes
// nothing). `initial` is cut to the width. The cursor starts at `position` in
// the text, 1 on the first character; a position beyond the text's end is
// taken as just behind its last character, 0 as 1. Only characters of
// `allowed` are typed (never code 0, which is no key); keys outside the
// commands, `allowed` and EditExitKeys are refused with the tone.
//
// Commands: Left/Ctrl-S, Right/Ctrl-D, Home/Ctrl-W, End/Ctrl-Z, word left
// Ctrl-Left/Ctrl-A, word right Ctrl-Right/Ctrl-F, Del/Ctrl-G, Backspace,
// delete word Ctrl-T, clear Ctrl-Y, restore the initial text Ctrl-O, undo
// the last clear or restore Ctrl-U, insert or overwrite Ins/Ctrl-V (the
// half-height block cursor, style 2, in insert mode, the underline, style 3,
// in overwrite mode). A movement that meets an edge leaves the code 1 (left)
// or 6 (right), which ends the edit when EditExitKeys holds it.
//
// The field shows the text padded with EditPadChar, in the console's
// attribute, between brackets; it is drawn again only after keys that can
// change the text, with one direct write. At the end the brackets become
// blanks, the field shows the text padded with blanks, the cursor shape in
// force before the edit is back, and the console cursor stays at the editing
// position.
std::string EditLine(uint8_t column, uint8_t row, uint8_t width, uint8_t position,
                     const std::string& initial, KeySet allowed);

// The module's start-up, last of the library modules: fills FirstArea and
// SecondArea, stores ThirdAttr (4Fh), sets both hooks to the module's empty
// procedures and stamps LastKeyTime. The other settings keep their values.
void StartUp();

// Test seam: every setting of the module, the line editor's included, back
// to its default, as a freshly started program has them.
void ResetSettings();

}  // namespace QWgetinp
