/*
 * Turns the process's arguments into the run's options and names, and prepares the report's
 * identifier filter. One table drives both the parser and the help: each word is matched to an
 * entry, whose function writes into a RunOptions. Parsing itself prints nothing and ends nothing;
 * it returns a verdict, and TakeCommandLine acts on it by printing help or version, refusing, or
 * going on to check the folder and read the list files. The result stays in the single object
 * behind Options(), which the name queries read, so TakeCommandLine has to run before them.
 */
#include "engine/cmdline.h"

#include <algorithm>

#include "console/files.h"
#include "console/folders.h"
#include "console/process.h"
#include "console/terminal.h"
#include "console/textfile.h"
#include "engine/driver.h"
#include "engine/keyfilter.h"
#include "engine/runstate.h"
#include "engine/standard.h"
#include "pc/codepage.h"

namespace Qrf {
namespace {

// None refuses a "=VALUE". Required takes an attached value or else the next word. Optional takes
// an attached value alone, so in "-P prog" the word prog stays a name.
enum class Value { None, Required, Optional };

// One option: its letter, its long name, its value, its line of help, and
// what it sets. Help and version are outcomes of their own (no `set`).
struct Option {
  char letter;
  std::string_view name;
  Value value;
  std::string_view valueName;
  std::string_view help;
  // Must be set for every option but help and version, since Apply calls it unchecked. A Required
  // option has its value by then; hasValue is there for Optional ones, to tell a bare option from
  // one with a value.
  void (*set)(RunOptions&, std::string_view value, bool hasValue);
};

// The options, in the order the help shows them. The man page (docs/qrf.1)
// and the README list the same; a test holds them to it.
const Option OptionTable[] = {
    {'h', "help", Value::None, "", "show this help and end", nullptr},
    {'V', "version", Value::None, "", "show the name and version and end", nullptr},
    {'y', "yes", Value::None, "", "answer the overwrite question Yes, without waiting",
     [](RunOptions& o, std::string_view, bool) { o.yes = true; }},
    {'e', "each", Value::None, "", "take every name as a source: qrf -e src/*.pas",
     [](RunOptions& o, std::string_view, bool) { o.each = true; }},
    {'d', "directory", Value::Required, "DIR", "with many sources: the listings go into DIR",
     [](RunOptions& o, std::string_view v, bool) {
       // Kept apart from the text, so that an empty DIR still counts as given. When the option is
       // repeated, the last DIR stands.
       o.hasDirectory = true;
       o.directory = std::string(v);
     }},
    {'x', "exclude", Value::Required, "FILE", "leave the identifiers listed in FILE out",
     [](RunOptions& o, std::string_view v, bool) { o.excludeLists.emplace_back(v); }},
    {'o', "only", Value::Required, "FILE", "cross-reference only the identifiers in FILE",
     [](RunOptions& o, std::string_view v, bool) { o.onlyLists.emplace_back(v); }},
    {'s', "no-standard", Value::None, "", "leave out the System unit's standard identifiers",
     [](RunOptions& o, std::string_view, bool) { o.noStandard = true; }},
    {'P', "print", Value::Optional, "PRINTER", "hand each listing to lp (-d PRINTER)",
     [](RunOptions& o, std::string_view v, bool hasValue) {
       // A later bare -P also clears an earlier printer: "-Plaser -P" ends with the spooler's
       // default.
       o.print = true;
       o.printer = hasValue ? std::string(v) : std::string();
     }},
    {'i', "include", Value::None, "", "follow {$I FILE} include directives",
     [](RunOptions& o, std::string_view, bool) { o.include = true; }},
    {'I', "include-dir", Value::Required, "DIR", "look for include files in DIR too",
     [](RunOptions& o, std::string_view v, bool) { o.includeDirs.emplace_back(v); }},
    {'u', "units", Value::None, "", "list the units of uses clauses after the program",
     [](RunOptions& o, std::string_view, bool) { o.units = true; }},
    {'U', "unit-dir", Value::Required, "DIR", "look for units (NAME.PAS) in DIR too",
     [](RunOptions& o, std::string_view v, bool) { o.unitDirs.emplace_back(v); }},
    {'p', "pages", Value::None, "", "pages of 60 lines, each with a form feed and a header",
     [](RunOptions& o, std::string_view, bool) { o.pages = true; }},
};

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The message carries no "qrf: " and no full stop; WriteCommandLineError adds both.
CommandLineVerdict Wrong(std::string message) {
  return {CommandLineVerdict::Wrong, std::move(message)};
}

// The option a long name (or an unambiguous beginning of one) stands for.
const Option* LongOption(std::string_view name, bool& ambiguous) {
  ambiguous = false;
  // An empty name, as in "--=x", would otherwise count as the beginning of every option.
  if (name.empty()) return nullptr;
  const Option* found = nullptr;
  for (const Option& option : OptionTable) {
    // A full name wins at once, so "include" is found although "include-dir" begins with it too.
    if (option.name == name) return &option;
    if (option.name.substr(0, name.size()) == name) {
      // A second match makes the beginning ambiguous: "ex" fits just exclude, while "e" fits each
      // and exclude. The caller has to test `ambiguous` before the null result, or it would report
      // an unknown option.
      if (found) ambiguous = true;
      found = &option;
    }
  }
  return ambiguous ? nullptr : found;
}

const Option* ShortOption(char letter) {
  for (const Option& option : OptionTable)
    if (option.letter == letter) return &option;
  return nullptr;
}

// What an option found means: Run when it is one that sets something.
CommandLineVerdict Apply(const Option& option, RunOptions& into, std::string_view value,
                         bool hasValue) {
  // These two are answered before the call below because their `set` is null.
  if (option.name == "help") return {CommandLineVerdict::Help, {}};
  if (option.name == "version") return {CommandLineVerdict::Version, {}};
  option.set(into, value, hasValue);
  return {};
}

// Builds the left column of a help line, for example "  -P, --print[=PRINTER]"; the brackets mark
// a value that may be left out.
std::string OptionColumn(const Option& option) {
  std::string text = "  -";
  text += option.letter;
  text += ", --" + std::string(option.name);
  if (option.value == Value::Required) {
    text += '=';
    text += option.valueName;
  } else if (option.value == Value::Optional) {
    text += "[=";
    text += option.valueName;
    text += ']';
  }
  return text;
}

// One line on standard error: "qrf: ", `message` and a full stop. Names in
// it are PC text; they leave as the host shows them, control bytes as glyphs.
void WriteCommandLineError(const std::string& message) {
  Console::WriteStandardError("qrf: " + Pc::PcToHost(message) + ".\n");
}

// For trouble with the command line itself, where --help is of use. Errors in list files go
// through WriteCommandLineError without the pointer.
[[noreturn]] void RefuseCommandLine(const std::string& message) {
  WriteCommandLineError(message + "; see 'qrf --help'");
  Console::EndProcess(AbortUsage);
}

// The whole text of a list file, or the host's reason why it cannot be read.
bool ReadListFile(const std::string& name, std::string& text, std::string& reason) {
  Console::TextFile file;
  if (Console::TextOpenRead(file, name) != 0) {
    reason = Console::HostReason(file.HostError);
    return false;
  }
  // Takes the buffered bytes span by span: each is copied before it is consumed. An empty span
  // ends the loop at the end of the file and after a read error alike.
  for (;;) {
    const auto span = Console::TextPeek(file);
    if (span.empty()) break;
    text.append(reinterpret_cast<const char*>(span.data()), span.size());
    Console::TextConsume(file, span.size());
  }
  // Tells the two endings apart, and is taken before the file is closed. After an error `text` may
  // hold a part of the file, which the caller must not use.
  const bool failed = file.Status != 0;
  if (failed) reason = Console::HostReason(file.HostError);
  Console::TextClose(file);
  return !failed;
}

// Adds the identifiers of all the files to one key list. The first file that can't be read or
// holds a wrong word ends the process, so the later ones aren't opened.
void ReadLists(const std::vector<std::string>& names, std::vector<SortedKey>& keys) {
  for (const std::string& name : names) {
    std::string text, reason;
    if (!ReadListFile(name, text, reason)) {
      WriteCommandLineError("can't read the list file '" + name + "': " + reason);
      Console::EndProcess(AbortUsage);
    }
    if (!AddIdentifierList(text, keys, reason)) {
      WriteCommandLineError("list file '" + name + "', " + reason);
      Console::EndProcess(AbortUsage);
    }
  }
}

}  // namespace

// Created on the first call and shared by reference, so what the parser writes here is what
// NameCount and NameText see.
RunOptions& Options() {
  static RunOptions options;
  return options;
}

CommandLineVerdict ParseCommandLine(const std::vector<std::string>& words, RunOptions& into) {
  // Starts from the defaults, so nothing of an earlier parse remains. On a verdict other than Run,
  // `into` may be half filled.
  into = RunOptions{};
  size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The "--" itself is dropped: "-y -- -x" leaves "-x" as the first name.
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;  // a name, "-" alone too
    if (word[1] == '-') {
      // The first "=" splits the word, so a value may contain more of them. In "--exclude=a=b" it
      // stands at 9, giving the 7 letters of "exclude" and the value "a=b".
      const size_t equals = word.find('=');
      const bool hasValue = equals != std::string::npos;
      const std::string name = word.substr(2, hasValue ? equals - 2 : std::string::npos);
      bool ambiguous;
      const Option* option = LongOption(name, ambiguous);
      if (ambiguous) return Wrong("option " + Quoted("--" + name) + " is ambiguous");
      if (!option) return Wrong("unknown option " + Quoted("--" + name));
      // Messages about a value show the full name, even when the user typed just its beginning.
      const std::string shown = "--" + std::string(option->name);
      std::string value = hasValue ? word.substr(equals + 1) : std::string();
      if (option->value == Value::None && hasValue)
        return Wrong("option " + Quoted(shown) + " takes no value");
      if (option->value == Value::Required && !hasValue) {
        if (i + 1 == words.size())
          return Wrong("option " + Quoted(shown) + " needs a value (" +
                       std::string(option->valueName) + ")");
        // The next word is taken whatever it looks like, even one beginning with "-", and the loop
        // then goes on behind it.
        value = words[++i];
      }
      CommandLineVerdict verdict = Apply(*option, into, value, hasValue);
      // Help and version end the parse here, so a mistake later on the line is not reported; one
      // before them is.
      if (verdict.kind != CommandLineVerdict::Run) return verdict;
      continue;
    }
    // Short letters, grouped: a letter that takes a value takes the rest of
    // the word, or the next word.
    for (size_t j = 1; j < word.size(); ++j) {
      const Option* option = ShortOption(word[j]);
      if (!option) return Wrong("unknown option " + Quoted(std::string("-") + word[j]));
      std::string value;
      bool hasValue = false;
      // In "-yxskip.txt" the y sets its flag, then x takes "skip.txt". An Optional letter does the
      // same, so "-Py" names a printer "y" and does not set -y.
      if (option->value != Value::None && j + 1 < word.size()) {
        value = word.substr(j + 1);
        hasValue = true;
      } else if (option->value == Value::Required) {
        if (i + 1 == words.size())
          return Wrong("option " + Quoted(std::string("-") + word[j]) + " needs a value (" +
                       std::string(option->valueName) + ")");
        value = words[++i];
        hasValue = true;
      }
      CommandLineVerdict verdict = Apply(*option, into, value, hasValue);
      if (verdict.kind != CommandLineVerdict::Run) return verdict;
      // The rest of the word, if there was one, was the value and must not be read as letters.
      if (option->value != Value::None) break;
    }
  }
  // From here `i` is the first word that is no option, or the end. The two checks below need the
  // names, so they can't come earlier.
  into.names.assign(words.begin() + static_cast<long>(i), words.end());
  if (into.hasDirectory && !ManySources(into))
    return Wrong("option '--directory' needs many sources (--each or a wildcard)");
  // Without --each the second name is the folder, so a DIR besides it would name two. With --each
  // the further names are sources and don't clash.
  if (into.hasDirectory && !into.each && into.names.size() > 1)
    return Wrong("both '--directory' and a listing folder given");
  return {};
}

bool WholeProgram(const RunOptions& options) {
  return options.include || options.units || options.pages;
}

bool HoldsWildcard(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  const std::string_view last =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  return last.find_first_of("*?") != std::string_view::npos;
}

bool ManySources(const RunOptions& options) {
  // The first name alone is examined for a wildcard; in a run without --each the second one is an
  // output name.
  return options.each || (!options.names.empty() && HoldsWildcard(options.names[0]));
}

// For a single plain source the second name is its listing file, not a folder, so a caller must
// ask ManySources before using the result as one.
std::string ListingFolder(const RunOptions& options) {
  if (options.hasDirectory) return options.directory;
  if (!options.each && options.names.size() > 1) return options.names[1];
  return {};
}

std::string HelpText() {
  std::string text =
      "Usage: qrf [OPTION]... [path]infile[.pas] [[path]outfile[.qrf]]\n"
      "   or: qrf [OPTION]... 'PATTERN' [FOLDER]\n"
      "   or: qrf --each [OPTION]... FILE...\n"
      "Writes a cross-reference listing of Turbo Pascal 5.5 sources: every line\n"
      "behind its number, then every identifier with the numbers of its lines.\n"
      "\n"
      "Options come before the names; \"--\" ends them, \"-\" alone is a name.\n";
  for (const Option& option : OptionTable) {
    std::string column = OptionColumn(option);
    // Pads to 26 characters, or to two spaces behind a longer column. The longest now, "  -P,
    // --print[=PRINTER]", has 23, so all the help texts line up.
    column.resize(std::max<size_t>(column.size() + 2, 26), ' ');
    text += column + std::string(option.help) + "\n";
  }
  text +=

      "\n"
      "A PATTERN's last part holds * or ? (quoted, so that QRF matches it as the\n"
      "PC does, case-insensitive, .PAS by default): its files in name order. With\n"
      "many sources each listing goes beside its source, or into FOLDER or DIR.\n"
      "\n"
      "Overwrite question: Y, J or Enter overwrite; N opens the name editor;\n"
      "Esc, Ctrl-C or PgDn end the run.\n"
      "Name editor: Enter accepts, Esc ends the run; Left, Right, Ctrl-Left,\n"
      "Ctrl-Right, Home, End move; Backspace, Del, Ctrl-T (word), Ctrl-Y (all)\n"
      "delete; Ctrl-O brings back the offered name, Ctrl-U undoes; Ins switches\n"
      "between insert and overwrite.\n"
      "\n"
      "Exit status:\n"
      "  0    every listing is complete\n"
      "  255  no name given (the usage screen), or Ctrl-Break\n"
      "  254  a source was not found; with -i, an include file not found, being\n"
      "       included already or nested deeper than 15\n"
      "  253  Escape at the overwrite question or in the name editor\n"
      "  252  reading a source or writing a listing failed\n"
      "  251  a source has more lines than a line number holds\n"
      "  250  a wrong command line, or a list file that cannot be read\n"
      "  249  the print spooler is missing or failed (the listing is kept)\n"
      "  201, 202, 203  a run-time error\n"
      "With many sources the status is that of the first failure.\n";
  return text;
}

std::vector<std::string_view> LongOptionNames() {
  std::vector<std::string_view> names;
  // The views point at the table's string literals, so they stay valid after the function returns.
  for (const Option& option : OptionTable) names.push_back(option.name);
  return names;
}

std::string VersionText() {
  return std::string(ProgramName) + " " + VersionNotice + " " + AuthorName +
         " - TP55 Source Cross Referencer.\n";
}

void TakeCommandLine() {
  std::vector<std::string> words;
  // Arguments are numbered from 1, so the last one has the number ArgCount() itself.
  for (int i = 1; i <= Console::ArgCount(); ++i) words.push_back(Console::ArgText(i));
  RunOptions& options = Options();
  const CommandLineVerdict verdict = ParseCommandLine(words, options);
  // The first three cases have no break because the process ends inside each; just Run goes on to
  // the code below.
  switch (verdict.kind) {
    case CommandLineVerdict::Help:
      Console::WriteStandardOutput(HelpText());
      Console::EndProcess(0);
    case CommandLineVerdict::Version:
      Console::WriteStandardOutput(VersionText());
      Console::EndProcess(0);
    case CommandLineVerdict::Wrong:
      RefuseCommandLine(verdict.message);
    case CommandLineVerdict::Run:
      break;
  }
  // The listings of many sources go into a folder, never into one file.
  const std::string folder = ListingFolder(options);
  // With -d even an empty DIR is checked. Without it an empty folder means that the listings go
  // beside their sources, so there is nothing to check.
  if (ManySources(options) && (options.hasDirectory || !folder.empty()) &&
      !Console::IsFolder(folder))
    RefuseCommandLine(Quoted(folder) + " is not a folder, and many sources need one");
  // Comes before the lists, which add to the filter's keys; resetting later would lose them.
  ResetReportFilter();
  KeyFilter& filter = ReportFilter();
  ReadLists(options.excludeLists, filter.excluded);
  ReadLists(options.onlyLists, filter.only);
  // Recorded from the options rather than from the keys, so that -o with a list naming no
  // identifier still counts as given.
  filter.onlyGiven = !options.onlyLists.empty();
  // Joins the standard identifiers to those of the -x files, in the same key list.
  if (options.noStandard) AddIdentifiers(StandardIdentifiers, filter.excluded);
}

int NameCount() {
  return static_cast<int>(Options().names.size());
}

std::string NameText(int index) {
  // Covers zero, negative numbers and those past the end. A name may itself be empty, so
  // NameCount, not an empty result, tells whether name `index` exists.
  if (index < 1 || index > NameCount()) return {};
  return Options().names[index - 1];
}

}  // namespace Qrf
