/*
 * Exercises a Direct3D 9 and D3DX layer through GoogleTest. The window, presenter and clock it
 * uses come from the VideoTest base, and calls under video::test lose the device, cap memory or
 * make creation fail. Direct3DTest creates the IDirect3D9 object in SetUp, and each test makes a
 * device through Create, which keeps the present parameters in pp_ so the values the device writes
 * back can be checked. Surfaces are read with PixelAt. Render targets, which refuse locks, are
 * first copied into system-memory twins. TearDown expects the device and the Direct3D object to
 * drop to zero references, so a test that releases its device itself must set device_ to null.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/text/fontface.h"
#include "platform/time/clock.h"
#include "platform/video/bmp.h"
#include "platform/video/d3dx9.h"
#include "support/video_fixture.h"

namespace {

// Holds one IDirect3D9 for the whole test and at most one device at a time. Child resources hold
// references to their device, so TearDown's zero-reference check on the device also catches any
// texture, surface or buffer a test forgot to release.
class Direct3DTest : public VideoTest {
 protected:
  // Runs the base setup first. A failed ASSERT here skips the test body.
  void SetUp() override {
    VideoTest::SetUp();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
  }
  // A device still held is released before d3d_, which made it, and both must reach zero
  // references.
  void TearDown() override {
    if (device_) {
      EXPECT_EQ(device_->Release(), 0u);
    }
    EXPECT_EQ(d3d_->Release(), 0u);
    VideoTest::TearDown();
  }

  // Windowed parameters leave width, height and refresh rate at zero, so the device fills them in
  // from the window's client area (320 x 200 in the first test). Full-screen parameters ask for a
  // 64 x 48 mode at 60 Hz. The back buffer is made lockable because PixelAt locks it directly.
  D3DPRESENT_PARAMETERS Params(bool windowed, D3DFORMAT format, UINT interval = D3DPRESENT_INTERVAL_IMMEDIATE) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = windowed;
    pp.BackBufferWidth = windowed ? 0 : 64;
    pp.BackBufferHeight = windowed ? 0 : 48;
    pp.FullScreen_RefreshRateInHz = windowed ? 0 : 60;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = interval;
    return pp;
  }

  // CreateDevice writes the size and format it chose back into pp_, and later Reset calls start
  // from a copy of it. Always uses adapter 0, the HAL and hardware vertex processing, and a
  // failure ends the test.
  void Create(bool windowed, D3DFORMAT format, UINT interval = D3DPRESENT_INTERVAL_IMMEDIATE) {
    pp_ = Params(windowed, format, interval);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp_, &device_), D3D_OK);
  }

  // The pixel at (x, y) of a lockable surface.
  static uint32_t PixelAt(IDirect3DSurface9* s, int x, int y) {
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
    D3DSURFACE_DESC d{};
    s->GetDesc(&d);
    // Rows are Pitch bytes apart, which can be more than the width times the pixel size, so the
    // row is found by pitch before x indexes into it.
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch;
    // Only the two 32-bit formats are read as four bytes. Every other format is read as 16 bits,
    // which covers R5G6B5 and A1R5G5B5 here.
    uint32_t v = (d.Format == D3DFMT_X8R8G8B8 || d.Format == D3DFMT_A8R8G8B8)
                     ? reinterpret_cast<const uint32_t*>(row)[x]
                     : reinterpret_cast<const uint16_t*>(row)[x];
    // Unlocking after each read lets the next PixelAt, or a draw, use the surface again.
    s->UnlockRect();
    return v;
  }

  IDirect3D9* d3d_ = nullptr;
  // Null whenever no device is held; TearDown relies on this.
  IDirect3DDevice9* device_ = nullptr;
  // Written by Create and read back after CreateDevice has filled in the chosen size and format.
  D3DPRESENT_PARAMETERS pp_{};
};

}  // namespace

TEST_F(Direct3DTest, AWindowedDeviceTakesTheClientSizeAndAFullScreenOneTheScreen) {
  video::SetWindowClient(hwnd_, 0, 0, 320, 200);
  // A zero-sized windowed back buffer takes the client size set just before, and the unknown
  // format resolves to X8R8G8B8.
  Create(true, D3DFMT_UNKNOWN);
  EXPECT_EQ(pp_.BackBufferWidth, 320u);
  EXPECT_EQ(pp_.BackBufferHeight, 200u);
  EXPECT_EQ(pp_.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_FALSE(presenter_->FullScreen());
  EXPECT_EQ(device_->Release(), 0u);
  device_ = nullptr;

  // The full-screen device switches the adapter's display mode to the 64-wide R5G6B5 mode it asked
  // for. Releasing the device puts the presenter back to windowed.
  Create(false, D3DFMT_R5G6B5);
  EXPECT_TRUE(presenter_->FullScreen());
  D3DDISPLAYMODE mode{};
  d3d_->GetAdapterDisplayMode(0, &mode);
  EXPECT_EQ(mode.Width, 64u);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(device_->Release(), 0u);
  device_ = nullptr;
  EXPECT_FALSE(presenter_->FullScreen());
}

TEST_F(Direct3DTest, ClearConvertsTheColourToTheTargetFormat) {
  struct Case {
    D3DFORMAT format;
    DWORD colour;
    uint32_t pixel;
  };
  // Each expected pixel keeps the top bits of each channel. For R5G6B5, 0xFF8040 gives red 0x1F,
  // green 0x20 and blue 0x08, packed as 0x1F << 11 | 0x20 << 5 | 0x08 = 0xFC08. A1R5G5B5 keeps
  // only the top bit of alpha, so 0x80 sets bit 15 (0xFE08) and 0x7F clears it (0x7E08). X8R8G8B8
  // reads its unused byte back as 0xFF.
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456},
      {D3DFMT_R5G6B5, 0xFFFF8040, 0xFC08},
      {D3DFMT_A1R5G5B5, 0x80FF8040, 0xFE08},
      {D3DFMT_A1R5G5B5, 0x7FFF8040, 0x7E08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Each case makes and releases its own full-screen device so that the back buffer has that
    // case's format.
    Create(false, c.format);
    // The rect runs from x 1 to 3 and y 1 to 2, with the right and bottom edges left out, so it
    // covers (1, 1) and (2, 1). (3, 1) lies just outside.
    D3DRECT r{1, 1, 3, 2};
    ASSERT_EQ(device_->Clear(1, &r, D3DCLEAR_TARGET, c.colour, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(PixelAt(back, 2, 1), c.pixel);
    // The mask drops bit 15 and above, so an untouched pixel passes whatever its alpha or X bits
    // hold.
    EXPECT_EQ(PixelAt(back, 3, 1) & 0x7FFF, 0u);
    back->Release();
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
  }
}

TEST_F(Direct3DTest, RenderTargetsCannotBeLockedAndAreReadThroughASystemMemoryTwin) {
  Create(true, D3DFMT_X8R8G8B8);
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9 *level = nullptr, *twin = nullptr;
  // The DEFAULT-pool render target refuses LockRect. Its contents are read instead by
  // GetRenderTargetData into a SYSTEMMEM plain surface of the same size and format.
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &twin, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);

  ASSERT_EQ(device_->SetRenderTarget(0, level), D3D_OK);
  // A Clear with no rects fills the whole target, so the far corner (7, 3) holds the full colour,
  // alpha included, in A8R8G8B8.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->GetRenderTargetData(level, twin), D3D_OK);
  EXPECT_EQ(PixelAt(twin, 7, 3), 0x80402010u);
  EXPECT_EQ(device_->SetRenderTarget(0, twin), D3DERR_INVALIDCALL);  // not a render target
  level->Release();
  twin->Release();
  // Reaches zero only because the level surface taken from it was released just before.
  EXPECT_EQ(rt->Release(), 0u);
}

TEST_F(Direct3DTest, UpdateSurfaceReachesTheRenderTarget) {
  Create(true, D3DFMT_X8R8G8B8);
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9 *level = nullptr, *twin = nullptr, *back = nullptr;
  rt->GetSurfaceLevel(0, &level);
  device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &twin, nullptr);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(twin->LockRect(&lr, nullptr, 0), D3D_OK);
  // Writes the single pixel (3, 2): row 2 found by pitch, then the fourth 32-bit pixel of that
  // row.
  reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + 2 * lr.Pitch)[3] = 0x11223344;
  twin->UnlockRect();
  ASSERT_EQ(device_->UpdateSurface(twin, nullptr, level, nullptr), D3D_OK);
  // A fresh system-memory surface is read into, so a match at (3, 2) proves the pixel reached the
  // render target and is not just left over in the twin.
  IDirect3DSurface9* copy = nullptr;
  device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
  ASSERT_EQ(device_->GetRenderTargetData(level, copy), D3D_OK);
  EXPECT_EQ(PixelAt(copy, 3, 2), 0x11223344u);
  // The back buffer lives in the device's pool, so it is refused as a read-back destination.
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  EXPECT_EQ(device_->GetRenderTargetData(level, back), D3DERR_INVALIDCALL);  // the twin must be in system memory
  for (IDirect3DSurface9* s : {level, twin, copy, back}) s->Release();
  rt->Release();
}

TEST_F(Direct3DTest, ResetNeedsEveryDeviceResourceAndBackBufferReferenceReleased) {
  Create(true, D3DFMT_X8R8G8B8);
  IDirect3DTexture9 *rt = nullptr, *sys = nullptr, *managed = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  // SYSTEMMEM and MANAGED textures may stay alive through a Reset. The DEFAULT-pool render target
  // and the back-buffer reference taken below may not.
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
  static_cast<uint32_t*>(lr.pBits)[0] = 0xCAFEBABE;
  sys->UnlockRect(0);
  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);

  // Reset is given a copy, so pp_ keeps the parameters the device was made with.
  D3DPRESENT_PARAMETERS pp = pp_;
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  rt->Release();
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);  // the back buffer is still held
  back->Release();
  // Succeeds only once both the render target and the back buffer reference are released.
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);

  IDirect3DSurface9* level = nullptr;
  sys->GetSurfaceLevel(0, &level);
  // The value written to the system-memory texture before the Reset is still there after it.
  EXPECT_EQ(PixelAt(level, 0, 0), 0xCAFEBABEu);
  level->Release();
  sys->Release();
  managed->Release();
}

TEST_F(Direct3DTest, ALostDeviceRefusesPresentAndResetUntilItCanBeReset) {
  Create(false, D3DFMT_X8R8G8B8);
  // After LoseDevice, Present, TestCooperativeLevel and Reset all report DEVICELOST.
  video::test::LoseDevice();
  D3DPRESENT_PARAMETERS pp = pp_;
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);
  // AllowDeviceReset moves the device to DEVICENOTRESET. Reset then succeeds, but Present keeps
  // failing until Reset has run.
  video::test::AllowDeviceReset();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(Direct3DTest, DeviceMemoryTexturesAreChargedToTheVideoMemory) {
  Create(true, D3DFMT_X8R8G8B8);
  // The budget is 64 * 64 * 4 = 16384 bytes plus 100. The first 64 x 64 A8R8G8B8 render target
  // leaves exactly 100, so a second one does not fit. The SYSTEMMEM texture is not charged, and
  // releasing both returns the full 16484.
  video::test::SetVideoMemory(64 * 64 * 4 + 100);
  IDirect3DTexture9 *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &a, nullptr),
            D3D_OK);
  EXPECT_EQ(device_->GetAvailableTextureMem(), 100u);
  EXPECT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &b, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &c, nullptr), D3D_OK);
  a->Release();
  c->Release();
  EXPECT_EQ(device_->GetAvailableTextureMem(), 64u * 64u * 4u + 100u);
}

TEST_F(Direct3DTest, PresentWaitsForTheNextBlankUnlessImmediate) {
  Create(true, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_DEFAULT);
  // timeGetTime follows the fixture's clock, so the waits are exact. Three presents with the
  // default interval span two blank periods, so the first returns without waiting and each later
  // one waits for the next blank.
  uint32_t start = timeGetTime();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(timeGetTime() - start, 33u);  // blanks at 0, 16 and 33 ms
  EXPECT_EQ(presenter_->PresentCount(), 3u);
  device_->Release();
  device_ = nullptr;

  Create(true, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE);
  start = timeGetTime();
  for (int i = 0; i < 3; ++i) device_->Present(nullptr, nullptr, nullptr, nullptr);
  // With the immediate interval the clock does not move at all.
  EXPECT_EQ(timeGetTime(), start);
  device_->Release();
  device_ = nullptr;

  // Between blanks a new device's first frame goes up at the next blank without holding the caller;
  // the frames after it still come one blank apart from that blank.
  Create(true, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_DEFAULT);
  // 105 lies between blanks. The first present returns at 105 without waiting, and its frame goes
  // up at 116.
  clock_->Set(105);
  // Read after the new device is made, so only these three presents are counted.
  const uint64_t shown = presenter_->PresentCount();
  const uint32_t returned[] = {105, 133, 150};  // blanks at 116, 133 and 150 ms
  for (uint32_t at : returned) {
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(timeGetTime(), at);
  }
  EXPECT_EQ(presenter_->PresentCount(), shown + 3);
}

TEST_F(Direct3DTest, DeviceCreationAndD3DXFollowTheMachineSwitches) {
  // With this switch set, the request for hardware vertex processing fails with NOTAVAILABLE,
  // while the same request with software vertex processing still succeeds.
  video::test::FailCreateDevice(1);
  pp_ = Params(true, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp_, &device_),
            D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp_, &device_), D3D_OK);

  video::test::SetTextureLimits({true, false, 2048, 2048});
  IDirect3DTexture9* t = nullptr;
  // Under these limits a plain CreateTexture of 640 x 480 is refused. D3DXCreateTexture below
  // instead fits the size to the limits.
  EXPECT_EQ(device_->CreateTexture(640, 480, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
  struct Case {
    video::TextureLimits limits;
    UINT width, height;
  };
  // As the cases expect, the first flag alone grows 640 x 480 to powers of two, 1024 x 512. With
  // both flags the texture also becomes square, 1024 x 1024. With neither flag the size is only
  // held to the 512 x 256 maximum.
  const Case cases[] = {{{true, false, 2048, 2048}, 1024, 512},
                        {{true, true, 2048, 2048}, 1024, 1024},
                        {{false, false, 512, 256}, 512, 256}};
  for (const Case& c : cases) {
    video::test::SetTextureLimits(c.limits);
    ASSERT_EQ(D3DXCreateTexture(device_, 640, 480, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.width);
    EXPECT_EQ(d.Height, c.height);
    t->Release();
  }

  // From here Direct3DCreate9 returns null. d3d_ was made in SetUp, before the switch, and
  // TearDown still releases it.
  video::test::FailDirect3DCreate(true);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

namespace {
// Matches the FVF XYZRHW | DIFFUSE | TEX1 it is used with: a pretransformed position in pixels, a
// packed ARGB colour and one texture coordinate pair, 28 bytes per vertex.
struct Vertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
// The quad of the pixels (x, y) .. (x + w - 1, y + h - 1) with the whole texture.
void QuadAt(Vertex* v, int x, int y, int w, int h, DWORD color) {
  // Edges lie half a pixel before the first pixel centre and after the last. For example, x = 1, w
  // = 2 gives 0.5 .. 2.5, which covers pixels 1 and 2.
  float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
  // The order is left-top, left-bottom, right-top, right-bottom, so the four vertices form a
  // two-triangle strip. The index lists in later tests rely on this order.
  v[0] = {l, t, 0, 1, color, 0, 0};
  v[1] = {l, b, 0, 1, color, 0, 1};
  v[2] = {r, t, 0, 1, color, 1, 0};
  v[3] = {r, b, 0, 1, color, 1, 1};
}

struct QuadSpec {
  int x, y, w, h;
  DWORD color;
};

// A vertex buffer of the quads, four vertices each as QuadAt makes them; null when it cannot be made.
IDirect3DVertexBuffer9* QuadBuffer(IDirect3DDevice9* device, std::initializer_list<QuadSpec> quads) {
  IDirect3DVertexBuffer9* vb = nullptr;
  // Four vertices of 28 bytes for each quad, in the MANAGED pool so the buffer can be locked.
  if (device->CreateVertexBuffer(static_cast<UINT>(4 * quads.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY,
                                 D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb, nullptr) != D3D_OK)
    return nullptr;
  void* p = nullptr;
  // A failed lock still returns the buffer, unfilled, so the caller owns it and releases it either
  // way.
  if (vb->Lock(0, 0, &p, 0) != D3D_OK) return vb;
  Vertex* v = static_cast<Vertex*>(p);
  // v moves on by four after each quad, so quad q fills vertices 4q to 4q + 3.
  for (const QuadSpec& q : quads) QuadAt(v, q.x, q.y, q.w, q.h, q.color), v += 4;
  vb->Unlock();
  return vb;
}
}  // namespace

TEST_F(Direct3DTest, DrawsQuadsFromVertexAndIndexBuffersInsideAScene) {
  Create(false, D3DFMT_X8R8G8B8);
  // Quad 0 is red over pixels (1, 1) .. (2, 2) and uses vertices 0 .. 3. Quad 1 is green over (5,
  // 0) .. (5, 2) and uses vertices 4 .. 7.
  IDirect3DVertexBuffer9* vb = QuadBuffer(device_, {{1, 1, 2, 2, 0xFFFF0000}, {5, 0, 1, 3, 0xFF00FF00}});
  ASSERT_NE(vb, nullptr);
  void* p = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(8 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  // Identity indices: index i names vertex i.
  for (WORD i = 0; i < 8; ++i) static_cast<WORD*>(p)[i] = i;
  ib->Unlock();

  device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device_->SetIndices(ib);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // The device's own stage: the diffuse colour times a texture; with no texture bound, white.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // Draws indices 4 .. 7, with minimum index 4 and 4 vertices, which the identity list maps to the
  // green quad.
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 4, 4, 2), D3D_OK);
  // Needs vertices 6 .. 9, but the buffer holds 8.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 6, 2), D3DERR_INVALIDCALL);  // past the buffer
  // Base vertex 6 shifts indices 4 .. 7 to vertices 10 .. 13, beyond the 8 held.
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 6, 0, 4, 4, 2), D3DERR_INVALIDCALL);
  // A stride of 20 bytes does not match the FVF's 28-byte vertex.
  device_->SetStreamSource(0, vb, 0, 20);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // another vertex size
  device_->SetStreamSource(0, vb, 0, sizeof(Vertex));

  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Pixels inside each quad take its diffuse colour. (3, 3) and (5, 3) lie one row past the quads.
  EXPECT_EQ(PixelAt(back, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(back, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(back, 3, 3), 0u);
  EXPECT_EQ(PixelAt(back, 5, 2), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(back, 5, 3), 0u);

  // A bound texture is sampled, and one that is released is unbound.
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  t->LockRect(0, &lr, nullptr, 0);
  *static_cast<uint32_t*>(lr.pBits) = 0xFF0000FF;
  t->UnlockRect(0);
  // The single texel 0xFF0000FF is opaque blue. Multiplied by the red diffuse, every colour
  // channel becomes zero, leaving opaque black.
  device_->SetTexture(0, t);
  device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  EXPECT_EQ(PixelAt(back, 1, 1), 0xFF000000u);  // blue times the red diffuse
  // Releasing the texture's last reference unbinds it, so the next draw is white times red again.
  t->Release();
  device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  EXPECT_EQ(PixelAt(back, 1, 1), 0xFFFF0000u);

  // A lost device takes the draw and does nothing.
  video::test::LoseDevice();
  // The lost device reports success for both the draw and EndScene.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  back->Release();
  ib->Release();
  vb->Release();
}

TEST_F(Direct3DTest, ATriangleListDrawsEachTriangleOfItsQuadsAndTheTrianglesOnTheirOwn) {
  // Three quads of 3 x 2 pixels: the first as its strip's triangles (0, 1, 2) and (1, 2, 3), the
  // second with its second triangle the other way round, the third's upper-left triangle alone last.
  Create(false, D3DFMT_X8R8G8B8);
  IDirect3DVertexBuffer9* vb =
      QuadBuffer(device_, {{0, 0, 3, 2, 0xFFFF0000}, {4, 0, 3, 2, 0xFF00FF00}, {8, 0, 3, 2, 0xFF0000FF}});
  ASSERT_NE(vb, nullptr);
  void* p = nullptr;
  // Fifteen indices make five triangles over vertices 0 .. 11, matching the 12 vertices and 5
  // primitives passed to the draw.
  const WORD indices[] = {0, 1, 2, 1, 2, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10};
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                       nullptr),
            D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, indices, sizeof indices);
  ib->Unlock();
  device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device_->SetIndices(ib);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 5), D3D_OK);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Row by row, from x = 0 to 11: 1 red, 2 green, 3 blue, 0 nothing.
  const char* rows[] = {"111022203300", "111022203000", "000000000000"};
  const uint32_t colours[] = {0, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(PixelAt(back, x, y), colours[rows[y][x] - '0']) << x << "," << y;
  back->Release();
  ib->Release();
  vb->Release();
}

// The whole blits a vertex buffer is given stand for its quads drawn as vertices 4q .. 4q + 3 of an
// indexed triangle list, until the buffer is locked again. Here the one given says texels 4 .. 7
// where the vertices say 0 .. 3, which shows which of the two was drawn.
TEST_F(Direct3DTest, AVertexBuffersWholeBlitsStandForItsQuadsUntilItIsLocked) {
  Create(false, D3DFMT_X8R8G8B8);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Texel k holds 0xFF000000 | (k + 1), so a pixel's low byte names its texel: 1 .. 4 for texels 0
  // .. 3 and 5 .. 8 for texels 4 .. 7.
  for (uint32_t k = 0; k < 8; ++k) static_cast<uint32_t*>(lr.pBits)[k] = 0xFF000000u | (k + 1);
  t->UnlockRect(0);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY,
                                        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  // One white quad over pixels 0 .. 3 of row 0, with u from 0 to 0.5. Drawn from its vertices,
  // pixel x samples texel x of the eight.
  const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                          {-0.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                          {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0.5f, 0},
                          {3.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0.5f, 1}};
  const video::WholeBlit said{0, 0, 4, 1, 4, 0, 8, 1};
  IDirect3DIndexBuffer9* ib = nullptr;
  // 24 bytes hold twelve 16-bit indices, room for the six each case writes.
  ASSERT_EQ(device_->CreateIndexBuffer(24, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device_->SetIndices(ib);
  device_->SetTexture(0, t);
  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // firstTexel is the low byte expected at x = 0. It is 5 only when a blit was given, the buffer
  // has not been locked since, and the indices draw the quad as 0, 1, 2 then 1, 2, 3.
  const struct {
    const char* name;
    WORD indices[6];
    bool given, relocked;
    uint32_t firstTexel;
  } cases[] = {
      {"the quad's strip order", {0, 1, 2, 1, 2, 3}, true, false, 5},
      {"nothing given", {0, 1, 2, 1, 2, 3}, false, false, 1},
      {"locked since", {0, 1, 2, 1, 2, 3}, true, true, 1},
      {"the quad's triangles in another order", {1, 2, 3, 0, 1, 2}, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quad, sizeof quad);
    // WholeBlitsToFill(1) gives room for one blit, filled while the buffer is still locked.
    if (c.given) *vb->WholeBlitsToFill(1) = said;
    vb->Unlock();
    // A later lock and unlock with no blit given drops the one given before, so the vertices are
    // drawn.
    if (c.relocked) {
      ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
      vb->Unlock();
    }
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, c.indices, sizeof c.indices);
    ib->Unlock();
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(back, int(x), 0), 0xFF000000u | (c.firstTexel + x)) << x;
  }
  back->Release();
  ib->Release();
  vb->Release();
  t->Release();
}

// Whether a copy of one texel a pixel sets its pixels by itself follows the blend, the colour and the
// texels as they are at the time of asking: a transparent texel written by a lock, a clear or a draw
// is seen at once.
TEST_F(Direct3DTest, AQuadSetsItsPixelsByItselfWhereItsStatesAndTexelsMakeItSo) {
  Create(true, D3DFMT_X8R8G8B8);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  t->GetSurfaceLevel(0, &level);
  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  // Makes the texture's level the render target for a single Clear, then sets the back buffer as
  // the target again.
  const auto clearTexture = [&](const D3DRECT* rect, DWORD colour) {
    device_->SetRenderTarget(0, level);
    device_->Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, colour, 1.0f, 0);
    device_->SetRenderTarget(0, back);
  };
  // Every texel starts opaque, at 0xFF102030.
  clearTexture(nullptr, 0xFF102030);
  // With source-alpha blending and alpha taken as texel times diffuse, the checks below expect a
  // quad to set its own pixels only when the colour's alpha is full and every texel it reads is
  // opaque. With blending off, every texel is copied.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  const video::WholeBlit left{5, 5, 2, 2, 0, 0, 4, 2};
  const video::WholeBlit right{5, 5, 2, 2, 2, 0, 4, 2};
  EXPECT_TRUE(device_->QuadSetsItsPixels(t, left, 0xFFFFFFFF));
  EXPECT_FALSE(device_->QuadSetsItsPixels(t, left, 0x80FFFFFF)) << "a translucent colour blends";
  EXPECT_FALSE(device_->QuadSetsItsPixels(t, video::WholeBlit{5, 5, 2, 2, 3, 0, 4, 2}, 0xFFFFFFFF))
      << "texels outside the texture";

  // Covers the single texel (3, 1). The expectations show that only the right blit reads it.
  const D3DRECT one{3, 1, 4, 2};
  clearTexture(&one, 0x00000000);
  EXPECT_TRUE(device_->QuadSetsItsPixels(t, left, 0xFFFFFFFF)) << "the transparent texel is not copied";
  EXPECT_FALSE(device_->QuadSetsItsPixels(t, right, 0xFFFFFFFF)) << "a clear";
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  EXPECT_TRUE(device_->QuadSetsItsPixels(t, right, 0xFFFFFFFF)) << "without a blend every texel is copied";
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

  // Written back opaque through the render target's twin in system memory, then drawn transparent.
  IDirect3DSurface9* twin = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &twin, nullptr), D3D_OK);
  ASSERT_EQ(device_->GetRenderTargetData(level, twin), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(twin->LockRect(&lr, nullptr, 0), D3D_OK);
  // Makes texel (3, 1) opaque again: row 1 found by pitch, fourth pixel, then sent to the render
  // target by UpdateSurface.
  reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch)[3] = 0xFF405060;
  twin->UnlockRect();
  ASSERT_EQ(device_->UpdateSurface(twin, nullptr, level, nullptr), D3D_OK);
  EXPECT_TRUE(device_->QuadSetsItsPixels(t, right, 0xFFFFFFFF)) << "a lock";
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY,
                                        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  // A quad over texture pixel (2, 0) with a diffuse alpha of zero. With no texture bound,
  // SELECTARG2 and no blend, the draw writes that zero alpha into texel (2, 0).
  const Vertex spot[4] = {{1.5f, -0.5f, 0, 1, 0x00000000, 0, 0},
                          {1.5f, 0.5f, 0, 1, 0x00000000, 0, 1},
                          {2.5f, -0.5f, 0, 1, 0x00000000, 1, 0},
                          {2.5f, 0.5f, 0, 1, 0x00000000, 1, 1}};
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, spot, sizeof spot);
  vb->Unlock();
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device_->SetTexture(0, nullptr);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device_->SetRenderTarget(0, level);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
  device_->SetRenderTarget(0, back);
  // Puts back the blend and the alpha operation, so the last check differs from the one before it
  // only by the drawn texel.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  EXPECT_FALSE(device_->QuadSetsItsPixels(t, right, 0xFFFFFFFF)) << "a draw";
  vb->Release();
  twin->Release();
  back->Release();
  level->Release();
  t->Release();
}

// Text is its coverage times the colour's alpha blended over the target on all four channels, each
// (s a + d (255 - a)) / 255 rounded down: for every alpha over targets of every channel value.
TEST_F(Direct3DTest, TextBlendsItsColourOverTheTargetChannelByChannel) {
  Create(true, D3DFMT_X8R8G8B8);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device_->CreateTexture(256, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  t->GetSurfaceLevel(0, &level);
  IDirect3DSurface9* twin = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(256, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &twin, nullptr), D3D_OK);
  D3DXFONT_DESCA desc{};
  desc.Height = 16;
  std::snprintf(desc.FaceName, sizeof desc.FaceName, "%s", text::kTestFaceName);
  ID3DXFont* font = nullptr;
  ASSERT_EQ(D3DXCreateFontIndirectA(device_, &desc, &font), D3D_OK);
  // Every column its own target value; a row of full-width boxes covers the first 15 rows.
  const auto target = [](int x, int y) { return static_cast<uint32_t>(x) * 0x01010101u ^ static_cast<uint32_t>(y) * 0x00300C03u; };
  for (uint32_t colour : {0x01A0B0C0u, 0x4C102030u, 0x80FFFFFFu, 0xC8008040u, 0xFE7F80FFu}) {
    SCOPED_TRACE(colour);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(twin->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 256; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = target(x, y);
    twin->UnlockRect();
    // Each colour starts from the same target. It is uploaded through the twin because the render
    // target cannot be locked.
    ASSERT_EQ(device_->UpdateSurface(twin, nullptr, level, nullptr), D3D_OK);
    device_->SetRenderTarget(0, level);
    // An empty rect with DT_NOCLIP draws from the top-left corner without clipping.
    RECT rect{0, 0, 0, 0};
    font->DrawTextA(nullptr, "\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1"
                             "\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1",
                    -1, &rect, DT_NOCLIP, colour);
    ASSERT_EQ(device_->GetRenderTargetData(level, twin), D3D_OK);
    ASSERT_EQ(twin->LockRect(&lr, nullptr, 0), D3D_OK);
    int blended = 0, wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 256; ++x) {
        const uint32_t d = target(x, y), got = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x];
        // Unchanged pixels are skipped. Every changed pixel is compared with the blend at the
        // colour's full alpha, so the check passes only if changed pixels are fully covered.
        if (got == d) continue;
        ++blended;
        // a is the colour's alpha, and s is its RGB with that alpha in the top byte, so the alpha
        // channel blends like the others.
        const uint32_t a = colour >> 24, s = (colour & 0xFFFFFF) | a << 24;
        uint32_t want = 0;
        // For example, 0x4C102030 over a red byte of 0 gives a = 76 and (16 * 76 + 0 * 179) / 255
        // = 1216 / 255 = 4.
        for (int shift = 0; shift < 32; shift += 8)
          want |= (((s >> shift & 0xFF) * a + (d >> shift & 0xFF) * (255 - a)) / 255) << shift;
        if (got != want) ++wrong;
      }
    }
    twin->UnlockRect();
    EXPECT_GT(blended, 2000);  // the boxes' edges and bits
    EXPECT_EQ(wrong, 0);
  }
  font->Release();
  twin->Release();
  level->Release();
  t->Release();
}

TEST_F(Direct3DTest, TexturesFromBitmapFilesWithAColourKey) {
  Create(true, D3DFMT_X8R8G8B8);
  // A 3 x 2, 24-bit picture whose magenta pixels, 0xFF00FF, match the colour key 0xFFFF00FF given
  // below.
  ASSERT_TRUE(video::SaveBmpFile("pic.bmp", video::BmpImage::FromArgb(3, 2, 24, {0xFF00FF, 0x123456, 0xFF0000,
                                                                              0xFFFFFF, 0xFF00FF, 0x00FF00})));
  video::test::SetTextureLimits({true, false, 4096, 4096});
  IDirect3DTexture9* t = nullptr;
  D3DXIMAGE_INFO info{};
  // D3DX_DEFAULT takes the size from the file and fits it to the device limits set above.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, "pic.bmp", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFFFF00FF, &info, nullptr,
                                         &t),
            D3D_OK);
  EXPECT_EQ(info.Width, 3u);
  IDirect3DSurface9* level = nullptr;
  t->GetSurfaceLevel(0, &level);
  D3DSURFACE_DESC d{};
  level->GetDesc(&d);
  EXPECT_EQ(d.Width, 4u);  // fitted to the device; the picture sits at the top left
  // Keyed pixels become 0, transparent black. (3, 0) lies outside the three-pixel-wide picture.
  EXPECT_EQ(PixelAt(level, 0, 0), 0u);
  EXPECT_EQ(PixelAt(level, 1, 0), 0xFF123456u);
  EXPECT_EQ(PixelAt(level, 1, 1), 0u);
  EXPECT_EQ(PixelAt(level, 3, 0), 0u);
  level->Release();
  t->Release();

  // Size 0 also takes the file's size. The key 0xFF123456 now makes the dark blue pixel
  // transparent instead, and magenta converts to A1R5G5B5 as 0x8000 | 0x1F << 10 | 0x1F = 0xFC1F.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, "pic.bmp", 0, 0, 1, D3DUSAGE_DYNAMIC, D3DFMT_A1R5G5B5,
                                         D3DPOOL_SYSTEMMEM, D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFF123456, nullptr,
                                         nullptr, &t),
            D3D_OK);
  t->GetSurfaceLevel(0, &level);
  EXPECT_EQ(PixelAt(level, 0, 0), 0xFC1Fu);
  EXPECT_EQ(PixelAt(level, 1, 0), 0u);
  level->Release();
  t->Release();
  // Paletted pictures of 8, 4 and 1 bits: the keyed colour is transparent and an index past the
  // colour table reads black, at 32 and 16 bits.
  const std::vector<RGBQUAD> colours = {{0x56, 0x34, 0x12, 0}, {0xFF, 0x00, 0xFF, 0}};
  for (const int bits : {8, 4, 1})
    for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5}) {
      SCOPED_TRACE(bits);
      const bool wide = format == D3DFMT_A8R8G8B8;
      const std::vector<uint8_t> indices = bits == 1 ? std::vector<uint8_t>{0, 1, 0} : std::vector<uint8_t>{0, 1, 2};
      // The table holds two colours for 1 and 8 bits and one colour for 4 bits.
      const std::vector<RGBQUAD> table(colours.begin(), colours.begin() + (bits == 1 ? 2 : 1 + (bits == 8)));
      ASSERT_TRUE(video::SaveBmpFile("pal.bmp", video::BmpImage::FromIndices(3, 1, bits, indices, table)));
      ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, "pal.bmp", 0, 0, 1, 0, format, D3DPOOL_MANAGED,
                                             D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFFFF00FF, nullptr, nullptr, &t),
                D3D_OK);
      t->GetSurfaceLevel(0, &level);
      // Index 0's 0x123456 at 16 bits: red 0x12 >> 3 = 2, green 0x34 >> 3 = 6, blue 0x56 >> 3 =
      // 0x0A, giving 0x8000 | 2 << 10 | 6 << 5 | 0x0A = 0x88CA.
      EXPECT_EQ(PixelAt(level, 0, 0), wide ? 0xFF123456u : 0x88CAu);
      // 1 bit: the keyed colour; 4 and 8 bits: index 1, past a table of one colour (8 bits: of two,
      // so the keyed colour again), and index 2 past the table.
      EXPECT_EQ(PixelAt(level, 1, 0), bits == 4 ? (wide ? 0xFF000000u : 0x8000u) : 0u);
      EXPECT_EQ(PixelAt(level, 2, 0), bits == 1 ? (wide ? 0xFF123456u : 0x88CAu) : (wide ? 0xFF000000u : 0x8000u));
      level->Release();
      t->Release();
    }
  // A file that cannot be read fails with INVALIDDATA and leaves the output null.
  EXPECT_EQ(D3DXCreateTextureFromFileExA(device_, "missing.bmp", 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(t, nullptr);
}

TEST_F(Direct3DTest, TheSpriteBracketsBatchesAndWaitsOutALostDevice) {
  Create(true, D3DFMT_X8R8G8B8);
  ID3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
  // End needs an open batch, and Begin is refused while one is open. OnLostDevice closes the
  // batch, and Begin stays refused until OnResetDevice.
  EXPECT_EQ(sprite->End(), D3DERR_INVALIDCALL);
  EXPECT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE), D3D_OK);
  EXPECT_EQ(sprite->Begin(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(sprite->OnLostDevice(), D3D_OK);
  EXPECT_FALSE(sprite->InBatch());
  EXPECT_EQ(sprite->Begin(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(sprite->OnResetDevice(), D3D_OK);
  EXPECT_EQ(sprite->Begin(0), D3D_OK);
  EXPECT_EQ(sprite->End(), D3D_OK);
  EXPECT_EQ(sprite->Release(), 0u);
}

TEST_F(Direct3DTest, TheAdapterNamesTheSoftwareRasterizer) {
  D3DADAPTER_IDENTIFIER9 id{};
  // Only adapter 0 exists. Any other index, or a null identifier, is refused.
  ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Software rasterizer");
  EXPECT_STREQ(id.Driver, "software");
  EXPECT_EQ(d3d_->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d_->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(Direct3DTest, FormatChecksAgreeWithWhatTheDeviceMakes) {
  Create(true, D3DFMT_X8R8G8B8);
  // A texture of the device's own memory can be made exactly when the check says so.
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_P8}) {
    for (DWORD usage : {DWORD(0), D3DUSAGE_RENDERTARGET, D3DUSAGE_DYNAMIC}) {
      IDirect3DTexture9* t = nullptr;
      // Each texture goes in the DEFAULT pool, and any texture that was made is released at once
      // so none is left for TearDown.
      const HRESULT made = device_->CreateTexture(16, 16, 1, usage, format, D3DPOOL_DEFAULT, &t, nullptr);
      if (t) t->Release();
      // Checked against the X8R8G8B8 display format of the windowed device created above.
      const HRESULT checked =
          d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, format);
      EXPECT_EQ(SUCCEEDED(made), SUCCEEDED(checked)) << format << " usage " << usage;
    }
  }
  // Adapter 1, the REF device type, a vertex-buffer resource, WRITEONLY or 0x80000000 usage on a
  // texture, and DYNAMIC on a surface are refused as invalid calls. An A8R8G8B8 or P8 display
  // format, depth-stencil usage and automatic mipmaps are reported as not available.
  const struct {
    UINT adapter;
    D3DDEVTYPE type;
    D3DFORMAT display;
    DWORD usage;
    D3DRESOURCETYPE resource;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {
      {0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, D3D_OK},
      {1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_WRITEONLY, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0x80000000u, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DYNAMIC, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {0, D3DDEVTYPE_HAL, D3DFMT_P8, 0, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8,
       D3DERR_NOTAVAILABLE},
      {0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8,
       D3DERR_NOTAVAILABLE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(d3d_->CheckDeviceFormat(c.adapter, c.type, c.display, c.usage, c.resource, c.format), c.expected)
        << c.adapter << " " << c.type << " " << c.display << " " << c.usage << " " << c.resource << " " << c.format;
}
