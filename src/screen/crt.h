// QWcrt: the PC text screen as the library knows it.
#pragma once

namespace QWcrt {

// The module's start-up: detects the adapter, sets the normal cursor and
// builds the whole-screen rectangle.
void StartUp();

// The key reader's refusal tone: 3712 Hz for 25 ms.
void ErrorClick();

}  // namespace QWcrt
