#include "platform/video/d3d9.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/video/clock.h"
#include "platform/video/presenter.h"
#include "platform/video/raster.h"
#include "platform/video/window.h"
#include "platform/win/messages.h"

namespace video {

// Maps only the five colour formats the rasterizer draws; any other format, P8 among them, returns
// false and leaves *out untouched, so creation calls reject it.
bool PixelFormatOfD3D(D3DFORMAT format, PixelFormat* out) {
  switch (format) {
    case D3DFMT_A8R8G8B8: *out = PixelFormat::A8R8G8B8; return true;
    case D3DFMT_X8R8G8B8: *out = PixelFormat::X8R8G8B8; return true;
    case D3DFMT_R5G6B5: *out = PixelFormat::R5G6B5; return true;
    case D3DFMT_X1R5G5B5: *out = PixelFormat::X1R5G5B5; return true;
    case D3DFMT_A1R5G5B5: *out = PixelFormat::A1R5G5B5; return true;
    default: return false;
  }
}

// Unknown depths give D3DFMT_UNKNOWN; every known depth that is not P8, R5G6B5 or X1R5G5B5 is
// reported as X8R8G8B8.
D3DFORMAT D3DFormatOfDepth(int bpp) {
  PixelFormat format;
  if (!FormatForDepth(bpp, &format)) return D3DFMT_UNKNOWN;
  switch (format) {
    case PixelFormat::P8: return D3DFMT_P8;
    case PixelFormat::R5G6B5: return D3DFMT_R5G6B5;
    case PixelFormat::X1R5G5B5: return D3DFMT_X1R5G5B5;
    default: return D3DFMT_X8R8G8B8;
  }
}

}  // namespace video

namespace {

// Every device alive, for the loss switches.
std::mutex g_registryMutex;
// Filled by the device constructor and emptied by its destructor, both under g_registryMutex; the
// test loss switches walk it under the same lock.
std::set<IDirect3DDevice9*> g_devices;

// Right and bottom are exclusive and the rectangle must not be empty: on a 640x480 buffer
// {0,0,640,480} passes, while {0,0,0,10} and {0,0,641,10} fail.
bool ValidRect(const RECT& r, const video::PixelBuffer& b) {
  return r.left >= 0 && r.top >= 0 && r.right <= b.Width() && r.bottom <= b.Height() && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Surfaces, textures, vertex buffers

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable,
                                     IDirect3DTexture9* container, size_t charged, bool holdsDevice)
    : device_(device),
      container_(container),
      desc_(desc),
      lockable_(lockable),
      holdsDevice_(holdsDevice && !container),
      charged_(charged),
      backBuffer_(!container && !holdsDevice) {
  // An unmapped format leaves X8R8G8B8 in place. From the constructor arguments, a texture level
  // has a container, an offscreen surface holds the device, and only the back buffer (neither)
  // gets backBuffer_.
  video::PixelFormat format = video::PixelFormat::X8R8G8B8;
  video::PixelFormatOfD3D(desc.Format, &format);
  pixels_ = video::PixelBuffer(static_cast<int>(desc.Width), static_cast<int>(desc.Height), format, video::PitchPad());
  // Only offscreen surfaces keep the device alive; a level does so through its texture, and the
  // back buffer is owned by the device itself.
  if (holdsDevice_) device_->AddRef();
  // A new non-back-buffer surface already counts as a picture change.
  Changed();
}

namespace {
// Counts changes to every surface except back buffers; relaxed order because readers only compare
// counts.
std::atomic<uint64_t> g_pictureChanges{0};
}  // namespace

uint64_t video::PictureChanges() { return g_pictureChanges.load(std::memory_order_relaxed); }

// Bumping version_ invalidates every row that TexelsOpaque has cached for this surface; changes to
// the back buffer stay out of the global count.
void IDirect3DSurface9::Changed() {
  ++version_;
  if (!backBuffer_) g_pictureChanges.fetch_add(1, std::memory_order_relaxed);
}

// The link is broken on both sides first: a borrower clears its lender's pointer, and a lender
// makes its borrower take a copy before this storage goes. device_ is null for a back buffer the
// device has let go, so Forget is skipped then.
IDirect3DSurface9::~IDirect3DSurface9() {
  Changed();
  if (lender_) lender_->borrower_ = nullptr;
  if (borrower_) borrower_->Unshare();
  // Non-default pools were charged 0, so this refund is 0 for them.
  video::RefundVideoMemory(charged_);
  if (device_) {
    device_->Forget(this);
    if (holdsDevice_) device_->Release();
  }
}

// A level shares its texture's count, so handing out the level keeps the whole texture alive; the
// texture's destructor deletes the level.
ULONG IDirect3DSurface9::AddRef() { return container_ ? container_->AddRef() : RefCounted::AddRef(); }
ULONG IDirect3DSurface9::Release() { return container_ ? container_->Release() : RefCounted::Release(); }

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

// One lock at a time, and only on lockable surfaces. The pointer is the rectangle's top-left
// texel: for a 32-bit buffer and a rect at (10, 5) it is Row(5) + 40.
HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (!locked || !lockable_ || locked_) return D3DERR_INVALIDCALL;
  // A twin hands out the storage it shares; a render target locked itself is written directly.
  video::PixelBuffer& px = borrower_ ? ForWrite() : Storage();
  RECT r = rect ? *rect : RECT{0, 0, px.Width(), px.Height()};
  if (!ValidRect(r, px)) return D3DERR_INVALIDCALL;
  locked->Pitch = px.Pitch();
  locked->pBits = px.Row(r.top) + static_cast<size_t>(r.left) * video::BytesPerPixel(px.Format());
  locked_ = true;
  // The version is bumped at the lock and again at the unlock, so any row cache built while the
  // caller writes is thrown away afterwards.
  StorageOwner()->Changed();
  return D3D_OK;
}

// Gives a borrowing twin its own pixels again and, through the last step, does the same for a twin
// that borrows from this surface.
void IDirect3DSurface9::Unshare() {
  if (IDirect3DSurface9* target = lender_) {
    lender_ = nullptr;
    target->borrower_ = nullptr;
    RECT whole{0, 0, pixels_.Width(), pixels_.Height()};
    if (locked_) {
      // The lock handed out the render target's storage: the twin keeps that memory, and the render
      // target takes a copy of it.
      std::swap(pixels_, target->pixels_);
      video::CopyRect(target->pixels_, whole, pixels_, whole);
    } else {
      // Unlocked: the twin copies the render target's current pixels into its own buffer, and the
      // two no longer share.
      video::CopyRect(pixels_, whole, target->pixels_, whole);
    }
  }
  // If this surface is itself a lender, its borrower takes a copy before the storage changes.
  if (borrower_) borrower_->Unshare();
}

// Unlocking a surface that is not locked is an error, so lock and unlock must pair one to one.
HRESULT IDirect3DSurface9::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  StorageOwner()->Changed();  // the lock's writes came after the count taken at the lock
  return D3D_OK;
}

// Reports whether every texel of r in the storage owner's pixels is opaque. P8 is never opaque,
// formats without alpha always are, and A8R8G8B8 and A1R5G5B5 are checked through a per-row cache
// keyed by version_.
bool IDirect3DSurface9::TexelsOpaque(const RECT& r) {
  IDirect3DSurface9* owner = StorageOwner();
  const video::PixelBuffer& px = owner->pixels_;
  const video::PixelFormat format = px.Format();
  if (format == video::PixelFormat::P8) return false;
  if (format != video::PixelFormat::A8R8G8B8 && format != video::PixelFormat::A1R5G5B5) return true;
  // A cache sized for another height is reset as a whole; the default entries are rebuilt on first
  // use.
  if (owner->rowAlpha_.size() != static_cast<size_t>(px.Height())) owner->rowAlpha_.assign(px.Height(), RowAlpha{});
  // Where a row's first and last transparent texels lie: one walk from each end, which meet at once
  // on a row without any.
  const auto find = [&](auto row, uint32_t opaque) {
    // first 0 with last -1 means the row has no transparent texel; the cache row records the
    // version it was read at.
    RowAlpha found{owner->version_, 0, -1};
    const int width = px.Width();
    int x = 0;
    while (x < width && (row[x] & opaque) == opaque) ++x;
    if (x == width) return found;
    found.first = x;
    // This loop stops at first at the latest, because that texel was found transparent.
    for (found.last = width - 1; (row[found.last] & opaque) == opaque;) --found.last;
    return found;
  };
  for (int y = r.top; y < r.bottom; ++y) {
    RowAlpha& row = owner->rowAlpha_[y];
    if (row.version != owner->version_) {
      row = format == video::PixelFormat::A8R8G8B8
                ? find(reinterpret_cast<const uint32_t*>(px.Row(y)), 0xFF000000u)
                : find(reinterpret_cast<const uint16_t*>(px.Row(y)), 0x8000u);
    }
    // The cached span is conservative: a row whose only transparent texels are 2 and 5, tested
    // with left 3 and right 4, still returns false because 2..5 overlaps 3..4.
    if (row.first <= row.last && row.first < r.right && row.last >= r.left) return false;
  }
  return true;
}

// The texture holds a device reference and creates its level with itself as container, so the
// level takes none. It is registered so that loss and Reset can see it.
IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool lockable,
                                     size_t charged)
    : device_(device) {
  device_->AddRef();
  level_ = new IDirect3DSurface9(device, desc, lockable, this, charged, false);
  device_->textures_.insert(this);
}

// Each stage bound to this texture is unbound, since SetTexture takes no reference. The level is
// deleted directly, because its Release would recurse into this texture. The device is released
// last, because the level's destructor still calls its Forget.
IDirect3DTexture9::~IDirect3DTexture9() {
  for (IDirect3DTexture9*& bound : device_->boundTextures_)
    if (bound == this) bound = nullptr;
  delete level_;
  device_->textures_.erase(this);
  device_->Release();
}

// Only level 0 exists; the reference taken is the texture's, matching the level's own AddRef.
HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (level != 0 || !surface) return D3DERR_INVALIDCALL;
  *surface = level_;
  AddRef();
  return D3D_OK;
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->GetDesc(desc);
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->UnlockRect();
}

namespace video {

// offset is checked against the size before the subtraction, so it cannot wrap. A size of 0 means
// the rest of the buffer: for 100 bytes and offset 40 it becomes 60, and offset 100 gives an empty
// span.
HRESULT BufferBytes::Lock(UINT offset, UINT size, void** data, DWORD) {
  if (!data || locked_ || offset > bytes_.size()) return D3DERR_INVALIDCALL;
  if (size == 0) size = static_cast<UINT>(bytes_.size()) - offset;
  if (size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  locked_ = true;
  return D3D_OK;
}

HRESULT BufferBytes::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

}  // namespace video

// A lock may rewrite any vertex, so the recorded whole-blit quads no longer describe the buffer
// and are dropped before the bytes are handed out.
HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  wholeBlits_.clear();
  return BufferBytes::Lock(offset, size, data, flags);
}

// The buffer holds a device reference for its whole life.
IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf,
                                               D3DPOOL pool)
    : BufferBytes(length), device_(device), usage_(usage), fvf_(fvf), pool_(pool) {
  device_->AddRef();
}

// A buffer still bound as the stream is unbound, since SetStreamSource takes no reference.
IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9() {
  if (device_->stream_ == this) device_->stream_ = nullptr;
  device_->Release();
}

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, D3DFORMAT format)
    : BufferBytes(length), device_(device), format_(format) {
  device_->AddRef();
}

// An index buffer still bound is unbound the same way.
IDirect3DIndexBuffer9::~IDirect3DIndexBuffer9() {
  if (device_->indices_ == this) device_->indices_ = nullptr;
  device_->Release();
}

namespace video {
PixelBuffer& SurfacePixels(IDirect3DSurface9* surface) { return surface->ForWrite(); }
}  // namespace video

// ---------------------------------------------------------------------------------------------
// The device

IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* d3d, HWND focus) : d3d_(d3d), focus_(focus) {
  // The Direct3D object is kept alive by each of its devices.
  d3d_->AddRef();
  SetDefaultStates();
  std::lock_guard<std::mutex> lock(g_registryMutex);
  g_devices.insert(this);
}

// The device leaves the registry first so the test switches never reach it half torn down. The
// back buffer's device_ is cleared so its destructor neither calls Forget nor releases this
// device.
IDirect3DDevice9::~IDirect3DDevice9() {
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_devices.erase(this);
  }
  if (backBuffer_) {
    backBuffer_->device_ = nullptr;
    backBuffer_->Release();
  }
  video::LeaveExclusive(this);
  d3d_->Release();
}

// Sets the defaults a device starts with and returns to on Reset. Stage 0 modulates texture by
// current colour and takes the texture's alpha, while the other stages are disabled. Samplers wrap
// with point filtering. Bindings are cleared without releases because none were referenced.
void IDirect3DDevice9::SetDefaultStates() {
  for (auto& v : renderStates_) v = 0;
  renderStates_[D3DRS_ZENABLE] = D3DZB_FALSE;
  renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
  renderStates_[D3DRS_ALPHABLENDENABLE] = FALSE;
  renderStates_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  renderStates_[D3DRS_LIGHTING] = TRUE;
  renderStates_[D3DRS_COLORVERTEX] = TRUE;
  renderStates_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  for (auto& s : samplerStates_) {
    for (auto& v : s) v = 0;
    s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  }
  for (int i = 0; i < 8; ++i) {
    for (auto& v : stageStates_[i]) v = 0;
    stageStates_[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    stageStates_[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    stageStates_[i][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stageStates_[i][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stageStates_[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stageStates_[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
  }
  for (auto& t : boundTextures_) t = nullptr;
  stream_ = nullptr;
  indices_ = nullptr;
  fvf_ = 0;
}

// Works on a copy p and writes it back only on success, so a failing call leaves the caller's
// parameters as they were.
HRESULT IDirect3DDevice9::Configure(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS p = *params;
  HWND window = p.hDeviceWindow ? p.hDeviceWindow : focus_;
  if (!IsWindow(window)) return D3DERR_INVALIDCALL;
  // A count of 0 means 1, and at most 3 are accepted; the single back buffer stands for all of
  // them.
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.BackBufferCount > 3 || p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (p.EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;
  if (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT && p.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
      p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
    return D3DERR_INVALIDCALL;
  if (p.Windowed) {
    if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    // Windowed with a zero size takes the window's client area, for example 800x600, and an
    // unknown format follows the desktop depth.
    if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(client.right);
    if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(client.bottom);
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = video::D3DFormatOfDepth(video::DesktopMode().bpp);
  } else if (!video::RefreshSupported(static_cast<int>(p.FullScreen_RefreshRateInHz))) {
    return D3DERR_INVALIDCALL;
  }
  video::PixelFormat format;
  if (!video::PixelFormatOfD3D(p.BackBufferFormat, &format)) return D3DERR_INVALIDCALL;
  // Sizes run from 1 to 8192 on each side, after any client-area fill.
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > 8192 || p.BackBufferHeight > 8192)
    return D3DERR_INVALIDCALL;

  D3DSURFACE_DESC desc{p.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                       D3DMULTISAMPLE_NONE, 0, p.BackBufferWidth, p.BackBufferHeight};
  // device_ is cleared before the old back buffer's Release so its destructor does not Forget it
  // against this device.
  if (backBuffer_) {
    backBuffer_->device_ = nullptr;
    backBuffer_->Release();
  }
  backBuffer_ =
      new IDirect3DSurface9(this, desc, (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, nullptr, 0, false);
  // Every frame writes the back buffer: its pages are mapped now in one call, not one fault at a time
  // under the first frame's masked stores.
  backBuffer_->pixels_.PrefaultRows(0, backBuffer_->pixels_.Height());
  // Any render target set before now is replaced by the new back buffer.
  renderTarget_ = backBuffer_;
  inScene_ = false;
  // Windowed parameters give up exclusive mode; full screen asks for a mode of the back buffer's
  // size and depth at the given refresh.
  if (p.Windowed) {
    video::LeaveExclusive(this);
  } else {
    video::EnterExclusive(this, {static_cast<int>(p.BackBufferWidth), static_cast<int>(p.BackBufferHeight),
                                 video::BitsPerPixel(format), static_cast<int>(p.FullScreen_RefreshRateInHz)});
  }
  // The filled-in values go back to the caller: a BackBufferCount of 0 returns as 1.
  params_ = p;
  *params = p;
  return D3D_OK;
}

// Called from a dying surface so the device keeps no dangling render target or registry entry.
void IDirect3DDevice9::Forget(IDirect3DSurface9* surface) {
  if (renderTarget_ == surface) renderTarget_ = nullptr;
  surfaces_.erase(surface);
}

// Reset is refused while any default-pool texture or surface lives, or while anyone but the device
// holds the back buffer (a count above 1).
bool IDirect3DDevice9::HoldsDefaultResources() const {
  for (IDirect3DTexture9* t : textures_)
    if (t->level_->desc_.Pool == D3DPOOL_DEFAULT) return true;
  for (IDirect3DSurface9* s : surfaces_)
    if (s->desc_.Pool == D3DPOOL_DEFAULT) return true;
  return backBuffer_ && backBuffer_->RefCount() > 1;
}

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
  switch (state_) {
    case State::Working: return D3D_OK;
    case State::Lost: return D3DERR_DEVICELOST;
    case State::NotReset: return D3DERR_DEVICENOTRESET;
  }
  return D3D_OK;
}

// The free video memory is clamped to 32 bits: 6 GiB free reports 0xFFFFFFFF.
UINT IDirect3DDevice9::GetAvailableTextureMem() {
  size_t free = video::VideoMemoryFree();
  return free > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UINT>(free);
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) { return d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps); }

// Only swap chain 0 and buffer 0 exist; the caller gets its own reference.
HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  if (swapChain != 0 || index != 0 || !surface || !backBuffer_) return D3DERR_INVALIDCALL;
  *surface = backBuffer_;
  backBuffer_->AddRef();
  return D3D_OK;
}

// A lost device cannot be reset, and held resources refuse it without changing state. A failed
// configuration leaves NotReset so another Reset is needed, and success restores the default
// states.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* params) {
  if (state_ == State::Lost) return D3DERR_DEVICELOST;
  if (HoldsDefaultResources()) return D3DERR_INVALIDCALL;
  HRESULT hr = Configure(params);
  if (FAILED(hr)) {
    state_ = State::NotReset;
    return hr;
  }
  SetDefaultStates();
  state_ = State::Working;
  return D3D_OK;
}

// Rectangles and the override window are ignored. The first timed Present passes no previous
// blank, so it does not sleep; later ones wait for the blank after the last one. IMMEDIATE skips
// the wait entirely.
HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND, const void*) {
  if (state_ != State::Working) return D3DERR_DEVICELOST;
  if (params_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
  {
    lastVBlank_ = video::WaitVBlank(video::CurrentMode().refresh, hadVBlank_ ? &lastVBlank_ : nullptr);
    hadVBlank_ = true;
  }
  video::CurrentPresenter()->PresentPixels(backBuffer_->pixels_, nullptr);
  return D3D_OK;
}

// Only one level is supported. Render targets must be default pool and managed textures cannot be
// dynamic. The limits are checked as pow2 and square: width 300 gives 300 & 299 = 296, not 0, so
// it fails a power-of-two limit.
HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  video::PixelFormat pf;
  if (!video::PixelFormatOfD3D(format, &pf) || levels > 1 || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  video::TextureLimits limits = video::GetTextureLimits();
  if (width > static_cast<UINT>(limits.maxWidth) || height > static_cast<UINT>(limits.maxHeight))
    return D3DERR_INVALIDCALL;
  if (limits.pow2 && ((width & (width - 1)) || (height & (height - 1)))) return D3DERR_INVALIDCALL;
  if (limits.squareOnly && width != height) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  size_t bytes = 0;
  if (pool == D3DPOOL_DEFAULT) {
    bytes = video::PixelBuffer(static_cast<int>(width), static_cast<int>(height), pf).SizeBytes();
    // The charge is taken before the texture exists; the level's destructor refunds the same byte
    // count.
    if (!video::ChargeVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
  }
  // Textures in the device's own memory are locked only when dynamic, and render targets never.
  bool lockable = pool != D3DPOOL_DEFAULT || ((usage & D3DUSAGE_DYNAMIC) && !(usage & D3DUSAGE_RENDERTARGET));
  *texture = new IDirect3DTexture9(this, desc, lockable, bytes);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** vb, HANDLE*) {
  // Lengths run from 1 byte to 64 MiB; usage, fvf and pool are kept but checked no further.
  if (!vb || length == 0 || length > (64u << 20)) return D3DERR_INVALIDCALL;
  *vb = new IDirect3DVertexBuffer9(this, length, usage, fvf, pool);
  return D3D_OK;
}

// Offscreen surfaces are always lockable, take a device reference and are registered for loss and
// Reset checks; managed pool is rejected, and sides are capped at 16384.
HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  video::PixelFormat pf;
  if (!video::PixelFormatOfD3D(format, &pf) || width == 0 || height == 0 || width > 16384 || height > 16384)
    return D3DERR_INVALIDCALL;
  if (pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  size_t bytes = 0;
  if (pool == D3DPOOL_DEFAULT) {
    bytes = video::PixelBuffer(static_cast<int>(width), static_cast<int>(height), pf).SizeBytes();
    if (!video::ChargeVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
  }
  D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  auto* s = new IDirect3DSurface9(this, desc, true, nullptr, bytes, true);
  surfaces_.insert(s);
  *surface = s;
  return D3D_OK;
}

// Only render-target surfaces of this device qualify; no reference is taken, and Forget clears the
// pointer when the surface dies.
HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index != 0 || !surface || surface->device_ != this || !(surface->desc_.Usage & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  renderTarget_ = surface;
  return D3D_OK;
}

// When no render target remains, for example after it was destroyed, *surface is null and NOTFOUND
// is returned.
HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  *surface = renderTarget_;
  if (!renderTarget_) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, DWORD color, float, DWORD) {
  // There is no depth or stencil buffer, so clearing either is an error.
  if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  if ((count > 0 && !rects) || !renderTarget_) return D3DERR_INVALIDCALL;
  // Without the target flag there is nothing to clear, and the call succeeds.
  if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
  video::PixelBuffer& px = renderTarget_->ForWrite();
  // The ARGB colour is packed once into the target's format.
  uint32_t value = video::PackArgb(px.Format(), color);
  if (count == 0) {
    px.FillAll(value);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    const D3DRECT& r = rects[i];
    // Rectangles with no width or height are skipped rather than rejected.
    if (r.x2 > r.x1 && r.y2 > r.y1) px.Fill(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, value);
  }
  return D3D_OK;
}

// Scenes do not nest; a draw outside BeginScene/EndScene is refused by CheckDraw.
HRESULT IDirect3DDevice9::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Render states are stored in a 256-entry array; any state number is accepted below that bound.
  if (state >= 256) return D3DERR_INVALIDCALL;
  renderStates_[state] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= 256 || !value) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  // There are 16 samplers of 16 state types.
  if (sampler >= 16 || type >= 16) return D3DERR_INVALIDCALL;
  samplerStates_[sampler][type] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (sampler >= 16 || type >= 16 || !value) return D3DERR_INVALIDCALL;
  *value = samplerStates_[sampler][type];
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  // There are 8 stages of 33 state types.
  if (stage >= 8 || type >= 33) return D3DERR_INVALIDCALL;
  stageStates_[stage][type] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= 8 || type >= 33 || !value) return D3DERR_INVALIDCALL;
  *value = stageStates_[stage][type];
  return D3D_OK;
}

// Makes dst share the render target's storage instead of copying it. The target must be a
// default-pool render target and dst an unlocked system-memory surface of the same format and
// size.
HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) {
  if (!rt || !dst || rt->device_ != this || dst->device_ != this) return D3DERR_INVALIDCALL;
  if (!(rt->desc_.Usage & D3DUSAGE_RENDERTARGET) || rt->desc_.Pool != D3DPOOL_DEFAULT ||
      dst->desc_.Pool != D3DPOOL_SYSTEMMEM)
    return D3DERR_INVALIDCALL;
  if (rt->desc_.Format != dst->desc_.Format || rt->desc_.Width != dst->desc_.Width ||
      rt->desc_.Height != dst->desc_.Height || dst->locked_)
    return D3DERR_INVALIDCALL;
  if (state_ != State::Working) return D3DERR_DEVICELOST;
  // The twin shows the render target's own storage from now on (no copy) until either is written.
  if (dst->lender_ == rt) return D3D_OK;
  // dst ends any sharing it took part in before.
  dst->Unshare();
  // A render target lends to one twin at a time, so a former twin takes its own copy first.
  if (rt->borrower_) rt->borrower_->Unshare();
  dst->lender_ = rt;
  rt->borrower_ = dst;
  // dst now shows other pixels, so its version and the picture count move.
  dst->Changed();
  return D3D_OK;
}

// Copies a system-memory rectangle into a default-pool surface of the same format. The destination
// has the source's size at destPoint: source {10,10,50,30} at (0,0) gives {0,0,40,20}, which must
// also fit.
HRESULT IDirect3DDevice9::UpdateSurface(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                        const POINT* destPoint) {
  if (!src || !dst || src->device_ != this || dst->device_ != this) return D3DERR_INVALIDCALL;
  if (src->desc_.Pool != D3DPOOL_SYSTEMMEM || dst->desc_.Pool != D3DPOOL_DEFAULT ||
      src->desc_.Format != dst->desc_.Format || src->locked_)
    return D3DERR_INVALIDCALL;
  RECT s = srcRect ? *srcRect : RECT{0, 0, src->pixels_.Width(), src->pixels_.Height()};
  if (!ValidRect(s, src->pixels_)) return D3DERR_INVALIDCALL;
  POINT at = destPoint ? *destPoint : POINT{0, 0};
  RECT d{at.x, at.y, at.x + (s.right - s.left), at.y + (s.bottom - s.top)};
  if (!ValidRect(d, dst->pixels_)) return D3DERR_INVALIDCALL;
  // A twin showing this very render target: the pixels are already there.
  if (src->lender_ == dst && s.left == d.left && s.top == d.top) return D3D_OK;
  // ForWrite is taken only after validation, so a rejected call changes nothing.
  video::PixelBuffer& out = dst->ForWrite();
  video::CopyRect(out, d, src->Storage(), s);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDialogBoxMode(BOOL on) {
  // Turning it on in full screen needs a lockable back buffer; turning it off is always allowed.
  if (on && !params_.Windowed && !(params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) return D3DERR_INVALIDCALL;
  dialogBoxMode_ = on != FALSE;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL, IDirect3DIndexBuffer9** ib,
                                            HANDLE*) {
  if (!ib) return D3DERR_INVALIDCALL;
  *ib = nullptr;
  // Indices are 16 or 32 bits, in 1 byte to 64 MiB; usage and pool are ignored.
  if (length == 0 || length > (64u << 20) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  *ib = new IDirect3DIndexBuffer9(this, length, format);
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
  // No reference is taken; the texture's destructor unbinds itself.
  if (stage >= 8 || (texture && texture->device_ != this)) return D3DERR_INVALIDCALL;
  boundTextures_[stage] = texture;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) {
  // Only stream 0 exists, and a null buffer unbinds it.
  if (stream != 0 || (data && data->device_ != this)) return D3DERR_INVALIDCALL;
  stream_ = data;
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* indices) {
  if (indices && indices->device_ != this) return D3DERR_INVALIDCALL;
  indices_ = indices;
  return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
  fvf_ = fvf;
  return D3D_OK;
}

// Counts the whole vertices after the offset: 1000 bytes, offset 40 and stride 28 give 960 / 28 =
// 34. It is called only after CheckDraw, which guarantees a bound stream and a non-zero stride.
size_t IDirect3DDevice9::StreamVertices() const {
  size_t bytes = stream_->Bytes().size();
  return bytes > streamOffset_ ? (bytes - streamOffset_) / streamStride_ : 0;
}

HRESULT IDirect3DDevice9::CheckDraw() const {
  // Only pre-transformed vertices with one diffuse colour and one texture coordinate are drawn,
  // packed as RasterVertex.
  if (!inScene_ || !renderTarget_ || !stream_) return D3DERR_INVALIDCALL;
  if (fvf_ != (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1) || streamStride_ != sizeof(video::RasterVertex))
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

namespace {
// Vertices a primitive count needs.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT count) { return type == D3DPT_TRIANGLESTRIP ? count + 2 : count * 3; }
}  // namespace

// Only stage 0, sampler 0 addressing and the blend states reach the rasterizer; the other stages
// are stored but never drawn with.
video::RasterState IDirect3DDevice9::RasterStateNow() const {
  video::RasterState rs;
  rs.colorOp = stageStates_[0][D3DTSS_COLOROP];
  rs.colorArg1 = stageStates_[0][D3DTSS_COLORARG1];
  rs.colorArg2 = stageStates_[0][D3DTSS_COLORARG2];
  rs.alphaOp = stageStates_[0][D3DTSS_ALPHAOP];
  rs.alphaArg1 = stageStates_[0][D3DTSS_ALPHAARG1];
  rs.alphaArg2 = stageStates_[0][D3DTSS_ALPHAARG2];
  rs.textureFactor = renderStates_[D3DRS_TEXTUREFACTOR];
  rs.blend = renderStates_[D3DRS_ALPHABLENDENABLE] != FALSE;
  rs.srcBlend = renderStates_[D3DRS_SRCBLEND];
  rs.dstBlend = renderStates_[D3DRS_DESTBLEND];
  rs.clampU = samplerStates_[0][D3DSAMP_ADDRESSU] == D3DTADDRESS_CLAMP;
  rs.clampV = samplerStates_[0][D3DSAMP_ADDRESSV] == D3DTADDRESS_CLAMP;
  return rs;
}

// True only when the recorded blit fits the texture at its recorded size, and the state lets every
// texel cover or lets only opaque ones cover while every texel of the source rectangle is opaque.
bool IDirect3DDevice9::QuadSetsItsPixels(IDirect3DTexture9* texture, const video::WholeBlit& whole, DWORD diffuse) {
  if (!texture || whole.w <= 0 || whole.h <= 0) return false;
  const video::PixelBuffer& texels = texture->level_->Storage();
  if (whole.texWidth != texels.Width() || whole.texHeight != texels.Height() || whole.sx < 0 || whole.sy < 0 ||
      whole.sx + whole.w > texels.Width() || whole.sy + whole.h > texels.Height())
    return false;
  switch (video::CoveringTexels(RasterStateNow(), diffuse)) {
    case video::TexelsThatCover::All: return true;
    case video::TexelsThatCover::Opaque:
      return texture->level_->TexelsOpaque(RECT{whole.sx, whole.sy, whole.sx + whole.w, whole.sy + whole.h});
    default: return false;
  }
}

void IDirect3DDevice9::Rasterize(D3DPRIMITIVETYPE type, const std::vector<uint8_t>& bytes, const std::vector<UINT>& order,
                                 UINT count) {
  // The vertices are still checked by the caller, so a lost device returns D3D_OK without drawing.
  if (state_ != State::Working) return;  // a lost device draws nothing and says nothing
  // Vertex i of the draw's order.
  const auto vertex = [&](size_t i, video::RasterVertex* out) {
    // order holds buffer vertex numbers; the vertex's bytes are copied out, so they need no
    // alignment.
    std::memcpy(out, bytes.data() + streamOffset_ + static_cast<size_t>(order[i]) * streamStride_,
                sizeof(video::RasterVertex));
  };
  const video::RasterState rs = RasterStateNow();
  video::PixelBuffer& target = renderTarget_->ForWrite();
  const video::PixelBuffer* texture = boundTextures_[0] ? &boundTextures_[0]->level_->Storage() : nullptr;
  // The quads the buffer's maker knows to be copies of one texel a pixel, at vertices 4q .. 4q + 3:
  // the quad of the strip of vertices `first` .. first + 3 drawn from its integers where it is one.
  const std::vector<video::WholeBlit>& wholes = stream_->WholeBlits();
  // Whole-blit records count vertices from the start of the buffer, so they apply only when the
  // stream starts there.
  const size_t wholeQuads = streamOffset_ == 0 ? wholes.size() : 0;
  const auto drawnWhole = [&](UINT first) {
    // The strip must start on a record (a multiple of 4 within the list) whose width is positive.
    if (first % 4 != 0 || first / 4 >= wholeQuads || wholes[first / 4].w <= 0) return false;
    uint32_t diffuse;
    // streamOffset_ is 0 whenever records apply, so the first vertex lies at first * stride.
    std::memcpy(&diffuse, bytes.data() + static_cast<size_t>(first) * streamStride_ +
                              offsetof(video::RasterVertex, diffuse), sizeof diffuse);
    // False when RasterWholeBlit declines, and the quad then takes the general path.
    return video::RasterWholeBlit(target, texture, rs, diffuse, wholes[first / 4]);
  };
  if (type == D3DPT_TRIANGLELIST) {
    for (UINT i = 0; i < count; ++i) {
      // Triangles (a, b, c) and (b, c, d) of the same vertices are the quad of the strip a, b, c, d.
      const size_t k = 3 * static_cast<size_t>(i);
      // The next triangle starts with this one's last two vertices: order 0,1,2,1,2,3 is the quad
      // of the strip 0..3.
      const bool quad = i + 1 < count && order[k + 3] == order[k + 1] && order[k + 4] == order[k + 2];
      // A quad of four consecutive vertices may be a recorded whole blit; if it was drawn that
      // way, both triangles are done.
      if (quad && order[k + 1] == order[k] + 1 && order[k + 2] == order[k] + 2 && order[k + 5] == order[k] + 3 &&
          drawnWhole(order[k])) {
        ++i;
        continue;
      }
      video::RasterVertex v[4];
      vertex(k, &v[0]), vertex(k + 1, &v[1]), vertex(k + 2, &v[2]);
      if (quad) {
        // The quad's fourth corner is the second triangle's last vertex.
        vertex(k + 5, &v[3]);
        video::RasterQuad(target, texture, rs, v);
        ++i;
        continue;
      }
      // An unpaired triangle is drawn on its own.
      video::RasterTriangle(target, texture, rs, v[0], v[1], v[2]);
    }
    return;
  }
  // A strip of one quad, as every blit draws.
  if (count == 2 && order[1] == order[0] + 1 && order[2] == order[0] + 2 && order[3] == order[0] + 3 &&
      drawnWhole(order[0]))
    return;
  // The scratch vector is reused between draws so a strip needs no allocation each time.
  std::vector<video::RasterVertex>& v = scratchVertices_;
  v.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) vertex(i, &v[i]);
  // A strip: each pair of triangles is the quad of four consecutive vertices.
  UINT i = 0;
  // Triangles are taken two at a time as quads: count 3 over vertices 0..4 draws the quad 0..3 and
  // then the triangle 2,3,4.
  for (; i + 1 < count; i += 2) video::RasterQuad(target, texture, rs, &v[i]);
  if (i < count) video::RasterTriangle(target, texture, rs, v[i], v[i + 1], v[i + 2]);
}

// Non-indexed draw: a strip of count 2 needs vertices startVertex through startVertex + 3, and all
// of them must lie within the bound stream.
HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
  if (HRESULT hr = CheckDraw(); FAILED(hr)) return hr;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  size_t available = StreamVertices();
  UINT n = VerticesFor(type, count);
  if (static_cast<size_t>(startVertex) + n > available) return D3DERR_INVALIDCALL;
  std::vector<UINT>& order = scratchOrder_;
  order.resize(n);
  for (UINT i = 0; i < n; ++i) order[i] = startVertex + i;
  Rasterize(type, stream_->Bytes(), order, count);
  return D3D_OK;
}

// The minimum-index and vertex-count hints are ignored; each index is checked on its own after
// base is added.
HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertexIndex, UINT, UINT,
                                               UINT startIndex, UINT count) {
  if (HRESULT hr = CheckDraw(); FAILED(hr)) return hr;
  if (!indices_ || (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP)) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  size_t available = StreamVertices();
  size_t indexBytes = indices_->format_ == D3DFMT_INDEX16 ? 2 : 4;
  UINT n = VerticesFor(type, count);
  // The index range must fit the buffer: 100 16-bit indices from startIndex 10 need 220 bytes.
  if ((static_cast<size_t>(startIndex) + n) * indexBytes > indices_->Bytes().size()) return D3DERR_INVALIDCALL;
  std::vector<UINT>& order = scratchOrder_;
  order.resize(n);
  for (UINT i = 0; i < n; ++i) {
    const uint8_t* at = indices_->Bytes().data() + (static_cast<size_t>(startIndex) + i) * indexBytes;
    uint32_t index = 0;
    if (indexBytes == 2) {
      uint16_t v16;
      std::memcpy(&v16, at, 2);
      index = v16;
    } else {
      std::memcpy(&index, at, 4);
    }
    // Added in 64 bits so that a negative base cannot wrap: base -4 with index 2 gives -2 and
    // fails.
    int64_t vertex = int64_t(baseVertexIndex) + index;
    if (vertex < 0 || static_cast<size_t>(vertex) >= available) return D3DERR_INVALIDCALL;
    order[i] = static_cast<UINT>(vertex);
  }
  Rasterize(type, stream_->Bytes(), order, count);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// The Direct3D object

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  // Reports the current display mode for adapter 0, its format derived from the depth.
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  video::DisplayMode m = video::CurrentMode();
  *mode = {static_cast<UINT>(m.width), static_cast<UINT>(m.height), static_cast<UINT>(m.refresh),
           video::D3DFormatOfDepth(m.bpp)};
  return D3D_OK;
}

// The texture limits in effect decide the texture caps and maximum sizes.
HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
  video::TextureLimits limits = video::GetTextureLimits();
  *caps = {};
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
  caps->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps->TextureCaps = (limits.pow2 ? D3DPTEXTURECAPS_POW2 : 0) | (limits.squareOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0);
  caps->MaxTextureWidth = static_cast<DWORD>(limits.maxWidth);
  caps->MaxTextureHeight = static_cast<DWORD>(limits.maxHeight);
  caps->MaxTextureBlendStages = 8;
  caps->MaxSimultaneousTextures = 8;
  return D3D_OK;
}

// A fixed software identity with driver version 1.0.
HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
  if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
  *identifier = {};
  std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "software");
  std::snprintf(identifier->Description, sizeof identifier->Description, "%s", "Software rasterizer");
  std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "%s", "\\\\.\\DISPLAY1");
  identifier->DriverVersion.HighPart = 1;
  identifier->DriverVersion.LowPart = 0;
  return D3D_OK;
}

// Usages of buffers or device creation, or unknown bits, give INVALIDCALL: D3DUSAGE_WRITEONLY
// fails there. Depth stencil, mipmap generation and displacement maps are known but never
// supported, giving NOTAVAILABLE. Alpha formats cannot be the display format.
HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
  // Usages of vertex and index buffers and of device creation say nothing about a texture or surface.
  constexpr DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP |
                                  D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES;
  constexpr DWORD kMissing = D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DMAP;
  constexpr DWORD kKnown = kBufferUsages | kMissing | D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC;
  if ((usage & ~kKnown) || (usage & kBufferUsages)) return D3DERR_INVALIDCALL;
  // Only textures are made dynamic; plain surfaces are always lockable.
  if ((usage & D3DUSAGE_DYNAMIC) && resourceType != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
  // The display runs in the formats of a back buffer without alpha.
  video::PixelFormat display;
  if (adapterFormat == D3DFMT_A8R8G8B8 || adapterFormat == D3DFMT_A1R5G5B5 ||
      !video::PixelFormatOfD3D(adapterFormat, &display))
    return D3DERR_NOTAVAILABLE;
  video::PixelFormat resource;
  if ((usage & kMissing) || !video::PixelFormatOfD3D(checkFormat, &resource)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// Refuses a null output, any adapter but 0, a non-window focus or a missing vertex processing
// flag; *device is null on every failure.
HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (adapter != 0 || !params || !IsWindow(focus)) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  if (!(flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING)))
    return D3DERR_INVALIDCALL;
  int failures = video::DeviceCreationFailures();
  // Two simulated creation failures refuse every device; one refuses hardware vertex processing,
  // so a retry with software processing succeeds.
  if (failures >= 2 || (failures == 1 && (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING))) return D3DERR_NOTAVAILABLE;
  auto* dev = new IDirect3DDevice9(this, focus);
  HRESULT hr = dev->Configure(params);
  if (FAILED(hr)) {
    // A device whose configuration failed is released, and the caller never receives it.
    dev->Release();
    return hr;
  }
  *device = dev;
  return D3D_OK;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // Any SDK version but D3D_SDK_VERSION, or the failure switch, gives null.
  if (sdkVersion != D3D_SDK_VERSION || video::Direct3DCreateFails()) return nullptr;
  return new IDirect3D9();
}

namespace video::test {

// Marks every live device Lost and scrambles its back buffer and default-pool textures and
// surfaces, so a test sees any picture that is used without being restored.
void LoseDevice() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (IDirect3DDevice9* dev : g_devices) {
    dev->state_ = IDirect3DDevice9::State::Lost;
    if (dev->backBuffer_) dev->backBuffer_->ForWrite().Scramble();
    for (IDirect3DTexture9* t : dev->textures_)
      if (t->level_->desc_.Pool == D3DPOOL_DEFAULT) t->level_->ForWrite().Scramble();
    for (IDirect3DSurface9* s : dev->surfaces_)
      if (s->desc_.Pool == D3DPOOL_DEFAULT) s->ForWrite().Scramble();
  }
}

// Lost devices become NotReset, after which a Reset that releases default resources brings them
// back to Working.
void AllowDeviceReset() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (IDirect3DDevice9* dev : g_devices)
    if (dev->state_ == IDirect3DDevice9::State::Lost) dev->state_ = IDirect3DDevice9::State::NotReset;
}

}  // namespace video::test
