// The BIOS keyboard over standard input: what a read brings is decoded
// (keydecoder.h) into the queue of BIOS bytes. A terminal and a pipe are
// decoded alike, except that a pipe's line feed is Enter.
//
// Waiting blocks in poll and never spins: KeyWaiting for at most 10 ms,
// TakeKey until input or a signal arrives. While the decoder holds the start
// of a sequence, the wait ends when the lone-ESC timeout passes, so that the
// decoder can tell a lone ESC from the start of a key's sequence.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "console/keyboard.h"
#include "console/keydecoder.h"
#include "console/process.h"
#include "console/terminal.h"

namespace Console {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int KeyWaitingMs = 10;  // KeyWaiting's longest wait before it answers no

struct KeyQueue {
  std::string bytes;  // BIOS bytes; those before `head` are taken
  size_t head = 0;
  bool inputEnded = false;
  size_t marked = 0;         // bytes from `head` on that MarkWaitingKeys marked
  bool takenMarked = false;  // the byte TakeKey took last was marked
  bool scripted = false;     // the bytes come from a test's script, not standard input
  bool started = false;      // the decoder is set up for standard input
  bool asked = false;        // the terminal was asked for its cursor style
  bool answered = false;     // and its answer is in the restore sequence
  bool typedAheadKnown = false;
  size_t typedAhead = 0;  // bytes still to come that the terminal read before it was taken
  KeyDecoder decoder;
  Clock::time_point lastInput;  // when the decoder was last fed

  bool Empty() const { return head == bytes.size(); }
};

// The console's part before a key is awaited (SetKeyWaitHook).
void (*keyWaitHook)(bool waiting) = nullptr;

KeyQueue& Queue() {
  static KeyQueue queue;
  return queue;
}

void StartDecoder(KeyQueue& q) {
  if (q.started) return;
  q.started = true;
  q.decoder = KeyDecoder({.family = HostTerminalFamily(),
                          .eraseByte = TerminalEraseByte(),
                          .fromPipe = !InputIsTerminal()});
}

int MsSince(Clock::time_point then) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count());
}

// Reads what standard input holds, waiting at most `timeoutMs` (-1: until
// input or a signal comes), and decodes it into the queue.
void ReadInput(int timeoutMs) {
  KeyQueue& q = Queue();
  if (q.inputEnded) return;
  if (q.scripted) {
    q.inputEnded = true;
    return;
  }
  StartDecoder(q);
  int waitMs = timeoutMs;
  if (q.decoder.Pending()) {
    const int leftMs = KeyDecoder::EscapeTimeoutMs - MsSince(q.lastInput);
    if (leftMs <= 0) {
      q.decoder.FlushOnTimeout(q.bytes);
      if (!q.Empty()) return;
    } else if (waitMs < 0 || leftMs < waitMs) {
      waitMs = leftMs;
    }
  }
  if (!q.typedAheadKnown && TerminalTaken()) {
    q.typedAheadKnown = true;
    const TypedAhead ahead = TypedAheadInput();
    if (ahead.lineFeedIsEnter) q.typedAhead = ahead.bytes;
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, waitMs) <= 0) return;  // nothing within the time, or a signal
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    // Keys typed before the terminal was taken: its driver turned the
    // Enter key's carriage return into a line feed.
    const size_t ahead = std::min(q.typedAhead, static_cast<size_t>(n));
    std::replace(buffer, buffer + ahead, '\n', '\r');
    q.typedAhead -= ahead;
    q.decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)), q.bytes);
    q.lastInput = Clock::now();
    if (q.asked && !q.answered && q.decoder.AttributesReported()) {
      // The answers are in: the style to give back at the end.
      q.answered = true;
      PrepareTerminalRestore(q.decoder.CursorStyleReported());
    }
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    q.inputEnded = true;
    q.decoder.FlushOnTimeout(q.bytes);  // nothing more can follow
  }
}

// Ends the run when no key can come any more.
void EndWhenInputEnded() {
  const KeyQueue& q = Queue();
  // A key that can never come is never waited for.
  if (q.Empty() && q.inputEnded) EndAsBreak();
}

}  // namespace

bool KeyWaiting() {
  CheckBreak();
  KeyQueue& q = Queue();
  if (q.Empty()) {
    ReadInput(KeyWaitingMs);
    CheckBreak();  // a signal may have ended the wait
  }
  EndWhenInputEnded();
  return !q.Empty();
}

uint8_t TakeKey() {
  KeyQueue& q = Queue();
  for (;;) {
    CheckBreak();
    EndWhenInputEnded();
    if (!q.Empty()) break;
    ReadInput(-1);
  }
  const auto key = static_cast<uint8_t>(q.bytes[q.head++]);
  q.takenMarked = q.marked > 0;
  if (q.marked > 0) --q.marked;
  if (q.Empty()) {
    q.bytes.clear();
    q.head = 0;
  }
  return key;
}

namespace {

// Reads the input until the terminal's answers are in, or `maxMs` passed.
void AwaitAnswers(int maxMs) {
  KeyQueue& q = Queue();
  const Clock::time_point start = Clock::now();
  while (q.asked && !q.answered && !q.inputEnded && !BreakPending()) {
    const int leftMs = maxMs - MsSince(start);
    if (leftMs <= 0) break;
    ReadInput(leftMs);
  }
}

}  // namespace

void AskCursorStyle() {
  KeyQueue& q = Queue();
  if (q.asked || q.scripted) return;
  WriteDrawnTerminal(
      "\x1bP$q q\x1b\\"  // DECRQSS for DECSCUSR: which cursor style is in force?
      "\x1b[c");         // primary device attributes: answered by every terminal
  StartDecoder(q);
  q.decoder.ExpectReplies();
  q.asked = true;
  // A terminal answers at once; the answers are in before the user sees
  // the question, and out of the way of a stop. A slower one's come later,
  // among the keys.
  AwaitAnswers(200);
}

void SettleTerminalAnswers() {
  // The limit is for a slow link, or a terminal that never answers.
  AwaitAnswers(1000);
}

void SetKeyWait(bool waiting) {
  if (keyWaitHook) keyWaitHook(waiting);
  SetTerminalKeyWait(waiting);
}

void SetKeyWaitHook(void (*hook)(bool waiting)) {
  keyWaitHook = hook;
}

void DiscardKeys() {
  KeyQueue& q = Queue();
  q.bytes.clear();
  q.head = 0;
  q.marked = 0;
}

void MarkWaitingKeys() {
  KeyQueue& q = Queue();
  if (!q.scripted) ReadInput(0);
  q.marked = q.bytes.size() - q.head;
}

bool TakenKeyWasMarked() {
  return Queue().takenMarked;
}

void ResetKeyboard() {
  Queue() = KeyQueue{};
  keyWaitHook = nullptr;
}

void ScriptKeyboard(std::string_view biosBytes) {
  KeyQueue& q = Queue();
  q = KeyQueue{};
  q.scripted = true;
  q.bytes.assign(biosBytes.begin(), biosBytes.end());
}

}  // namespace Console
