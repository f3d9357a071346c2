// The scanner, index and report on arbitrary bytes. Each input is listed in
// one thread with the files held in memory; its listing must be byte for
// byte that of the plain model (tests/support/plain_listing.h), and must
// hold, checked on its own: one numbered line for each source line, each
// source line unchanged behind its number, the report's keys strictly
// ascending, every reference a line of the source, no occurrence counted
// twice and none left out. Then the same source is listed in threads from a
// scratch file, with chunks cut where the input says, and that listing must
// equal the one of the run in one thread.
//
// Then the source is cut into four files held in memory, IN.PAS, A.INC,
// B.INC and C.INC, and IN.PAS is listed as a whole program with include
// directives followed. A plain model of the includes (below, a line at a
// time) says what the lines must be, marks included; where every inserted
// file begins and ends in ordinary text, the listing without its marks must
// be the plain model's listing of the expanded text. An include that the
// model says fails (not found, a cycle, too deep) ends the run, so such a
// file set is not listed.
//
// The input: a byte that chooses the threads and the number of cuts, a byte
// that places the cuts (and the cuts between the four files), then the
// source (at most 64 KiB of it).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/con.h"
#include "console/display.h"
#include "console/files.h"
#include "console/process.h"
#include "console/textfile.h"
#include "engine/cmdline.h"
#include "engine/job.h"
#include "engine/parallel.h"
#include "engine/program.h"
#include "engine/runstate.h"
#include "fuzz_support.h"
#include "support/memory_files.h"
#include "support/plain_listing.h"

namespace {

using FuzzSupport::Check;
using FuzzSupport::NoDisplay;

constexpr size_t MaxSource = 64 * 1024;

// One scratch folder for the whole run, in memory where the host has a
// file system there, removed with its two files at the end.
const std::string& Scratch() {
  static const std::string dir = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qrf-fuzz-engine-XXXXXX"
                                                        : "/tmp/qrf-fuzz-engine-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  static const bool removed = [] {
    return std::atexit([] {
             unlink((Scratch() + "/in.pas").c_str());
             unlink((Scratch() + "/out.lst").c_str());
             rmdir(Scratch().c_str());
           }) == 0;
  }();
  (void)removed;
  return dir;
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    Check(n > 0);
    done += static_cast<size_t>(n);
  }
  Check(close(fd) == 0);
}

std::string ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  Check(fd >= 0);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    Check(n >= 0);
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

// Both phases in one thread, the files held in memory.
std::string ListInMemory(const std::string& source) {
  QrfTest::MemoryFiles files;
  files.texts["IN.PAS"] = source;
  QrfTest::UseMemoryFiles(&files);
  Qrf::ResetRunState();
  Check(Console::TextOpenRead(Qrf::Source, "IN.PAS") == 0);
  Check(Console::TextCreate(Qrf::Listing, "OUT.LST") == 0);
  Qrf::ReportPhase(Qrf::ListingPhase());
  Check(Console::TextClose(Qrf::Listing) == 0);
  Console::TextClose(Qrf::Source);
  QrfTest::UseMemoryFiles(nullptr);
  return files.texts["OUT.LST"];
}

// The run in threads on the source written to the scratch folder.
std::string ListInThreads(const std::string& source, const Qrf::ParallelSettings& settings) {
  const std::string in = Scratch() + "/in.pas", out = Scratch() + "/out.lst";
  WriteWhole(in, source);
  Qrf::ResetRunState();
  Check(Console::TextOpenRead(Qrf::Source, in) == 0);
  Check(Console::TextCreate(Qrf::Listing, out) == 0);
  Check(Qrf::ParallelJob(settings));
  Check(Console::TextClose(Qrf::Listing) == 0);
  Console::TextClose(Qrf::Source);
  return ReadWhole(out);
}

bool IsStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

// How often `key` stands in `text`, overlapping places counted too.
size_t Occurrences(std::string_view text, std::string_view key) {
  size_t count = 0;
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1))
    ++count;
  return count;
}

// The blank-separated words of a report line.
std::vector<std::string_view> Words(std::string_view row) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < row.size()) {
    while (at < row.size() && row[at] == ' ') ++at;
    size_t end = at;
    while (end < row.size() && row[end] != ' ') ++end;
    if (end > at) words.push_back(row.substr(at, end - at));
    at = end;
  }
  return words;
}

// The listing's invariants, taken from the source and the listing alone
// (the model lends only the count of identifiers that are not reserved).
void CheckInvariants(std::string_view source, std::string_view listing, size_t occurrences) {
  const size_t eof = source.find('\x1a');
  const std::string_view text = eof == std::string_view::npos ? source : source.substr(0, eof);

  std::vector<std::string_view> rows;
  for (size_t at = 0; at < listing.size();) {
    const size_t end = listing.find("\r\n", at);
    Check(end != std::string_view::npos);
    rows.push_back(listing.substr(at, end - at));
    at = end + 2;
  }

  // The numbered lines: as many as the source has line ends, and one more
  // for a last line without one; each the source line behind its number.
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' || text[at] == '\r') ++lines;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') ++lines;
  Check(rows.size() >= lines + 6);
  size_t at = 0;
  for (size_t i = 0; i < lines; ++i) {
    const std::string_view row = rows[i];
    const std::string number = std::to_string(i + 1);
    Check(row.size() >= 7 &&
          row.substr(0, 7) == std::string(6 - number.size(), ' ') + number + " ");
    const std::string_view line = row.substr(7);
    Check(text.substr(at, line.size()) == line);
    at += line.size();
    if (at < text.size()) {
      Check(text[at] == '\r' || text[at] == '\n');
      at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }
  }
  Check(at == text.size());

  // The section around the entries.
  Check(rows[lines].empty() && rows[lines + 1].empty());
  Check(rows[lines + 2] == " --- Cross Reference listing" && rows[lines + 3].empty());
  Check(rows[rows.size() - 2].empty());
  Check(rows.back().starts_with(" --- Produced by QRF "));

  // The entries: keys strictly ascending, references ascending within the
  // lines of the source, no reference more often on a line than its key
  // stands there, and every occurrence there.
  std::string lastKey;
  bool first = true;
  size_t references = 0;
  std::string key;
  uint32_t lastLine = 0;
  size_t sameLine = 0, available = 0;
  std::vector<std::string> upperLines(lines + 1);  // upper-cased when first needed
  auto lineOf = [&](uint32_t number) -> const std::string& {
    std::string& upper = upperLines[number];
    if (upper.empty()) upper = Upper(rows[number - 1].substr(7));
    return upper;
  };
  for (size_t r = lines + 4; r + 2 < rows.size(); ++r) {
    const std::string_view row = rows[r];
    Check(row.size() <= 80 && !row.empty() && row[0] == ' ');
    const auto words = Words(row);
    Check(!words.empty());
    size_t w = 0;
    if (IsStart(words[0][0])) {
      Check(words[0].size() <= 20);
      for (char c : words[0]) Check(IsStart(c) || IsDigit(c));
      key = Upper(words[0]);
      Check(first || lastKey < key);
      lastKey = key;
      first = false;
      lastLine = 0;
      w = 1;
      Check(words.size() > 1);
    } else {
      Check(!first);
    }
    for (; w < words.size(); ++w) {
      for (char c : words[w]) Check(IsDigit(c));
      Check(words[w].size() <= 6 && words[w][0] != '0');
      const auto line = static_cast<uint32_t>(std::stoul(std::string(words[w])));
      Check(line >= 1 && line <= lines && line >= lastLine);
      if (line == lastLine) {
        Check(++sameLine <= available);
      } else {
        sameLine = 1;
        available = Occurrences(lineOf(line), key);
        Check(available >= 1);
      }
      lastLine = line;
      ++references;
    }
  }
  Check(references == occurrences);
}

uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The include files of a program, a line at a time: the lines in the
// listing's order (marks among them), the text they expand to, and whether
// the listing of that text is the program's (every inserted file begins
// and ends in ordinary text).
struct IncludeModel {
  std::vector<std::pair<std::string, bool>> rows;  // numbered lines and marks (true), as listed
  std::string expanded;                            // the numbered lines, each with CR LF
  bool fails = false;
  bool plainApplies = true;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The name of a directive whose comment's text begins at `at` of `line`,
// or nothing.
void DirectiveAt(const std::string& line, size_t at, char closer, std::vector<std::string>& found) {
  if (at + 2 >= line.size() || line[at] != '$' || (line[at + 1] != 'I' && line[at + 1] != 'i') ||
      !IsBlank(line[at + 2]))
    return;
  size_t i = at + 3;
  while (i < line.size() && IsBlank(line[i])) ++i;
  size_t end = i;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != closer) ++end;
  if (end > i) found.push_back(line.substr(i, std::min<size_t>(end - i, 255)));
}

// The name as written with its default extension (".pas" behind a last
// part in small letters only), and as the DOS name it shows.
std::string ModelTyped(const std::string& written) {
  const size_t slash = written.find_last_of("\\/");
  const std::string part = written.substr(slash == std::string::npos ? 0 : slash + 1);
  if (part.find('.') != std::string::npos) return written;
  const bool small =
      std::any_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
      std::none_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return written + (small ? ".pas" : ".PAS");
}

std::string ModelFolder(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Lists the file `path` of `files` (the memory files take names exactly as
// written) into `model`; `stack` holds the paths being listed.
void ExpandModel(const std::map<std::string, std::string, std::less<>>& files,
                 const std::string& path, std::vector<std::string>& stack, IncludeModel& model) {
  stack.push_back(path);
  const std::vector<std::string> lines = QrfTest::PlainSourceLines(files.at(path));
  QrfTest::PlainState state = QrfTest::PlainText;
  for (const std::string& line : lines) {
    model.rows.emplace_back(line, false);
    model.expanded += line + "\r\n";
    std::vector<std::string> found;
    for (size_t i = 0; i < line.size(); ++i) {
      const QrfTest::PlainState next =
          QrfTest::PlainStep(state, static_cast<unsigned char>(line[i]));
      if (next == QrfTest::PlainBrace && state != QrfTest::PlainBrace)
        DirectiveAt(line, i + 1, '}', found);
      if (next == QrfTest::PlainParen && state == QrfTest::PlainAfterParen)
        DirectiveAt(line, i + 1, '*', found);
      state = next;
    }
    if (state == QrfTest::PlainIdent) state = QrfTest::PlainText;
    for (const std::string& written : found) {
      if (state != QrfTest::PlainText) model.plainApplies = false;
      const std::string typed = ModelTyped(written);
      if (stack.size() > Qrf::MaxIncludeDepth) {
        model.fails = true;
        return;
      }
      std::string found;
      const bool absolute = typed[0] == '/' || typed[0] == '\\';
      for (const std::string& place : {absolute ? typed : ModelFolder(path) + typed,
                                       absolute ? typed : ModelFolder(stack.front()) + typed})
        if (found.empty() && files.count(place)) found = place;
      bool cycle = false;
      for (const std::string& open : stack) cycle = cycle || Upper(open) == Upper(found);
      if (found.empty() || cycle) {
        model.fails = true;
        return;
      }
      model.rows.emplace_back("       --- Include " + Upper(found), true);
      ExpandModel(files, found, stack, model);
      if (model.fails) return;
      model.rows.emplace_back("       --- End of " + Upper(found), true);
    }
  }
  if (stack.size() > 1 && state != QrfTest::PlainText) model.plainApplies = false;
  stack.pop_back();
}

// IN.PAS of `files` listed as a program with its include files.
std::string ListProgram(QrfTest::MemoryFiles& files) {
  QrfTest::UseMemoryFiles(&files);
  Qrf::ResetRunState();
  Qrf::Options() = Qrf::RunOptions{};
  Qrf::Options().include = true;
  Qrf::SourceName = "IN.PAS";
  Check(Console::TextOpenRead(Qrf::Source, "IN.PAS") == 0);
  Check(Console::TextCreate(Qrf::Listing, "OUT.LST") == 0);
  Console::TextOut& out = Console::TextOutput(Qrf::Listing);
  Qrf::ReportPhase(Qrf::ProgramListingPhase(out, nullptr), &out);
  Check(Console::TextClose(Qrf::Listing) == 0);
  Console::TextClose(Qrf::Source);
  QrfTest::UseMemoryFiles(nullptr);
  Qrf::Options() = Qrf::RunOptions{};
  Console::ForgetTypedNames();
  return files.texts["OUT.LST"];
}

void CheckProgram(const std::string& source, uint8_t place) {
  QrfTest::MemoryFiles files;
  size_t cuts[3];
  for (unsigned k = 0; k < 3; ++k) cuts[k] = Mix(place * 8u + 5u + k) % (source.size() + 1);
  std::sort(cuts, cuts + 3);
  const char* names[] = {"IN.PAS", "A.INC", "B.INC", "C.INC"};
  size_t from = 0;
  for (unsigned k = 0; k < 4; ++k) {
    const size_t to = k < 3 ? cuts[k] : source.size();
    files.texts[names[k]] = source.substr(from, to - from);
    from = to;
  }
  IncludeModel model;
  std::vector<std::string> stack;
  ExpandModel(files.texts, "IN.PAS", stack, model);
  if (model.fails) return;
  const std::string listing = ListProgram(files);
  // The numbered lines and the marks, in the model's order. (A numbered
  // line never begins with seven blanks; a mark always does.)
  std::string rows;
  uint32_t number = 0;
  for (const auto& [row, mark] : model.rows) {
    if (mark) {
      rows += row;
    } else {
      char field[16];
      std::snprintf(field, sizeof field, "%6u ", ++number);
      rows += field + row;
    }
    rows += "\r\n";
  }
  Check(listing.starts_with(rows));
  if (!model.plainApplies) return;
  std::string unmarked;
  for (size_t at = 0; at < listing.size();) {
    const size_t end = listing.find("\r\n", at) + 2;
    const std::string_view row = std::string_view(listing).substr(at, end - at);
    if (at >= rows.size() || !row.starts_with("       --- ")) unmarked += row;
    at = end;
  }
  Check(unmarked == QrfTest::ListPlainly(model.expanded).text);
}

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (!started) {
    Console::StartConsoleOn(std::make_unique<NoDisplay>());
    // A run that ends the process (an include the model took for good, a
    // failed read) is a finding too.
    Console::SetConsoleHooks({.stop = [] { std::abort(); }});
    started = true;
  }
  const uint8_t shape = data[0], place = data[1];
  const std::string source(reinterpret_cast<const char*>(data + 2),
                           std::min<size_t>(size - 2, MaxSource));

  const QrfTest::PlainListing model = QrfTest::ListPlainly(source);
  const std::string listing = ListInMemory(source);
  Check(listing == model.text);
  CheckInvariants(source, listing, model.occurrences);

  CheckProgram(source, place);

  if (source.empty()) return 0;
  // 2 to 4 threads, 1 to 4 cuts anywhere in the source.
  Qrf::ParallelSettings settings{.threads = 2u + shape % 3u, .minimumSize = 0, .cuts = {}};
  const unsigned cuts = 1u + (shape / 3u) % 4u;
  for (unsigned k = 0; k < cuts; ++k)
    settings.cuts.push_back(Mix(place * 8u + k) % (source.size() + 1));
  std::sort(settings.cuts.begin(), settings.cuts.end());
  Check(ListInThreads(source, settings) == listing);
  return 0;
}
