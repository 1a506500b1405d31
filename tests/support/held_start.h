// A start of the program held by a server that takes the connection and never answers (a display, a
// sound server): the test's stand-in for such a server, a listening Unix socket where the program
// looks for it, and the check that the session's signal ends the start it holds.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/process.h"

// A Unix socket listening at `path` that takes a connection and never answers.
class MuteServer {
 public:
  explicit MuteServer(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return;
    std::strcpy(addr.sun_path, path.c_str());
    sock_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock_ >= 0 && (bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(sock_, 4) != 0)) {
      close(sock_);
      sock_ = -1;
    }
  }
  ~MuteServer() {
    if (connection_ >= 0) close(connection_);
    if (sock_ >= 0) close(sock_);
  }
  MuteServer(const MuteServer&) = delete;
  MuteServer& operator=(const MuteServer&) = delete;

  bool Listening() const { return sock_ >= 0; }
  // Waits up to `seconds` for the program's connection, which shows that it has reached the server,
  // and takes it, to leave it unanswered.
  bool TakeConnection(int seconds) {
    pollfd waiting{sock_, POLLIN, 0};
    if (sock_ < 0 || poll(&waiting, 1, seconds * 1000) != 1) return false;
    connection_ = accept4(sock_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
  }

 private:
  int sock_ = -1;
  int connection_ = -1;
};

// SIGTERM to a run whose start `what` holds ("the display", "the sound server"): it ends as a close
// during the start ends it, with status 0 and a line that says that `what` does not answer, and lets
// go of its game folder `game`.
inline void ExpectTermEndsAStartHeldBy(Process& run, const std::string& what, const std::string& game) {
  ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
  ASSERT_TRUE(run.WaitFor(60)) << run.Err();
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_NE(run.Err().find("player: " + what + " does not answer: the program ends as asked, without its close\n"),
            std::string::npos)
      << run.Err();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(game + "/.player-lock-holder")));
}
