// How many threads the host lets this process run at once.
#pragma once

namespace Console {

// The processors this process may run on.
unsigned UsableProcessors();

}  // namespace Console
