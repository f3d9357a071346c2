// QWcrt: the PC text screen as the library knows it: the video adapter,
// attributes and cursor shapes (video.h), direct screen access (direct.h),
// the screen rectangle object (rect.h) and the string helpers (strings.h),
// with the module's start-up and the key reader's refusal tone.
#pragma once

#include "screen/direct.h"
#include "screen/rect.h"
#include "screen/strings.h"
#include "screen/video.h"

namespace QWcrt {

// The module's start-up, run once after QWsystem and before QWdos: detects
// the video adapter, gives the cursor its normal shape (style 3) and builds
// WholeScreen. Running it again detects and builds them afresh; the
// settings (MinWidth, MinHeight) keep their values.
void StartUp();

// The key reader's refusal tone: 3712 Hz for 25 ms; nothing, and no wait,
// where tones are silent (Console::ToneHeard).
void ErrorClick();

}  // namespace QWcrt
