// The PC scan codes the key decoder gives for what a terminal sends: the
// cursor, editing and function keys alone and with Shift, Ctrl or Alt,
// Shift-Tab, Ctrl-Space and Alt with a printable key. In the BIOS keyboard
// queue a scan code follows a 0.
//
// The key reader's ExtKeyTable (keyinput/getinp.cpp) turns these scan codes
// into key codes, so the two tables must stay in step: ExtKeyTable maps every
// scan code of ScanCodes and of Alt with a letter or a digit, and leaves out
// Ctrl-Space and Alt with punctuation, as the PC's key table does. getinp.cpp
// checks that when it is compiled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Console {

// The keys that arrive as escape sequences.
enum class SequenceKey : uint8_t {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  BackTab,
};

struct PcScanCodes {
  uint8_t plain, shift, ctrl, alt;  // 0: the PC has no code for it that its key table knows
};

// The PC scan code of each key, alone and with Shift, Ctrl or Alt. Shift
// leaves a cursor key's code as it is, as on the PC. ORDER SequenceKey.
// clang-format off
inline constexpr PcScanCodes ScanCodes[] = {
    {72, 72, 0, 0},        // Up
    {80, 80, 0, 0},        // Down
    {77, 77, 116, 0},      // Right
    {75, 75, 115, 0},      // Left
    {71, 71, 119, 0},      // Home
    {79, 79, 117, 0},      // End
    {73, 73, 132, 0},      // PgUp
    {81, 81, 118, 0},      // PgDn
    {82, 82, 0, 0},        // Ins
    {83, 83, 0, 0},        // Del
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 0, 0},        // Shift-Tab
};
// clang-format on
static_assert(sizeof ScanCodes / sizeof ScanCodes[0] ==
              static_cast<size_t>(SequenceKey::BackTab) + 1);

// Ctrl-Space (Ctrl-@) gives 0 with this scan code, which the key table ignores.
inline constexpr uint8_t CtrlSpaceScanCode = 3;

// Alt with a letter: the scan code of the letter's key, a to z in
// alphabetical order.
inline constexpr uint8_t AltLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};

// Alt with a digit or a punctuation character: the scan code of its key on a
// US layout, the same for the unshifted and the shifted character.
struct AltKeyScanCode {
  char unshifted, shifted;
  uint8_t scanCode;
};
// The digits first, 1 to 9 and 0.
inline constexpr int AltDigitCount = 10;
// clang-format off
inline constexpr AltKeyScanCode AltOtherScanCodes[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26}, {']', '}', 27}, {';', ':', 39},
    {'\'', '"', 40}, {'`', '~', 41}, {'\\', '|', 43}, {',', '<', 51}, {'.', '>', 52},
    {'/', '?', 53},
};
// clang-format on

// True when the decoder can give `scanCode`: it stands in one of the tables above.
constexpr bool DecoderGivesScanCode(uint8_t scanCode) {
  if (scanCode == 0) return false;
  if (scanCode == CtrlSpaceScanCode) return true;
  for (const PcScanCodes& codes : ScanCodes)
    if (scanCode == codes.plain || scanCode == codes.shift || scanCode == codes.ctrl ||
        scanCode == codes.alt)
      return true;
  for (uint8_t code : AltLetterScanCodes)
    if (scanCode == code) return true;
  for (const AltKeyScanCode& key : AltOtherScanCodes)
    if (scanCode == key.scanCode) return true;
  return false;
}

}  // namespace Console
