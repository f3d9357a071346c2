// A hostile neighbour in a shared folder: another user (nobody) in a sticky
// folder that everyone may write, as /tmp is, while root lists a source
// there. The neighbour swaps the listing's name for a link to a file of
// root's (the decoy) at the run's probe of the name and while its question
// waits, or plants such a link beforehand. Whatever the neighbour does, the
// decoy and the source stay as they were: the run replaces only the file
// the user was asked about, or a new one.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/child_run.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ChildRun;
using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

const std::string DecoyText = "a file of root's";
const std::string Demo = "program Demo;\r\nbegin end.\r\n";

// Rounds of the race at the probe (QRF_RACE_ROUNDS overrides).
int RaceRounds() {
  const char* rounds = std::getenv("QRF_RACE_ROUNDS");
  return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 200;
}

// Runs `act` in a child process as the ordinary user; its exit status.
pid_t StartAsNeighbour(const std::function<void()>& act) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(QrfTest::OrdinaryUser) != 0 ||
        setuid(QrfTest::OrdinaryUser) != 0)
      _exit(2);
    act();
    _exit(0);
  }
  return pid;
}

bool AsNeighbour(const std::function<void()>& act) {
  int status = 0;
  return waitpid(StartAsNeighbour(act), &status, 0) > 0 && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Puts a link to `target` at `path` in one step (made beside, renamed over).
bool SwapInLink(const std::string& target, const std::string& path) {
  const std::string beside = path + ".new";
  unlink(beside.c_str());
  return symlink(target.c_str(), beside.c_str()) == 0 && rename(beside.c_str(), path.c_str()) == 0;
}

// A sticky folder open to all, as /tmp: root's source demo.pas in it, and
// root's decoy in a folder only root may write.
class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be root and a neighbour";
    chmod(dir_.Path().c_str(), 01777);
    mkdir((dir_ / "root").c_str(), 0755);
    WriteFile(decoy_, DecoyText);
    WriteFile(dir_ / "demo.pas", Demo);
    // The neighbour must reach the folder (it may lie below a private one).
    if (!AsNeighbour([&] { _exit(access(dir_.Path().c_str(), W_OK | X_OK) == 0 ? 0 : 1); }))
      GTEST_SKIP() << "the ordinary user cannot reach " << dir_.Path();
  }

  void ExpectNothingReplaced() {
    EXPECT_EQ(ReadFile(decoy_), DecoyText);
    EXPECT_EQ(ReadFile(dir_ / "demo.pas"), Demo);
  }

  ScratchDir dir_;
  const std::string decoy_ = dir_ / "root/decoy";
};

// The neighbour's earlier listing OUT.QRF is swapped for a link while the
// question waits: to root's decoy, or to the source.
TEST_F(SharedFolder, ALinkSwappedInAtTheQuestionReplacesNothing) {
  for (const std::string& target : {decoy_, dir_ / "demo.pas"}) {
    SCOPED_TRACE(target);
    const std::string listing = dir_ / "OUT.QRF";
    unlink(listing.c_str());
    ASSERT_TRUE(AsNeighbour([&] { WriteFile(listing, "the neighbour's listing"); }));
    ChildRun run({"demo", "out"}, {.directory = dir_.Path()});
    ASSERT_TRUE(run.WaitForOutput("Overwrite ? [Y,n,Esc] : "));
    ASSERT_TRUE(AsNeighbour([&] { _exit(SwapInLink(target, listing) ? 0 : 1); }));
    run.Type("y");
    run.EndInput();
    EXPECT_EQ(QrfTest::ExitCode(run.Wait()), 252) << run.Output();
    EXPECT_NE(run.Output().find("QRF Error : Write error on \"OUT.QRF\": "), std::string::npos)
        << run.Output();
    ExpectNothingReplaced();
    EXPECT_EQ(QrfTest::TemporaryFiles(dir_.Path()), std::vector<std::string>{});
  }
}

// A link the neighbour planted before the run: in a sticky folder, a link of
// another user's is never followed, whatever fs.protected_symlinks says.
TEST_F(SharedFolder, APlantedLinkOfAnotherUserIsNeverFollowed) {
  const std::string listing = dir_ / "OUT.QRF";
  ASSERT_TRUE(AsNeighbour([&] { _exit(symlink(decoy_.c_str(), listing.c_str()) == 0 ? 0 : 1); }));
  const auto run = QrfTest::RunQrf({"demo", "out"}, {.directory = dir_.Path(), .input = "y\r"});
  EXPECT_NE(run.output.find("Can't open \"OUT.QRF\" for output"), std::string::npos) << run.output;
  ExpectNothingReplaced();
}

// A link the neighbour planted to a character device (here a terminal whose
// other side the test holds) is never written into.
TEST_F(SharedFolder, APlantedLinkToADeviceIsNeverWrittenInto) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  const std::string listing = dir_ / "OUT.QRF";
  ASSERT_TRUE(AsNeighbour([&] { _exit(symlink(device.c_str(), listing.c_str()) == 0 ? 0 : 1); }));
  const auto run = QrfTest::RunQrf({"demo", "out"}, {.directory = dir_.Path(), .input = "y\r"});
  char arrived[4096];
  const ssize_t n = read(master, arrived, sizeof arrived);
  EXPECT_LE(n, 0) << std::string(arrived, n > 0 ? static_cast<size_t>(n) : 0);
  close(master);
  EXPECT_NE(run.output.find("Can't open \"OUT.QRF\" for output"), std::string::npos) << run.output;
}

// The race: the neighbour flips OUT.QRF between nothing and a link to the
// decoy as fast as it can while root's runs probe the name, ask (the answer
// is yes) and make the listing, round after round.
TEST_F(SharedFolder, ALinkRacedInAtTheProbeReplacesNothing) {
  const std::string listing = dir_ / "OUT.QRF";
  const pid_t neighbour = StartAsNeighbour([&] {
    for (;;) {
      SwapInLink(decoy_, listing);
      unlink(listing.c_str());
    }
  });
  ASSERT_GT(neighbour, 0);
  const int rounds = RaceRounds();
  int replaced = 0, listed = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto run = QrfTest::RunQrf({"demo", "out"}, {.directory = dir_.Path(), .input = "y"});
    if (ReadFile(decoy_) != DecoyText) {
      ++replaced;
      WriteFile(decoy_, DecoyText);
    }
    if (run.status == 0) ++listed;
    unlink(listing.c_str());           // root's listing, when one was made
    unlink((dir_ / "Y.QRF").c_str());  // an answer taken as a new name
  }
  kill(neighbour, SIGKILL);
  waitpid(neighbour, nullptr, 0);
  EXPECT_EQ(replaced, 0) << "of " << rounds << " rounds (" << listed << " listed)";
  std::printf("%d rounds: %d listed, %d refused, %d decoys replaced\n", rounds, listed,
              rounds - listed, replaced);
  ExpectNothingReplaced();
  EXPECT_EQ(QrfTest::TemporaryFiles(dir_.Path()), std::vector<std::string>{});
}

}  // namespace
