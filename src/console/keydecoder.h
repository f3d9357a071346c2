// The terminal keyboard's decoder: the bytes a terminal (or a pipe) sends for
// keystrokes become the bytes of the PC's BIOS keyboard queue, each a
// character code, or 0 followed by the PC scan code of an extended key.
//
// The decoder is pure: it reads no input and no clock. The keyboard feeds it
// what it reads and tells it when nothing followed for EscapeTimeoutMs, which
// is how a lone ESC becomes the Escape key. Escape sequences are parsed as
// ECMA-48 has them (parameters 30h-3Fh, intermediates 20h-2Fh, a final byte
// 40h-7Eh) and looked up in one table that covers the xterm family (xterm,
// VTE, tmux, screen, st), the VT220, rxvt and the Linux console; a sequence
// that is not a key, or that is longer than any key's, is swallowed whole.
// The terminal's answers to the start-up queries (its cursor style, its
// device attributes) arrive in the same stream and are taken out of it here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Console {

// Where the terminal families disagree about a sequence: the Linux console
// sends CSI 25~ to CSI 34~ for Shift-F1 to Shift-F8, the others for Shift-F3
// to Shift-F10; rxvt's cursor style falls back to its own default.
enum class TerminalFamily : uint8_t { Xterm, Rxvt, LinuxConsole };

struct KeyDecoderSetup {
  TerminalFamily family = TerminalFamily::Xterm;
  // The terminal's erase byte (VERASE): the Backspace key, code 8.
  uint8_t eraseByte = 127;
  // The bytes come from a pipe or a file: a line feed is the Enter key too,
  // and a line feed right behind a carriage return belongs to that Enter.
  bool fromPipe = false;
};

class KeyDecoder {
 public:
  // A lone ESC is the Escape key when nothing follows within this time.
  static constexpr int EscapeTimeoutMs = 30;

  KeyDecoder() = default;
  explicit KeyDecoder(const KeyDecoderSetup& setup);

  // Decodes `hostBytes` and appends the BIOS bytes of every key they finish
  // to `biosBytes`. A sequence may be split anywhere across calls; its bytes
  // are held until it ends.
  void Feed(std::string_view hostBytes, std::string& biosBytes);

  // True when bytes are held that may begin a longer sequence (an ESC, part
  // of an escape sequence or of a UTF-8 character).
  bool Pending() const { return state_ != State::Ground; }

  // Nothing followed the held bytes within EscapeTimeoutMs (or the input
  // ended): a lone ESC is the Escape key, ESC ESC two of them, ESC with the
  // first byte of a sequence the Alt key with that character; an unfinished
  // sequence or character is dropped. A terminal's reply that has begun is
  // kept: it ends with its terminator.
  void FlushOnTimeout(std::string& biosBytes);

  // The terminal has been asked for its cursor style: from now on ESC P
  // begins a device control string (the reply) instead of being Alt-P.
  void ExpectReplies() { expectReplies_ = true; }

  // The cursor style (DECSCUSR 0 to 6) the terminal reported, or -1.
  int CursorStyleReported() const { return cursorStyle_; }
  // The terminal answered the request for its primary device attributes.
  bool AttributesReported() const { return attributesReported_; }

 private:
  enum class State : uint8_t {
    Ground,
    Escape,         // ESC
    EscapeEscape,   // ESC ESC: Alt with a sequence, or two Escapes
    Csi,            // ESC [
    Ss3,            // ESC O
    LinuxFunction,  // ESC [ [, the Linux console's F1 to F5
    Dcs,            // ESC P, the header of a device control string
    DcsData,        // its data
    DcsEscape,      // an ESC in the data: the string terminator ESC \ or not
    Utf8,           // within a UTF-8 character
  };

  // Takes one byte; false when the byte ended a sequence without belonging
  // to it and must be taken again from the ground state.
  bool Step(uint8_t byte, std::string& out);
  void Ground(uint8_t byte, std::string& out);
  void AltKey(uint8_t byte, std::string& out);
  void BeginSequence(State state, bool alt);
  // Parameters and intermediates of a sequence; false when it is too long.
  void Collect(uint8_t byte);
  void DispatchCsi(uint8_t final, std::string& out);
  void DispatchSs3(uint8_t final, std::string& out);
  void DispatchDcs();

  static constexpr int MaxCollected = 16;  // longer than any key's sequence or reply

  KeyDecoderSetup setup_;
  State state_ = State::Ground;
  bool alt_ = false;      // the sequence came behind an extra ESC
  bool afterCr_ = false;  // the last byte was a carriage return (pipes)
  bool expectReplies_ = false;
  bool overlong_ = false;   // the sequence outgrew the buffers: swallowed
  bool malformed_ = false;  // a parameter behind an intermediate
  uint8_t paramLength_ = 0, interLength_ = 0, dataLength_ = 0;
  char params_[MaxCollected] = {}, inters_[MaxCollected] = {}, data_[MaxCollected] = {};
  uint8_t dcsFinal_ = 0;
  // Within a UTF-8 character: continuation bytes still due, the character so
  // far, its smallest valid value, and whether it is dropped (Alt with it).
  uint8_t utf8Due_ = 0;
  char32_t utf8Char_ = 0, utf8Least_ = 0;
  bool utf8Dropped_ = false;
  int cursorStyle_ = -1;
  bool attributesReported_ = false;
};

}  // namespace Console
