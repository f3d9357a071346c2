// Test support: a program run under a pseudo-terminal of a chosen size, its
// output fed to a VtScreen as it arrives, keys typed into its input, and
// the VtScreen's answers to queries sent back to it as a terminal would. Waits
// poll the terminal until a condition holds, with a generous overall limit
// that only guards against a hung program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vt_screen.h"

namespace QrfTest {

class PtyProgram {
 public:
  static constexpr int Patience = 10000;  // ms: the limit of every wait

  // Starts `argv` (argv[0] a path) on a terminal of the screen's size, with
  // TERM set to `term` and the rest of the environment inherited.
  // `typedAhead` is typed before the program starts, as keys typed while
  // the command before it still ran.
  PtyProgram(VtScreen& screen, const std::vector<std::string>& argv,
             const std::string& term = "xterm-256color", std::string_view typedAhead = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Reads output until `done` holds; false when the program ended or the
  // limit passed first.
  bool WaitUntil(const std::function<bool()>& done);
  // Reads output until some row of the screen holds `text`.
  bool WaitForText(std::string_view text);

  // Reads output until the program waits for a key: the terminal's signal
  // keys are then off, so Ctrl-C arrives as a key.
  bool WaitForKeyWait();

  // Reads output until the terminal's echo is on (`on`) or off: the program
  // takes the terminal without echo and gives it back with echo.
  bool WaitForEcho(bool on);

  // Types `keys` as the user would.
  void Type(std::string_view keys);

  // From now on the terminal's answers to queries arrive `ms` after the
  // query (a slow link); 0 answers at once.
  void DelayAnswers(int ms) { answerDelayMs_ = ms; }

  // Reads everything up to the program's end; its exit status, 128 + the
  // signal number when a signal ended it, or -1 when it had to be killed.
  int WaitForExit();

  // Fills the terminal's output to the brim without reading it, as a
  // terminal that stopped reading leaves it: the program's next write waits.
  void FillOutput();

  // Waits for the program's end without reading its output, as a terminal
  // that stopped reading would; the status as WaitForExit gives it.
  int WaitForExitUnread();

  // All bytes the program wrote.
  const std::string& Output() const { return output_; }

  pid_t Pid() const { return pid_; }
  // The process group in the terminal's foreground (a shell's job).
  pid_t ForegroundGroup() const;
  // Sends `signo`, a signal that ends the program (QrfTest::EndBySignal).
  void EndBySignal(int signo) const;

  // The terminal's settings now, and as they were before the program ran.
  termios Settings() const;
  const termios& InitialSettings() const { return initial_; }

 private:
  // Reads what arrives within `waitMs`; false once the terminal is closed.
  bool ReadSome(int waitMs);
  // Waits for the program's end until `deadline`; its status.
  int Reap(std::chrono::steady_clock::time_point deadline);

  VtScreen& screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  std::string output_;
  termios initial_{};
  int answerDelayMs_ = 0;
  struct DueAnswer {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };
  std::vector<DueAnswer> dueAnswers_;
};

}  // namespace QrfTest
