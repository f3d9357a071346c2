#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "console/con.h"
#include "console/keyboard.h"
#include "console/process.h"

namespace Console {
namespace {

struct KeyQueue {
  std::deque<uint8_t> bytes;
  bool inputEnded = false;
  bool scripted = false;  // the bytes come from a test's script, not standard input
};

KeyQueue& Queue() {
  static KeyQueue queue;
  return queue;
}

// Reads what standard input holds, waiting at most `timeoutMs`.
void ReadInput(int timeoutMs) {
  KeyQueue& q = Queue();
  if (q.inputEnded) return;
  if (q.scripted) {
    q.inputEnded = true;
    return;
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, timeoutMs) <= 0) return;
  unsigned char buffer[256];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    // The Enter key of a terminal or a script's line end arrives as 13.
    for (ssize_t i = 0; i < n; ++i) q.bytes.push_back(buffer[i] == 10 ? 13 : buffer[i]);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    q.inputEnded = true;
  }
}

}  // namespace

bool KeyWaiting() {
  CheckBreak();
  KeyQueue& q = Queue();
  if (q.bytes.empty()) ReadInput(10);
  if (q.bytes.empty() && q.inputEnded) {
    // A key that can never come is never waited for.
    ConWrite("^C\r\n");
    EndProcess(-1);
  }
  return !q.bytes.empty();
}

uint8_t TakeKey() {
  while (!KeyWaiting()) {
  }
  const uint8_t key = Queue().bytes.front();
  Queue().bytes.pop_front();
  return key;
}

void DiscardKeys() {
  Queue().bytes.clear();
}

void ResetKeyboard() {
  Queue() = KeyQueue{};
}

void ScriptKeyboard(std::string_view biosBytes) {
  KeyQueue& q = Queue();
  q = KeyQueue{};
  q.scripted = true;
  q.bytes.assign(biosBytes.begin(), biosBytes.end());
}

}  // namespace Console
