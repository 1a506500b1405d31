/*
 * Tests that the graphics library starts and stops in each back end, colour depth and window mode,
 * and that its start failures are reported. Each start case resets the fake desktop and calls
 * Start. It then checks the globals Start fills: the contexts, DDPixelFormat, the named surfaces
 * and the primary's palette. ShowFrame then pushes one frame through the presenter, and DDRelease
 * must null every interface and leave no message records. The failure tests set test hooks before
 * Start, check the report or debug lines, and clear the hooks afterwards so that later starts run
 * normally.
 */
#include "gfx/drawstate.h"
#include "gfx/present.h"
#include "platform/video/pixels.h"
#include "support/gfx_fixture.h"

namespace {

// One row of the start table; pixelFormat is compared whole against DDPixelFormat after Start, and
// the paletted rows expect all zeros.
struct StartCase {
  const char* name;
  int backEnd;
  int depth;
  int window;
  // In a DirectDraw window this desktop depth, not `depth`, decides the format, as the "DD window
  // on" rows show.
  int desktopBpp;
  // Makes the fake display offer 555 for 16 bits, so "DD 16 full screen 555" expects {10, 5, 0, 0,
  // 31, 31, 31, 0} where the plain 16-bit row has 11 and 63.
  bool rgb555;
  int pixelFormat[8];
};

// Puts one frame on the screen in the running mode: a device colour over the whole back buffer,
// then the back end's way of showing it. Returns the ARGB the screen should show.
uint32_t ShowFrame(int backEnd, int window) {
  // Packed into the back buffer's format and unpacked again, so the expected value carries
  // whatever precision that format loses.
  const uint32_t colour = 0xFF336699;
  // A nonzero back end takes the Direct3D path: clear the render target, present it, and expect
  // the colour after a round trip through BackBufferFormat.
  if (backEnd) {
    EXPECT_TRUE(DDSetRenderTarget(0, &BackBuffer));
    EXPECT_EQ(lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
    EXPECT_EQ(DDPresent(60, 0, nullptr), 1);
    video::PixelFormat f;
    video::PixelFormatOfD3D(lpDTCon->BackBufferFormat, &f);
    return video::UnpackArgb(f, video::PackArgb(f, colour));
  }
  IDirectDrawSurface7* back = BackBuffer.lpDDData->lpDDSurface;
  DDPIXELFORMAT pf{};
  back->GetPixelFormat(&pf);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  uint32_t expected;
  // At 8 bits the fill value is a palette index, and the colour of index 5 in the start palette
  // differs between window and full screen.
  if (pf.dwRGBBitCount == 8) {
    fx.dwFillColor = 5;  // shown through the start palette
    expected = window ? 0xFF050000 : 0xFF050500;
  } else {
    // The format is read from the surface: 32 bits gives X8R8G8B8, a green mask of 0x07E0 gives
    // R5G6B5, and any other 16-bit mask is taken as X1R5G5B5.
    video::PixelFormat f = pf.dwRGBBitCount == 32 ? video::PixelFormat::X8R8G8B8
                           : pf.dwGBitMask == 0x07E0 ? video::PixelFormat::R5G6B5
                                                     : video::PixelFormat::X1R5G5B5;
    fx.dwFillColor = video::PackArgb(f, colour);
    expected = video::UnpackArgb(f, fx.dwFillColor);
  }
  EXPECT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  IDirectDrawSurface7* primary = PrimarySD.lpDDData->lpDDSurface;
  // A window copies the back buffer into the client rectangle of the primary; full screen flips
  // the chain instead.
  if (window)
    EXPECT_EQ(primary->Blt(&DDClientRect, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  else
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  return expected;
}

}  // namespace

TEST_F(GfxTest, StartsAndStopsInEveryBackEndDepthAndWindowMode) {
  const StartCase cases[] = {
      {"D3D 32 window", kDirect3D, 32, 1, 32, false, {16, 8, 0, 24, 255, 255, 255, 255}},
      {"D3D 32 full screen", kDirect3D, 32, 0, 32, false, {16, 8, 0, 24, 255, 255, 255, 255}},
      {"D3D 16 window", kDirect3D, 16, 1, 32, false, {10, 5, 0, 15, 31, 31, 31, 1}},
      {"D3D 16 full screen", kDirect3D, 16, 0, 32, false, {10, 5, 0, 15, 31, 31, 31, 1}},
      {"DD 32 full screen", kDirectDraw, 32, 0, 32, false, {16, 8, 0, 0, 255, 255, 255, 0}},
      {"DD 8 full screen", kDirectDraw, 8, 0, 32, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"DD 16 full screen", kDirectDraw, 16, 0, 32, false, {11, 5, 0, 0, 31, 63, 31, 0}},
      {"DD 16 full screen 555", kDirectDraw, 16, 0, 32, true, {10, 5, 0, 0, 31, 31, 31, 0}},
      // In a window the desktop's depth decides; the depth argument does not.
      {"DD window on 32", kDirectDraw, 8, 1, 32, false, {16, 8, 0, 0, 255, 255, 255, 0}},
      {"DD window on 16", kDirectDraw, 32, 1, 16, false, {11, 5, 0, 0, 31, 63, 31, 0}},
      {"DD window on 8", kDirectDraw, 32, 1, 8, false, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    video::test::ResetWindows();
    video::test::SetDesktop(1920, 1080, c.desktopBpp);
    video::test::Use555(c.rgb555);
    // Cleared so that a row expecting zeros shows that this start wrote them, not that the
    // previous case left them.
    for (int& v : DDPixelFormat) v = 0;
    ASSERT_TRUE(Start(c.backEnd, c.depth, c.window));
    EXPECT_EQ(DDInitDone, 1);
    EXPECT_EQ(lpDTCon != nullptr, c.backEnd == kDirect3D);
    EXPECT_EQ(lpDDCon != nullptr, c.backEnd == kDirectDraw);
    EXPECT_EQ(presenter_->FullScreen(), c.window == 0);
    EXPECT_EQ(std::vector<int>(DDPixelFormat, DDPixelFormat + 8), std::vector<int>(c.pixelFormat, c.pixelFormat + 8));
    EXPECT_EQ(BackBuffer.nWidth, 640);
    EXPECT_EQ(BackBuffer.nHeight, 480);
    if (c.backEnd == kDirect3D) {
      EXPECT_STREQ(BackBuffer.szName, "BackBuffer");
      EXPECT_STREQ(VirBackBuffer.szName, "VirBackBuffer");
      EXPECT_STREQ(WorkSD.szName, "WorkSD");
      EXPECT_EQ(DDSurfaceList.size(), 2u);
      EXPECT_EQ(lpDTCon->nNextSurfaceId, 3);
      EXPECT_EQ(lpDTCon->dwAlphaOp, D3DTOP_SELECTARG1);
      EXPECT_EQ(presenter_->CursorVisible(), c.window == 1);
    } else {
      EXPECT_NE(PrimarySD.lpDDData->lpDDSurface, nullptr);
      EXPECT_EQ(ScreenCopySD.nDDMemType, 1);
      IDirectDrawPalette* attached = nullptr;
      // A palette is attached only when the primary is 8-bit: the desktop's depth in a window, the
      // requested depth in full screen.
      bool paletted = c.window ? c.desktopBpp == 8 : c.depth == 8;
      EXPECT_EQ(PrimarySD.lpDDData->lpDDSurface->GetPalette(&attached) == DD_OK, paletted);
      // GetPalette adds a reference, so it is released here to keep the leak check below empty.
      if (attached) attached->Release();
    }
    uint32_t expected = ShowFrame(c.backEnd, c.window);
    video::Frame shown = presenter_->LastFrame();
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 480);
    // The centre and the bottom-right pixel are checked so that the fill is shown to cover the
    // whole 640x480 frame.
    EXPECT_EQ(shown.At(320, 240), expected);
    EXPECT_EQ(shown.At(639, 479), expected);

    DDRelease();
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(lpDDCon, nullptr);
    EXPECT_EQ(lpDevice, nullptr);
    EXPECT_EQ(lpD3D, nullptr);
    EXPECT_EQ(lpDD, nullptr);
    EXPECT_TRUE(DDSurfaceList.empty());
    EXPECT_FALSE(presenter_->FullScreen());
    EXPECT_TRUE(msgbox::TakeRecords().empty());  // nothing left unreleased
  }
  // The report gathers lines from all eleven starts, so each format line only needs to come from
  // one of them.
  std::vector<std::string> report = ReportLines();
  EXPECT_TRUE(Has(report, "VSync : 0"));
  EXPECT_TRUE(Has(report, "Device HAL-HARD"));
  EXPECT_TRUE(Has(report, "X8R8G8B8"));
  EXPECT_TRUE(Has(report, "R5G6B5"));
  EXPECT_TRUE(Has(report, "A1R5G5B5"));
}

TEST_F(GfxTest, Direct3DWithAnUnusableDepthFailsAndFallsBackToDirectDraw) {
  for (int depth : {8, 24}) {
    SCOPED_TRACE(depth);
    // Depths 8 and 24 are refused after the Direct3D context exists, so DDRelease must still tear
    // it down before DirectDraw can start.
    EXPECT_FALSE(Start(kDirect3D, depth, 1));
    EXPECT_NE(lpDTCon, nullptr);  // the context was made before the depth was refused
    DDRelease();
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(lpD3D, nullptr);
    ASSERT_TRUE(Start(kDirectDraw, 32, 1));
    EXPECT_NE(BackBuffer.lpDDData, nullptr);
    EXPECT_EQ(BackBuffer.lpDT, nullptr);
    DDRelease();
  }
}

TEST_F(GfxTest, Direct3DStartFailuresAreReported) {
  // A driver DDI version of 8 makes Start fail and puts that number in the report line; the query
  // hook is cleared afterwards.
  SetDisplayDdiVersionQuery([] { return 8; });
  EXPECT_FALSE(Start(kDirect3D, 32, 1));
  EXPECT_EQ(lpD3D, nullptr);
  EXPECT_TRUE(Has(ReportLines(), "ビデオカードのドライバがDirectX9をサポートしていません！ 8"));
  DDRelease();
  SetDisplayDdiVersionQuery(nullptr);

  video::test::FailDirect3DCreate(true);
  EXPECT_FALSE(Start(kDirect3D, 32, 1));
  EXPECT_EQ(lpDTCon, nullptr);
  EXPECT_TRUE(Has(ReportLines(), "ビデオカードがDirectX9をサポートしていません！"));
  DDRelease();
  video::test::FailDirect3DCreate(false);

  // With one device creation failing, Start still succeeds on the software device; with two
  // failing, below, it fails and no device is left.
  video::test::FailCreateDevice(1);
  ASSERT_TRUE(Start(kDirect3D, 32, 1));
  std::vector<std::string> report = ReportLines();
  EXPECT_TRUE(Has(report, "Device HAL-SOFT"));
  EXPECT_FALSE(Has(report, "Device HAL-HARD"));
  DDRelease();

  video::test::FailCreateDevice(2);
  EXPECT_FALSE(Start(kDirect3D, 32, 1));
  EXPECT_TRUE(Has(DebugLines(), "CreateDevice Err"));
  EXPECT_EQ(lpDevice, nullptr);
}

TEST_F(GfxTest, VSyncInAWindowNeedsADisplayAtSixtyHertz) {
  // The display runs at 75 Hz and can change mode, so a windowed VSync start switches it to 60 and
  // keeps the default interval.
  video::test::SetRefresh(75, true);
  ASSERT_TRUE(Start(kDirect3D, 32, 1, 1));
  EXPECT_EQ(DDVSync, 1);
  EXPECT_EQ(lpDTCon->d3dpp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_TRUE(Has(ReportLines(), "RefreshRate : 60"));
  DDRelease();

  // When the mode change fails, VSync is turned off, presents become immediate, and the report
  // keeps 75.
  video::test::SetRefresh(75, false);
  ASSERT_TRUE(Start(kDirect3D, 32, 1, 1));
  EXPECT_EQ(DDVSync, 0);
  EXPECT_EQ(lpDTCon->d3dpp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  std::vector<std::string> report = ReportLines();
  EXPECT_TRUE(Has(report, "ChangeDisplaySettings != DISP_CHANGE_SUCCESSFUL"));
  EXPECT_TRUE(Has(report, "RefreshRate : 75"));
  EXPECT_TRUE(Has(report, "リフレッシュレートの変更に失敗しました！垂直同期が無効になります！"));
}

TEST_F(GfxTest, InitResultTurnsOnlyTheListedCodesIntoFailures) {
  const struct {
    int code;
    const char* line;
  } failures[] = {{1, "CREATEEX_ERR"},         {2, "SETCOOPLEVEL_ERR"}, {3, "SETDISPLAYMODE_ERR"},
                  {4, "CREATESURFACE_ERR"},    {5, "GETATTACHEDSURFACE_ERR"},
                  {6, "CREATEPALETTE_ERR"},    {7, "SETPALETTE_ERR"},   {10, "CLIPPER_ERR"},
                  {11, "SETHWND_ERR"},         {12, "SETCLIPPER_ERR"}};
  // Each listed code returns false and logs its own name as the newest debug line.
  for (const auto& f : failures) {
    EXPECT_FALSE(DDInitResult(f.code)) << f.code;
    const std::vector<std::string> lines = DebugLines();
    ASSERT_FALSE(lines.empty()) << f.code;
    EXPECT_EQ(lines.back(), f.line);
  }
  // Unlisted codes, including 0 and -1, pass without a line, so the total stays at the ten logged
  // above.
  for (int code : {0, 8, 9, 13, -1}) EXPECT_TRUE(DDInitResult(code)) << code;
  EXPECT_EQ(DebugLines().size(), 10u);
}

TEST_F(GfxTest, DirectDrawFullScreenFailsOnAModeTheDisplayCannotShow) {
  // A 24-bit full-screen mode the fake display cannot set fails at SetDisplayMode.
  EXPECT_FALSE(Start(kDirectDraw, 24, 0));
  EXPECT_TRUE(Has(ReportLines(), "SetDisplayMode Err"));
  const std::vector<std::string> lines = DebugLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "SETDISPLAYMODE_ERR");
}

TEST_F(GfxTest, RenderStatesAreTheLibrarysFixedSet) {
  ASSERT_TRUE(Start(kDirect3D, 32, 1));
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } states[] = {{D3DRS_CULLMODE, D3DCULL_NONE},        {D3DRS_ZENABLE, D3DZB_FALSE},
                {D3DRS_ALPHABLENDENABLE, TRUE},        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
                {D3DRS_COLORVERTEX, TRUE}};
  // After a Direct3D start, each of these render states must hold its fixed value.
  for (const auto& s : states) {
    DWORD v = 0;
    lpDevice->GetRenderState(s.state, &v);
    EXPECT_EQ(v, s.value) << s.state;
  }
  // Samplers 0 and 1 must both wrap in V and use point minification.
  for (DWORD sampler : {0u, 1u}) {
    DWORD v = 0;
    lpDevice->GetSamplerState(sampler, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, D3DTADDRESS_WRAP);
    lpDevice->GetSamplerState(sampler, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, D3DTEXF_POINT);
  }
}
