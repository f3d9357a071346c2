// QWgetinp: keystrokes as one-byte key codes, the key reader that waits for
// a key from an allowed set, and the line editor.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace QWgetinp {

using KeySet = std::bitset<256>;

// Characters a file name may not hold: the blank, the double quote and
// + , / ; < = > [ ] |.
extern const KeySet FileNameBadChars;

// Key codes of the extended keys, by scan code 15 to 140; 0 ignores a key.
extern const uint8_t ExtKeyTable[126];

// The key code of extended key `scanCode`: its ExtKeyTable entry, 0 outside
// 15 to 140.
uint8_t ExtendedKeyCode(uint8_t scanCode);

// Waits with the cursor at (column, row) until a key from `allowed`
// arrives, refusing every other key with ErrorClick. With `upperCase`, a to
// z and the small Nordic letters come back as capitals.
uint8_t GetKey(uint8_t column, uint8_t row, KeySet allowed, bool upperCase);

// The key that ended the last edit.
inline uint8_t EditLastKey = 0;

// Edits one line of text in a field of `width` at (column, row).
std::string EditLine(uint8_t column, uint8_t row, uint8_t width, uint8_t position,
                     const std::string& initial, KeySet allowed);

// The module's start-up.
void StartUp();

}  // namespace QWgetinp
