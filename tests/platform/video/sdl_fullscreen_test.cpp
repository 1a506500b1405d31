// Full screen on a real X display: the window must cover the display, so that the whole picture shows
// scaled to fit with bars, also on a desktop without a window manager (here a virtual display of the
// test's own, Xvfb).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/sdl_presenter.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

namespace {

// The X window's real place and size on the root window, as the X server holds them.
SDL_Rect XGeometry(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return SDL_Rect{-1, -1, -1, -1};
  XWindowAttributes attributes{};
  XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
  int x = 0, y = 0;
  ::Window child;
  XTranslateCoordinates(info.info.x11.display, info.info.x11.window, attributes.root, 0, 0, &x, &y, &child);
  return SDL_Rect{x, y, attributes.width, attributes.height};
}

// The X server applies a change a little later: its geometry once `done` holds for it. The bound of
// half a minute only turns a hang into a failure.
template <class Done>
SDL_Rect WaitForGeometry(SDL_Window* window, Done done) {
  const Uint64 start = SDL_GetTicks64();
  SDL_Rect real{};
  for (;;) {
    SDL_PumpEvents();
    real = XGeometry(window);
    if (done(real) || SDL_GetTicks64() - start > 30000) return real;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class SdlFullScreenTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : kEnvironment) saved_.push_back(std::getenv(name) ? std::getenv(name) : "");
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].empty()) unsetenv(kEnvironment[i]);
      else setenv(kEnvironment[i], saved_[i].c_str(), 1);
    }
    display_.Stop();
    TempDirTest::TearDown();
  }

  static constexpr const char* kEnvironment[] = {"DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::string> saved_;
  VirtualDisplay display_;
};

TEST_F(SdlFullScreenTest, TheWindowCoversTheDisplayWithoutAWindowManager) {
  if (!VirtualDisplay::Available(false)) GTEST_SKIP() << "no Xvfb, xdotool or xwininfo";
  ASSERT_TRUE(display_.Start(dir_));
  setenv("DISPLAY", display_.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  {
    video::SdlPresenter presenter;
    ASSERT_TRUE(presenter.Open("full screen", 640, 480, 100));
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    presenter.SetWindowRect(100, 50, 640, 480);
    presenter.SetVisible(true);
    presenter.Pump();
    presenter.SetFullScreen(true);
    video::Frame frame;
    frame.width = 640;
    frame.height = 480;
    frame.pixels.assign(640 * 480, 0xFF2060A0);
    presenter.Present(std::move(frame));
    presenter.Pump();
    SDL_Window* window = static_cast<SDL_Window*>(presenter.NativeWindow());
    SDL_Rect real = WaitForGeometry(window, [&](const SDL_Rect& r) { return r.w == bounds.w && r.h == bounds.h; });
    EXPECT_EQ(real.x, bounds.x);
    EXPECT_EQ(real.y, bounds.y);
    EXPECT_EQ(real.w, bounds.w);
    EXPECT_EQ(real.h, bounds.h);

    // Back in a window: its place and size come back.
    presenter.SetFullScreen(false);
    presenter.Pump();
    real = WaitForGeometry(window, [](const SDL_Rect& r) { return r.w == 640; });
    EXPECT_EQ(real.w, 640);
    EXPECT_EQ(real.h, 480);
    EXPECT_EQ(real.x, 100);
    EXPECT_EQ(real.y, 50);
    presenter.Close();
  }
}

}  // namespace
