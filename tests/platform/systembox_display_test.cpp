// A box of the system's on a virtual display of the test's own (Xvfb, no window manager): SDL shows it
// in a process forked from this one, which carries the display handlers that the program put in for
// its own window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/sdlpump.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

namespace {

class SystemBoxDisplayTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : kEnvironment) saved_.push_back(std::getenv(name) ? std::getenv(name) : "");
  }
  void TearDown() override {
    msgbox::SetHeadless(true);
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].empty()) unsetenv(kEnvironment[i]);
      else setenv(kEnvironment[i], saved_[i].c_str(), 1);
    }
    TempDirTest::TearDown();
  }

  static constexpr const char* kEnvironment[] = {"DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::string> saved_;
};

// Another program, as a script: it waits for the box's window, then destroys it or ends the display's
// server, and says "box outlived" when the box's own process (the child of this test that runs this
// test's program) has not ended a minute later, and ends it, so that the test ends. It runs apart
// from this process: a thread of this process busy in the allocator as SDL forks for the box would
// leave the box's process waiting for the allocator's lock (a fault of the address checker's).
constexpr const char* kOtherProgram = R"sh(
for i in $(seq 600); do
  box=$(xwininfo -name "$BOX" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -z "$box" ]; then echo "no box"
elif [ "$ENDING" = display ]; then
  kill -9 $SERVER
else xdotool windowclose "$box"
fi
for i in $(seq 600); do
  left=""
  for p in $(pgrep -P $ASKING); do [ "$(readlink /proc/$p/exe)" = "$(readlink /proc/$ASKING/exe)" ] && left=$p; done
  [ -z "$left" ] && exit 0
  sleep 0.1
done
echo "box outlived"
kill -9 $left
)sh";

// A box of the system's shows while the game's window is watched, or after it was; then another
// program destroys the box's window, or the display goes away. The box ends with it, unanswered (No
// for a question) and with nothing said, as a box whose window or display failed ends: the box's
// process ends on the failure, where the handlers put in for the game's window would have it wait
// for ever for a window that is gone, or end the program's threads, which it has not.
TEST_F(SystemBoxDisplayTest, ABoxWhoseWindowOrDisplayFailsAfterAWatchedWindowEndsUnanswered) {
  if (!VirtualDisplay::Available(false)) GTEST_SKIP() << "no Xvfb, xdotool or xwininfo";
  const struct {
    const char* name;
    bool windowOpen;   // the game's window still shows under the box
    bool displayGoes;  // else the box's window is destroyed
  } cases[] = {
      {"window destroyed, the game's window open", true, false},
      {"display gone, the game's window closed", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(dir_));
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    HWND game = CreateWindowStandIn("GameBeforeTheBox");
    ASSERT_TRUE(OpenSdlMainWindow(game, 640, 480));
    if (!c.windowOpen) CloseSdlMainWindow();

    std::vector<std::string> env = ChildEnvironment(dir_);
    env.insert(env.end(), {"DISPLAY=" + display.Name(), "BOX=Box after the window",
                           std::string("ENDING=") + (c.displayGoes ? "display" : "window"),
                           "ASKING=" + std::to_string(getpid()), "SERVER=" + std::to_string(display.ServerPid())});
    Process other({"sh", "-c", kOtherProgram}, dir_, env, dir_ + "/other");
    msgbox::SetHeadless(false);
    testing::internal::CaptureStderr();
    const int answer = msgbox::ShowDirect(nullptr, "Go on?", "Box after the window", MB_YESNO);
    const std::string said = testing::internal::GetCapturedStderr();
    msgbox::SetHeadless(true);
    ASSERT_TRUE(other.WaitFor(120));
    if (c.windowOpen) CloseSdlMainWindow();
    DestroyWindowStandIn(game);
    EXPECT_EQ(other.Out(), "") << "the box outlived its window or display, or did not show";
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(said.find("Go on?"), std::string::npos) << said;
  }
}

}  // namespace
