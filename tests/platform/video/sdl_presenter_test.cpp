// Runs with SDL's dummy video driver (SDL_VIDEODRIVER=dummy), as in CI.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/video/sdl_presenter.h"

TEST(SdlPresenter, ShowsAFrameHandedOverFromAnotherThread) {
  video::SdlPresenter presenter;
  ASSERT_TRUE(presenter.Open("test", 8, 6, 100));
  presenter.SetCapture(true);
  EXPECT_FALSE(presenter.Pump());  // nothing handed over yet

  std::thread game([&presenter] {
    video::Frame frame;
    frame.width = 8;
    frame.height = 6;
    frame.pixels.assign(48, 0xFF204060);
    frame.pixels[5 * 8 + 7] = 0xFFFFFFFF;
    presenter.Present(std::move(frame));
  });
  game.join();

  ASSERT_TRUE(presenter.Pump());
  EXPECT_EQ(presenter.FramesShown(), 1u);
  video::Frame shown = presenter.LastCapture();
  ASSERT_EQ(shown.width, 8);
  ASSERT_EQ(shown.height, 6);
  EXPECT_EQ(shown.At(0, 0) & 0xFFFFFF, 0x204060u);
  EXPECT_EQ(shown.At(7, 5) & 0xFFFFFF, 0xFFFFFFu);

  // At 200 % every picture pixel covers two by two window pixels.
  presenter.SetZoom(200);
  video::Frame again;
  again.width = 8;
  again.height = 6;
  again.pixels.assign(48, 0xFF000000);
  again.pixels[0] = 0xFF00FF00;
  presenter.Present(std::move(again));
  ASSERT_TRUE(presenter.Pump());
  shown = presenter.LastCapture();
  ASSERT_EQ(shown.width, 16);
  ASSERT_EQ(shown.height, 12);
  EXPECT_EQ(shown.At(1, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(shown.At(2, 2) & 0xFFFFFF, 0u);
  presenter.Close();
  EXPECT_FALSE(presenter.IsOpen());
}

// A surface's picture is converted on the handing thread into storage the window reuses frame after
// frame: each pump shows the newest picture, whatever its format and row padding.
TEST(SdlPresenter, ShowsSurfacePicturesOfEveryFormatFrameAfterFrame) {
  video::SdlPresenter presenter;
  ASSERT_TRUE(presenter.Open("test", 5, 3, 100));
  presenter.SetCapture(true);
  PALETTEENTRY palette[256] = {};
  palette[1] = {0x12, 0x34, 0x56, 0};
  const struct {
    video::PixelFormat format;
    uint32_t pixel;
    uint32_t shown;
  } cases[] = {
      {video::PixelFormat::X8R8G8B8, 0x00ABCDEF, 0xABCDEF},
      {video::PixelFormat::A8R8G8B8, 0x10FEDCBA, 0xFEDCBA},
      {video::PixelFormat::R5G6B5, 0xF800, 0xFF0000},
      {video::PixelFormat::X1R5G5B5, 0x001F, 0x0000FF},
      {video::PixelFormat::P8, 1, 0x123456},
      {video::PixelFormat::X8R8G8B8, 0x00010203, 0x010203},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    // Rows padded past their pixels, and one pixel of its own per frame.
    video::PixelBuffer pixels(5, 3, c.format, 12);
    const int x = index % 5, y = index % 3;
    pixels.Set(x, y, c.pixel);
    std::thread game([&] { presenter.PresentPixels(pixels, palette); });
    game.join();
    ASSERT_TRUE(presenter.Pump());
    const video::Frame shown = presenter.LastCapture();
    ASSERT_EQ(shown.width, 5);
    ASSERT_EQ(shown.height, 3);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown.At(i, j) & 0xFFFFFF, i == x && j == y ? c.shown : 0u) << i << "," << j;
    ++index;
  }
  presenter.Close();
}

// The window thread's wait between pumps ends when another thread hands over a picture or wakes it,
// and does not begin while SDL has an event waiting.
TEST(SdlPresenter, TheWaitBetweenPumpsEndsForAPictureOrAWake) {
  video::SdlPresenter presenter;
  ASSERT_TRUE(presenter.Open("test", 4, 2, 100));
  video::PixelBuffer pixels(4, 2, video::PixelFormat::X8R8G8B8);
  const auto waitsFor = [&](const std::function<void()>& from) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      from();
    });
    const uint32_t start = SDL_GetTicks();
    presenter.WaitForEvents(20000);
    other.join();
    return SDL_GetTicks() - start < 10000;
  };
  EXPECT_TRUE(waitsFor([&] { presenter.PresentPixels(pixels, nullptr); }));
  EXPECT_TRUE(presenter.Pump());
  EXPECT_TRUE(waitsFor([&] { presenter.Wake(); }));
  EXPECT_FALSE(presenter.Pump());  // a wake brings no frame

  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
  const uint32_t start = SDL_GetTicks();
  presenter.WaitForEvents(20000);
  EXPECT_LT(SDL_GetTicks() - start, 10000u);
  presenter.Close();
}

// Pictures of another size than the window's go another way to the window (scaled to it), and show
// as well, before and after.
TEST(SdlPresenter, PicturesOfAnotherSizeThanTheWindowsShowToo) {
  video::SdlPresenter presenter;
  ASSERT_TRUE(presenter.Open("test", 4, 2, 100));
  presenter.SetCapture(true);
  const auto shows = [&](int width, int height, uint32_t pixel) {
    video::PixelBuffer pixels(width, height, video::PixelFormat::X8R8G8B8);
    pixels.FillAll(pixel);
    std::thread game([&] { presenter.PresentPixels(pixels, nullptr); });
    game.join();
    if (!presenter.Pump()) return false;
    const video::Frame shown = presenter.LastCapture();
    for (uint32_t p : shown.pixels)
      if ((p & 0xFFFFFF) != pixel) return false;
    return !shown.pixels.empty();
  };
  EXPECT_TRUE(shows(4, 2, 0x102030));
  EXPECT_TRUE(shows(6, 3, 0x405060));
  EXPECT_TRUE(shows(4, 2, 0x708090));
  presenter.Close();
}
