#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/process.h"
#include "console/spooler.h"
#include "pc/codepage.h"

extern char** environ;

namespace Console {
namespace {

// The spooler's output kept for the console: a few lines are all it writes;
// anything beyond this is read and dropped.
constexpr size_t OutputKept = 16 * 1024;

// The printer's name as the host spells it: as it came, for a word that
// entered the PC unchanged; else converted back from the code page.
std::string HostText(std::string_view pcText) {
  for (const std::string& word : UnconvertedArguments())
    if (word == pcText) return word;
  return Pc::PcToUtf8(pcText);
}

}  // namespace

HeldListing HoldForPrinting(const TextFile& f) {
  HeldListing held;
  const int descriptor = f.Backend ? f.Backend->Descriptor() : -1;
  struct stat st;
  if (descriptor < 0) {
    held.reason = "the listing is not a file";
  } else if (fstat(descriptor, &st) != 0) {
    held.reason = HostReason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    held.reason = "the listing is not a regular file";
  } else {
    // A descriptor of its own, with its own offset: the file as written,
    // whatever name it is renamed to.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    held.handle = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (held.handle < 0) held.reason = HostReason(errno);
  }
  return held;
}

PrintOutcome PrintHeld(HeldListing& held, std::string_view printer) {
  PrintOutcome outcome;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    outcome.reason = "lp: " + HostReason(errno);
    close(held.handle);
    held.handle = -1;
    return outcome;
  }
  std::vector<std::string> words = {"lp"};
  if (!printer.empty()) {
    words.push_back("-d");
    words.push_back(HostText(printer));
  }
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, held.handle, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  // The spooler starts with no signal blocked, and with the defaults of the
  // two this program ignores so that its own writes fail instead.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  close(held.handle);
  held.handle = -1;
  if (spawned != 0) {
    close(out[0]);
    outcome.reason = "lp: " + HostReason(spawned);
    return outcome;
  }

  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, std::min(static_cast<size_t>(n),
                                     OutputKept - std::min(OutputKept, output.size())));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.reason = "lp: " + HostReason(errno);
      return outcome;
    }
  }
  outcome.output = Pc::HostToPc(output);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.printed = true;
  } else if (WIFEXITED(status)) {
    outcome.reason = "lp ended with status " + std::to_string(WEXITSTATUS(status));
  } else {
    outcome.reason = "lp was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return outcome;
}

}  // namespace Console
