// The terminal display (terminal_display.h): the emulated 80 x 25 screen drawn on
// the terminal, inline, with relative cursor motion only.
//
// The terminal display keeps a copy of what the terminal shows of the emulated
// screen (`shown_`) and where the terminal's cursor is in emulated
// coordinates. Teletype events are drawn at once; a sync compares screen
// memory with the copy and sends the changed cells. All output of one console
// operation is collected in one string and written at the flush.
//
// Which rows are on the terminal: the cursor's row always is. Every line feed
// on row 25 scrolls the emulated screen as the terminal scrolls (or moves the
// terminal's cursor down a row), and the row it leaves behind stays on the
// terminal unless the terminal is too short to hold it. So the rows from
// `topRow_` to 25 are exactly those the teletype has passed through since the
// start; rows above them hold whatever the shell had written, and are never
// drawn on (a cursor-up beyond the terminal's top would stop there and
// break every later relative motion).
#include "console/terminal_display.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/display.h"
#include "console/terminal.h"
#include "pc/codepage.h"
#include "pc/memory.h"
#include "pc/video.h"

namespace Console {
namespace {

constexpr int Columns = ScreenColumns;
constexpr int Rows = ScreenRows;
constexpr uint8_t PlainAttr = 0x07;  // light grey on black: the terminal's default colours
constexpr uint16_t HiddenShapeBit = 0x2000;
constexpr uint16_t NormalShape = 0x0607;  // the adapter's normal underline cursor
constexpr int OwnCursor = -1;             // the terminal shows its own cursor style

size_t CellOffset(int column, int row) {
  return static_cast<size_t>(((row - 1) * Columns + (column - 1)) * 2);
}

// CSI n <final>.
void AppendCsi(std::string& out, int n, const char* final) {
  out += "\x1b[";
  out += std::to_string(n);
  out += final;
}

// A PC colour (bits blue, green, red) as an ANSI colour (bits red, green,
// blue): bits 0 and 2 swap.
int AnsiColour(int pcColour) {
  return (pcColour & 2) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2);
}

// SGR for an attribute on a colour terminal. Light grey on black is the
// terminal's own default colours; every other pair is set explicitly, a
// bright foreground as 90-97. Bit 7 blinks (SGR 5).
std::string ColourRendition(uint8_t attr) {
  std::string sgr = "\x1b[0";  // SGR: from the defaults
  if ((attr & 0x7F) != PlainAttr) {
    const int foreground = attr & 0x0F;
    const int background = (attr >> 4) & 0x07;
    sgr += ';';
    sgr += std::to_string((foreground & 8 ? 90 : 30) + AnsiColour(foreground & 7));
    sgr += ';';
    sgr += std::to_string(40 + AnsiColour(background));
  }
  if (attr & 0x80) sgr += ";5";  // blink
  sgr += 'm';
  return sgr;
}

// SGR for an attribute of the monochrome adapter, on a terminal without
// colours: 70h reverse video, 00h invisible, foreground 1 underlined,
// bit 3 intense (bold), bit 7 blink.
std::string MonochromeRendition(uint8_t attr) {
  const int foreground = attr & 0x07;
  const int background = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0";
  if (background == 7 && foreground == 0) {
    sgr += ";7";  // reverse video
  } else if (background == 0 && foreground == 0) {
    sgr += ";8";  // concealed
  } else if (foreground == 1) {
    sgr += ";4";  // underline
  }
  if (attr & 0x08) sgr += ";1";  // bold
  if (attr & 0x80) sgr += ";5";  // blink
  sgr += 'm';
  return sgr;
}

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(const TerminalSetup& setup)
      : write_(setup.write),
        termRows_(std::max(1, setup.rows)),
        termColumns_(std::max(1, setup.columns)),
        linuxConsole_(setup.linuxConsole),
        topRow_(std::max({1, Rows - setup.rowsAbove, Rows + 1 - termRows_})) {
    // The terminal's rows below the shell's cursor are taken to be blank.
    for (size_t i = 0; i < Pc::ScreenBytes; i += 2) {
      shown_[i] = ' ';
      shown_[i + 1] = PlainAttr;
    }
    // Autowrap off: past its last column a narrower terminal clips instead
    // of breaking the row arithmetic.
    out_ += "\x1b[?7l";
  }

  void Chars(std::string_view pcText) override {
    const int first = ttyColumn_;
    const int last = ttyColumn_ + static_cast<int>(pcText.size()) - 1;
    ttyColumn_ = last + 1;
    if (ttyRow_ >= topRow_) DrawCells(ttyRow_, first, last);
  }

  void CarriageReturn() override { ttyColumn_ = 1; }

  void LineFeed(bool scrolled) override {
    if (!scrolled) {
      ++ttyRow_;  // shown when something is drawn there, or at the flush
      return;
    }
    MoveToRow(Rows);
    // The terminal fills the new row in the current background: the
    // defaults, as the copy below assumes.
    SetPen(PlainAttr);
    out_ += '\n';  // line feed: scrolls at the terminal's bottom
    // Where a terminal not yet taken still turns it into CR LF, the column
    // is not known.
    termColumn_ = 0;
    std::memmove(shown_, shown_ + CellOffset(1, 2), CellOffset(1, Rows));
    std::memmove(offset_ + 1, offset_ + 2, sizeof offset_[0] * (Rows - 1));
    offset_[Rows] = 0;
    for (int column = 1; column <= Columns; ++column) {
      shown_[CellOffset(column, Rows)] = ' ';
      shown_[CellOffset(column, Rows) + 1] = PlainAttr;
    }
    topRow_ = std::max({1, topRow_ - 1, Rows + 1 - termRows_});
  }

  void Backspace() override {
    if (ttyColumn_ > 1) --ttyColumn_;
  }

  void ClearToEol() override {
    if (ttyRow_ < topRow_ || ttyColumn_ > LastVisible(ttyRow_)) return;
    const int from = std::max(ttyColumn_, FirstVisible(ttyRow_));
    MoveToRow(ttyRow_);
    MoveToColumn(TermColumn(ttyRow_, from));
    SetPen(PlainAttr);  // the erased cells take the default colours
    out_ += "\x1b[K";   // erase to the end of the line
    for (int column = from; column <= LastVisible(ttyRow_); ++column) {
      shown_[CellOffset(column, ttyRow_)] = ' ';
      shown_[CellOffset(column, ttyRow_) + 1] = PlainAttr;
    }
    // Blanks in another attribute are drawn over the erased cells.
    DrawChanges(ttyRow_, from, LastVisible(ttyRow_));
  }

  void Bell() override { out_ += '\a'; }

  void CursorAt(int column, int row) override {
    consoleColumn_ = column;
    consoleRow_ = row;
  }

  void KeyWait(bool waiting) override {
    keysAwaited_ = keysAwaited_ || waiting;
    inKeyWait_ = waiting;
  }

  void Sync() override {
    FollowConsoleCursor();
    if (HasChanges()) {
      HideCursor();  // no cursor flickering across the screen while cells are drawn
      for (int row = topRow_; row <= Rows; ++row)
        DrawChanges(row, FirstVisible(row), LastVisible(row));
    }
    ShowCursor();
  }

  void Flush() override {
    FollowConsoleCursor();
    KeepCursorInView();
    PlaceCursor();
    if (out_.empty()) return;
    write_(out_);
    out_.clear();
  }

  // The cursor style goes back only when the run showed a shape of its own.
  void Restore() override {
    if (linuxConsole_)
      out_ += shapeShown_ ? LinuxConsoleResetSequence : RestoreWithoutStyle;
    else
      out_ += TerminalRestoreSequence();  // the cursor style too, as the terminal had it
    ForgetTerminalState();
  }

  // While the process was stopped the shell wrote to the terminal, below
  // the screen; the rows that were on the terminal are drawn again from the
  // line the shell's cursor is on, as fresh lines.
  void Resume() override {
    ForgetTerminalState();
    out_ += "\x1b[?7l";  // autowrap off again
    HideCursor();
    const int first = topRow_;
    out_ += '\r';  // carriage return
    termColumn_ = 1;
    termRow_ = first;
    for (int row = first; row <= Rows; ++row) {
      if (row > first) {
        SetPen(PlainAttr);
        out_ += '\n';  // line feed
        termRow_ = row;
      }
      DrawRowAgain(row);
    }
    topRow_ = std::max(first, Rows + 1 - termRows_);
    FollowConsoleCursor();
    ShowCursor();
  }

 private:
  static const uint8_t* Screen() { return Pc::MemoryAt(Pc::ActiveScreenSeg(), 0); }

  // The columns of emulated row `row` the terminal shows: all 80 on a
  // terminal that wide; on a narrower one the part from its offset on.
  int FirstVisible(int row) const { return offset_[row] + 1; }
  int LastVisible(int row) const { return std::min(Columns, offset_[row] + termColumns_); }
  // The terminal's column for emulated column `column` of `row`, held on
  // the terminal's edges.
  int TermColumn(int row, int column) const {
    return std::clamp(column - offset_[row], 1, termColumns_);
  }

  // On a terminal narrower than the screen, the row the cursor is on is
  // shown from an offset that keeps the cursor in view: while a key is
  // awaited (a prompt, the line editor) when it goes past the right edge,
  // and always when it comes back left of the part shown. Elsewhere a long
  // row is clipped at the terminal's edge, its start in view.
  void KeepCursorInView() {
    if (termColumns_ >= Columns || ttyRow_ < topRow_) return;
    const int offset = offset_[ttyRow_];
    int wanted = offset;
    if (ttyColumn_ <= offset)
      wanted = std::max(0, ttyColumn_ - 1 - termColumns_ / 2);
    else if (inKeyWait_ && ttyColumn_ > offset + termColumns_)
      wanted = std::min(Columns - termColumns_, ttyColumn_ - termColumns_ / 2);
    if (wanted == offset) return;
    offset_[ttyRow_] = wanted;
    MoveToRow(ttyRow_);
    DrawRowAgain(ttyRow_);
  }

  // The terminal's row of emulated row `row` (the cursor on it) erased and
  // drawn again from screen memory, from its first column.
  void DrawRowAgain(int row) {
    MoveToColumn(1);
    SetPen(PlainAttr);
    out_ += "\x1b[K";  // erase the line
    for (int column = 1; column <= Columns; ++column) {
      shown_[CellOffset(column, row)] = ' ';
      shown_[CellOffset(column, row) + 1] = PlainAttr;
    }
    DrawChanges(row, FirstVisible(row), LastVisible(row));
  }

  // The teletype's cursor is the console's, as last told; the events move
  // it in between.
  void FollowConsoleCursor() {
    ttyColumn_ = consoleColumn_;
    ttyRow_ = consoleRow_;
  }

  // After a restore the terminal shows its own cursor again.
  void ForgetTerminalState() {
    pen_ = -1;
    cursorForm_ = OwnCursor;
    cursorHidden_ = false;
    if (shapeShown_) NoteCursorShapeChanged(false);
    shapeShown_ = false;
  }

  // Relative motion to emulated row `row` (on the terminal: topRow_ to 25).
  void MoveToRow(int row) {
    if (row < termRow_) AppendCsi(out_, termRow_ - row, "A");  // cursor up
    if (row > termRow_) AppendCsi(out_, row - termRow_, "B");  // cursor down
    termRow_ = row;
  }

  // Relative motion to the terminal's column `column`.
  void MoveToColumn(int column) {
    column = std::clamp(column, 1, termColumns_);
    if (column == termColumn_) return;
    if (column == 1)
      out_ += '\r';  // carriage return
    else
      AppendCsi(out_, column, "G");  // cursor to column
    termColumn_ = column;
  }

  // The terminal's cursor to the emulated cursor, or to the nearest row on
  // the terminal when the emulated cursor's row is not.
  void PlaceCursor() {
    const int row = std::max(ttyRow_, topRow_);
    MoveToRow(row);
    MoveToColumn(TermColumn(row, ttyColumn_));
  }

  void SetPen(uint8_t attr) {
    if (attr == pen_) return;
    out_ += Pc::CurrentVideoMode() == Pc::MonochromeTextMode ? MonochromeRendition(attr)
                                                             : ColourRendition(attr);
    pen_ = attr;
  }

  // Sends the cells `first` to `last` of `row` as screen memory holds them.
  void DrawCells(int row, int first, int last) {
    first = std::max(first, FirstVisible(row));
    last = std::min(last, LastVisible(row));
    if (first > last) return;
    MoveToRow(row);
    MoveToColumn(TermColumn(row, first));
    const uint8_t* screen = Screen();
    for (int column = first; column <= last; ++column) {
      const size_t at = CellOffset(column, row);
      SetPen(screen[at + 1]);
      Pc::AppendUtf8(out_, screen[at]);
      shown_[at] = screen[at];
      shown_[at + 1] = screen[at + 1];
    }
    // With autowrap off the cursor stays on the terminal's last column.
    termColumn_ = std::min(last + 1 - offset_[row], termColumns_);
  }

  bool SameCell(const uint8_t* screen, int column, int row) const {
    const size_t at = CellOffset(column, row);
    return screen[at] == shown_[at] && screen[at + 1] == shown_[at + 1];
  }

  // Sends the runs of cells from `first` to `last` of `row` that differ from
  // what the terminal shows.
  void DrawChanges(int row, int first, int last) {
    const uint8_t* screen = Screen();
    int column = first;
    while (column <= last) {
      if (SameCell(screen, column, row)) {
        ++column;
        continue;
      }
      const int runStart = column;
      while (column <= last && !SameCell(screen, column, row)) ++column;
      DrawCells(row, runStart, column - 1);
    }
  }

  bool HasChanges() const {
    const uint8_t* screen = Screen();
    for (int row = topRow_; row <= Rows; ++row) {
      const size_t at = CellOffset(FirstVisible(row), row);
      const size_t rowBytes = static_cast<size_t>(LastVisible(row) - FirstVisible(row) + 1) * 2;
      if (std::memcmp(screen + at, shown_ + at, rowBytes) != 0) return true;
    }
    return false;
  }

  void HideCursor() {
    if (cursorHidden_) return;
    out_ += "\x1b[?25l";  // cursor hidden
    cursorHidden_ = true;
  }

  // The terminal's cursor form for a shape word: a shape two scan lines
  // high or less is the underline, a taller one (or one whose start line
  // lies below its end line, which the PC draws wrapped round the cell) the
  // block on a terminal and the lower half on the Linux console.
  int CursorForm(uint16_t shape) const {
    const int start = (shape >> 8) & 0x1F;
    const int end = shape & 0x1F;
    const bool thin = end >= start && end - start <= 2;
    if (linuxConsole_) return thin ? 2 : 4;  // Linux: 2 underline, 4 lower half
    return thin ? 3 : 1;                     // DECSCUSR: 3 blinking underline, 1 blinking block
  }

  // The cursor in place, in the shape the video BIOS was last given.
  void ShowCursor() {
    PlaceCursor();
    const uint16_t shape = Pc::CurrentCursorShape();
    if (shape & HiddenShapeBit) {
      HideCursor();
      return;
    }
    const int form = CursorForm(shape);
    // The PC's normal cursor is the terminal's own until a key is awaited,
    // and on a terminal that did not report its style (which could not be
    // given back exactly, urxvt's blinking cursor) until the run shows
    // another shape: a run that sets no other shape sends none.
    const bool own = cursorForm_ == OwnCursor && form == CursorForm(NormalShape) &&
                     (!keysAwaited_ || (!linuxConsole_ && !CursorStyleReported()));
    if (!own && form != cursorForm_) {
      if (!shapeShown_) NoteCursorShapeChanged(true);
      shapeShown_ = true;
      if (linuxConsole_) {
        out_ += "\x1b[?";  // the Linux console's cursor type: CSI ? n c
        out_ += std::to_string(form);
        out_ += 'c';
      } else {
        AppendCsi(out_, form, " q");  // DECSCUSR: cursor style
      }
      cursorForm_ = form;
    }
    if (cursorHidden_) {
      out_ += "\x1b[?25h";  // cursor shown
      cursorHidden_ = false;
    }
  }

  void (*write_)(std::string_view);
  const int termRows_;
  const int termColumns_;
  const bool linuxConsole_;

  std::string out_;
  uint8_t shown_[Pc::ScreenBytes];

  // The console's cursor as it told it last.
  int consoleColumn_ = 1;
  int consoleRow_ = Rows;
  // The teletype's cursor, as the events since the last sync moved it.
  int ttyColumn_ = 1;
  int ttyRow_ = Rows;
  // The terminal's cursor in emulated coordinates; column 0 is not known.
  int termColumn_ = 0;
  int termRow_ = Rows;
  // The highest emulated row on the terminal.
  int topRow_;
  // What the terminal was last told: -1 for nothing yet.
  int pen_ = -1;
  int cursorForm_ = OwnCursor;
  bool cursorHidden_ = false;
  bool shapeShown_ = false;   // a DECSCUSR (or the Linux console's shape) was sent
  bool keysAwaited_ = false;  // a key has been awaited: the cursor's shape matters
  bool inKeyWait_ = false;    // a key is awaited now
  // Per emulated row, the columns left of the terminal's first one (a
  // terminal narrower than the screen); 0 elsewhere.
  int offset_[Rows + 1] = {};
};

}  // namespace

std::unique_ptr<Display> NewTerminalDisplay(const TerminalSetup& setup) {
  return std::make_unique<TerminalDisplay>(setup);
}

std::unique_ptr<Display> NewTerminalDisplay(int rowsAbove) {
  const TerminalSize size = QueryTerminalSize();
  return NewTerminalDisplay(TerminalSetup{.write = WriteDrawnTerminal,
                                          .rows = size.rows,
                                          .columns = size.columns,
                                          .linuxConsole = TerminalIsLinuxConsole(),
                                          .rowsAbove = rowsAbove});
}

}  // namespace Console
