// What the listing's name must lead to, and the reasons a listing fails
// that are no errno of the host's: shared by the probes (files.h), the
// listing's place (place-posix.h) and the text files (textfile.h).
#pragma once

#include <cstdint>

namespace Console {

// Reasons of failures that are no errno of the host's, in HostError beside
// the host's own (HostReason gives their text).
constexpr int ReasonSourceChanged = 0x10001;   // the source changed while the run read it
constexpr int ReasonListingChanged = 0x10002;  // another file took the listing's name
constexpr int ReasonListingCut = 0x10003;      // another process cut the listing short
// Their texts.
inline constexpr char SourceChangedText[] = "the source changed while it was read";
inline constexpr char ListingChangedText[] = "another file took its name meanwhile";
inline constexpr char ListingCutText[] = "another process cut it short";

// A file as the host knows it, whatever its names: device and inode.
struct FileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What the listing's name must still lead to when the listing is made and
// when it is put in place: what file selection saw there.
struct ListingExpectation {
  enum Kind : uint8_t {
    Unchecked,  // whatever is there (a caller that asked nothing)
    NoFile,     // nothing: the name was free, no question was asked
    ThisFile,   // the file the user agreed to replace
  };
  Kind What = Unchecked;
  FileIdentity File;  // ThisFile
  // The source of the run, never to be replaced by its listing; zero: none.
  FileIdentity Source;
};

}  // namespace Console
