// QWmouse: the library module's interface.
#pragma once

namespace QWmouse {

// The module's start-up.
void StartUp();

}  // namespace QWmouse
