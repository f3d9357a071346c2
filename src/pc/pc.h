// The emulated PC as a whole: its reset to the power-on state.
#pragma once

namespace Pc {

// Puts every part of the PC back as a program finds it: memory with blank
// screens, the colour adapter and its cursor, the emulated services with no
// test handler, no mouse driver, real waits with no interruption hook, and
// the bare run-time error report.
void ResetPc();

}  // namespace Pc
