#include "mouse/mouse.h"

namespace QWmouse {

void StartUp() {}

}  // namespace QWmouse
