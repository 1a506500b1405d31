/*
 * Emulates DirectDraw 7 on top of in-memory pixel buffers. A DirectDraw object tracks its
 * cooperative level, display mode and primary surface, and creates surfaces, palettes and clippers
 * that each hold a reference back to it. Surfaces copy, fill, flip, lock and hand out device
 * contexts on their PixelBuffer. Whenever a primary surface changes through a blit, flip, unlock
 * or DC release, its pixels go to the current presenter. Video-memory surfaces charge a shared
 * budget when created and refund it in their destructor. A registry of DirectDraw objects and
 * their surfaces, under one mutex, lets a test hook mark every video-memory surface lost.
 */
#include "platform/video/ddraw.h"

#include <algorithm>
#include <mutex>

#include "platform/video/clock.h"
#include "platform/video/gdi.h"
#include "platform/video/presenter.h"
#include "platform/video/window.h"
#include "platform/win/messages.h"

// Interface identifier that DirectDrawCreateEx requires; any other iid is rejected.
const GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

namespace {

// Every DirectDraw object alive, for the loss switch.
std::mutex g_ddrawMutex;
// Entries are added by the IDirectDraw7 constructor and removed by its destructor. The same mutex
// also guards each object's surfaces_ set and the clearing of primary_.
std::set<IDirectDraw7*> g_ddrawObjects;

// Bounds test only; an empty or inverted rect can still pass. For a 640x480 buffer, {0,0,640,480}
// passes and {0,0,641,480} fails.
bool RectInside(const RECT& r, const video::PixelBuffer& b) {
  return r.left >= 0 && r.top >= 0 && r.right <= b.Width() && r.bottom <= b.Height();
}

// Zero-width and inverted rects both count as empty, e.g. {10,0,10,5}.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Whole(const video::PixelBuffer& b) { return {0, 0, b.Width(), b.Height()}; }

// Holds a reference to the new object in the slot instead of the old one.
template <class T>
void Attach(T*& slot, T* object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

// Clears the whole struct first. P8 gets the palette-indexed flag and no channel masks. Other
// formats get their masks, and the alpha flag only when the format has an alpha mask.
void DescribeFormat(video::PixelFormat format, DDPIXELFORMAT* pf) {
  *pf = {};
  pf->dwSize = sizeof(DDPIXELFORMAT);
  pf->dwRGBBitCount = static_cast<DWORD>(video::BitsPerPixel(format));
  if (format == video::PixelFormat::P8) {
    pf->dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
    return;
  }
  video::ChannelMasks m = video::MasksOf(format);
  pf->dwFlags = DDPF_RGB | (m.alpha ? DDPF_ALPHAPIXELS : 0);
  pf->dwRBitMask = m.red;
  pf->dwGBitMask = m.green;
  pf->dwBBitMask = m.blue;
  pf->dwRGBAlphaBitMask = m.alpha;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Palette and clipper

IDirectDrawPalette::IDirectDrawPalette(IDirectDraw7* dd) : dd_(dd) { dd_->AddRef(); }
// Drops the reference taken in the constructor, so the DirectDraw object outlives every palette it
// created.
IDirectDrawPalette::~IDirectDrawPalette() { dd_->Release(); }

HRESULT IDirectDrawPalette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
  // The limit is written as count > 256 - start so start + count cannot wrap. Start 250 with count
  // 6 passes; count 7 is rejected. The flags argument is ignored.
  if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
  std::copy(entries_ + start, entries_ + start + count, entries);
  return DD_OK;
}

HRESULT IDirectDrawPalette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
  // Same bounds rule as GetEntries; entries outside the range keep their old values.
  if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
  std::copy(entries, entries + count, entries_ + start);
  return DD_OK;
}

IDirectDrawClipper::IDirectDrawClipper(IDirectDraw7* dd) : dd_(dd) { dd_->AddRef(); }
IDirectDrawClipper::~IDirectDrawClipper() { dd_->Release(); }

// A null window is accepted and clears the setting, after which FrontWindow falls back to the
// cooperative-level window.
HRESULT IDirectDrawClipper::SetHWnd(DWORD, HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return DDERR_INVALIDPARAMS;
  hwnd_ = hwnd;
  return DD_OK;
}

HRESULT IDirectDrawClipper::GetHWnd(HWND* hwnd) {
  if (!hwnd) return DDERR_INVALIDPARAMS;
  *hwnd = hwnd_;
  return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

IDirectDrawSurface7::IDirectDrawSurface7(IDirectDraw7* dd, DWORD caps, video::PixelBuffer pixels, size_t charged)
    : dd_(dd), caps_(caps), pixels_(std::move(pixels)), charged_(charged) {
  // Registration lets LoseSurfaces reach this surface. charged is the number of bytes the
  // destructor refunds, which is zero for system-memory and windowed primary surfaces.
  dd_->AddRef();
  std::lock_guard<std::mutex> lock(g_ddrawMutex);
  dd_->surfaces_.insert(this);
}

// Releases the owned back buffers, palette and clipper, and refunds the charge. Clearing primary_
// lets a new primary be created afterwards. dd_ is released last because the steps before it still
// dereference it.
IDirectDrawSurface7::~IDirectDrawSurface7() {
  if (dc_) DeleteDC(dc_);
  for (IDirectDrawSurface7* back : backBuffers_) back->Release();
  if (palette_) palette_->Release();
  if (clipper_) clipper_->Release();
  video::RefundVideoMemory(charged_);
  {
    std::lock_guard<std::mutex> lock(g_ddrawMutex);
    dd_->surfaces_.erase(this);
    if (dd_->primary_ == this) dd_->primary_ = nullptr;
  }
  dd_->Release();
}

// A window set on the attached clipper wins; otherwise the window from SetCooperativeLevel is
// used.
HWND IDirectDrawSurface7::FrontWindow() const {
  HWND hwnd = nullptr;
  if (clipper_) clipper_->GetHWnd(&hwnd);
  return hwnd ? hwnd : dd_->coopWindow_;
}

// Only a windowed primary is resized. Its buffer tracks the window's client size and is
// reallocated, with its contents lost, whenever that size changes. If GetClientRect fails, client
// stays all zero and the buffer becomes empty.
void IDirectDrawSurface7::FitFrontBuffer() {
  if (!windowedPrimary_) return;
  RECT client{0, 0, 0, 0};
  GetClientRect(FrontWindow(), &client);
  if (client.right != pixels_.Width() || client.bottom != pixels_.Height())
    pixels_ = video::PixelBuffer(client.right, client.bottom, pixels_.Format(), video::PitchPad());
}

void IDirectDrawSurface7::ShowIfPrimary() {
  // An empty buffer is skipped, e.g. a windowed primary whose window has no client area. The
  // palette goes to the presenter only when one is attached.
  if (!IsPrimary() || pixels_.Empty()) return;
  video::CurrentPresenter()->PresentPixels(pixels_, palette_ ? palette_->Entries() : nullptr);
}

// Shared by Blt and BltFast. Checks run in this order: lost, busy, rect, format, key. So a lost
// surface reports SURFACELOST even when its rect is also bad. A windowed primary skips the
// destination bounds check. The key range comes from the source surface's color key.
HRESULT IDirectDrawSurface7::CopyFrom(RECT d, IDirectDrawSurface7* src, RECT s, bool key) {
  if (lost_ || src->lost_) return DDERR_SURFACELOST;
  if (locked_ || src->locked_) return DDERR_SURFACEBUSY;
  if (IsEmpty(d) || IsEmpty(s) || !RectInside(s, src->pixels_)) return DDERR_INVALIDRECT;
  if (!windowedPrimary_ && !RectInside(d, pixels_)) return DDERR_INVALIDRECT;
  if (src->pixels_.Format() != pixels_.Format()) return DDERR_INVALIDPIXELFORMAT;
  if (key && !src->hasKey_) return DDERR_NOCOLORKEY;
  video::CopyRect(pixels_, d, src->pixels_, s, key, src->key_.dwColorSpaceLowValue, src->key_.dwColorSpaceHighValue);
  ShowIfPrimary();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Blt(RECT* dstRect, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) {
  // Both buffers are fitted first so Whole and the bounds checks see the current client size.
  FitFrontBuffer();
  RECT d = dstRect ? *dstRect : Whole(pixels_);
  // A windowed primary takes destination rects in desktop coordinates. With the client origin at
  // screen (100,50), {100,50,420,290} becomes {0,0,320,240}. A null rect already means the whole
  // client buffer and is not shifted.
  if (windowedPrimary_ && dstRect) {
    // Desktop coordinates: the front buffer is the window's client area.
    POINT origin{0, 0};
    ClientToScreen(FrontWindow(), &origin);
    d = {d.left - origin.x, d.top - origin.y, d.right - origin.x, d.bottom - origin.y};
  }
  if (flags & DDBLT_COLORFILL) {
    // A color fill needs fx for its color and ignores src.
    if (!fx) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (locked_) return DDERR_SURFACEBUSY;
    if (IsEmpty(d) || (!windowedPrimary_ && !RectInside(d, pixels_))) return DDERR_INVALIDRECT;
    // The fill color is cut to the pixel's bit width: 0xFF for 8 bpp, 0xFFFF for 16 bpp. 32 bpp is
    // handled separately because shifting 1u by 32 is undefined.
    uint32_t mask = video::BitsPerPixel(pixels_.Format()) == 32 ? 0xFFFFFFFFu
                                                                : (1u << video::BitsPerPixel(pixels_.Format())) - 1;
    pixels_.Fill(d.left, d.top, d.right - d.left, d.bottom - d.top, fx->dwFillColor & mask);
    ShowIfPrimary();
    return DD_OK;
  }
  if (!src) return DDERR_INVALIDPARAMS;
  src->FitFrontBuffer();
  RECT s = srcRect ? *srcRect : Whole(src->pixels_);
  return CopyFrom(d, src, s, (flags & DDBLT_KEYSRC) != 0);
}

// The destination rect has the source's size, placed at (x,y). Source {0,0,32,16} at x=10, y=20
// gives {10,20,42,36}. Unlike Blt, no screen-to-client shift is made.
HRESULT IDirectDrawSurface7::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect, DWORD trans) {
  if (!src) return DDERR_INVALIDPARAMS;
  FitFrontBuffer();
  src->FitFrontBuffer();
  RECT s = srcRect ? *srcRect : Whole(src->pixels_);
  LONG left = static_cast<LONG>(x), top = static_cast<LONG>(y);
  RECT d{left, top, left + (s.right - s.left), top + (s.bottom - s.top)};
  return CopyFrom(d, src, s, (trans & DDBLTFAST_SRCCOLORKEY) != 0);
}

HRESULT IDirectDrawSurface7::Flip(IDirectDrawSurface7*, DWORD) {
  // Only a surface created with back buffers can flip. Both arguments are ignored. Every back
  // buffer must be un-lost, not just the first.
  if (backBuffers_.empty()) return DDERR_NOTFLIPPABLE;
  if (lost_) return DDERR_SURFACELOST;
  for (IDirectDrawSurface7* back : backBuffers_)
    if (back->lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  // The nearest back buffer becomes the front; the old front goes to the end of the chain.
  video::PixelBuffer old = std::move(pixels_);
  pixels_ = std::move(backBuffers_[0]->pixels_);
  for (size_t i = 0; i + 1 < backBuffers_.size(); ++i) backBuffers_[i]->pixels_ = std::move(backBuffers_[i + 1]->pixels_);
  backBuffers_.back()->pixels_ = std::move(old);
  ShowIfPrimary();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) {
  if (!caps || !out) return DDERR_INVALIDPARAMS;
  // Only the first back buffer can be reached, and the caller receives its own reference.
  if (!(caps->dwCaps & DDSCAPS_BACKBUFFER) || backBuffers_.empty()) return DDERR_NOTFOUND;
  *out = backBuffers_[0];
  (*out)->AddRef();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetCaps(DDSCAPS2* caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = {};
  // Only dwCaps is filled; the other caps words stay zero.
  caps->dwCaps = caps_;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetPixelFormat(DDPIXELFORMAT* format) {
  if (!format) return DDERR_INVALIDPARAMS;
  DescribeFormat(pixels_.Format(), format);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  // Fitting first makes the reported size and pitch match the buffer Lock will hand out. The
  // caller's dwSize is kept and every other field is zeroed.
  FitFrontBuffer();
  DWORD size = desc->dwSize;
  *desc = {};
  desc->dwSize = size;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = static_cast<DWORD>(pixels_.Width());
  desc->dwHeight = static_cast<DWORD>(pixels_.Height());
  desc->lPitch = pixels_.Pitch();
  desc->dwBackBufferCount = static_cast<DWORD>(backBuffers_.size());
  desc->ddsCaps.dwCaps = caps_;
  DescribeFormat(pixels_.Format(), &desc->ddpfPixelFormat);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
  // Only whole-surface locks are supported; any non-null rect is rejected. Flags and event are
  // ignored.
  if (!desc || rect) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  // GetSurfaceDesc may reallocate a windowed primary, so Bits is read after it. The pointer stays
  // valid until something resizes or flips the buffer.
  GetSurfaceDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  desc->lpSurface = pixels_.Bits();
  // While locked_ is set, blits, flips, GetDC and a second Lock are refused.
  locked_ = true;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Unlock(RECT*) {
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  // Presenting on unlock makes direct CPU writes to a primary visible.
  ShowIfPrimary();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  // Only the source-blit key is supported. A null key clears it, so later keyed blits from this
  // surface return NOCOLORKEY.
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_UNSUPPORTED;
  hasKey_ = key != nullptr;
  if (key) key_ = *key;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!(flags & DDCKEY_SRCBLT) || !key) return DDERR_INVALIDPARAMS;
  if (!hasKey_) return DDERR_NOCOLORKEY;
  *key = key_;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetPalette(IDirectDrawPalette* palette) {
  Attach(palette_, palette);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetPalette(IDirectDrawPalette** palette) {
  if (!palette) return DDERR_INVALIDPARAMS;
  *palette = palette_;
  if (!palette_) return DDERR_NOTFOUND;
  palette_->AddRef();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetClipper(IDirectDrawClipper* clipper) {
  Attach(clipper_, clipper);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetDC(HDC* dc) {
  if (!dc) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  // Without its own palette, an 8-bit surface borrows the primary's palette. The DC copies the
  // entries now, so later palette changes do not reach an open DC.
  IDirectDrawPalette* palette = palette_ ? palette_ : (dd_->primary_ ? dd_->primary_->palette_ : nullptr);
  dc_ = video::CreatePixelsDC(&pixels_, palette ? palette->Entries() : nullptr);
  // The surface counts as locked until ReleaseDC, which blocks blits and Lock meanwhile.
  locked_ = true;
  *dc = dc_;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::ReleaseDC(HDC dc) {
  // Only the DC this surface handed out is accepted.
  if (!dc_ || dc != dc_) return DDERR_INVALIDPARAMS;
  DeleteDC(dc_);
  dc_ = nullptr;
  locked_ = false;
  ShowIfPrimary();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::IsLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

// Clears the lost flag on this surface and its back buffers. The pixels stay as Lose left them, so
// the caller must redraw.
HRESULT IDirectDrawSurface7::Restore() {
  lost_ = false;
  for (IDirectDrawSurface7* back : backBuffers_) back->lost_ = false;
  return DD_OK;
}

void IDirectDrawSurface7::Lose() {
  // System-memory surfaces are never lost. Video-memory ones are flagged and their contents
  // scrambled.
  if (!InVideoMemory()) return;
  lost_ = true;
  pixels_.Scramble();
}

// ---------------------------------------------------------------------------------------------
// The DirectDraw object

IDirectDraw7::IDirectDraw7() {
  // Registration lets LoseSurfaces walk this object's surfaces.
  std::lock_guard<std::mutex> lock(g_ddrawMutex);
  g_ddrawObjects.insert(this);
}

IDirectDraw7::~IDirectDraw7() {
  // Gives up full-screen if this object holds it; LeaveExclusive ignores any other owner.
  video::LeaveExclusive(this);
  std::lock_guard<std::mutex> lock(g_ddrawMutex);
  g_ddrawObjects.erase(this);
}

// A mode set by SetDisplayMode applies only while modeSet_ is true; otherwise the desktop mode
// applies.
video::DisplayMode IDirectDraw7::Mode() const { return modeSet_ ? mode_ : video::DesktopMode(); }

HRESULT IDirectDraw7::SetCooperativeLevel(HWND hwnd, DWORD flags) {
  bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
  // FULLSCREEN and EXCLUSIVE must come together. Without them NORMAL is required, and full screen
  // also needs a valid window.
  if (fullScreen != ((flags & DDSCL_EXCLUSIVE) != 0)) return DDERR_INVALIDPARAMS;
  if (!fullScreen && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  if (hwnd && !IsWindow(hwnd)) return DDERR_INVALIDPARAMS;
  if (fullScreen && !hwnd) return DDERR_INVALIDPARAMS;
  coopWindow_ = hwnd;
  coopFlags_ = flags;
  // Entering uses Mode(), so any display mode set earlier is kept. Leaving clears modeSet_, so
  // Mode() falls back to the desktop.
  if (fullScreen) {
    video::EnterExclusive(this, Mode());
  } else {
    modeSet_ = false;
    video::LeaveExclusive(this);
  }
  return DD_OK;
}

HRESULT IDirectDraw7::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD) {
  // Needs exclusive mode. Only depths that FormatForDepth knows (8, 16, 32) and sizes of 1 to 8192
  // are accepted.
  if (!Exclusive()) return DDERR_NOEXCLUSIVEMODE;
  video::PixelFormat format;
  if (width == 0 || height == 0 || width > 8192 || height > 8192 || !video::FormatForDepth(static_cast<int>(bpp), &format))
    return DDERR_INVALIDMODE;
  if (!video::RefreshSupported(static_cast<int>(refresh))) return DDERR_INVALIDMODE;
  // A refresh of 0 takes the desktop rate. SetDisplayMode(640,480,16,0) on a 60 Hz desktop stores
  // 640x480x16 at 60.
  mode_ = {static_cast<int>(width), static_cast<int>(height), static_cast<int>(bpp),
           refresh ? static_cast<int>(refresh) : video::DesktopMode().refresh};
  modeSet_ = true;
  video::EnterExclusive(this, mode_);
  return DD_OK;
}

HRESULT IDirectDraw7::RestoreDisplayMode() {
  // Back to the desktop mode; full-screen is re-entered at that mode only if this object is still
  // exclusive.
  modeSet_ = false;
  if (Exclusive()) video::EnterExclusive(this, Mode());
  return DD_OK;
}

HRESULT IDirectDraw7::GetDisplayMode(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  video::DisplayMode m = Mode();
  // FormatForDepth leaves this default when the depth is unknown, so a 24-bit desktop is described
  // as X8R8G8B8.
  video::PixelFormat format = video::PixelFormat::X8R8G8B8;
  video::FormatForDepth(m.bpp, &format);
  DWORD size = desc->dwSize;
  *desc = {};
  desc->dwSize = size;
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc->dwWidth = static_cast<DWORD>(m.width);
  desc->dwHeight = static_cast<DWORD>(m.height);
  desc->dwRefreshRate = static_cast<DWORD>(m.refresh);
  DescribeFormat(format, &desc->ddpfPixelFormat);
  return DD_OK;
}

HRESULT IDirectDraw7::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, void*) {
  if (!desc || !out || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Surfaces need a cooperative level first. Their pixel format follows the current mode's depth,
  // whichever kind is created.
  if (!coopFlags_) return DDERR_NOCOOPERATIVELEVELSET;
  video::DisplayMode mode = Mode();
  video::PixelFormat format;
  if (!video::FormatForDepth(mode.bpp, &format)) return DDERR_INVALIDPIXELFORMAT;
  DWORD caps = desc->ddsCaps.dwCaps;
  int pad = video::PitchPad();

  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    // A windowed primary starts 0x0 and is fitted to the window at once. It is never charged, so
    // it cannot run out of video memory. Flip chains need exclusive mode.
    if (!Exclusive()) {
      if (caps & (DDSCAPS_FLIP | DDSCAPS_COMPLEX)) return DDERR_NOEXCLUSIVEMODE;
      auto* s = new IDirectDrawSurface7(this, caps | DDSCAPS_VIDEOMEMORY | DDSCAPS_FRONTBUFFER,
                                        video::PixelBuffer(0, 0, format, pad), 0);
      s->windowedPrimary_ = true;
      s->FitFrontBuffer();
      primary_ = s;
      *out = s;
      return DD_OK;
    }
    int backs = 0;
    if (caps & DDSCAPS_FLIP) {
      // A flip chain needs COMPLEX, an explicit back-buffer count, and a count from 1 to 3.
      if (!(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount < 1 ||
          desc->dwBackBufferCount > 3)
        return DDERR_INVALIDPARAMS;
      backs = static_cast<int>(desc->dwBackBufferCount);
    }
    // A throwaway buffer measures one full-screen buffer, including pitch padding.
    size_t bytes = video::PixelBuffer(mode.width, mode.height, format, pad).SizeBytes();
    // The whole chain is charged in one step, so nothing is allocated when it does not fit. With
    // two back buffers, three buffers' bytes are charged. Each of the three surfaces records one
    // buffer's bytes, so the refunds add back to the charge.
    if (!video::ChargeVideoMemory(bytes * (backs + 1))) return DDERR_OUTOFVIDEOMEMORY;
    auto* primary = new IDirectDrawSurface7(this, caps | DDSCAPS_VIDEOMEMORY | DDSCAPS_FRONTBUFFER,
                                            video::PixelBuffer(mode.width, mode.height, format, pad), bytes);
    // Back buffers are owned by the primary and released in its destructor. They lack FRONTBUFFER
    // and never become primary_.
    for (int i = 0; i < backs; ++i)
      primary->backBuffers_.push_back(new IDirectDrawSurface7(
          this, DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY,
          video::PixelBuffer(mode.width, mode.height, format, pad), bytes));
    primary_ = primary;
    *out = primary;
    return DD_OK;
  }

  // Offscreen surfaces need an explicit width and height, each from 1 to 16384.
  if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 || desc->dwHeight == 0 ||
      desc->dwWidth > 16384 || desc->dwHeight > 16384)
    return DDERR_INVALIDPARAMS;
  video::PixelBuffer pixels(static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight), format, pad);
  size_t charged = 0;
  // System memory is never charged and VIDEOMEMORY is stripped. Anything else is charged and
  // marked as video memory, even when the caller asked for neither.
  if (caps & DDSCAPS_SYSTEMMEMORY) {
    caps &= ~DDSCAPS_VIDEOMEMORY;
  } else {
    if (!video::ChargeVideoMemory(pixels.SizeBytes())) return DDERR_OUTOFVIDEOMEMORY;
    charged = pixels.SizeBytes();
    caps |= DDSCAPS_VIDEOMEMORY;
  }
  auto* s = new IDirectDrawSurface7(this, caps, std::move(pixels), charged);
  // A source color key in the descriptor is applied as if set through SetColorKey.
  if (desc->dwFlags & DDSD_CKSRCBLT) s->SetColorKey(DDCKEY_SRCBLT, &desc->ddckCKSrcBlt);
  *out = s;
  return DD_OK;
}

HRESULT IDirectDraw7::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out, void*) {
  // Only 8-bit palettes are made, and all 256 entries are read from the caller's array.
  if (!out || !entries || !(flags & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
  auto* p = new IDirectDrawPalette(this);
  p->SetEntries(0, 0, 256, entries);
  *out = p;
  return DD_OK;
}

HRESULT IDirectDraw7::CreateClipper(DWORD, IDirectDrawClipper** out, void*) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = new IDirectDrawClipper(this);
  return DD_OK;
}

// Succeeds without doing anything.
HRESULT IDirectDraw7::FlipToGDISurface() { return DD_OK; }

HRESULT IDirectDraw7::GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) {
  // Sizes over 32 bits are reported as 0xFFFFFFFF; an 8 GiB total reads as that value. Either out
  // pointer may be null.
  auto clamp = [](size_t v) { return static_cast<DWORD>(std::min<size_t>(v, 0xFFFFFFFFu)); };
  if (total) *total = clamp(video::VideoMemoryTotal());
  if (free) *free = clamp(video::VideoMemoryFree());
  return DD_OK;
}

HRESULT IDirectDraw7::GetMonitorFrequency(DWORD* hz) {
  if (!hz) return DDERR_INVALIDPARAMS;
  *hz = static_cast<DWORD>(Mode().refresh);
  return DD_OK;
}

HRESULT IDirectDraw7::WaitForVerticalBlank(DWORD, HANDLE) {
  // The first call has no earlier blank to pace from. Later calls pass the last blank time so
  // WaitVBlank can measure from it.
  lastVBlank_ = video::WaitVBlank(Mode().refresh, hadVBlank_ ? &lastVBlank_ : nullptr);
  hadVBlank_ = true;
  return DD_OK;
}

HRESULT DirectDrawCreateEx(GUID*, void** out, const GUID& iid, void*) {
  // Only IID_IDirectDraw7 is accepted; the driver GUID is ignored.
  if (!out || !(iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
  *out = new IDirectDraw7();
  return DD_OK;
}

namespace video::test {
// Holds the registry mutex for the whole walk, so surfaces cannot be created or destroyed during
// it. Only video-memory surfaces change.
void LoseSurfaces() {
  std::lock_guard<std::mutex> lock(g_ddrawMutex);
  for (IDirectDraw7* dd : g_ddrawObjects)
    for (IDirectDrawSurface7* s : dd->surfaces_) s->Lose();
}
}  // namespace video::test
