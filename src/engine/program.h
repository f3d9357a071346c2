// A whole program in one listing: the files that include directives name
// (--include) inserted behind the directive's line, the units that uses
// clauses name (--units) listed after the program, each file opened by a
// mark line; with --pages, every page of the listing behind a form feed and
// a header (pager.h). One thread: the walk reads the files one after the
// other, as the compiler does, through the same scanner as a single source.
//
// The scanner's state does not carry across a file's end: an included file
// starts in ordinary text, and a comment or string it leaves open ends with
// it; the including file goes on in the state its directive's line left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listing.h"
#include "engine/pager.h"
#include "engine/report.h"

namespace Qrf {

// Include files nest at most this deep, as in the compiler (its reference:
// "You can nest Include files up to 15 levels deep").
inline constexpr size_t MaxIncludeDepth = 15;

// What the walk looks for in a file's text, a byte at a time, in step with
// the scanner's states (strings and both kinds of comment): include
// directives ("{$I NAME}", "(*$I NAME*)"; "{$I+}" and "{$I-}" are the I/O
// switch) and the unit names of uses clauses. Fed the file in spans, it
// stops where the walk must insert files: at the start of the line after a
// directive's line.
class ProgramFinder {
 public:
  ProgramFinder(bool includes, bool units) : includes_(includes), units_(units) {}

  // Reads on from `p` (`count` bytes) and returns how many it took: all of
  // them, or fewer when it stopped at a line start with includes waiting
  // (Waiting) or at a character 26 (Ended).
  size_t Feed(const unsigned char* p, size_t count);
  // The source's physical end: the includes of its last line are waiting.
  void EndOfText();

  // The include names waiting to be inserted, in their order; the walk
  // takes them one at a time.
  bool Waiting() const { return !pending_.empty() && atCut_; }
  std::string TakeInclude();
  // A character 26 ended the text.
  bool Ended() const { return ended_; }
  // The unit names found since the last call, in their order.
  std::vector<std::string> TakeUnits();

 private:
  void EndWord();
  void DirectiveByte(unsigned char c);
  bool StartsIdentifier(const unsigned char* p, size_t i) const;
  void NoteRun(const unsigned char* p, size_t end);

  bool includes_, units_;
  uint8_t state_ = 0;         // the scanner's states (scanner.h), ScanIdent for a word
  bool lineEnded_ = false;    // the last byte ended a line (a CR: its LF may follow)
  bool afterReturn_ = false;  // the last byte was a CR
  bool atCut_ = false;        // stopped at a line start with includes waiting
  bool ended_ = false;
  bool inUses_ = false;
  // What the bytes before the span left: an identifier, digits, neither.
  enum : uint8_t { RunNone, RunIdentifier, RunDigits } run_ = RunNone;
  std::string word_;
  size_t wordLength_ = 0;
  // The directive being read in a comment: its stage and name.
  uint8_t directive_ = 0;
  bool parenComment_ = false;
  std::string directiveName_;
  std::vector<std::string> pending_;
  std::vector<std::string> units_found_;
};

// A name of a file the walk looks up, composed as the command line's names
// are: upper-cased (a to z), ".PAS" behind a last part without extension.
std::string ComposedFileName(std::string_view written);

// The name a file is looked up by: as written, with the default extension
// behind a last part without one (".pas" behind a part written in small
// letters only, else ".PAS"). The file system takes it as written first,
// then upper-cased, then ignoring case (console/files.h), as it does the
// command line's names.
std::string TypedFileName(std::string_view written);

// The folder part of a DOS name (up to its last slash or backslash, which it
// keeps); empty for a name without one.
std::string FolderOf(std::string_view name);

// True for the standard units, which the compiler takes from its library.
bool IsStandardUnit(std::string_view name);

// The listing phase of a whole program: Source and the files it names into
// `out` (the listing's writing side, or the pager's when `pager` is given,
// told where each file's lines begin), as the options ask. An include that is not found, that is
// being included already, or that nests deeper than MaxIncludeDepth ends the run (the status of a
// missing source) before the listing is put in place; a unit that is not found is named on the
// console and left out. A failed read or write ends the run through AbortIo.
ListingResult ProgramListingPhase(ListingOut& out, Pager* pager);

}  // namespace Qrf
