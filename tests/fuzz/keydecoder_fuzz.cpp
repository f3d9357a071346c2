// The key decoder on arbitrary terminal input, for every terminal family,
// erase byte and input kind:
// - the bytes, split into random pieces with timeouts at random places, give
//   the same BIOS bytes as the same bytes fed in one piece between the same
//   timeouts: how the reads fall never changes a key;
// - every BIOS 0 is followed by a scan code that the PC has;
// - after a timeout nothing is held back, except a terminal's reply that has
//   begun (when replies are expected), which one control byte ends;
// - the same bytes read as a program of whole tokens (a printable character,
//   a complete escape sequence, a lone ESC before a timeout, Alt with a key,
//   a UTF-8 character, a stretch of noise) give for each token what it may
//   give: a character itself, a sequence at most one key and never a byte of
//   itself as a key, a lone ESC the Escape key, a UTF-8 character its
//   code-page byte or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/keydecoder.h"
#include "console/scancodes.h"
#include "fuzz_support.h"
#include "pc/codepage.h"

namespace {

using FuzzSupport::Check;

using Console::KeyDecoder;
using Console::KeyDecoderSetup;
using Console::TerminalFamily;

// The scan codes of the PC's extended keys that a terminal can send: Ctrl-@,
// Shift-Tab, Alt with a letter, digit or punctuation, F1 to F12 alone and
// with Shift, Ctrl or Alt, the cursor and editing keys and their Ctrl forms.
// They are the decoder's tables, which the key reader's table is checked
// against when it is compiled.
bool PcHasScanCode(uint8_t code) {
  return Console::DecoderGivesScanCode(code);
}

// Every 0 is followed by a scan code the PC has.
void CheckBiosBytes(std::string_view bios) {
  for (size_t i = 0; i < bios.size(); ++i) {
    if (bios[i] != 0) continue;
    Check(i + 1 < bios.size());
    Check(PcHasScanCode(static_cast<uint8_t>(bios[++i])));
  }
}

// True when `bios` is exactly one extended key.
bool OneExtendedKey(std::string_view bios) {
  return bios.size() == 2 && bios[0] == 0 && PcHasScanCode(static_cast<uint8_t>(bios[1]));
}

// A small generator for the random splits, seeded from the input.
struct Random {
  uint64_t state;
  unsigned Next(unsigned bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

// Reads the input as bytes, one at a time, 0 once it is used up.
struct Reader {
  std::string_view data;
  bool More() const { return !data.empty(); }
  uint8_t Byte() {
    if (data.empty()) return 0;
    const auto b = static_cast<uint8_t>(data[0]);
    data.remove_prefix(1);
    return b;
  }
};

// After a timeout nothing is held back but a reply under way, which one
// control byte breaks off.
void Settle(KeyDecoder& decoder, std::string& bios, bool expectReplies) {
  decoder.FlushOnTimeout(bios);
  if (decoder.Pending()) {
    Check(expectReplies);
    decoder.Feed("\x07", bios);
    decoder.FlushOnTimeout(bios);
  }
  Check(!decoder.Pending());
}

void SplitsChangeNothing(const KeyDecoderSetup& setup, bool expectReplies, std::string_view bytes,
                         uint64_t seed) {
  KeyDecoder pieces(setup), whole(setup);
  if (expectReplies) pieces.ExpectReplies(), whole.ExpectReplies();
  std::string fromPieces, fromWhole;
  Random random{seed};
  size_t segmentStart = 0;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = std::min<size_t>(1 + random.Next(8), bytes.size() - at);
    pieces.Feed(bytes.substr(at, length), fromPieces);
    at += length;
    if (random.Next(6) == 0 || at == bytes.size()) {
      whole.Feed(bytes.substr(segmentStart, at - segmentStart), fromWhole);
      Check(pieces.Pending() == whole.Pending());
      Check(fromPieces == fromWhole);
      pieces.FlushOnTimeout(fromPieces);
      whole.FlushOnTimeout(fromWhole);
      Check(fromPieces == fromWhole);
      if (!expectReplies) Check(!pieces.Pending());
      segmentStart = at;
    }
  }
  CheckBiosBytes(fromPieces);
}

uint8_t Between(uint8_t b, uint8_t low, uint8_t high) {
  return static_cast<uint8_t>(low + b % (high - low + 1));
}

// An escape sequence's parameters and intermediates from the input: the
// intermediate '$' left out, which rxvt uses to end a key's sequence.
std::string ParametersAndIntermediates(Reader& in) {
  std::string text;
  const uint8_t counts = in.Byte();
  for (int i = 0; i < counts % 5; ++i) text += static_cast<char>(Between(in.Byte(), 0x30, 0x3F));
  for (int i = 0; i < (counts >> 4) % 3; ++i) {
    char c = static_cast<char>(Between(in.Byte(), 0x20, 0x2F));
    text += c == '$' ? '#' : c;
  }
  return text;
}

// The UTF-8 bytes of a character from U+0080 up.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

void TokensGiveWhatTheyMay(const KeyDecoderSetup& setup, bool expectReplies, Reader in) {
  KeyDecoder decoder(setup);
  if (expectReplies) decoder.ExpectReplies();
  std::string bios;
  while (in.More()) {
    const size_t before = bios.size();
    const uint8_t kind = in.Byte() % 8;
    switch (kind) {
      case 0: {  // a printable character is itself
        const char c = static_cast<char>(Between(in.Byte(), 0x20, 0x7E));
        decoder.Feed(std::string_view(&c, 1), bios);
        Check(bios.substr(before) == std::string(1, c));
        break;
      }
      case 1:
      case 2: {  // CSI or SS3, perhaps behind an extra ESC (Alt): at most one key
        const bool csi = kind == 1;
        const bool alt = in.Byte() & 1;
        std::string body = ParametersAndIntermediates(in);
        char final = static_cast<char>(Between(in.Byte(), 0x40, 0x7E));
        // CSI [ begins the Linux console's function keys, a token of its own.
        if (csi && body.empty() && final == '[') final = '@';
        const std::string sequence =
            std::string(alt ? "\x1b\x1b" : "\x1b") + (csi ? "[" : "O") + body + final;
        decoder.Feed(sequence, bios);
        Check(!decoder.Pending());
        const std::string_view got = std::string_view(bios).substr(before);
        // SS3 also carries the keypad's characters in application mode.
        const bool keypad =
            !csi && got.size() == 1 &&
            std::string_view("\r*+,-./0123456789=").find(got[0]) != std::string_view::npos;
        Check(got.empty() || OneExtendedKey(got) || keypad);
        break;
      }
      case 3: {  // the Linux console's F1 to F5: CSI [ A to E
        const std::string sequence =
            std::string("\x1b[[") + static_cast<char>(Between(in.Byte(), 0x40, 0x7E));
        decoder.Feed(sequence, bios);
        Check(!decoder.Pending());
        const std::string_view got = std::string_view(bios).substr(before);
        Check(got.empty() || OneExtendedKey(got));
        break;
      }
      case 4: {  // a lone ESC, then nothing within the timeout: the Escape key
        decoder.Feed("\x1b", bios);
        Check(decoder.Pending());
        decoder.FlushOnTimeout(bios);
        Check(bios.substr(before) == "\x1b");
        break;
      }
      case 5: {  // Alt with a printable key: that key's code, or nothing
        char c = static_cast<char>(Between(in.Byte(), 0x20, 0x7E));
        if (c == '[' || c == 'O' || c == 'P') c = 'x';  // those begin sequences
        decoder.Feed(std::string("\x1b") + c, bios);
        Check(!decoder.Pending());
        const std::string_view got = std::string_view(bios).substr(before);
        Check(got.empty() || OneExtendedKey(got) || (c == ' ' && got == " "));
        break;
      }
      case 6: {  // a UTF-8 character: its code-page byte, or nothing
        char32_t c = 0x80 + ((in.Byte() << 16 | in.Byte() << 8 | in.Byte()) % (0x110000 - 0x80));
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xE9;
        decoder.Feed(Utf8Of(c), bios);
        Check(!decoder.Pending());
        int pc = -1;
        for (int b = 0x80; b < 0x100; ++b)
          if (Pc::Cp865ToUnicode[b] == c) pc = b;
        const std::string_view got = std::string_view(bios).substr(before);
        if (pc < 0)
          Check(got.empty());
        else
          Check(got.size() == 1 && static_cast<uint8_t>(got[0]) == pc);
        break;
      }
      default: {  // noise, then a timeout: anything well-formed, nothing held
        std::string noise;
        for (int n = 1 + in.Byte() % 8; n > 0 && in.More(); --n)
          noise += static_cast<char>(in.Byte());
        decoder.Feed(noise, bios);
        Settle(decoder, bios, expectReplies);
        break;
      }
    }
  }
  CheckBiosBytes(bios);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  KeyDecoderSetup setup;
  setup.family = options % 3 == 0   ? TerminalFamily::Xterm
                 : options % 3 == 1 ? TerminalFamily::Rxvt
                                    : TerminalFamily::LinuxConsole;
  setup.eraseByte = options & 4 ? 8 : 127;
  setup.fromPipe = options & 8;
  const bool expectReplies = options & 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  SplitsChangeNothing(setup, expectReplies, bytes, (uint64_t{options} << 32) ^ size);
  TokensGiveWhatTheyMay(setup, expectReplies, Reader{bytes});
  return 0;
}
