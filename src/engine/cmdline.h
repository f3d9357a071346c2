// The command line: the options, which come before the names in the GNU
// form (short letters that may be grouped, "-xFILE" or "-x FILE", long names
// with "--name=VALUE" or "--name VALUE" and any unambiguous beginning of
// them, "--" ending the options, "-" alone a name), and the names after
// them. The first word that is no option begins the names, so "qrf NAME OUT"
// reads OUT as a name even when it begins with "-".
//
// The options are one table (Options in cmdline.cpp): the parser, the help
// text and the tests go through it, so an option is added in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qrf {

// What the options ask of a run.
struct RunOptions {
  bool yes = false;   // -y: the overwrite question answered Yes
  bool each = false;  // -e: every name is a source
  bool hasDirectory = false;
  std::string directory;                  // -d DIR: the folder of the listings of many sources
  std::vector<std::string> excludeLists;  // -x FILE, in order
  std::vector<std::string> onlyLists;     // -o FILE, in order
  bool noStandard = false;                // -s: the System unit's standard identifiers left out
  bool print = false;                     // -P: each listing handed to the print spooler
  std::string printer;                    // -P's PRINTER; empty: the spooler's default
  bool include = false;                   // -i: include directives followed
  std::vector<std::string> includeDirs;   // -I DIR, in order
  bool units = false;                     // -u: the units of uses clauses listed too
  std::vector<std::string> unitDirs;      // -U DIR, in order
  bool pages = false;                     // -p: form feeds and a header on every page
  std::vector<std::string> names;         // the words after the options
};

// True when the run lists a whole program (--include, --units or --pages):
// the walk of program.h, in one thread.
bool WholeProgram(const RunOptions& options);

// The options of this run, as TakeCommandLine left them.
RunOptions& Options();

// What a command line comes to.
struct CommandLineVerdict {
  enum Kind { Run, Help, Version, Wrong } kind = Run;
  std::string message;  // Wrong: what is wrong, naming the option
};

// Parses `words` (the command line after the program's name) into `into`.
// A word that is an unknown option, an option without its value, or one
// given a value it does not take makes the verdict Wrong; -h and -V make it
// Help and Version at once, whatever follows.
CommandLineVerdict ParseCommandLine(const std::vector<std::string>& words, RunOptions& into);

// True when the last part of `name` (behind its last slash or backslash)
// holds a "*" or a "?": a wildcard specification of many sources.
bool HoldsWildcard(std::string_view name);

// True when the names and options make a run of many sources: --each, or a
// first name that is a wildcard specification.
bool ManySources(const RunOptions& options);

// The folder the listings of many sources go into: -d's, or the second name
// without --each; empty for beside their sources.
std::string ListingFolder(const RunOptions& options);

// The help text (lines ended by line feeds): the synopsis, one line for
// every option, the keys of the question and the editor, the exit statuses.
std::string HelpText();
// The long names of the options, in the help's order.
std::vector<std::string_view> LongOptionNames();
// "QRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer." and a line feed.
std::string VersionText();

// Takes the process's command line into Options(), before the console
// starts. Help and version go to standard output (status 0); a wrong command
// line is one line on standard error naming the trouble and pointing to
// --help (status 250, AbortUsage): among them a listing name for many
// sources that is not a folder. Nothing is opened before the command line is
// known to be right. Then the list files of -x and -o are read into the
// report's filter (keyfilter.h); one that cannot be read, or that holds a
// word that is no identifier, is named on standard error with the host's
// reason or the word (status 250), before anything else is opened. Then the list files of -x and -o
// are read into the report's filter (keyfilter.h); one that cannot be read, or that holds a word
// that is no identifier, is named on standard error with the host's reason or the word (status
// 250), before anything else is opened.
void TakeCommandLine();

// The names after the options: their number and name `index` (from 1), or
// the empty text when there is none.
int NameCount();
std::string NameText(int index);

}  // namespace Qrf
