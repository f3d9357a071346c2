/*
 * Interprets a program's terminal output through libvterm and exposes the result as plain values
 * that tests can compare. Feed drives everything: while libvterm parses the bytes, it calls back
 * into VtCallbacks, which records in the VtScreen what is reported only as events, namely cursor
 * properties, bells, scrolled-off lines and query answers. Cells, pen and cursor position are
 * instead asked of libvterm when a getter is called. Getters therefore reflect the bytes fed so
 * far, and positions are converted between libvterm's base of 0 and the callers' base of 1.
 */
#include "vt_screen.h"

#include <vterm.h>

namespace QrfTest {
namespace {

int PaletteIndex(const VTermColor& colour, bool foreground) {
  // The default test comes first because libvterm marks a default colour with a flag beside its
  // indexed or RGB type; tested later, it could come out as an index or as 1000.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return 1000;  // an RGB colour: never sent by the programs under test
}

}  // namespace

// Static members match libvterm's C function pointers, and the friend declaration in VtScreen lets
// them write its private fields. The user pointer is the VtScreen given at registration.
struct VtCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* s = static_cast<VtScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        s->cursorVisible_ = value->boolean;
        break;
      case VTERM_PROP_CURSORBLINK:
        s->cursorBlink_ = value->boolean;
        break;
      case VTERM_PROP_CURSORSHAPE:
        s->cursorShape_ = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        // Latched: leaving the alternate screen does not clear it, so a program that entered and
        // left is still noticed.
        if (value->boolean) s->altScreenUsed_ = true;
        break;
      default:
        break;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VtScreen*>(user)->bells_;
    return 1;
  }
  // What libvterm sends back: the answers to queries.
  static void Answer(const char* bytes, size_t length, void* user) {
    auto* s = static_cast<VtScreen*>(user);
    const std::string_view answer(bytes, length);
    if (s->answers_ == VtScreen::NoAnswers) return;
    // ESC P: a device control string, the answer to DECRQSS.
    if (s->answers_ == VtScreen::NoCursorStyleAnswer && answer.starts_with("\x1bP")) return;
    // Answers accumulate over several queries until TakeAnswers collects them.
    s->answered_ += answer;
  }
  static int PushLine(int columns, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int i = 0; i < columns; ++i) line += Utf8(cells[i].chars[0] ? cells[i].chars[0] : U' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    static_cast<VtScreen*>(user)->scrollback_.push_back(line);
    return 1;
  }
};

namespace {

// Static storage matters: libvterm keeps the pointer to this table rather than a copy.
const VTermScreenCallbacks screenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = VtCallbacks::SetTermProp,
    .bell = VtCallbacks::Bell,
    .resize = nullptr,
    .sb_pushline = VtCallbacks::PushLine,
    .sb_popline = nullptr,
};

VTermScreenCell CellAt(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

}  // namespace

// The ranges choose one to four bytes; for example U+2554 falls in the third and gives E2 95 94.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

VtScreen::VtScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  // libvterm holds this address from here on, so the object must stay where it was built.
  vterm_output_set_callback(vt_, VtCallbacks::Answer, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  // Reset after the callbacks are set, so that the initial cursor properties it reports reach the
  // fields.
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() {
  // Frees the screen too, which belongs to the terminal.
  vterm_free(vt_);
}

void VtScreen::Feed(std::string_view bytes) {
  // The parser keeps its state between calls, so an escape sequence may be split over two of them.
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

char32_t VtScreen::Char(int row, int column) const {
  const VTermScreenCell cell = CellAt(screen_, row, column);
  return cell.chars[0] ? cell.chars[0] : U' ';
}

std::string VtScreen::Text(int row, int column, int count) const {
  std::string text;
  for (int i = 0; i < count; ++i) text += Utf8(Char(row, column + i));
  return text;
}

std::string VtScreen::RowText(int row) const {
  std::string text = Text(row, 1, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int VtScreen::Foreground(int row, int column) const {
  return PaletteIndex(CellAt(screen_, row, column).fg, true);
}
int VtScreen::Background(int row, int column) const {
  return PaletteIndex(CellAt(screen_, row, column).bg, false);
}
bool VtScreen::Blink(int row, int column) const {
  return CellAt(screen_, row, column).attrs.blink;
}
bool VtScreen::Bold(int row, int column) const {
  return CellAt(screen_, row, column).attrs.bold;
}
bool VtScreen::Underline(int row, int column) const {
  // Underline is a style number, not a flag; 0 means none.
  return CellAt(screen_, row, column).attrs.underline != 0;
}
bool VtScreen::Reverse(int row, int column) const {
  return CellAt(screen_, row, column).attrs.reverse;
}

int VtScreen::PenForeground() const {
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &value);
  return PaletteIndex(value.color, true);
}
int VtScreen::PenBackground() const {
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BACKGROUND, &value);
  return PaletteIndex(value.color, false);
}
bool VtScreen::PenBlink() const {
  VTermValue value{};
  vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BLINK, &value);
  return value.boolean;
}

int VtScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}
int VtScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // After a character in the last of 80 columns this still gives 80, since the wrap waits for the
  // next character.
  return pos.col + 1;
}

std::string VtScreen::TakeAnswers() {
  std::string answers;
  // The swap empties the store, so an answer is handed out once.
  answers.swap(answered_);
  return answers;
}

bool VtScreen::ProbeAutowrap() {
  // Cursor to the top left (absolute: the probe is the test's own output),
  // rows 1 and 2 erased, then one character more than the row holds.
  Feed("\x1b[2;1H\x1b[2K\x1b[1;1H\x1b[2K");
  // With 80 columns this writes 81 characters: the last lands at row 2, column 1 if the terminal
  // wraps, and otherwise overwrites column 80, leaving row 2 blank.
  Feed(std::string(static_cast<size_t>(columns_) + 1, 'W'));
  return Char(2, 1) == U'W';
}

}  // namespace QrfTest
