// The process's signal flags: set by a handler on whatever thread the
// signal reaches, read by the thread that checks.
#include "console/process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

namespace {

// A Ctrl-Break whose handler runs on another thread is seen by the check
// on this one, with no data race on the flag between them (what
// ThreadSanitizer looks for).
TEST(BreakSignalDeathTest, AHandlerOnAnotherThreadIsSeenWhereTheRunChecks) {
  EXPECT_EXIT(
      {
        Console::InstallProcessHandlers();
        std::thread other([] { pthread_kill(pthread_self(), SIGINT); });
        while (!Console::BreakPending()) {
        }
        other.join();
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

// Threads started while the signals are held back take none of those the
// process acts on later, so their handlers run on the thread that checks;
// a thread's own faults still reach it. The starting thread has its own
// signals back afterwards.
TEST(SignalsHeldBack, ThreadsStartedMeanwhileTakeNoneOfTheProcesssSignals) {
  sigset_t before, inThread, after;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  {
    const Console::SignalsHeldBack held;
    std::thread([&] { pthread_sigmask(SIG_BLOCK, nullptr, &inThread); }).join();
  }
  pthread_sigmask(SIG_BLOCK, nullptr, &after);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGUSR1, SIGALRM})
    EXPECT_TRUE(sigismember(&inThread, signo)) << signo;
  for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS})
    EXPECT_FALSE(sigismember(&inThread, signo)) << signo;
  for (int signo = 1; signo < SIGRTMIN; ++signo)
    EXPECT_EQ(sigismember(&after, signo), sigismember(&before, signo)) << signo;
}

}  // namespace
