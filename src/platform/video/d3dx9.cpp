/*
 * Implements the D3DX helpers over the Direct3D layer. Textures are sized to the device's caps,
 * then the level-0 surface's pixel buffer is filled from a decoded bitmap by converting each row
 * into the texel format. Sprites only track whether a batch is open and whether the device is
 * lost. Fonts measure or draw newline-separated text through a text face, blending coverage into
 * render target 0 through a span sink. Sprites and fonts hold a device reference from construction
 * to destruction, and a test switch makes font creation fail.
 */
#include "platform/video/d3dx9.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/fontface.h"

#include "platform/video/bmp.h"

namespace {
// Smallest power of two not below n: 100 gives 128, while 0 and 1 give 1.
UINT NextPow2(UINT n) {
  UINT p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The top-left w x h pixels of the picture into the texture's format, the colour key's pixels made
// transparent (0). A paletted picture goes through a table of its packed colours, made once; each
// row is gathered and then stored in the texel size.
void ConvertPicture(const video::BmpImage& image, video::PixelBuffer& pixels, int w, int h, D3DCOLOR colorKey) {
  const video::PixelFormat pf = pixels.Format();
  // A colour key of 0 turns keying off; a matching colour packs to 0 whatever the format.
  const auto pack = [&](uint32_t argb) { return colorKey != 0 && argb == colorKey ? 0u : video::PackArgb(pf, argb); };
  uint32_t table[256];
  // Indexes of 1, 4 and 8 bits all look up this table, so each palette colour is packed once
  // rather than per pixel.
  if (image.bitCount <= 8)
    for (size_t i = 0; i < 256; ++i) {
      const RGBQUAD* c = i < image.colors.size() ? &image.colors[i] : nullptr;
      // An index past the colour table is black.
      table[i] = pack(c ? 0xFF000000u | uint32_t(c->rgbRed) << 16 | uint32_t(c->rgbGreen) << 8 | c->rgbBlue
                        : 0xFF000000u);
    }
  // A negative width gives an empty row, so no loop below runs.
  std::vector<uint32_t> row(static_cast<size_t>(std::max(w, 0)));
  const int bytes = video::BytesPerPixel(pf);
  // Rows shorter than the pitch by a page or more would leave pages untouched: those stay unmapped.
  if (h > 0 && pixels.Pitch() - w * bytes < 4096)
    pixels.PrefaultRows(0, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = image.RowFromTop(y);
    if (image.bitCount == 8) {
      for (int x = 0; x < w; ++x) row[x] = table[src[x]];
    } else if (image.bitCount < 8) {
      for (int x = 0; x < w; ++x) row[x] = table[image.IndexAt(x, y)];
    } else {
      // For 24- and 32-bit pictures the step is 3 or 4; bytes are read as blue, green, red, any
      // fourth byte is ignored and alpha is always opaque.
      const int step = image.bitCount / 8;
      for (int x = 0; x < w; ++x, src += step)
        row[x] = pack(0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0]);
    }
    uint8_t* out = pixels.Row(y);
    // Packed values already hold the texel's bits, so 4-byte rows copy whole; 2-byte texels take
    // the low 16 bits of each value.
    if (bytes == 4) {
      std::memcpy(out, row.data(), static_cast<size_t>(w) * 4);
    } else if (bytes == 2) {
      for (int x = 0; x < w; ++x) {
        const uint16_t v = static_cast<uint16_t>(row[x]);
        std::memcpy(out + 2 * x, &v, 2);
      }
    } else {
      for (int x = 0; x < w; ++x) pixels.Set(x, y, row[x]);
    }
  }
}
}  // namespace

// mipLevels is unnamed and ignored: one level is always made.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps;
  if (FAILED(device->GetDeviceCaps(&caps))) return D3DERR_INVALIDCALL;
  if (width == 0) width = 256;
  if (height == 0) height = 256;
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    width = NextPow2(width);
    height = NextPow2(height);
  }
  // Example: 300x100 on a device needing both powers of two and squares becomes 512x128, then
  // 512x512, then is cut to the caps' maxima.
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) width = height = std::max(width, height);
  width = std::min<UINT>(width, caps.MaxTextureWidth);
  height = std::min<UINT>(height, caps.MaxTextureHeight);
  return device->CreateTexture(width, height, 1, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD, DWORD,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                     IDirect3DTexture9** texture) {
  if (!device || !file || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  video::BmpImage image;
  // Any load failure is reported as D3DXERR_INVALIDDATA; filter, mip filter and palette are not
  // used.
  if (!video::LoadBmpFile(file, &image)) return D3DXERR_INVALIDDATA;
  return D3DXCreateTextureFromBmp(device, image, width, height, mipLevels, usage, format, pool, colorKey, info,
                                  texture);
}

HRESULT D3DXCreateTextureFromBmp(IDirect3DDevice9* device, const video::BmpImage& image, UINT width, UINT height,
                                 UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DCOLOR colorKey,
                                 D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // The picture size is only the request and is still fitted: 640x480 on a power-of-two device
  // gives 1024x512.
  if (width == 0 || width == D3DX_DEFAULT) width = static_cast<UINT>(image.width);
  if (height == 0 || height == D3DX_DEFAULT) height = static_cast<UINT>(image.height);
  HRESULT hr = D3DXCreateTexture(device, width, height, mipLevels, usage, format, pool, texture);
  if (FAILED(hr)) return hr;
  IDirect3DSurface9* level = nullptr;
  (*texture)->GetSurfaceLevel(0, &level);
  video::PixelBuffer& pixels = video::SurfacePixels(level);
  level->Release();
  // Only the overlap of picture and texture is converted, so a texture cut to the device maximum
  // drops the picture's right and bottom.
  ConvertPicture(image, pixels, std::min(image.width, pixels.Width()), std::min(image.height, pixels.Height()),
                 colorKey);
  // Reports the picture's size, not the texture's, with depth and mip levels of 1.
  if (info) *info = {static_cast<UINT>(image.width), static_cast<UINT>(image.height), 1, 1, format};
  return D3D_OK;
}

ID3DXSprite::ID3DXSprite(IDirect3DDevice9* device) : device_(device) { device_->AddRef(); }
ID3DXSprite::~ID3DXSprite() { device_->Release(); }

HRESULT ID3DXSprite::Begin(DWORD) {
  // A second Begin without End fails, as does Begin between OnLostDevice and OnResetDevice.
  if (begun_ || lost_) return D3DERR_INVALIDCALL;
  begun_ = true;
  return D3D_OK;
}

HRESULT ID3DXSprite::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  begun_ = false;
  return D3D_OK;
}

HRESULT ID3DXSprite::OnLostDevice() {
  // Losing the device also closes any open batch, so no End is needed before the reset.
  begun_ = false;
  lost_ = true;
  return D3D_OK;
}

HRESULT ID3DXSprite::OnResetDevice() {
  lost_ = false;
  return D3D_OK;
}

HRESULT ID3DXSprite::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = device_;
  // The caller gets its own reference and must release it.
  device_->AddRef();
  return D3D_OK;
}

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
  if (!device || !sprite) return D3DERR_INVALIDCALL;
  *sprite = new ID3DXSprite(device);
  return D3D_OK;
}

namespace {
// Atomic so the test switch can be flipped from any thread.
std::atomic<bool> g_failFont{false};

// Blends the colour with coverage x alpha over the render target.
class TargetSink final : public text::SpanSink {
 public:
  TargetSink(video::PixelBuffer& out, D3DCOLOR color) : out_(out), color_(color), alpha_(color >> 24) {
    // solid_ is the colour packed fully opaque, written unblended where effective alpha reaches
    // 255.
    solid_ = video::PackArgb(out.Format(), color | 0xFF000000u);
  }
  void Span(int x, int y, const uint8_t* coverage, int count) override {
    if (y < 0 || y >= out_.Height()) return;
    // Clips the span to the row: x = -3, count 10, width 5 gives i from 3 to 7, columns 0 to 4.
    const int from = std::max(0, -x), to = std::min(count, out_.Width() - x);
    if (out_.Format() == video::PixelFormat::X8R8G8B8 || out_.Format() == video::PixelFormat::A8R8G8B8) {
      // An X8R8G8B8 target has its top byte forced to 0xFF before and after blending; A8R8G8B8
      // blends the stored alpha too.
      const uint32_t opaque = out_.Format() == video::PixelFormat::X8R8G8B8 ? 0xFF000000u : 0u;
      uint32_t* row = reinterpret_cast<uint32_t*>(out_.Row(y)) + x;
      for (int i = from; i < to; ++i) {
        if (!coverage[i]) continue;
        // Effective alpha: coverage 128 with colour alpha 255 gives 128; only full coverage at
        // alpha 255 reaches 255.
        uint32_t a = coverage[i] * alpha_ / 255;
        row[i] = a == 255 ? solid_ : Blend(a, row[i] | opaque) | opaque;
      }
      return;
    }
    for (int i = from; i < to; ++i) {
      int px = x + i;
      if (!coverage[i]) continue;
      uint32_t a = coverage[i] * alpha_ / 255;
      if (a == 255) {
        out_.Set(px, y, solid_);
        continue;
      }
      // Other formats unpack to ARGB, blend and repack one pixel at a time.
      out_.Set(px, y, video::PackArgb(out_.Format(), Blend(a, video::UnpackArgb(out_.Format(), out_.Get(px, y)))));
    }
  }

 private:
  // The colour with alpha a over the ARGB pixel d, on all four channels: (s a + d (255 - a)) / 255,
  // rounded down, two channels at a time in 16-bit lanes (a lane's sum stays below 65281, and
  // (x + 1 + (x >> 8)) >> 8 is x / 255 there).
  uint32_t Blend(uint32_t a, uint32_t d) const {
    const uint32_t s = (color_ & 0x00FFFFFFu) | a << 24;
    const auto lanes = [a](uint32_t sl, uint32_t dl) {
      const uint32_t x = sl * a + dl * (255 - a);
      // Example: x = 255 x 255 = 65025 gives (65025 + 1 + 254) >> 8 = 255.
      return ((x + 0x00010001u + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    return lanes(s & 0x00FF00FFu, d & 0x00FF00FFu) | lanes(s >> 8 & 0x00FF00FFu, d >> 8 & 0x00FF00FFu) << 8;
  }

  video::PixelBuffer& out_;
  D3DCOLOR color_;
  uint32_t alpha_;
  uint32_t solid_ = 0;
};
}  // namespace

namespace video::test {
void FailD3DXCreateFont(bool on) { g_failFont = on; }
}  // namespace video::test

ID3DXFont::ID3DXFont(IDirect3DDevice9* device, std::shared_ptr<const text::Face> face)
    : device_(device), face_(std::move(face)) {
  device_->AddRef();
}
ID3DXFont::~ID3DXFont() { device_->Release(); }

HRESULT ID3DXFont::OnLostDevice() {
  lost_ = true;
  return D3D_OK;
}

HRESULT ID3DXFont::OnResetDevice() {
  lost_ = false;
  return D3D_OK;
}

int ID3DXFont::DrawTextA(ID3DXSprite*, const char* text, int count, RECT* rect, DWORD format, D3DCOLOR color) {
  if (!text || !rect) return 0;
  // Any negative count means the text runs to its terminator.
  size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  const int line = face_->CellHeight();
  int width = 0, lines = 0;
  for (size_t start = 0;;) {
    // The search is bounded by n, so with an explicit count the text needs no terminator.
    const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', n - start));
    size_t end = nl ? static_cast<size_t>(nl - text) : n;
    if (format & DT_CALCRECT) width = std::max(width, face_->Measure(text + start, end - start));
    // Each '\n' adds a line, so "ab\n" counts two lines, the second empty.
    ++lines;
    if (!nl) break;
    start = end + 1;
  }
  if (format & DT_CALCRECT) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + lines * line;
    // Height is lines times cell height, e.g. two lines of a 16-pixel cell give 32.
    return lines * line;
  }
  // Measuring above still works while the device is lost; drawing returns 0.
  if (lost_) return 0;
  IDirect3DSurface9* target = nullptr;
  if (FAILED(device_->GetRenderTarget(0, &target)) || !target) return 0;
  TargetSink sink(video::SurfacePixels(target), color);
  int y = rect->top;
  for (size_t start = 0;; y += line) {
    const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', n - start));
    size_t end = nl ? static_cast<size_t>(nl - text) : n;
    // Lines step down by the cell height from the rectangle's top-left; its right and bottom are
    // not used, and the sprite is ignored.
    face_->Draw(text + start, end - start, rect->left, y, text::Rendering::Coverage, sink);
    if (!nl) break;
    start = end + 1;
  }
  // Releases the reference GetRenderTarget added.
  target->Release();
  return lines * line;
}

HRESULT D3DXCreateFontIndirectA(IDirect3DDevice9* device, const D3DXFONT_DESCA* desc, ID3DXFont** font) {
  if (!device || !desc || !font) return D3DERR_INVALIDCALL;
  *font = nullptr;
  if (g_failFont) return E_OUTOFMEMORY;
  // FaceName need not be terminated, so its length is bounded by the 32-byte array.
  std::string face(desc->FaceName, strnlen(desc->FaceName, sizeof desc->FaceName));
  // Only the magnitude of Height is used: -16 and 16 open the same size.
  int height = desc->Height < 0 ? -desc->Height : desc->Height;
  *font = new ID3DXFont(device, text::OpenFace(face, height, static_cast<int>(desc->Width)));
  return D3D_OK;
}
