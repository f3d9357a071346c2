// The line editor of QWgetinp.
#include <algorithm>

#include "console/con.h"
#include "keyinput/getinp.h"
#include "keyinput/system.h"
#include "screen/crt.h"

namespace QWgetinp {
namespace {

using QWsystem::FlagSet;

constexpr int InsertStyle = 2;     // the half-height block
constexpr int OverwriteStyle = 3;  // the normal underline

// Word left counts A to Z and the national letters as letters; word right
// and delete word count every code from 65 (A) to 143 (capital a-ring): the
// letters, [ \ ] ^ _ ` { | } ~, 127 and the code-page characters up to 143,
// but not ae and o-slash (145, 146, 155, 157). Both look at the character
// with a to z upper-cased; digits and the blank are letters for neither.
bool WordLeftLetter(char c) {
  uint8_t code = static_cast<uint8_t>(c);
  if (code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 32);
  return (code >= 'A' && code <= 'Z') || NationalLetters.test(code);
}

bool WordRightLetter(char c) {
  uint8_t code = static_cast<uint8_t>(c);
  if (code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 32);
  return code >= 65 && code <= 143;
}

// The state of one edit. Positions count from 1: 1 is on the first
// character, Length() + 1 just behind the last.
struct Edit {
  Edit(uint8_t column, uint8_t row, uint8_t width, KeySet allowed)
      : column(column), row(row), width(width), allowed(allowed) {}

  const uint8_t column, row, width;
  const KeySet allowed;
  std::string startText;
  std::string text;
  std::string undoText;
  int position = 1;
  int undoPosition = 1;
  bool insertMode = false;
  bool replacePending = false;
  uint8_t key = KeyNone;

  int Length() const { return static_cast<int>(text.size()); }
  char At(int p) const { return text[static_cast<size_t>(p - 1)]; }
  void DeleteAt(int p, int count = 1) {
    text.erase(static_cast<size_t>(p - 1), static_cast<size_t>(count));
  }

  // The screen column of text position `p`. One beyond 255 is taken as 255,
  // off the screen, where the cursor is not placed.
  uint8_t ScreenColumn(int p) const { return static_cast<uint8_t>(std::min(column + p - 1, 255)); }

  // The whole field in one write: the text and then `pad` up to the width.
  void Show(char pad) const {
    QWcrt::PutText(column, row, Console::ConTextAttr(),
                   text + QWcrt::FillChars(width, static_cast<uint8_t>(Length()), pad));
  }

  void SetCursorForMode() const {
    QWcrt::SetCursorStyle(insertMode ? InsertStyle : OverwriteStyle);
  }

  // Keeps a copy of the text and the position for the undo command.
  void SaveForUndo() {
    undoText = text;
    undoPosition = position;
  }

  void WordLeft() {
    if (position <= 2) return;  // the left edge: key stays 1
    key = KeyNone;
    --position;
    while (position > 2 && !WordLeftLetter(At(position))) --position;
    do {
      --position;
    } while (WordLeftLetter(At(position)) && position != 1);
    if (position != 1) ++position;
  }

  void WordRight() {
    const int length = Length();
    if (position >= length) return;  // the right edge: key stays 6
    key = KeyNone;
    while (position < length && WordRightLetter(At(position))) ++position;
    while (!WordRightLetter(At(position)) && position < length) ++position;
    if (position == length) position = length + 1;
  }

  // The word-right letters from the position on, then the characters that
  // are not, never beyond the last character.
  void DeleteWord() {
    const int length = Length();
    if (length == 0 || position > length) return;
    int end = position;
    while (end <= length && WordRightLetter(At(end))) ++end;
    while (end <= length && !WordRightLetter(At(end))) ++end;
    DeleteAt(position, end - position);
  }

  void Type(char c) {
    const int length = Length();
    if ((insertMode || position > length) && length < width) {
      text.insert(static_cast<size_t>(position - 1), 1, c);
      ++position;
    } else if (!insertMode && position <= length) {
      text[static_cast<size_t>(position - 1)] = c;
      ++position;
    }  // else the field is full: the character is dropped without a tone
    if (position > width && FlagSet(EditOptions, eoAutoExit)) key = KeyEnter;
  }

  // Carries out the command or the typing of `key`; true when the text may
  // have changed, so that the field is shown again.
  bool Carry() {
    switch (key) {
      case KeyCtrlLeft:
        WordLeft();
        return false;
      case KeyRight:
        if (position <= Length())
          ++position;
        else
          key = KeyCtrlRight;  // the right edge
        return false;
      case KeyCtrlRight:
        WordRight();
        return false;
      case KeyDel:
        if (Length() > 0) {
          // Behind the last character Del deletes the last character.
          if (position > Length() && position > 1) --position;
          DeleteAt(position);
        }
        return true;
      case KeyBackspace:
        if (position > 1 && Length() > 0) {
          --position;
          DeleteAt(position);
        }
        return true;
      case KeyCtrlO:  // restore the initial text
        if (text != startText) {
          SaveForUndo();
          text = startText;
          position = 1;
        }
        return true;
      case KeyLeft:
        if (position > 1)
          --position;
        else
          key = KeyCtrlLeft;  // the left edge
        return false;
      case KeyCtrlT:
        DeleteWord();
        return true;
      case KeyCtrlU:  // undo: the text and the copy change places
        std::swap(text, undoText);
        std::swap(position, undoPosition);
        return true;
      case KeyIns:
        insertMode = !insertMode;
        SetCursorForMode();
        return false;
      case KeyHome:
        position = 1;
        return false;
      case KeyCtrlY:  // clear
        SaveForUndo();
        text.clear();
        position = 1;
        return true;
      case KeyEnd:
        position = Length() + 1;
        return false;
      default:
        if (!allowed.test(key)) return false;  // an exit key and the like
        Type(static_cast<char>(key));
        return true;
    }
  }
};

}  // namespace

std::string EditLine(uint8_t column, uint8_t row, uint8_t width, uint8_t position,
                     const std::string& initial, KeySet allowed) {
  // Code 0 is no key, never a character: an allowed set holding it would
  // otherwise type a 0 whenever no key waits.
  allowed.reset(KeyNone);

  Edit e(column, row, width, allowed);
  e.startText = initial.substr(0, width);
  const uint16_t savedShape = QWcrt::GetCursorShape();
  EditBracketAttr =
      static_cast<uint8_t>((EditBracketAttr & 0x0F) | (Console::ConTextAttr() & 0x70));
  e.text = FlagSet(EditOptions, eoKeepText) ? e.startText : std::string();
  // A start position of 0 is taken as 1, one beyond the text's end as just
  // behind its last character.
  e.position = std::clamp(static_cast<int>(position), 1, e.Length() + 1);
  e.replacePending = FlagSet(EditOptions, eoFirstKeyClears);
  e.insertMode = FlagSet(EditOptions, eoInsert);
  e.SetCursorForMode();
  const bool brackets = FlagSet(EditOptions, eoBrackets);
  const uint8_t leftBracket = static_cast<uint8_t>(column - 1);
  const uint8_t rightBracket = static_cast<uint8_t>(column + width);
  if (brackets) {
    QWcrt::PutText(leftBracket, row, EditBracketAttr, "[");
    QWcrt::PutText(rightBracket, row, EditBracketAttr, "]");
  }
  e.SaveForUndo();
  e.Show(EditPadChar);

  const KeySet accepted = EditCommandKeys | allowed | EditExitKeys;
  const bool upperCase = FlagSet(EditOptions, eoUpperCase);
  bool changed = false;
  for (;;) {
    // Movement, mode switches and refused exits leave the screen as it is.
    if (changed) e.Show(EditPadChar);
    e.key = GetKey(e.ScreenColumn(e.position), row, accepted, upperCase);
    if (e.key == ',' && FlagSet(EditOptions, eoDecimalPoint)) e.key = '.';
    // Only a first key that types a character at position 1 replaces the
    // text; any other first key keeps it.
    const bool typed = allowed.test(e.key) && !EditCommandKeys.test(e.key);
    if (e.position == 1 && typed && e.replacePending)
      e.text.clear();
    else
      e.replacePending = false;
    changed = e.Carry();
    if (EditExitKeys.test(e.key) && !(FlagSet(EditOptions, eoNeedText) && e.text.empty())) break;
  }

  if (brackets) {
    QWcrt::PutText(leftBracket, row, Console::ConTextAttr(), " ");
    QWcrt::PutText(rightBracket, row, Console::ConTextAttr(), " ");
  }
  QWcrt::SetCursorShape(savedShape);
  e.Show(' ');
  EditChanged = e.text != e.startText;
  EditLastKey = e.key;
  return e.text;
}

}  // namespace QWgetinp
