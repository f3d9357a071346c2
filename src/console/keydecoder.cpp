#include "console/keydecoder.h"

#include "console/scancodes.h"
#include "pc/codepage.h"

namespace Console {
namespace {

// Modifier bits as xterm counts them: its modifier parameter is 1 plus
// their sum (8, Meta, counts as Alt).
constexpr uint8_t Shift = 1, Alt = 2, Ctrl = 4;

// The scan codes of the keys are in console/scancodes.h, beside the note on
// the key reader's table that must agree with them.
using enum SequenceKey;
using Key = SequenceKey;

// The BIOS gives Alt precedence over Ctrl, and Ctrl over Shift.
uint8_t ScanCodeOf(Key key, uint8_t modifiers) {
  const PcScanCodes& codes = ScanCodes[static_cast<size_t>(key)];
  if (modifiers & Alt) return codes.alt;
  if (modifiers & Ctrl) return codes.ctrl;
  if (modifiers & Shift) return codes.shift;
  return codes.plain;
}

// Which families a row of the sequence table holds for.
constexpr uint8_t NotLinux = 1, LinuxOnly = 2, Everywhere = NotLinux | LinuxOnly;

// The first parameter a row asks for: none, none or 1 (xterm writes 1 only
// to carry a modifier behind it), or that number.
constexpr uint8_t NoNumber = 0, NoneOr1 = 255;

struct SequenceRow {
  char intro;  // '[' for CSI, 'O' for SS3
  uint8_t number;
  char final;  // '~' stands for rxvt's '$', '^' and '@' too
  Key key;
  uint8_t implied;  // modifiers the sequence itself stands for
  uint8_t families;
};

// clang-format off
constexpr SequenceRow Sequences[] = {
    // xterm, VTE, tmux, screen: cursor keys in normal and in application
    // cursor mode, CSI 1 ; m <final> with a modifier.
    {'[', NoneOr1, 'A', Up, 0, Everywhere},
    {'[', NoneOr1, 'B', Down, 0, Everywhere},
    {'[', NoneOr1, 'C', Right, 0, Everywhere},
    {'[', NoneOr1, 'D', Left, 0, Everywhere},
    {'[', NoneOr1, 'H', Home, 0, Everywhere},
    {'[', NoneOr1, 'F', End, 0, Everywhere},
    {'[', NoneOr1, 'Z', BackTab, 0, Everywhere},
    {'O', NoneOr1, 'A', Up, 0, Everywhere},
    {'O', NoneOr1, 'B', Down, 0, Everywhere},
    {'O', NoneOr1, 'C', Right, 0, Everywhere},
    {'O', NoneOr1, 'D', Left, 0, Everywhere},
    {'O', NoneOr1, 'H', Home, 0, Everywhere},
    {'O', NoneOr1, 'F', End, 0, Everywhere},
    // xterm: F1 to F4 as SS3 P to S, modified as CSI 1 ; m P to S.
    {'O', NoneOr1, 'P', F1, 0, Everywhere},
    {'O', NoneOr1, 'Q', F2, 0, Everywhere},
    {'O', NoneOr1, 'R', F3, 0, Everywhere},
    {'O', NoneOr1, 'S', F4, 0, Everywhere},
    {'[', 1, 'P', F1, 0, Everywhere},
    {'[', 1, 'Q', F2, 0, Everywhere},
    {'[', 1, 'R', F3, 0, Everywhere},
    {'[', 1, 'S', F4, 0, Everywhere},
    // rxvt: Shift with the arrows as CSI a to d, Ctrl with them as SS3 a to d.
    {'[', NoNumber, 'a', Up, Shift, Everywhere},
    {'[', NoNumber, 'b', Down, Shift, Everywhere},
    {'[', NoNumber, 'c', Right, Shift, Everywhere},
    {'[', NoNumber, 'd', Left, Shift, Everywhere},
    {'O', NoNumber, 'a', Up, Ctrl, Everywhere},
    {'O', NoNumber, 'b', Down, Ctrl, Everywhere},
    {'O', NoNumber, 'c', Right, Ctrl, Everywhere},
    {'O', NoNumber, 'd', Left, Ctrl, Everywhere},
    // st outside its keypad-transmit mode sends editing sequences for the
    // editing keys.
    {'[', NoNumber, 'P', Del, 0, Everywhere},
    {'[', NoNumber, 'M', Del, Ctrl, Everywhere},
    {'[', 2, 'K', Del, Shift, Everywhere},
    {'[', 4, 'h', Ins, 0, Everywhere},
    {'[', 4, 'l', Ins, Shift, Everywhere},
    {'[', NoNumber, 'L', Ins, Ctrl, Everywhere},
    {'[', 2, 'J', Home, Shift, Everywhere},
    {'[', NoNumber, 'J', End, Ctrl, Everywhere},
    {'[', NoNumber, 'K', End, Shift, Everywhere},
    // VT220 CSI n ~ (xterm, tmux, screen, the Linux console; rxvt with its
    // $ for Shift, ^ for Ctrl and @ for both).
    {'[', 1, '~', Home, 0, Everywhere},  // Find
    {'[', 2, '~', Ins, 0, Everywhere},
    {'[', 3, '~', Del, 0, Everywhere},
    {'[', 4, '~', End, 0, Everywhere},  // Select
    {'[', 5, '~', PgUp, 0, Everywhere},
    {'[', 6, '~', PgDn, 0, Everywhere},
    {'[', 7, '~', Home, 0, Everywhere},  // rxvt
    {'[', 8, '~', End, 0, Everywhere},   // rxvt
    {'[', 11, '~', F1, 0, Everywhere},
    {'[', 12, '~', F2, 0, Everywhere},
    {'[', 13, '~', F3, 0, Everywhere},
    {'[', 14, '~', F4, 0, Everywhere},
    {'[', 15, '~', F5, 0, Everywhere},
    {'[', 17, '~', F6, 0, Everywhere},
    {'[', 18, '~', F7, 0, Everywhere},
    {'[', 19, '~', F8, 0, Everywhere},
    {'[', 20, '~', F9, 0, Everywhere},
    {'[', 21, '~', F10, 0, Everywhere},
    {'[', 23, '~', F11, 0, Everywhere},
    {'[', 24, '~', F12, 0, Everywhere},
    // F13 to F20: Shift-F3 to Shift-F10 (rxvt, xterm's VT220 keyboard) ...
    {'[', 25, '~', F3, Shift, NotLinux},
    {'[', 26, '~', F4, Shift, NotLinux},
    {'[', 28, '~', F5, Shift, NotLinux},
    {'[', 29, '~', F6, Shift, NotLinux},
    {'[', 31, '~', F7, Shift, NotLinux},
    {'[', 32, '~', F8, Shift, NotLinux},
    {'[', 33, '~', F9, Shift, NotLinux},
    {'[', 34, '~', F10, Shift, NotLinux},
    // ... but Shift-F1 to Shift-F8 on the Linux console.
    {'[', 25, '~', F1, Shift, LinuxOnly},
    {'[', 26, '~', F2, Shift, LinuxOnly},
    {'[', 28, '~', F3, Shift, LinuxOnly},
    {'[', 29, '~', F4, Shift, LinuxOnly},
    {'[', 31, '~', F5, Shift, LinuxOnly},
    {'[', 32, '~', F6, Shift, LinuxOnly},
    {'[', 33, '~', F7, Shift, LinuxOnly},
    {'[', 34, '~', F8, Shift, LinuxOnly},
};
// clang-format on

// The characters of the keypad in application keypad mode, SS3 j to y.
constexpr char KeypadChars[] = "*+,-./0123456789";

// The PC scan code of the key that gives a printable character, on a US
// layout (shifted characters as their key): what Alt with it sends.
uint8_t AltScanCode(uint8_t c) {
  if (c >= 'a' && c <= 'z') return AltLetterScanCodes[c - 'a'];
  if (c >= 'A' && c <= 'Z') return AltLetterScanCodes[c - 'A'];
  for (const AltKeyScanCode& key : AltOtherScanCodes)
    if (c == static_cast<uint8_t>(key.unshifted) || c == static_cast<uint8_t>(key.shifted))
      return key.scanCode;
  return 0;
}

// The parameters of a key's sequence: at most two numbers separated by a
// semicolon, an empty one counting as 0. False for anything else (sub-
// parameters, more numbers).
bool ParseNumbers(std::string_view text, unsigned numbers[2], int& count) {
  count = 0;
  if (text.empty()) return true;
  numbers[0] = numbers[1] = 0;
  count = 1;
  for (char c : text) {
    if (c == ';') {
      if (++count > 2) return false;
    } else if (c >= '0' && c <= '9') {
      unsigned& n = numbers[count - 1];
      n = n >= 1000 ? n : n * 10 + static_cast<unsigned>(c - '0');  // large values match nothing
    } else {
      return false;
    }
  }
  return true;
}

// The modifier bits of xterm's modifier parameter; false for modifiers the
// PC does not have (Super, Hyper).
bool ModifierBits(unsigned parameter, uint8_t& modifiers) {
  if (parameter <= 1) {
    modifiers = 0;
    return true;
  }
  if (parameter > 16) return false;
  const unsigned bits = parameter - 1;
  modifiers = static_cast<uint8_t>((bits & (Shift | Alt | Ctrl)) | (bits & 8 ? Alt : 0));
  return true;
}

bool IsParameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

void AppendExtended(std::string& out, uint8_t scanCode) {
  out += '\0';
  out += static_cast<char>(scanCode);
}

}  // namespace

KeyDecoder::KeyDecoder(const KeyDecoderSetup& setup) : setup_(setup) {}

void KeyDecoder::Feed(std::string_view hostBytes, std::string& biosBytes) {
  for (char c : hostBytes) {
    const auto b = static_cast<uint8_t>(c);
    while (!Step(b, biosBytes)) {
    }
  }
}

void KeyDecoder::FlushOnTimeout(std::string& out) {
  const bool nothingCollected = paramLength_ == 0 && interLength_ == 0 && !overlong_;
  switch (state_) {
    case State::Escape:
      out += '\x1b';
      break;
    case State::EscapeEscape:
      out += "\x1b\x1b";
      break;
    case State::Csi:
    case State::Ss3:
      // ESC [ or ESC O alone: Alt with that key (behind an Escape for ESC ESC).
      if (nothingCollected) {
        if (alt_) out += '\x1b';
        AltKey(state_ == State::Csi ? '[' : 'O', out);
      }
      break;
    case State::Dcs:
      if (nothingCollected) AltKey('P', out);
      break;
    case State::DcsData:
    case State::DcsEscape:
      return;  // a reply on its way: it ends with its terminator
    default:
      break;
  }
  state_ = State::Ground;
}

void KeyDecoder::BeginSequence(State state, bool alt) {
  state_ = state;
  alt_ = alt;
  overlong_ = malformed_ = false;
  paramLength_ = interLength_ = dataLength_ = 0;
}

void KeyDecoder::Collect(uint8_t b) {
  if (IsParameter(b)) {
    if (interLength_ > 0) malformed_ = true;  // parameters come before intermediates
    if (paramLength_ < MaxCollected)
      params_[paramLength_++] = static_cast<char>(b);
    else
      overlong_ = true;
  } else if (interLength_ < MaxCollected) {
    inters_[interLength_++] = static_cast<char>(b);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::Ground(uint8_t b, std::string& out) {
  const bool afterCr = afterCr_;
  afterCr_ = false;
  if (b == setup_.eraseByte) {
    out += '\b';  // Backspace
    return;
  }
  if (b >= 0x20 && b < 0x7F) {
    out += static_cast<char>(b);
    return;
  }
  switch (b) {
    case 0x1B:
      state_ = State::Escape;
      return;
    case 0x00:
      AppendExtended(out, CtrlSpaceScanCode);  // Ctrl-Space (Ctrl-@)
      return;
    case '\r':
      out += '\r';  // Enter
      afterCr_ = setup_.fromPipe;
      return;
    case '\n':
      // From a terminal a line feed is Ctrl-J; a script's line end is Enter.
      if (!setup_.fromPipe)
        out += '\n';
      else if (!afterCr)
        out += '\r';
      return;
    default:
      break;
  }
  if (b < 0x80) {
    out += static_cast<char>(b);  // another control character, as typed with Ctrl
    return;
  }
  // The lead byte of a UTF-8 character; anything else is dropped.
  utf8Dropped_ = false;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8Due_ = 1, utf8Char_ = b & 0x1F, utf8Least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8Due_ = 2, utf8Char_ = b & 0x0F, utf8Least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8Due_ = 3, utf8Char_ = b & 0x07, utf8Least_ = 0x10000;
  } else {
    return;
  }
  state_ = State::Utf8;
}

void KeyDecoder::AltKey(uint8_t b, std::string& out) {
  if (b == ' ') {
    out += ' ';  // the BIOS gives Alt-Space as the blank
    return;
  }
  const uint8_t scanCode = AltScanCode(b);
  if (scanCode) AppendExtended(out, scanCode);
}

bool KeyDecoder::Step(uint8_t b, std::string& out) {
  switch (state_) {
    case State::Ground:
      Ground(b, out);
      return true;

    case State::Escape:
      state_ = State::Ground;
      if (b == '[') {
        BeginSequence(State::Csi, false);
      } else if (b == 'O') {
        BeginSequence(State::Ss3, false);
      } else if (b == 'P' && expectReplies_) {
        BeginSequence(State::Dcs, false);
      } else if (b == 0x1B) {
        state_ = State::EscapeEscape;
      } else if (b >= 0x20 && b < 0x7F) {
        AltKey(b, out);  // the terminal sends Alt as an ESC in front of the key
      } else if (b >= 0x80) {
        // Alt with a character beyond ASCII: no PC key has a code for it.
        Ground(b, out);
        utf8Dropped_ = true;
      }
      // Alt with a control key has no code in the PC's key table: dropped.
      return true;

    case State::EscapeEscape:
      if (b == '[' || b == 'O') {
        BeginSequence(b == '[' ? State::Csi : State::Ss3, true);  // rxvt: Alt with a key
        return true;
      }
      out += '\x1b';  // the first ESC was the Escape key
      state_ = State::Escape;
      return false;

    case State::Csi:
      if (b == '[' && paramLength_ == 0 && interLength_ == 0 && !overlong_) {
        state_ = State::LinuxFunction;
        return true;
      }
      if (b == '$' && paramLength_ > 0 && params_[0] <= '9' && interLength_ == 0) {
        // rxvt ends a shifted key's CSI n with '$', which ECMA-48 counts as
        // an intermediate; no terminal sends a key as CSI n $ <final>.
        state_ = State::Ground;
        DispatchCsi(b, out);
        return true;
      }
      if (IsParameter(b) || IsIntermediate(b)) {
        Collect(b);
        return true;
      }
      state_ = State::Ground;
      if (IsFinal(b)) {
        DispatchCsi(b, out);
        return true;
      }
      return false;  // broken off: the sequence is dropped, the byte taken anew

    case State::Ss3:
      if (IsParameter(b) || IsIntermediate(b)) {
        Collect(b);
        return true;
      }
      state_ = State::Ground;
      if (IsFinal(b)) {
        DispatchSs3(b, out);
        return true;
      }
      return false;

    case State::LinuxFunction:
      if (IsParameter(b) || IsIntermediate(b)) {
        malformed_ = true;
        return true;
      }
      state_ = State::Ground;
      if (!IsFinal(b)) return false;
      if (!malformed_ && b >= 'A' && b <= 'E') {
        const uint8_t scanCode =
            ScanCodeOf(static_cast<Key>(static_cast<int>(F1) + (b - 'A')), alt_ ? Alt : 0);
        if (scanCode) AppendExtended(out, scanCode);
      }
      return true;

    case State::Dcs:
      if (IsParameter(b) || IsIntermediate(b)) {
        Collect(b);
        return true;
      }
      if (IsFinal(b)) {
        dcsFinal_ = b;
        state_ = State::DcsData;
        return true;
      }
      state_ = State::Ground;
      return false;

    case State::DcsData:
      if (b >= 0x20 && b < 0x7F) {
        if (dataLength_ < MaxCollected)
          data_[dataLength_++] = static_cast<char>(b);
        else
          overlong_ = true;
        return true;
      }
      if (b == 0x1B) {
        state_ = State::DcsEscape;
        return true;
      }
      state_ = State::Ground;
      return false;

    case State::DcsEscape:
      if (b == '\\') {  // ESC \: the string terminator
        state_ = State::Ground;
        DispatchDcs();
        return true;
      }
      state_ = State::Escape;  // the string broke off; the ESC begins what follows
      return false;

    case State::Utf8:
      if ((b & 0xC0) != 0x80) {
        state_ = State::Ground;  // malformed: the character is dropped
        return false;
      }
      utf8Char_ = (utf8Char_ << 6) | (b & 0x3F);
      if (--utf8Due_ > 0) return true;
      state_ = State::Ground;
      if (!utf8Dropped_ && utf8Char_ >= utf8Least_ && utf8Char_ <= 0x10FFFF &&
          !(utf8Char_ >= 0xD800 && utf8Char_ <= 0xDFFF)) {
        const uint8_t pc = Pc::PcCharOf(utf8Char_);
        if (pc) out += static_cast<char>(pc);  // a character without a code-page form is dropped
      }
      return true;
  }
  return true;
}

void KeyDecoder::DispatchCsi(uint8_t final, std::string& out) {
  if (overlong_ || malformed_) return;
  const std::string_view params(params_, paramLength_);
  if (!params.empty() && params[0] >= '<') {
    // Private parameters: a terminal's report, not a key. CSI ? ... c
    // answers the request for the primary device attributes.
    if (params[0] == '?' && final == 'c' && interLength_ == 0) attributesReported_ = true;
    return;
  }
  if (interLength_ > 0) return;
  unsigned numbers[2];
  int count = 0;
  if (!ParseNumbers(params, numbers, count)) return;
  uint8_t modifiers = 0;
  char rowFinal = static_cast<char>(final);
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (count == 0) return;
    if (final != '~' && count > 1) return;
    // The bracketed-paste markers: the text between them arrives as typed.
    if (numbers[0] == 200 || numbers[0] == 201) return;
    modifiers = final == '$' ? Shift : final == '^' ? Ctrl : final == '@' ? Ctrl | Shift : 0;
    rowFinal = '~';
  }
  uint8_t given = 0;
  if (count == 2 && !ModifierBits(numbers[1], given)) return;
  modifiers |= given;
  const unsigned number = count > 0 ? numbers[0] : NoNumber;
  const uint8_t family = setup_.family == TerminalFamily::LinuxConsole ? LinuxOnly : NotLinux;
  for (const SequenceRow& row : Sequences) {
    if (row.intro != '[' || row.final != rowFinal || !(row.families & family)) continue;
    if (row.number == NoneOr1 ? number > 1 : row.number != number) continue;
    const uint8_t scanCode =
        ScanCodeOf(row.key, static_cast<uint8_t>(modifiers | row.implied | (alt_ ? Alt : 0)));
    if (scanCode) AppendExtended(out, scanCode);  // a modified key the PC lacks is dropped
    return;
  }
}

void KeyDecoder::DispatchSs3(uint8_t final, std::string& out) {
  if (overlong_ || malformed_ || interLength_ > 0) return;
  unsigned numbers[2];
  int count = 0;
  if (!ParseNumbers(std::string_view(params_, paramLength_), numbers, count)) return;
  if (count == 0) {
    if (final == 'M') {
      out += '\r';  // the keypad's Enter
      return;
    }
    if (final >= 'j' && final <= 'y') {
      out += KeypadChars[final - 'j'];
      return;
    }
    if (final == 'X') {
      out += '=';  // the keypad's equals sign
      return;
    }
  }
  // Older xterms send a modifier as SS3's only parameter: SS3 2 P.
  unsigned number = NoNumber;
  uint8_t modifiers = 0;
  if (count == 1 && !ModifierBits(numbers[0], modifiers)) return;
  if (count == 2) {
    number = numbers[0];
    if (!ModifierBits(numbers[1], modifiers)) return;
  }
  for (const SequenceRow& row : Sequences) {
    if (row.intro != 'O' || row.final != static_cast<char>(final)) continue;
    if (row.number == NoneOr1 ? number > 1 : row.number != number) continue;
    const uint8_t scanCode =
        ScanCodeOf(row.key, static_cast<uint8_t>(modifiers | row.implied | (alt_ ? Alt : 0)));
    if (scanCode) AppendExtended(out, scanCode);
    return;
  }
}

void KeyDecoder::DispatchDcs() {
  // DECRQSS's answer for DECSCUSR: DCS 1 $ r <style> SP q ST. Older xterms
  // answer a valid request with 0 instead of 1; an invalid one has no text.
  if (overlong_ || malformed_ || dcsFinal_ != 'r') return;
  if (paramLength_ != 1 || (params_[0] != '0' && params_[0] != '1')) return;
  if (interLength_ != 1 || inters_[0] != '$') return;
  const std::string_view text(data_, dataLength_);
  if (text.size() != 3 || text[0] < '0' || text[0] > '6' || text.substr(1) != " q") return;
  cursorStyle_ = text[0] - '0';
}

}  // namespace Console
