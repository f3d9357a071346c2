// The system's print spooler: a finished listing handed to "lp", found on
// PATH and started with an argument vector (never through a shell), its
// standard input the listing itself.
#pragma once

#include <string>
#include <string_view>

#include "console/textfile.h"

namespace Console {

// A listing held for printing: a descriptor of its own on the file written,
// read from its start, so that what is printed is what was written whatever
// its name comes to mean once the listing is put in place.
struct HeldListing {
  int handle = -1;
  std::string reason;  // why there is none: not a regular file, held in memory, ...
};

// Takes hold of the listing `f` while it is still open for writing (before
// TextClose).
HeldListing HoldForPrinting(const TextFile& f);

// What the spooler made of a listing.
struct PrintOutcome {
  bool printed = false;
  std::string reason;  // when not: "lp: No such file or directory", "lp ended with status 1"
  std::string output;  // what the spooler wrote (standard output and error), in the code page
};

// Starts "lp" (with "-d" and `printer` when one is named; `printer` is PC
// text as the command line's words are) with the held listing as its
// standard input and its output gathered, and waits for its end. The held
// descriptor is closed either way.
PrintOutcome PrintHeld(HeldListing& held, std::string_view printer);

}  // namespace Console
