#include "engine/program.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "console/con.h"
#include "console/files.h"
#include "console/positioned.h"
#include "console/textfile.h"
#include "engine/cmdline.h"
#include "engine/driver.h"
#include "engine/identchars.h"
#include "engine/index.h"
#include "engine/pager.h"
#include "engine/report.h"
#include "engine/runstate.h"
#include "engine/scanner.h"
#include "screen/strings.h"

namespace Qrf {
namespace {

// Names longer than this are kept cut short: no file or unit name is so
// long, and the text cannot make the walk keep more.
constexpr size_t MaxNameLength = 255;

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

bool IsAbsolute(std::string_view name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

// `folder` (as given on the command line or by FolderOf) and `name` joined.
std::string Joined(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

}  // namespace

// The bytes that stop the finder's run through ordinary text: those that
// open strings and comments; with --units the letters u and U, which may
// begin "uses", and within a uses clause every identifier character and the
// semicolon that ends it.
constexpr uint8_t StopsText = 1, StopsU = 2, StopsInUses = 4;

constexpr std::array<uint8_t, 256> MakeTextStops() {
  std::array<uint8_t, 256> stops{};
  for (uint8_t c : {'\'', '{', '('}) stops[c] |= StopsText;
  stops['u'] |= StopsU;
  stops['U'] |= StopsU;
  for (int c = 'A'; c <= 'Z'; ++c) stops[c] = stops[c + 32] = stops[c] | StopsInUses;
  for (int c = '0'; c <= '9'; ++c) stops[c] = StopsInUses;
  stops['_'] |= StopsInUses;
  stops[';'] |= StopsInUses;
  return stops;
}
constexpr std::array<uint8_t, 256> TextStops = MakeTextStops();

inline bool FinderIdentChar(unsigned char c) {
  return IdentClasses[c] & IdentCharBit;
}

// The first byte from `j` on (before `limit`) that stops ordinary text:
// ' { ( and, with `u`, the letters u and U; `limit` when there is none.
// Where the processor has SSE2, sixteen bytes at a time, and there only the
// stops that change something: a ( before a * or a line end (the state
// after a ( goes on over line ends, so a * at the next line's start still
// opens a comment), a u before "ses" (in any case); the others go on as
// ordinary text all the same.
inline size_t SkipText(const unsigned char* p, size_t j, size_t limit, bool u) {
#if defined(__x86_64__)
  const __m128i quote = _mm_set1_epi8('\''), brace = _mm_set1_epi8('{'), paren = _mm_set1_epi8('(');
  const __m128i star = _mm_set1_epi8('*'), small = _mm_set1_epi8(0x20);
  const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10);
  const __m128i letterU = _mm_set1_epi8('u'), letterS = _mm_set1_epi8('s');
  const __m128i letterE = _mm_set1_epi8('e');
  // Each group reads three bytes behind it.
  for (; j + 19 <= limit; j += 16) {
    auto at = [&](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    const __m128i v = at(j), next = at(j + 1);
    __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, brace)),
        _mm_and_si128(
            _mm_cmpeq_epi8(v, paren),
            _mm_or_si128(_mm_cmpeq_epi8(next, star),
                         _mm_or_si128(_mm_cmpeq_epi8(next, cr), _mm_cmpeq_epi8(next, lf)))));
    if (u) {
      const __m128i uses =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v, small), letterU),
                                      _mm_cmpeq_epi8(_mm_or_si128(next, small), letterS)),
                        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(at(j + 2), small), letterE),
                                      _mm_cmpeq_epi8(_mm_or_si128(at(j + 3), small), letterS)));
      hits = _mm_or_si128(hits, uses);
    }
    const int mask = _mm_movemask_epi8(hits);
    if (mask) return j + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  const uint8_t stops = u ? StopsText | StopsU : StopsText;
  while (j < limit && !(TextStops[p[j]] & stops)) ++j;
  return j;
}

// The first of `what` in [from, to), or `to`.
inline size_t FindByte(const unsigned char* p, size_t from, size_t to, unsigned char what) {
  const void* found = std::memchr(p + from, what, to - from);
  return found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - p) : to;
}

// Directive stages in a comment: the comment opened, "$" read, "I" read,
// the blanks behind it, the name.
enum : uint8_t { NoDirective, Opened, Dollar, Letter, Blanks, Name };

void ProgramFinder::EndWord() {
  if (inUses_) {
    units_found_.push_back(word_);
  } else if (SameIgnoringCase(word_, "USES")) {
    inUses_ = true;
  }
  word_.clear();
}

void ProgramFinder::DirectiveByte(unsigned char c) {
  const unsigned char closer = parenComment_ ? '*' : '}';
  switch (directive_) {
    case Opened:
      directive_ = c == '$' ? Dollar : NoDirective;
      break;
    case Dollar:
      directive_ = c == 'I' || c == 'i' ? Letter : NoDirective;
      break;
    case Letter:
      // "{$I+}", "{$I-}" and the longer directives ($IFDEF) are no includes.
      directive_ = IsBlank(c) ? Blanks : NoDirective;
      break;
    case Blanks:
      if (c == closer) {
        directive_ = NoDirective;
      } else if (!IsBlank(c)) {
        directive_ = Name;
        directiveName_.assign(1, static_cast<char>(c));
      }
      break;
    case Name:
      if (IsBlank(c) || c == closer) {
        pending_.push_back(directiveName_);
        directive_ = NoDirective;
      } else if (directiveName_.size() < MaxNameLength) {
        directiveName_ += static_cast<char>(c);
      }
      break;
    default:
      break;
  }
}

// True when the letter at `i` begins an identifier (as the scanner reads
// them): no identifier character stands before it, or only digits do.
bool ProgramFinder::StartsIdentifier(const unsigned char* p, size_t i) const {
  while (i > 0) {
    const uint8_t before = IdentClasses[p[i - 1]];
    if (!(before & IdentCharBit)) return true;
    if (!(before & IdentDigitBit)) return false;
    --i;
  }
  return run_ != RunIdentifier;
}

// What the bytes up to `end` leave behind them: an identifier, a run of
// digits, or neither.
void ProgramFinder::NoteRun(const unsigned char* p, size_t end) {
  size_t i = end;
  while (i > 0 && (IdentClasses[p[i - 1]] & IdentCharBit)) {
    if (!(IdentClasses[p[i - 1]] & IdentDigitBit)) {
      run_ = RunIdentifier;
      return;
    }
    --i;
  }
  if (i > 0)
    run_ = i == end ? RunNone : RunDigits;
  else if (end > 0 && run_ != RunIdentifier)
    run_ = RunDigits;
}

size_t ProgramFinder::Feed(const unsigned char* p, size_t count) {
  atCut_ = false;
  // Nothing after a 26 is read.
  const size_t limit = FindByte(p, 0, count, Console::EofChar);
  if (!includes_ && !units_) {
    ended_ = limit < count;
    return limit;
  }
  for (size_t i = 0; i < limit; ++i) {
    if (pending_.empty() && directive_ == NoDirective) {
      // The bytes that change nothing, passed over in a run.
      size_t j = i;
      switch (state_) {
        case ScanText:
          if (units_ && inUses_) {
            while (j < limit && !(TextStops[p[j]] & (StopsText | StopsInUses))) ++j;
          } else {
            j = SkipText(p, j, limit, units_);
          }
          break;
        case ScanIdent: {
          while (j < limit && FinderIdentChar(p[j])) ++j;
          if (word_.size() < MaxNameLength)
            word_.append(reinterpret_cast<const char*>(p + i),
                         std::min(j - i, MaxNameLength - word_.size()));
          break;
        }
        case ScanString:
          j = FindByte(p, i, limit, '\'');
          break;
        case ScanBraceComment:
          j = FindByte(p, i, limit, '}');
          break;
        case ScanParenComment:
          j = FindByte(p, i, limit, '*');
          break;
        default:
          break;
      }
      if (j > i) {
        // As the bytes one at a time would leave it: a line has ended
        // behind a CR or a LF, and a LF may still belong to a CR.
        const unsigned char last = p[j - 1];
        lineEnded_ = last == 13 || last == 10;
        afterReturn_ = last == 13;
        i = j;
        if (i == limit) break;
      }
    }
    const unsigned char c = p[i];
    if (lineEnded_) {
      if (afterReturn_ && c == 10) {
        // The line feed of a CR LF: still the line's end.
        afterReturn_ = false;
        continue;
      }
      if (!pending_.empty()) {
        atCut_ = true;
        run_ = RunNone;
        return i;
      }
      lineEnded_ = afterReturn_ = false;
    }
    if (c == 13 || c == 10) {
      if (state_ == ScanIdent) {
        EndWord();
        state_ = ScanText;
      }
      if (directive_ == Name) pending_.push_back(directiveName_);
      directive_ = NoDirective;
      lineEnded_ = true;
      afterReturn_ = c == 13;
      continue;
    }
    if (state_ == ScanIdent) {
      if (FinderIdentChar(c)) {
        if (word_.size() < MaxNameLength) word_ += static_cast<char>(c);
        continue;
      }
      EndWord();
      state_ = ScanText;
    }
    switch (state_) {
      case ScanText:
      case ScanAfterParen:
        if (state_ == ScanAfterParen && c == '*') {
          state_ = ScanParenComment;
          parenComment_ = true;
          directive_ = includes_ ? Opened : NoDirective;
        } else if (c == '\'') {
          state_ = ScanString;
        } else if (c == '{') {
          state_ = ScanBraceComment;
          parenComment_ = false;
          directive_ = includes_ ? Opened : NoDirective;
        } else if (c == '(') {
          state_ = ScanAfterParen;
        } else {
          state_ = ScanText;
          if (c == ';') inUses_ = false;
          // Only identifiers that may be "uses", or the names of a uses
          // clause, are read.
          if (units_ && (IdentClasses[c] & IdentStartBit) && (inUses_ || c == 'u' || c == 'U') &&
              StartsIdentifier(p, i)) {
            state_ = ScanIdent;
            word_.assign(1, static_cast<char>(c));
          }
        }
        break;
      case ScanString:
        if (c == '\'') state_ = ScanText;
        break;
      case ScanBraceComment:
        if (directive_) DirectiveByte(c);
        if (c == '}') state_ = ScanText;
        break;
      case ScanParenComment:
        if (directive_) DirectiveByte(c);
        if (c == '*') state_ = ScanCommentStar;
        break;
      case ScanCommentStar:
        if (directive_) DirectiveByte(c);
        state_ = c == ')' ? ScanText : c == '*' ? ScanCommentStar : ScanParenComment;
        break;
      default:
        break;
    }
  }
  if (limit < count) {
    ended_ = true;
    return limit;
  }
  NoteRun(p, count);
  return count;
}

void ProgramFinder::EndOfText() {
  if (state_ == ScanIdent) {
    EndWord();
    state_ = ScanText;
  }
  if (directive_ == Name) pending_.push_back(directiveName_);
  directive_ = NoDirective;
  atCut_ = !pending_.empty();
}

std::string ProgramFinder::TakeInclude() {
  std::string name = std::move(pending_.front());
  pending_.erase(pending_.begin());
  if (pending_.empty()) atCut_ = false;
  return name;
}

std::vector<std::string> ProgramFinder::TakeUnits() {
  std::vector<std::string> found;
  found.swap(units_found_);
  return found;
}

std::string ComposedFileName(std::string_view written) {
  std::string name = Upper(written);
  const size_t separator = name.find_last_of("\\/");
  const size_t partStart = separator == std::string::npos ? 0 : separator + 1;
  if (name.find('.', partStart) == std::string::npos) name += SourceDefaultExt;
  return name;
}

std::string TypedFileName(std::string_view written) {
  std::string name(written);
  const size_t separator = name.find_last_of("\\/");
  const size_t partStart = separator == std::string::npos ? 0 : separator + 1;
  if (name.find('.', partStart) == std::string::npos) {
    // In small letters behind a name written in small letters only.
    const std::string_view part = std::string_view(name).substr(partStart);
    const bool small =
        std::any_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
        std::none_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    name += small ? ".pas" : SourceDefaultExt;
  }
  return name;
}

std::string FolderOf(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string()
                                             : std::string(name.substr(0, separator + 1));
}

bool IsStandardUnit(std::string_view name) {
  for (std::string_view unit :
       {"SYSTEM", "CRT", "DOS", "PRINTER", "GRAPH", "OVERLAY", "TURBO3", "GRAPH3"})
    if (SameIgnoringCase(name, unit)) return true;
  return false;
}

namespace {

using Console::ConEndLine;
using Console::ConWrite;

// One file being read: the main source, a unit, or an include file.
struct Frame {
  Console::TextFile* file = nullptr;
  std::unique_ptr<Console::TextFile> owned;
  ProgramFinder finder;
  std::string path;          // its name as opened
  std::string shown;         // its DOS name (upper-cased), in marks, headers and messages
  uint32_t firstLine = 0;    // the listing's number of the line before its first
  uint32_t inserted = 0;     // the listing's lines of the files included so far
  uint8_t state = ScanText;  // the scanner's state behind the directive's line
  Console::FileIdentity identity;

  Frame(bool includes, bool units) : finder(includes, units) {}
  // The number of the file's current line in the file itself.
  uint32_t LineInFile(uint32_t listingLine) const { return listingLine - firstLine - inserted; }
};

// The identity of a file for the walk: the host's, or for a file without
// one (a test's, in memory) its name.
struct FileKey {
  Console::FileIdentity identity;
  std::string name;
  bool Is(const FileKey& other) const {
    if (identity != Console::FileIdentity{}) return identity == other.identity;
    return other.identity == Console::FileIdentity{} && name == other.name;
  }
};

void CheckFile(const Console::TextFile& file) {
  if (file.Status) AbortIo(file);
}

void CheckListing() {
  CheckFile(Listing);
}

// Ends the run: `what` names `name`, found at the directive in `where` on
// line `line`.
[[noreturn]] void AbortInclude(std::string_view name, std::string_view what, std::string_view where,
                               uint32_t line) {
  if (Console::CursorColumn() != 1) ConWrite('\r');
  ConWrite(std::string(ProgramName) + " Error : ");
  Console::ConClearToEol();
  Console::ConWriteNamed("Include file \"", name, "\" " + std::string(what) + " (");
  Console::ConWriteNamed("\"", where, "\" line " + std::to_string(line) + ").");
  ConEndLine();
  Beep();
  NoteFailure(AbortSourceMissing);
  Finish(AbortSourceMissing, "Aborted.");
}

class Walk {
 public:
  Walk(ScanCursor& cursor, Pager* pager, const RunOptions& options)
      : cursor_(cursor), pager_(pager), options_(options) {}

  // Lists the file `file`, opened as `path`, with the files it includes.
  void List(Console::TextFile& file, const std::string& path);

  // The units named so far, in their order, each once.
  std::vector<std::string> units;

 private:
  void Mark(const std::string& text);
  void ScanFile(Frame& frame);
  void Include(const std::string& written);
  void EndInclude();
  void NoteUnits(Frame& frame);
  void FileLines(const Frame& frame) {
    if (pager_) pager_->FileLines(frame.shown);
  }
  void OtherLines() {
    if (pager_) pager_->OtherLines();
  }

  ScanCursor& cursor_;
  Pager* pager_;
  const RunOptions& options_;
  std::vector<std::unique_ptr<Frame>> stack_;
  std::unordered_set<std::string> unitKeys_;  // the units' names, upper-cased
};

void Walk::Mark(const std::string& text) {
  OtherLines();
  ListingOut& out = *cursor_.out;
  const std::string line = "       " + text;
  WriteBytes(out, reinterpret_cast<const unsigned char*>(line.data()), line.size());
  WriteLineEnd(out);
}

void Walk::NoteUnits(Frame& frame) {
  for (std::string& name : frame.finder.TakeUnits()) {
    if (unitKeys_.insert(Upper(name)).second) units.push_back(std::move(name));
  }
}

void Walk::List(Console::TextFile& file, const std::string& path) {
  auto frame = std::make_unique<Frame>(options_.include, options_.units);
  frame->file = &file;
  frame->path = path;
  frame->shown = Upper(path);
  frame->identity = Console::TextIdentity(file);
  frame->firstLine = cursor_.line;
  stack_.push_back(std::move(frame));
  FileLines(*stack_.back());
  while (!stack_.empty()) {
    Frame& top = *stack_.back();
    if (top.finder.Waiting()) {
      // The lines of the directive's file so far stand complete.
      if (cursor_.lineOpen) FinishScan(cursor_);
      Include(top.finder.TakeInclude());
      continue;
    }
    const auto span =
        top.finder.Ended() ? std::span<const unsigned char>() : Console::TextPeek(*top.file);
    CheckFile(*top.file);
    if (span.empty()) {
      top.finder.EndOfText();
      NoteUnits(top);
      if (top.finder.Waiting()) continue;
      EndInclude();
      continue;
    }
    const size_t taken = top.finder.Feed(span.data(), span.size());
    ScanSpan(cursor_, span.data(), span.data() + taken);
    Console::TextConsume(*top.file, taken);
    NoteUnits(top);
    CheckListing();
    if (cursor_.tooManyLines) AbortTooManyLines();
  }
}

// The file of the top frame has ended: what it left open ends with it, and
// the file that included it goes on.
void Walk::EndInclude() {
  FinishScan(cursor_);
  if (cursor_.tooManyLines) AbortTooManyLines();
  std::unique_ptr<Frame> done = std::move(stack_.back());
  stack_.pop_back();
  if (done->owned) Console::TextClose(*done->owned);
  cursor_.ended = false;
  cursor_.afterReturn = false;
  if (stack_.empty()) return;
  Frame& back = *stack_.back();
  Mark("--- End of " + done->shown);
  cursor_.state = back.state;
  back.inserted += cursor_.line - done->firstLine;
  FileLines(back);
}

void Walk::Include(const std::string& written) {
  Frame& from = *stack_.back();
  const uint32_t line = from.LineInFile(cursor_.line);
  const std::string name = ComposedFileName(written);
  if (stack_.size() > MaxIncludeDepth)
    AbortInclude(name, "nested deeper than " + std::to_string(MaxIncludeDepth), from.shown, line);
  // In the including file's folder, then the main source's, then -I's.
  // As written first: each place is looked up as written, then
  // upper-cased, then ignoring case (files.h).
  const std::string typed = TypedFileName(written);
  std::vector<std::string> places;
  if (IsAbsolute(typed)) {
    places.push_back(typed);
  } else {
    places.push_back(FolderOf(from.path) + typed);
    places.push_back(FolderOf(stack_.front()->path) + typed);
    for (const std::string& folder : options_.includeDirs) places.push_back(Joined(folder, typed));
  }
  auto file = std::make_unique<Console::TextFile>();
  std::string path;
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0 && places[i] == places[i - 1]) continue;
    *file = Console::TextFile{};
    const uint16_t status = Console::TextOpenRead(*file, places[i]);
    if (status == 0) {
      path = places[i];
      break;
    }
    if (status != Console::IoFileNotFound && status != Console::IoPathNotFound) AbortIo(*file);
  }
  if (path.empty()) AbortInclude(name, "not found", from.shown, line);
  const std::string shown = Upper(path);
  const FileKey key{Console::TextIdentity(*file), shown};
  for (const auto& frame : stack_)
    if (key.Is(FileKey{frame->identity, frame->shown})) {
      Console::TextClose(*file);
      AbortInclude(shown, "is being included already", from.shown, line);
    }
  from.state = cursor_.state;
  Mark("--- Include " + shown);
  auto frame = std::make_unique<Frame>(options_.include, options_.units);
  frame->owned = std::move(file);
  frame->file = frame->owned.get();
  frame->path = path;
  frame->shown = shown;
  frame->identity = key.identity;
  frame->firstLine = cursor_.line;
  cursor_.state = ScanText;
  cursor_.afterReturn = false;
  cursor_.ended = false;
  stack_.push_back(std::move(frame));
  FileLines(*stack_.back());
}

void ShowPageProgress(const ScanCursor& cursor) {
  ShowProgress(cursor.line, cursor.page);
}

// Looks up the unit `name` as NAME.PAS in the main source's folder, then in
// -U's folders (each as written, then upper-cased, then ignoring case); true
// with `file` open and `path` the name it was opened by.
bool FindUnit(const std::string& name, const RunOptions& options, Console::TextFile& file,
              std::string& path) {
  const std::string fileName = TypedFileName(name);
  std::vector<std::string> places{FolderOf(SourceName) + fileName};
  for (const std::string& folder : options.unitDirs) places.push_back(Joined(folder, fileName));
  for (const std::string& place : places) {
    file = Console::TextFile{};
    const uint16_t status = Console::TextOpenRead(file, place);
    if (status == 0) {
      path = place;
      return true;
    }
    if (status != Console::IoFileNotFound && status != Console::IoPathNotFound) AbortIo(file);
  }
  return false;
}

}  // namespace

ListingResult ProgramListingPhase(ListingOut& out, Pager* pager) {
  const RunOptions& options = Options();
  ResetIndex();
  CurIdent.Length = 0;
  ScanCursor cursor;
  cursor.index = &Index();
  cursor.ident = &CurIdent;
  cursor.out = &out;
  StartScan(cursor, 1);
  if (Console::ConsoleIsTerminal()) cursor.onNewPage = ShowPageProgress;

  Walk walk(cursor, pager, options);
  walk.List(Source, SourceName);
  uint8_t endState = cursor.state;
  if (endState == ScanIdent) endState = ScanText;

  if (options.units) {
    std::vector<FileKey> listed{{Console::TextIdentity(Source), SourceName}};
    for (size_t i = 0; i < walk.units.size(); ++i) {
      const std::string name = walk.units[i];
      Console::TextFile file;
      std::string path;
      if (IsStandardUnit(name) || !FindUnit(name, options, file, path)) {
        if (Console::CursorColumn() != 1) ConWrite('\r');
        Console::ConWriteNamed("Unit left out: ", name,
                               IsStandardUnit(name) ? " (standard)" : " (not found)");
        Console::ConClearToEol();
        ConEndLine();
        continue;
      }
      const std::string shown = Upper(path);
      const FileKey key{Console::TextIdentity(file), shown};
      bool seen = false;
      for (const FileKey& other : listed) seen = seen || key.Is(other);
      if (seen) {
        Console::TextClose(file);
        continue;
      }
      listed.push_back(key);
      if (pager) pager->OtherLines();
      const std::string mark = "       --- Unit " + shown;
      WriteBytes(*cursor.out, reinterpret_cast<const unsigned char*>(mark.data()), mark.size());
      WriteLineEnd(*cursor.out);
      cursor.state = ScanText;
      walk.List(file, path);
      Console::TextClose(file);
    }
  }
  FinishScan(cursor);
  CheckListing();
  return {cursor.line, cursor.page, Index().MaxKeyLen(), endState};
}

}  // namespace Qrf
