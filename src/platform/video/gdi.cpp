/*
 * A minimal GDI in which heap structs double as handles. Device contexts and GDI objects are
 * registered in sets under one mutex, so unknown or deleted handles are refused before use. Memory
 * DCs hold a bitmap loaded from a BMP file. Pixel DCs wrap a surface's PixelBuffer with a copy of
 * its palette. StretchBlt and BitBlt copy from a memory DC's bitmap into a pixel DC, converting
 * each color. A font selected into a DC lets TextOutA draw 1-bit glyphs and GetTextExtentPoint32A
 * measure text.
 */
#include "platform/video/gdi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/text/fontface.h"
#include "platform/video/display.h"
#include "platform/win/messages.h"

struct HDC__ {
  HWND hwnd = nullptr;
  bool memory = false;                  // a memory device context
  HGDIOBJ selected = nullptr;           // its bitmap
  // Borrowed from the surface and never freed by this code; it must outlive the DC.
  video::PixelBuffer* pixels = nullptr;  // a surface's pixels
  bool hasPalette = false;
  // A copy taken at creation; only meaningful when hasPalette is set.
  PALETTEENTRY palette[256] = {};
  HGDIOBJ font = nullptr;
  COLORREF textColor = 0;
  int bkMode = OPAQUE;
};

struct HGDIOBJ__ {
  video::BmpImage image;
  // Set only for fonts; a null font marks the object as a bitmap.
  std::shared_ptr<const text::Face> font;  // set for a font
};

namespace {
std::mutex g_gdiMutex;
std::set<HDC> g_dcs;
std::set<HGDIOBJ> g_gdiObjects;

bool Live(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  return object && g_gdiObjects.count(object);
}
}  // namespace

namespace {
HDC Register(HDC dc) {
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  g_dcs.insert(dc);
  return dc;
}

bool LiveDC(HDC dc) {
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  return dc && g_dcs.count(dc);
}

BOOL Unregister(HDC dc) {
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  // A handle that is not registered, including one already deleted, returns FALSE and is not freed
  // again.
  if (!g_dcs.erase(dc)) return FALSE;
  delete dc;
  return TRUE;
}
}  // namespace

HDC GetDC(HWND hwnd) {
  // A null window is allowed; a non-null one must exist.
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HDC dc = new HDC__;
  dc->hwnd = hwnd;
  return Register(dc);
}

int ReleaseDC(HWND, HDC hdc) { return Unregister(hdc); }

HDC CreateCompatibleDC(HDC) {
  HDC dc = new HDC__;
  dc->memory = true;
  return Register(dc);
}

BOOL DeleteDC(HDC hdc) { return Unregister(hdc); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (!LiveDC(hdc) || !Live(object)) return nullptr;
  // Fonts can be selected into any live DC. Bitmaps go only into memory DCs. Each call returns the
  // previous selection of that kind.
  if (object->font) {
    HGDIOBJ old = hdc->font;
    hdc->font = object;
    return old;
  }
  if (!hdc->memory) return nullptr;
  HGDIOBJ old = hdc->selected;
  hdc->selected = object;
  return old;
}

namespace video {

uint32_t GdiPixel(PixelFormat format, uint32_t argb, const PALETTEENTRY* palette) {
  switch (format) {
    // Picks the palette entry nearest by squared RGB distance. The first entry wins on ties, and
    // the search stops at an exact match. Without a palette the result is index 0.
    case PixelFormat::P8: {
      if (!palette) return 0;
      int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
      int best = 0, bestDistance = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        int dr = palette[i].peRed - r, dg = palette[i].peGreen - g, db = palette[i].peBlue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
          best = i;
          bestDistance = d;
          if (d == 0) break;
        }
      }
      return static_cast<uint32_t>(best);
    }
    case PixelFormat::R5G6B5: return PackArgb(format, argb);
    case PixelFormat::X1R5G5B5:
    // The top bit of 15-bit pixels is always cleared.
    case PixelFormat::A1R5G5B5: return PackArgb(format, argb) & 0x7FFF;
    case PixelFormat::X8R8G8B8:
    // Alpha is dropped, leaving 0x00RRGGBB.
    case PixelFormat::A8R8G8B8: return argb & 0x00FFFFFF;
  }
  return 0;
}

HDC CreatePixelsDC(PixelBuffer* pixels, const PALETTEENTRY* palette) {
  HDC dc = new HDC__;
  dc->pixels = pixels;
  if (palette) {
    dc->hasPalette = true;
    // Copies all 256 entries, so the caller's palette may change or go away afterwards.
    std::memcpy(dc->palette, palette, sizeof dc->palette);
  }
  return Register(dc);
}

}  // namespace video

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  // Only SRCCOPY from a memory DC with a live bitmap into a surface-backed DC succeeds.
  if (rop != SRCCOPY || !LiveDC(dst) || !LiveDC(src) || !dst->pixels || !src->memory || !Live(src->selected))
    return FALSE;
  const video::BmpImage& image = src->selected->image;
  video::PixelBuffer& out = *dst->pixels;
  // A zero size on either side succeeds and draws nothing.
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
  // A negative size mirrors that axis: drawing starts at the given edge and steps backwards.
  int cols = w < 0 ? -w : w, rows = h < 0 ? -h : h;
  int stepX = w < 0 ? -1 : 1, stepY = h < 0 ? -1 : 1;
  int srcCols = sw < 0 ? -sw : sw, srcRows = sh < 0 ? -sh : sh;
  int srcStepX = sw < 0 ? -1 : 1, srcStepY = sh < 0 ? -1 : 1;
  const PALETTEENTRY* palette = dst->hasPalette ? dst->palette : nullptr;
  std::unordered_map<uint32_t, uint32_t> converted;
  for (int j = 0; j < rows; ++j) {
    int dy = y + stepY * j;
    // Nearest-neighbour scaling: with rows 4 and srcRows 2, j = 0..3 reads source rows sy, sy,
    // sy+1, sy+1. The 64-bit product keeps large sizes from overflowing.
    int from = sy + srcStepY * static_cast<int>(static_cast<int64_t>(j) * srcRows / rows);
    // Pixels outside the destination or the bitmap are skipped, which clips the copy on both
    // sides.
    if (dy < 0 || dy >= out.Height() || from < 0 || from >= image.height) continue;
    for (int k = 0; k < cols; ++k) {
      int dx = x + stepX * k;
      int fromX = sx + srcStepX * static_cast<int>(static_cast<int64_t>(k) * srcCols / cols);
      if (dx < 0 || dx >= out.Width() || fromX < 0 || fromX >= image.width) continue;
      uint32_t argb = image.ArgbAt(fromX, from);
      auto it = converted.find(argb);
      // Each distinct color is converted once; palette matching is a 256-entry search.
      if (it == converted.end()) it = converted.emplace(argb, video::GdiPixel(out.Format(), argb, palette)).first;
      out.Set(dx, dy, it->second);
    }
  }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

// Depth and resolution come from the desktop even during exclusive mode; only the refresh rate
// follows the current mode.
int GetDeviceCaps(HDC hdc, int index) {
  {
    std::lock_guard<std::mutex> lock(g_gdiMutex);
    if (!g_dcs.count(hdc)) return 0;
  }
  video::DisplayMode desktop = video::DesktopMode();
  switch (index) {
    case BITSPIXEL: return desktop.bpp;
    case HORZRES: return desktop.width;
    case VERTRES: return desktop.height;
    case VREFRESH: return video::CurrentMode().refresh;
    default: return 0;
  }
}

HANDLE LoadImageA(HINSTANCE, const char* name, UINT type, int, int, UINT flags) {
  // Only bitmaps loaded from a file are supported.
  if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
  auto* object = new HGDIOBJ__;
  if (!video::LoadBmpFile(name, &object->image)) {
    // errno is saved across the delete, which could change it.
    const int error = errno;  // why, for the caller
    delete object;
    errno = error;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  g_gdiObjects.insert(object);
  return object;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  // Font objects and dead handles return 0.
  if (!Live(object) || !out || object->font) return 0;
  video::BmpImage& img = object->image;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = img.width;
  bm.bmHeight = img.height;
  bm.bmWidthBytes = img.stride;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(img.bitCount);
  // Points into the image's own storage, valid until DeleteObject.
  bm.bmBits = img.bits.data();
  // The size argument picks the struct written; any size other than BITMAP or DIBSECTION returns
  // 0.
  if (size == static_cast<int>(sizeof(BITMAP))) {
    std::memcpy(out, &bm, sizeof bm);
    return sizeof bm;
  }
  if (size == static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = img.width;
    ds.dsBmih.biHeight = img.height;
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = static_cast<WORD>(img.bitCount);
    ds.dsBmih.biCompression = BI_RGB;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(img.bits.size());
    ds.dsBmih.biClrUsed = static_cast<DWORD>(img.colors.size());
    std::memcpy(out, &ds, sizeof ds);
    return sizeof ds;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  if (!g_gdiObjects.erase(object)) return FALSE;
  delete object;
  return TRUE;
}

UINT GetDIBColorTable(HGDIOBJ bitmap, UINT start, UINT count, RGBQUAD* colors) {
  if (!Live(bitmap) || !colors) return 0;
  const auto& table = bitmap->image.colors;
  UINT n = 0;
  // Copies at most count entries from start; a start past the table returns 0.
  for (UINT i = start; i < table.size() && n < count; ++i) colors[n++] = table[i];
  return n;
}

namespace video {
const BmpImage* BitmapImage(HGDIOBJ bitmap) { return Live(bitmap) ? &bitmap->image : nullptr; }
}  // namespace video

HFONT CreateFontA(int height, int width, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const char* face) {
  auto* object = new HGDIOBJ__;
  // Negative sizes count by their magnitude, and a null face name becomes an empty name. All other
  // arguments are ignored.
  object->font = text::OpenFace(face ? face : "", height < 0 ? -height : height, width < 0 ? -width : width);
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  g_gdiObjects.insert(object);
  return object;
}

int SetBkMode(HDC hdc, int mode) {
  if (!LiveDC(hdc)) return 0;
  int old = hdc->bkMode;
  hdc->bkMode = mode;
  return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // An invalid DC returns 0xFFFFFFFF, since 0 is a valid previous color.
  if (!LiveDC(hdc)) return 0xFFFFFFFF;
  COLORREF old = hdc->textColor;
  hdc->textColor = color;
  return old;
}

namespace {
// Writes one pixel value wherever a glyph covers at least half a pixel.
class PixelSink final : public text::SpanSink {
 public:
  PixelSink(video::PixelBuffer& out, uint32_t pixel) : out_(out), pixel_(pixel) {}
  void Span(int x, int y, const uint8_t* coverage, int count) override {
    if (y < 0 || y >= out_.Height()) return;
    // Clips the span to the buffer. For a 640-wide buffer, x = -3 with count 10 starts at i = 3,
    // and x = 635 stops before i = 5.
    int from = std::max(0, -x), to = std::min(count, out_.Width() - x);
    // 32-bit rows are written directly; other formats go through Set.
    if (out_.Format() == video::PixelFormat::X8R8G8B8 || out_.Format() == video::PixelFormat::A8R8G8B8) {
      uint32_t* row = reinterpret_cast<uint32_t*>(out_.Row(y)) + x;
      for (int i = from; i < to; ++i)
        if (coverage[i] >= 128) row[i] = pixel_;
      return;
    }
    for (int i = from; i < to; ++i)
      if (coverage[i] >= 128) out_.Set(x + i, y, pixel_);
  }

 private:
  video::PixelBuffer& out_;
  uint32_t pixel_;
};

const text::Face* SelectedFace(HDC hdc) {
  // Both the DC and its selected font must still be registered.
  if (!LiveDC(hdc) || !Live(hdc->font)) return nullptr;
  return hdc->font->font.get();
}
}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int n) {
  const text::Face* face = SelectedFace(hdc);
  if (!face || !hdc->pixels || !text || n < 0) return FALSE;
  COLORREF c = hdc->textColor;
  // COLORREF stores red in its low byte. Red moves to bits 16 to 23, so 0x000000FF becomes
  // 0xFFFF0000 before conversion.
  uint32_t argb = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  // The text color is converted to a pixel once, using the DC's palette copy, and reused for every
  // glyph span.
  PixelSink sink(*hdc->pixels, video::GdiPixel(hdc->pixels->Format(), argb, hdc->hasPalette ? hdc->palette : nullptr));
  face->Draw(text, static_cast<size_t>(n), x, y, text::Rendering::Mono, sink);
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int n, SIZE* size) {
  const text::Face* face = SelectedFace(hdc);
  // A null text with n = 0 is allowed and measures the empty string.
  if (!face || !size || (!text && n > 0) || n < 0) return FALSE;
  size->cx = face->Measure(text, static_cast<size_t>(n));
  // The height is the font's full cell height, not the height of the glyphs drawn.
  size->cy = face->CellHeight();
  return TRUE;
}
