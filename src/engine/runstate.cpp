/*
 * Empties the run's shared names, counters, scanner state and kept identifier, then resets the
 * index.
 */
#include "engine/runstate.h"

#include "engine/index.h"
#include "engine/scanner.h"

namespace Qrf {

void ResetRunState() {
  SourceName.clear();
  ListingName.clear();
  OfferedName.clear();
  LineNo = PageNo = PageLine = TotalLines = TotalPages = 0;
  ScanState = ScanText;
  CurIdent.Length = 0;
  ResetIndex();
}

}  // namespace Qrf
