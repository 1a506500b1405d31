// A close asked for while calls wait on other programs that do not answer: the process ends as the
// close would have ended it, naming the wait that lasts, whatever other threads' waits began or ended
// meanwhile. Each case runs in a child process of its own, which the end ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win/winapp.h"
#include "support/bytes.h"
#include "support/tempdir.h"

namespace {

class CloseRequestTest : public TempDirTest {};

// Two threads begin waits on two programs, the display's first; one of them ends its wait, the other
// stays in it. The session's close request then finds the one that stays.
TEST_F(CloseRequestTest, TheWaitThatLastsIsFoundWhicheverOtherWaitEnds) {
  const struct {
    bool firstEnds;    // the display's wait ends, else the sound server's
    const char* lasts;
  } cases[] = {{false, "the display"}, {true, "the sound server"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lasts);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);  // a child that does not end fails the case, never hangs it
      const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(20);
      ListenForCloseRequests(nullptr);
      std::atomic<int> begun{0};
      std::atomic<bool> endOne{false};
      // Each waits until its wait is told to end, which only one of them ever is.
      auto waiter = [&](const char* what, bool ends) {
        WaitOnAnotherProgram wait(what);
        ++begun;
        while (!(ends && endOne)) ::usleep(1000);
        --begun;
      };
      std::thread display(waiter, "the display", c.firstEnds);
      while (begun < 1) ::usleep(1000);
      std::thread sound(waiter, "the sound server", !c.firstEnds);
      while (begun < 2) ::usleep(1000);
      endOne = true;
      (c.firstEnds ? display : sound).join();
      ::raise(SIGTERM);
      for (;;) ::pause();  // the process ends from the close's listener
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::vector<uint8_t> bytes = ReadFileBytes("err.txt");
    const std::string err(bytes.begin(), bytes.end());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(err, "player: " + std::string(c.lasts) + " does not answer: the program ends as asked, without its close\n");
  }
}

}  // namespace
