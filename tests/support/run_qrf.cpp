/*
 * Gives tests real folders and files, and runs the program among them. In RunQrf the forked child
 * puts the pipes on its standard streams, applies the options and leaves for good through StartAs.
 * The parent sends the input, closes it, reads the output to its end and only then collects the
 * status. ScratchDir and InDirectory tie a folder and the working folder to a scope; an
 * InDirectory declared after its ScratchDir goes back before the folder is removed.
 */
#include "support/run_qrf.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace QrfTest {
namespace {

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a folder is unlinked itself and its target
  // is left alone.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A folder left without permissions could be neither listed nor emptied by an ordinary user.
    chmod(path.c_str(), 0700);
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qrf-test-XXXXXX";
  // mkdtemp writes the name it chose over the X's in place, so `pattern` is the new folder's path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  RemoveTree(path_);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int AnOrdinaryUser() {
  return geteuid() == 0 ? OrdinaryUser : -1;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

InDirectory::InDirectory(const std::string& path) {
  char previous[4096];
  // The old folder is read before the change. When either call fails the constructor throws, the
  // working folder is unchanged and no destructor runs.
  if (!getcwd(previous, sizeof previous) || chdir(path.c_str()) != 0)
    throw std::runtime_error("cannot go into " + path);
  previous_ = previous;
}

InDirectory::~InDirectory() {
  // A destructor may not throw here, and tests that went on would use their relative names in the
  // wrong folder.
  if (chdir(previous_.c_str()) != 0) std::abort();
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteRealPascal(const std::string& path, int files) {
  const std::string sources = "/usr/share/fpcsrc";
  if (!FileExists(sources)) return false;
  const std::string concat = "find " + sources + " -name '*.pp' | sort | head -" +
                             std::to_string(files) + " | xargs cat > '" + path + "'";
  return std::system(concat.c_str()) == 0;
}

std::string SourceDir() {
  const char* dir = std::getenv("QRF_SOURCE_DIR");
  return dir ? dir : QRF_SOURCE_PATH;
}

std::string BinaryPath() {
  const char* binary = std::getenv("QRF_BINARY");
  return binary ? binary : QRF_BINARY_PATH;
}

void StartAs(int user, const char* binary, char* const argv[]) {
  if (user < 0) {
    execv(binary, argv);
    _exit(121);
  }
  // Closed on the start, so the program does not inherit it. For the same reason `binary` cannot
  // be a script: its interpreter would find the descriptor gone.
  const int program = open(binary, O_PATH | O_CLOEXEC);
  if (program < 0) _exit(121);
  // The user id goes last: once root is given up, the groups can no longer be changed.
  if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(122);
  fexecve(program, argv, environ);
  _exit(121);
}

RunResult RunQrf(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string binaryPath = BinaryPath();
  const char* binary = binaryPath.c_str();
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  // Standard error into a file of its own: read once the run has ended, so
  // a long report can never hold up the run.
  FILE* errors = options.captureErrors ? std::tmpfile() : nullptr;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (errors) dup2(fileno(errors), STDERR_FILENO);
    if (!options.path.empty()) setenv("PATH", options.path.c_str(), 1);
    // A copy of in[1] kept by the child would keep its own standard input from ever reaching its
    // end.
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    // StartAs looks `binary` up after this, so a relative QRF_BINARY counts from the run's folder.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
    // Every signal at its default action, whatever the test process
    // inherited or set (nohup, its ignored SIGPIPE): the program sets its own.
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    if (options.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                   static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                   static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(binary)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Does not return, so the child never reaches the parent's half below.
    StartAs(options.user, binary, argv.data());
  }
  close(in[0]);
  close(out[1]);
  // The child reads little; a small input fits the pipe at once.
  signal(SIGPIPE, SIG_IGN);
  if (!options.input.empty()) {
    ssize_t ignored = write(in[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  // Gives the child the end of its input, also when there was none to send.
  close(in[1]);
  RunResult result;
  char buffer[4096];
  // The output is drained before the wait: a child with more to write than the pipe holds would
  // block and never exit. The loop ends once no process holds the write end, which is why the
  // parent closed its own copy above.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A run ended by SIGTERM, signal 15, gives 143, as a shell would report it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (errors) {
    // The child wrote through the same file offset, which now stands behind its last byte.
    std::rewind(errors);
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;)
      result.errors.append(buffer, n);
    std::fclose(errors);
  }
  return result;
}

}  // namespace QrfTest
