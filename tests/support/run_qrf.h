// Test support: scratch folders, files, and runs of the qrf program as a
// child process with its output captured.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace QrfTest {

// A new empty folder, removed with everything in it when the object dies.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the rest of a scope in `path` (so that names stay short on a screen),
// and goes back to the folder before at its end.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);

// What every run writes first: an empty line and the banner.
inline const std::string Banner = "\r\nQRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer.\r\n";

// A source of three lines: "program Demo;", "begin", "end.".
inline const std::string ThreeLines = "program Demo;\r\nbegin\r\nend.\r\n";

// True when `output` holds `text`.
inline bool Holds(std::string_view output, std::string_view text) {
  return output.find(text) != std::string_view::npos;
}

struct RunResult {
  int status = -1;     // exit status, or 128 + signal number
  std::string output;  // everything written to standard output
  std::string errors;  // standard error, with RunOptions::captureErrors
};

struct RunOptions {
  std::string directory;        // working folder of the run
  std::string input;            // standard input (a pipe)
  long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes (SIGXFSZ at its default)
  long addressSpaceLimit = -1;  // RLIMIT_AS in bytes
  int user = -1;                // run as this user and group id (needs root)
  bool captureErrors = false;   // standard error into RunResult::errors, not the test's
  std::string path;             // PATH of the run, when not empty
};

// A user id that is not root, for runs as an ordinary user (nobody).
constexpr int OrdinaryUser = 65534;

// The user to run the program as for a run as an ordinary user
// (RunOptions::user): OrdinaryUser when the test runs as root, else -1, the
// test's own user being one already.
int AnOrdinaryUser();

// In a forked child: runs as `user` (when >= 0, its group too, no others)
// and starts `binary` with `argv`. The program is opened before the drop and
// started through that descriptor, so the ordinary user needs no way through
// the folders above the build (a clone in root's 0700 home). Never returns:
// exit status 122 when the drop failed, 121 when the start did.
[[noreturn]] void StartAs(int user, const char* binary, char* const argv[]);

// Runs the qrf program (QRF_BINARY) with `args`, its standard output a pipe.
RunResult RunQrf(const std::vector<std::string>& args, const RunOptions& options);

// The qrf program (QRF_BINARY, else the one this build made).
std::string BinaryPath();

// Real Pascal: the first `files` sources of the Free Pascal tree
// (/usr/share/fpcsrc, in name order) one after the other into `path`. False
// when the tree is not there.
bool WriteRealPascal(const std::string& path, int files);

// The folder of the source tree (QRF_SOURCE_DIR).
std::string SourceDir();

}  // namespace QrfTest
