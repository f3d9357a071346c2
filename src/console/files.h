// Files of the emulated DOS on the host file system: the mapping of DOS names
// to host paths, and the probing operations that file selection uses.
//
// A DOS name maps to a host path component by component: the backslash and
// the slash both separate directories; each component is the entry of the
// name as the user typed it (NoteTypedName), else of that exact name, else
// the one entry that matches it ignoring the case of ASCII letters (the
// first in byte order when several do); a component that matches nothing
// stands as written. "FOO." names the file FOO, as on DOS.
// There are no drive letters: "C:FOO" is an ordinary name.
//
// Characters: a DOS name is code-page text, and a component holding bytes
// from 80h up has two host forms, its UTF-8 conversion (Pc::PcToUtf8) and
// the bytes as they stand. The second is how a name comes back that entered
// from the command line unchanged because it has no code-page form (bytes
// that are not UTF-8, "€"; Console::UnconvertedArguments). Both forms are
// looked up, the bytes first for a component spelled as in such a word
// (ignoring ASCII case, or as its stem with a new extension: "é" as the
// listing "é.QRF"), the conversion first otherwise; the first that exists
// is taken, and a component that exists in neither form is created in the
// one looked up first. So any name the shell passes reaches the file
// system as the same bytes, and a name typed at the console is the one its
// characters show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/identity.h"

namespace Console {

// I/O status codes, as DOS numbers them. 0 is success.
constexpr uint16_t IoOk = 0;
constexpr uint16_t IoFileNotFound = 2;
constexpr uint16_t IoPathNotFound = 3;
constexpr uint16_t IoTooManyFiles = 4;
constexpr uint16_t IoAccessDenied = 5;
constexpr uint16_t IoReadError = 100;
constexpr uint16_t IoWriteError = 101;
constexpr uint16_t IoNotOpen = 103;

// An untyped file: what the probing operations open, close and delete.
struct FileRec {
  int Handle = -1;
  std::string Name;       // the DOS name as given
  std::string HostPath;   // where it lies on the host
  bool Created = false;   // made by TryCreate: the only kind DeleteFile removes
  int HostError = 0;      // errno of the last failure
  FileIdentity Identity;  // TryOpen: the file the name leads to
};

// The host path of a DOS name (see above).
std::string HostPathOf(std::string_view dosName);

// A name as the user typed it, before it was upper-cased into a DOS name:
// a component of a DOS name that is a component of a typed name ignoring
// case (or its stem with an extension added) is looked up in the typed
// spelling first, then as it stands, then ignoring case. So in a folder
// holding prog.pas and another user's PROG.PAS, "prog" means prog.pas.
void NoteTypedName(std::string_view typed);
// No typed names any more.
void ForgetTypedNames();

// Checks that an existing file may take the listing: one the listing
// replaces (a regular file that can be read and written, not read-only:
// without any write permission bit, even for root) or one it is written
// into in place (a character device, a FIFO, a descriptor of this process,
// which the user may write). Fails for a folder, a block device, a socket, a
// dangling link and, in a sticky folder open to all, another user's link
// (see console/place-posix.h). Opens nothing; `Identity` is the file found.
uint16_t TryOpen(FileRec& f, std::string_view name);
// Opens an existing file for reading only; fails for a directory. A FIFO is
// only checked for the right to read it and left unopened (Handle -1): an
// open and close would take from its writer what the run reads next.
uint16_t TryOpenRead(FileRec& f, std::string_view name);
// Creates a new, empty file. Never empties or replaces an existing one.
uint16_t TryCreate(FileRec& f, std::string_view name);
// Checks that a new file of the name could be made, without making one that
// anyone could see (another run's probe of the same name sees nothing).
uint16_t ProbeCreate(std::string_view name);
uint16_t CloseFile(FileRec& f);
// Removes the file that TryCreate made through `f`; anything else is refused.
uint16_t DeleteFile(FileRec& f);

// True when both names lead to one existing file: the same device and inode
// once symbolic links are followed, however the names are spelled (case,
// "./", "../dir/", a link of either kind).
bool SameFile(std::string_view dosNameA, std::string_view dosNameB);

// The DOS status of a host errno value.
uint16_t StatusOfErrno(int error);

// The host's reason for a failure, from its errno value: "No space left on
// device".
std::string HostReason(int error);

}  // namespace Console
