/*
 * Resets process-wide state by calling into the modules that own it.
 */
#include "pc/pc.h"

#include "pc/fault.h"
#include "pc/memory.h"
#include "pc/mousedriver.h"
#include "pc/service.h"
#include "pc/timer.h"
#include "pc/video.h"

namespace Pc {

void ResetPc() {
  // Frees the old block, so earlier MemoryAt pointers dangle afterwards.
  ResetMemory();
  ResetVideo();
  ResetServiceHandlers();
  RemoveMouseDriver();
  SetWaitHandler(nullptr);
  SetWaitInterruptHook(nullptr);
  SetRunErrorEnd(nullptr);
}

}  // namespace Pc
