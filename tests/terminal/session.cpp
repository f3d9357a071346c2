/*
 * Builds the folder and shell that a terminal test starts from, brings a run to its overwrite
 * question, and reads back the screen, the bytes written and the terminal settings.
 */
#include "session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

namespace QrfTest {

DemoFolder::DemoFolder(bool listing) {
  WriteFile(*this / "demo.pas", "x\r\n");
  if (listing) WriteFile(*this / "DEMO.QRF", "earlier");
}

PtyProgram InteractiveShell(VtScreen& vt) {
  // Set in the test process itself, for the shell to inherit; --norc keeps a start-up file from
  // replacing it.
  setenv("PS1", "$ ", 1);
  return PtyProgram(vt, {"/bin/bash", "--norc", "--noprofile", "-i"});
}

bool RunToTheQuestion(PtyProgram& shell, const std::string& command) {
  if (!shell.WaitForText("$")) return false;
  shell.Type(command + "\r");
  // The text alone is not enough: until the key wait begins, Ctrl-C could still arrive as a
  // signal.
  return shell.WaitForText("Overwrite ?") && shell.WaitForKeyWait();
}

size_t Occurrences(std::string_view bytes, std::string_view text) {
  size_t count = 0;
  // Moves on one byte per match, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = 0; (at = bytes.find(text, at)) != std::string_view::npos; ++at) ++count;
  return count;
}

bool HasRow(const VtScreen& vt, std::string_view text) {
  for (int row = 1; row <= vt.Rows(); ++row)
    if (vt.RowText(row) == text) return true;
  return false;
}

int RowsHolding(const VtScreen& vt, std::string_view text) {
  int count = 0;
  for (int row = 1; row <= vt.Rows(); ++row)
    count += vt.RowText(row).find(text) != std::string::npos;
  return count;
}

void ExpectSettingsGivenBack(const PtyProgram& program) {
  const termios now = program.Settings();
  const termios& before = program.InitialSettings();
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

}  // namespace QrfTest
