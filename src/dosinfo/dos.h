// QWdos: the library module's interface.
#pragma once

namespace QWdos {

// The module's start-up.
void StartUp();

}  // namespace QWdos
