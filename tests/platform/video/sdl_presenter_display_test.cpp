// The presenter's window on a virtual display of the test's own (Xvfb, no window manager): there a
// picture handed over while the window thread waits goes straight into the window's own surface,
// and the last such picture must still be what the window shows after SDL replaced that surface
// (a new zoom) and under a dialog's drawing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/sdl_presenter.h"
#include "platform/video/x11watch.h"
#include "support/tempdir.h"
#include "support/xdisplay.h"

namespace {

constexpr int kW = 64, kH = 48;

// Events handled as the program's pump handles them (an exposed window shows its last frame again),
// and the presenter pumped, for `ms` milliseconds.
void PumpFor(video::SdlPresenter& presenter, int ms) {
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
  do {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) presenter.Exposed();
    presenter.Pump();
    SDL_Delay(10);
  } while (SDL_GetTicks64() < end);
}

// The presenter pumped so until the display has the window mapped at `width` by `height`, and once
// more, so that SDL has taken the display's word of it; false after half a minute.
bool PumpUntilShownAt(video::SdlPresenter& presenter, const VirtualDisplay& display, int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(presenter.NativeWindow()), &info)) return false;
  for (const Uint64 end = SDL_GetTicks64() + 30000; SDL_GetTicks64() < end;) {
    PumpFor(presenter, 20);
    std::string state;
    int x = 0, y = 0, w = 0, h = 0;
    if (display.Geometry(info.info.x11.window, &x, &y, &w, &h) && w == width && h == height &&
        display.Run({"xwininfo", "-id", std::to_string(info.info.x11.window)}, &state) == 0 &&
        state.find("Map State: IsViewable") != std::string::npos) {
      PumpFor(presenter, 20);
      return true;
    }
  }
  return false;
}

// Pictures of one colour handed over from another thread while the window thread waits, until the
// wait itself shows one (an event of the display may end a wait before the picture comes, or on a
// busy machine the picture may come before the wait begins; that picture then shows at the pump).
// False when no wait showed one.
bool ShownByTheWait(video::SdlPresenter& presenter, uint32_t colour) {
  video::PixelBuffer pixels(kW, kH, video::PixelFormat::X8R8G8B8);
  pixels.FillAll(colour);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const uint64_t before = presenter.FramesShown();
    std::thread game([&] {
      SDL_Delay(50);
      presenter.PresentPixels(pixels, nullptr);
    });
    presenter.WaitForEvents(5000);
    game.join();
    const bool byTheWait = presenter.FramesShown() != before;
    PumpFor(presenter, 50);
    if (byTheWait) return true;
  }
  return false;
}

class SdlPresenterDisplayTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"})
      saved_.push_back(std::getenv(name) ? std::getenv(name) : "");
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      const char* name = i == 0 ? "DISPLAY" : "SDL_VIDEODRIVER";
      if (saved_[i].empty()) unsetenv(name);
      else setenv(name, saved_[i].c_str(), 1);
    }
    display_.Stop();
    TempDirTest::TearDown();
  }
  // Whether the window's place on the screen shows `colour` in every pixel, `width` by `height`.
  bool ScreenShows(SDL_Window* window, int width, int height, uint32_t colour) const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    std::vector<uint32_t> pixels;
    if (!display_.Pixels(x, y, width, height, &pixels)) return false;
    for (uint32_t p : pixels)
      if (p != colour) return false;
    return true;
  }

  VirtualDisplay display_;
  std::vector<std::string> saved_;
};

TEST_F(SdlPresenterDisplayTest, APictureInTheWindowsSurfaceStaysThroughANewZoomAndUnderADialog) {
  if (!VirtualDisplay::Available(false) || !VirtualDisplay::CanReadPixels())
    GTEST_SKIP() << "no Xvfb, xdotool, xwininfo or ImageMagick's import";
  ASSERT_TRUE(display_.Start(dir_));
  setenv("DISPLAY", display_.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  video::SdlPresenter presenter;
  ASSERT_TRUE(presenter.Open("surface", kW, kH, 100));
  SDL_Window* window = static_cast<SDL_Window*>(presenter.NativeWindow());
  x11watch::Watch(window, [] { std::abort(); });
  presenter.SetWindowRect(16, 16, kW, kH);
  presenter.SetVisible(true);
  ASSERT_TRUE(PumpUntilShownAt(presenter, display_, kW, kH));

  ASSERT_TRUE(ShownByTheWait(presenter, 0x2060A0));
  EXPECT_TRUE(ScreenShows(window, kW, kH, 0x2060A0));

  // At 200 % the window has a new surface: the picture shows scaled, not what the new surface held.
  presenter.SetZoom(200);
  ASSERT_TRUE(PumpUntilShownAt(presenter, display_, 2 * kW, 2 * kH));
  presenter.Exposed();
  presenter.Pump();
  EXPECT_TRUE(ScreenShows(window, 2 * kW, 2 * kH, 0x2060A0));

  // Back at 100 %, a dialog drawn over the window draws over the last picture.
  presenter.SetZoom(100);
  ASSERT_TRUE(PumpUntilShownAt(presenter, display_, kW, kH));
  ASSERT_TRUE(ShownByTheWait(presenter, 0xC04010));
  presenter.PumpOverlay([](void* renderer) {
    const SDL_Rect box{0, 0, 8, 8};
    SDL_SetRenderDrawColor(static_cast<SDL_Renderer*>(renderer), 255, 255, 255, 255);
    SDL_RenderFillRect(static_cast<SDL_Renderer*>(renderer), &box);
  });
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  std::vector<uint32_t> shown;
  ASSERT_TRUE(display_.Pixels(x, y, kW, kH, &shown));
  EXPECT_EQ(shown[0], 0xFFFFFFu);                  // the dialog's box
  EXPECT_EQ(shown[kH / 2 * kW + kW / 2], 0xC04010u);  // the last picture around it

  x11watch::Forget();
  presenter.Close();
}

}  // namespace
