// Test support shared by the terminal tests: the demo folder whose run asks
// the overwrite question, an interactive shell to run it from, and what to
// look for on the screen, in the bytes written and in the terminal's
// settings afterwards.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pty_run.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace QrfTest {

// The overwrite question a run of demo.pas asks in a DemoFolder, up to the
// answer.
inline const std::string DemoQuestion = "Output file \"DEMO.QRF\" exists, Overwrite ? [Y,n,Esc] : ";

// A scratch folder holding the one-line source demo.pas and, when
// `listing`, an earlier listing DEMO.QRF that reads "earlier".
class DemoFolder : public ScratchDir {
 public:
  explicit DemoFolder(bool listing = true);
};

// An interactive bash on `vt`, without start-up files, its prompt "$ ", in
// the current folder.
PtyProgram InteractiveShell(VtScreen& vt);

// At the shell's prompt, runs `command` (one that asks the overwrite
// question) and waits until the question awaits its key. False when the
// prompt, the question or the key wait never came.
bool RunToTheQuestion(PtyProgram& shell, const std::string& command);

// How often `text` occurs in `bytes`.
size_t Occurrences(std::string_view bytes, std::string_view text);

// True when some row of the screen reads `text`, and nothing else.
bool HasRow(const VtScreen& vt, std::string_view text);

// The number of rows of the screen that hold `text`.
int RowsHolding(const VtScreen& vt, std::string_view text);

// The terminal's settings after the program are those it had before: the
// line settings a shell keeps, and the minimum and timeout of a read.
void ExpectSettingsGivenBack(const PtyProgram& program);

}  // namespace QrfTest
