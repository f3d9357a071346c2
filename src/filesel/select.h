// Output file negotiation: fixes the source and listing names of the run,
// asking the user when the listing exists or cannot be created.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/files.h"

namespace Qrf {

// Takes the names from the command line, makes sure the source exists and
// settles the listing name; shows both on the console. Ends the run through
// Abort when the source is missing or the user breaks off.
void SelectFiles();

// The same for one source of a run: `sourceArg` as typed (default .PAS),
// `listingArg` the listing as typed (default .QRF), or none for the listing
// beside the source. With `oneOfMany`, a source that is missing is
// reported (ReportFailure) and the answer is false; the run goes on.
bool SettleFiles(const std::string& sourceArg, const std::optional<std::string>& listingArg,
                 bool oneOfMany);

// True when the named file can be opened for reading and writing.
// `identity`, when given, receives the file the name leads to.
bool FileExists(std::string_view name, Console::FileIdentity* identity = nullptr);
// True when the named file can be read (a source may be read-only).
// `error`, when given, receives the host's reason when it cannot.
bool FileReadable(std::string_view name, int* error = nullptr);
// True when the named file can be created; makes nothing anyone could see
// and never touches an existing file.
bool CanCreate(std::string_view name);

// Prompts for a new listing name with the line editor; Escape aborts.
void AskOutputName();

}  // namespace Qrf
