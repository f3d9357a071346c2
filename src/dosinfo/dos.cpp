#include "dosinfo/dos.h"

namespace QWdos {

void StartUp() {}

}  // namespace QWdos
