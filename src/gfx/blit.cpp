/*
 * Routes blits between surfaces to Direct3D or DirectDraw. Under a Direct3D context, DDBlt and
 * DDStretchBlt go through StretchBltDirect3D, which mirrors the source rectangle, follows partners
 * and redirects the back buffer. It then picks DeviceBlt, a textured quad into a render target, or
 * SoftwareBlt, a pixel copy through locks. Without Direct3D, DDClipBlt trims both rectangles and
 * the DirectDraw surface's Blt or BltFast does the copy. The blend variants set the draw colour
 * and colour op around a blit and reset them afterwards, and the debug text calls blit cells of a
 * character sheet inside one layer.
 */
#include "gfx/blit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "gfx/drawstate.h"
#include "gfx/globals.h"
#include "gfx/layer.h"
#include "gfx/lock.h"
#include "gfx/quad.h"

void DDFollowPartner(DDSURFACEDATA** lpSD) {
  if (lpDTCon && *lpSD && (*lpSD)->lpPartner) *lpSD = (*lpSD)->lpPartner;
}

// Returns 1 only when it swapped the back buffer for the virtual one, which needs a virtual
// Direct3D context.
int DDRedirectBackBuffer(DDSURFACEDATA** lpSD) {
  if (!lpDTCon || !lpDTCon->bVirtual || *lpSD != &BackBuffer) return 0;
  *lpSD = &VirBackBuffer;
  return 1;
}

namespace {

// One axis of the mirror: the cell area as the partner's area read backwards.
void MirrorAxis(int cell, int* s, int* len) {
  // A cell of 0 leaves the axis alone. With cell 32, s 0 and len 32, the axis becomes s 32 and len
  // -32, read backwards. With s 5 and len 10, it becomes s 27 and len -10. Lengths above the cell
  // are left as they are.
  if (cell == 0) return;
  if (*len == cell) {
    *s += *len;
    *len = -*len;
  } else if (*len < cell) {
    *s = *s + cell - 2 * (*s % cell);
    *len = -*len;
  }
}

// One axis of a same-size blit. The destination is clipped on both sides: a blit that starts before
// the destination and also runs past its far edge keeps its visible part.
void ClipSameAxis(int* pos, int* len, int* s, int* slen, int dstSize, int srcSize) {
  // With pos -3, s 0, slen 10, dstSize 5 and srcSize 10: left becomes 3, pos 0, right 8, so s is 3
  // and both lengths are 5. The result can be zero or negative; DDClipBlt rejects that.
  int left = std::max(*s, 0), right = std::min(*s + *slen, srcSize);
  if (*pos < 0) {
    left -= *pos;
    *pos = 0;
  }
  if (*pos + (right - left) > dstSize) right = left + dstSize - *pos;
  *s = left;
  *slen = *len = right - left;
}

// One axis of a stretched Direct3D blit: only the source is clipped (the device clips the rest).
bool ClipStretchAxisD3D(int* len, int* s, int* slen, int srcSize) {
  // A negative slen is a mirrored read, so the ends are swapped before clamping. With s 32, slen
  // -32, srcSize 20 and len 64: kept is 20, s 20, slen -20, and len is trunc(20/32 x 64) = 40.
  int incoming = *slen;
  int left = *s, right = *s + *slen;
  if (incoming < 0) std::swap(left, right);
  left = std::max(left, 0);
  right = std::min(right, srcSize);
  int kept = right - left;
  if (kept <= 0) return false;
  *s = incoming >= 0 ? left : right;
  *slen = incoming >= 0 ? kept : -kept;
  *len = static_cast<int>(std::trunc(std::fabs(static_cast<double>(kept) / incoming) * *len));
  return true;
}

// One axis of a stretched DirectDraw blit: the source, then the destination.
bool ClipStretchAxisDD(int* pos, int* len, int* s, int* slen, int dstSize, int srcSize) {
  // The source is clamped first and the destination length scaled by the kept fraction. Then each
  // destination edge shaves the source in proportion. With pos -10, len 40, s 0 and slen 20: cut
  // is trunc(10/40 x 20) = 5, giving s 5, slen 15, len 30 and pos 0.
  int incoming = *slen;
  int left = std::max(*s, 0), right = std::min(*s + *slen, srcSize);
  *s = left;
  *slen = right - left;
  *len = static_cast<int>(std::trunc(static_cast<double>(*len) * (right - left) / incoming));
  if (*pos < 0) {
    if (*pos + *len < 0 || *len == 0) return false;
    int cut = static_cast<int>(std::trunc(static_cast<double>(-*pos) / *len * *slen));
    *s += cut;
    *slen -= cut;
    *len += *pos;
    *pos = 0;
  }
  if (*pos + *len > dstSize) {
    if (*pos >= dstSize || *len == 0) return false;
    *slen = static_cast<int>(std::trunc(static_cast<double>(dstSize - *pos) / *len * *slen));
    *len = dstSize - *pos;
  }
  return true;
}

bool SameSign(int a, int b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// The software copy of Direct3D blits whose destination is not a render target or whose source lives
// in system memory: pixel by pixel through locks, 16 and 32 bits.
template <class T>
void CopyPixels(const cDDLock& d, const cDDLock& s, DDSURFACEDATA* dst, DDSURFACEDATA* src, int x, int y, int w,
                int h, int sx, int sy, int sw, int sh, DWORD flags) {
  // Only a flags value of exactly 1 keys. A 16-bit source pixel is transparent when bits 0xA000
  // are clear; a 32-bit one when its top byte is 0.
  const bool keyed = flags == 1;
  const bool toBack16 = sizeof(T) == 2 && DDIsFullScreenBackBuffer(dst);
  auto transparent = [](uint32_t p) { return sizeof(T) == 2 ? (p & 0xA000) == 0 : (p >> 24) == 0; };
  auto convert = [&](uint32_t p) -> T {
    if (!toBack16) return static_cast<T>(p);
    uint32_t r = (p >> DDPixelFormat[0]) & DDPixelFormat[4], g = (p >> DDPixelFormat[1]) & DDPixelFormat[5],
             b = (p >> DDPixelFormat[2]) & DDPixelFormat[6];
    // The full-screen 16-bit back buffer has its own layout. The source's 5-bit green is doubled
    // to fill its wider field.
    return static_cast<T>(r << DDBackPixelFormat[0] | (g * 2) << DDBackPixelFormat[1] | b << DDBackPixelFormat[2]);
  };
  auto row = [](const cDDLock& l, int yy) {
    return reinterpret_cast<T*>(l.m_pBits) + static_cast<size_t>(yy) * l.m_nPitch;
  };
  // At equal sizes, the column and row ranges that lie inside both surfaces are worked out once,
  // so the inner loop has no bounds checks.
  if (sw == w && sh == h) {
    // Columns and rows whose destination and source pixels both lie inside.
    int k0 = std::max({0, -x, -sx}), k1 = std::min({w, dst->nWidth - x, src->nWidth - sx});
    int j0 = std::max({0, -y, -sy}), j1 = std::min({h, dst->nHeight - y, src->nHeight - sy});
    for (int j = j0; j < j1; ++j) {
      T* out = row(d, y + j) + x;
      const T* in = row(s, sy + j) + sx;
      for (int k = k0; k < k1; ++k) {
        uint32_t p = in[k];
        if (keyed && transparent(p)) continue;
        out[k] = convert(p);
      }
    }
    return;
  }
  // Stretching takes the nearest sample: source offset trunc(k x sw / w). With sw 10 and w 20, k 7
  // reads offset 3. A negative sw reads sx + t - 1, walking left from sx.
  float fx = static_cast<float>(sw) / static_cast<float>(w), fy = static_cast<float>(sh) / static_cast<float>(h);
  for (int j = 0; j < h; ++j) {
    int dy = y + j, syy = sy + static_cast<int>(static_cast<float>(j) * fy);
    if (dy < 0 || dy >= dst->nHeight || syy < 0 || syy >= src->nHeight) continue;
    T* out = row(d, dy);
    const T* in = row(s, syy);
    for (int k = 0; k < w; ++k) {
      int dx = x + k, t = static_cast<int>(static_cast<float>(k) * fx), sxx;
      if (sw > 0) {
        if (t < 0 || t >= sw) continue;
        sxx = sx + t;
      } else {
        if (t <= sw || t > 0) continue;
        sxx = sx + t - 1;
      }
      if (dx < 0 || dx >= dst->nWidth || sxx < 0 || sxx >= src->nWidth) continue;
      uint32_t p = in[sxx];
      if (keyed && transparent(p)) continue;
      out[dx] = convert(p);
    }
  }
}

int SoftwareBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
                DWORD flags) {
  // Any lock failure returns 0, and the destination is unlocked if only the source fails. A depth
  // other than 16 or 32 copies nothing but still returns 1.
  if (w <= 0 || h <= 0) return 0;
  cDDLock d, s;
  if (!d.Lock(dst)) return 0;
  if (!s.Lock(src)) {
    d.Unlock();
    return 0;
  }
  if (DDScreenBpp == 16) CopyPixels<uint16_t>(d, s, d.m_lpSD, s.m_lpSD, x, y, w, h, sx, sy, sw, sh, flags);
  else if (DDScreenBpp == 32) CopyPixels<uint32_t>(d, s, d.m_lpSD, s.m_lpSD, x, y, w, h, sx, sy, sw, sh, flags);
  s.Unlock();
  d.Unlock();
  return 1;
}

// One textured quad of the source's texture into a render target.
int DeviceBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
              DWORD flags) {
  if (!DDClipBlt(dst, &x, &y, &w, &h, src, &sx, &sy, &sw, &sh)) return 0;
  // A layer that queues the blit takes it over, and nothing is drawn here.
  if (DDLayerQueueBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags)) return 1;
  DTSURFACEDATA* dt = src->lpDT;
  void* p = nullptr;
  // The quad's vertices are written into the source's own vertex buffer, which is unlocked before
  // the draw reads it.
  if (!dt->lpVB || FAILED(dt->lpVB->Lock(0, DDQuadBytes, &p, 0))) return 0;
  video::WholeBlit* whole = dt->lpVB->WholeBlitsToFill(1);
  DDMakeBlitQuad(static_cast<DTVERTEX*>(p), x, y, w, h, src, sx, sy, sw, sh, lpDTCon->dwDrawColor, whole);
  dt->lpVB->Unlock();
  if (!DDBeginScene() || !DDSetRenderTarget(0, dst)) return 0;
  DDSetBlitStage(lpDTCon->dwColorOp, lpDTCon->dwAlphaOp, dt->lpTexture);
  // An opaque copy of a colour-keyed picture carries its transparency along: what its transparent
  // texels do not cover keeps the destination's transparent value.
  if (flags == 0 && dt->bColorKey) DDClearUnderBlit(dst, x, y, w, h, dt->lpTexture, *whole, lpDTCon->dwDrawColor);
  lpDevice->SetStreamSource(0, dt->lpVB, 0, sizeof(DTVERTEX));
  lpDevice->SetFVF(DDQuadFvf);
  lpDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  DDRestoreRenderTarget();
  return 1;
}

int StretchBltDirect3D(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw,
                       int sh, DWORD flags) {
  if (!dst || !src) return 0;
  DDMirrorSourceRect(src, &sx, &sy, &sw, &sh);
  DDFollowPartner(&dst);
  DDFollowPartner(&src);
  // DDCopyVirtualBackBuffer sets bCopying. During that copy, the arguments are replaced by back
  // buffer from virtual back buffer.
  if (lpDTCon->bCopying) {
    dst = &BackBuffer;
    src = &VirBackBuffer;
  } else {
    DDRedirectBackBuffer(&dst);
    DDRedirectBackBuffer(&src);
  }
  if (!dst->lpDT || !src->lpDT || !lpDevice) return 0;
  // Only a render-target destination with a source outside system memory can be drawn by the
  // device. Every other pair goes through the locked pixel copy.
  if (dst->lpDT->bRenderTarget && src->lpDT->MemType != DTMEMORYTYPE_SYSTEM)
    return DeviceBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
  return SoftwareBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
}

IDirectDrawSurface7* SurfaceOf(DDSURFACEDATA* lpSD) {
  return lpSD && lpSD->lpDDData ? lpSD->lpDDData->lpDDSurface : nullptr;
}

}  // namespace

void DDMirrorSourceRect(DDSURFACEDATA* src, int* sx, int* sy, int* sw, int* sh) {
  if (!lpDTCon || !src || !src->lpPartner) return;
  MirrorAxis(src->nMirrorWidth, sx, sw);
  MirrorAxis(src->nMirrorHeight, sy, sh);
}

int DDClipBlt(DDSURFACEDATA* dst, int* x, int* y, int* w, int* h, DDSURFACEDATA* src, int* sx, int* sy, int* sw,
              int* sh) {
  // The source lengths may be negative, which means a mirrored read, but not zero.
  if (*w <= 0 || *h <= 0 || *sw == 0 || *sh == 0) return 0;
  int inW = *sw, inH = *sh;
  if (*sw == *w && *sh == *h) {
    ClipSameAxis(x, w, sx, sw, dst->nWidth, src->nWidth);
    ClipSameAxis(y, h, sy, sh, dst->nHeight, src->nHeight);
  } else if (lpDTCon) {
    if (!ClipStretchAxisD3D(w, sx, sw, src->nWidth) || !ClipStretchAxisD3D(h, sy, sh, src->nHeight)) return 0;
  } else {
    if (!ClipStretchAxisDD(x, w, sx, sw, dst->nWidth, src->nWidth) ||
        !ClipStretchAxisDD(y, h, sy, sh, dst->nHeight, src->nHeight))
      return 0;
  }
  // A clip that flips a source length's sign or empties the destination fails the blit.
  return SameSign(*sw, inW) && SameSign(*sh, inH) && *w > 0 && *h > 0;
}

int DDIsFullScreenBackBuffer(const DDSURFACEDATA* lpSD) { return lpSD == &BackBuffer && DDWindowMode == 0; }

int DDStretchBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
                 DWORD flags) {
  if (lpDTCon) return StretchBltDirect3D(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
  IDirectDrawSurface7 *to = SurfaceOf(dst), *from = SurfaceOf(src);
  if (!to || !from) return 0;
  if (!DDClipBlt(dst, &x, &y, &w, &h, src, &sx, &sy, &sw, &sh)) return 0;
  RECT d{x, y, x + w, y + h}, s{sx, sy, sx + sw, sy + sh};
  // A flags value of 1 adds the source colour key; any other value is an unkeyed copy.
  return to->Blt(&d, from, &s, DDBLT_WAIT | (flags == 1 ? DDBLT_KEYSRC : 0), nullptr);
}

int DDBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, DWORD flags) {
  if (lpDTCon) return DDStretchBlt(dst, x, y, w, h, src, sx, sy, w, h, flags);
  IDirectDrawSurface7 *to = SurfaceOf(dst), *from = SurfaceOf(src);
  if (!to || !from) return 0;
  int sw = w, sh = h;
  if (!DDClipBlt(dst, &x, &y, &w, &h, src, &sx, &sy, &sw, &sh)) return 0;
  // After ClipSameAxis, sw and sh equal w and h, so the source rectangle is built from the clipped
  // w and h.
  RECT s{sx, sy, sx + w, sy + h};
  return to->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), from, &s, flags | DDBLTFAST_WAIT);
}

int DDStretchBltBlend(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw,
                      int sh, DWORD flags, const DWORD* blend) {
  // blend[0] is the draw colour and blend[1] the colour op. Both are reset after the blit whatever
  // it returns.
  if (!lpDTCon || !blend) return DDStretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
  DDSetDrawColor(blend[0]);
  DDSetColorOp(blend[1]);
  int result = DDStretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, flags);
  DDResetDrawColor();
  DDResetColorOp();
  return result;
}

int DDBltBlend(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, DWORD flags,
               const DWORD* blend) {
  if (!lpDTCon) return DDBlt(dst, x, y, w, h, src, sx, sy, flags);
  return DDStretchBltBlend(dst, x, y, w, h, src, sx, sy, w, h, flags, blend);
}

void DDCopyVirtualBackBuffer(DDSURFACEDATA* dst, DDSURFACEDATA* src) {
  if (!lpDTCon || !dst || !src) return;
  lpDTCon->bCopying = 1;
  // The alpha op is disabled so that the copy does not blend with the back buffer's contents.
  DDSetAlphaOp(D3DTOP_DISABLE);
  DDBlt(dst, 0, 0, src->nWidth, src->nHeight, src, 0, 0, 0);
  DDResetAlphaOp();
  lpDTCon->bCopying = 0;
}

int DDDebugText(DDSURFACEDATA* dst, int x, int y, int cellWidth, int cellHeight, DDSURFACEDATA* sheet,
                const char* text) {
  if (!text) return 0;
  DDBeginLayer(0);
  int offset = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned c = *p;
    if (c == '\n') {
      offset = 0;
      y += cellHeight;
      continue;
    }
    // The high nibble picks the sheet row and the low nibble the column: 0x41 is row 4, column 1.
    // Bytes 0xA6 to 0xBF move up 10 rows, so 0xB0 is row 1. Bytes 0xC0 to 0xDD move up 4 rows, so
    // 0xC0 is row 8.
    int row = static_cast<int>(c >> 4), column = static_cast<int>(c & 15);
    if (c >= 0xA6 && c <= 0xBF) row -= 10;
    else if (c >= 0xC0 && c <= 0xDD) row -= 4;
    DDBlt(dst, x + offset, y, cellWidth, cellHeight, sheet, column * cellWidth, row * cellHeight, 1);
    offset += cellWidth;
    // Wrapping compares the offset against the screen width, not against the width left after x.
    if (offset >= DDScreenWidth) {
      offset = 0;
      y += cellHeight;
    }
  }
  // Every cell blit since DDBeginLayer(0) belongs to this layer, and its end result is returned.
  return DDEndLayer();
}

int DDDebugPrintf(DDSURFACEDATA* dst, int x, int y, int cellWidth, int cellHeight, DDSURFACEDATA* sheet,
                  const char* format, ...) {
  // The buffer holds at most 255 characters before the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);  // a longer text is cut
  va_end(args);
  return DDDebugText(dst, x, y, cellWidth, cellHeight, sheet, text);
}
