/*
 * Shared helpers for per-pixel effects: a 65536-byte blend table loaded from a data file, a pair
 * of locks that holds a destination and a source surface together, the effect bit depth for the
 * current screen mode, transparency tests, 16-bit pack and unpack through the pixel-format tables,
 * and an additive colour operation. When lpDTCon is set, surfaces are redirected to their partner
 * and back buffer before locking, and the table load is skipped. A cDDColorOp is built once from a
 * colour/operation pair and then applied pixel by pixel, saturating each channel.
 */
#include "gfx/effect.h"

#include <algorithm>
#include <cstdio>

#include "gfx/blit.h"
#include "gfx/globals.h"
#include "platform/fs/path.h"

// Holds 65536 entries, the exact count DDLoadBlendTable reads.
BYTE DDBlendTable[65536];

bool DDLoadBlendTable(BYTE* table, const char* path) {
  // When lpDTCon is set, no file is read and the call still reports success, which leaves the
  // table as it was.
  if (lpDTCon) return true;
  if (!table || !path) return false;
  FILE* f = OpenGameFile(path, "rb", PathOrigin::Data);
  if (!f) return false;
  // The table is read and nothing past it: a larger file costs no more.
  size_t got = std::fread(table, 1, 65536, f);
  (void)got;  // a short file fills only its own length
  std::fclose(f);
  return true;
}

// Earlier locks are dropped first, so a failed call leaves nothing held. When lpDTCon is set, both
// pointers are redirected before locking, so the dst == src test below compares the redirected
// surfaces.
BOOL cDDEffectLocks::Lock(DDSURFACEDATA* dst, DDSURFACEDATA* src) {
  Unlock();
  if (lpDTCon) {
    DDFollowPartner(&dst);
    DDRedirectBackBuffer(&dst);
    DDFollowPartner(&src);
    DDRedirectBackBuffer(&src);
  }
  if (!m_Dst.Lock(dst)) {
    m_Dst.Unlock();
    return FALSE;
  }
  // When both are one surface, only m_Dst is locked and m_Src stays unlocked.
  m_bSame = dst == src;
  if (m_bSame) return TRUE;
  if (!m_Src.Lock(src)) {
    m_Src.Unlock();
    m_Dst.Unlock();
    return FALSE;
  }
  return TRUE;
}

void cDDEffectLocks::Unlock() {
  m_Src.Unlock();
  m_Dst.Unlock();
  m_bSame = false;
}

bool cDDEffectLocks::InDst(int x, int y) const {
  const DDSURFACEDATA* sd = m_Dst.m_lpSD;
  return sd && x >= 0 && y >= 0 && x < sd->nWidth && y < sd->nHeight;
}

bool cDDEffectLocks::InSrc(int x, int y) const {
  const DDSURFACEDATA* sd = Src().m_lpSD;
  return sd && x >= 0 && y >= 0 && x < sd->nWidth && y < sd->nHeight;
}

// A result of 0 means no effect depth: an 8-bit screen when lpDTCon is set, or any depth other
// than 8, 16 or 32.
int DDEffectDepth() {
  switch (DDScreenBpp) {
    case 8: return lpDTCon ? 0 : 8;
    case 16: return 16;
    case 32: return 32;
    default: return 0;
  }
}

// Without lpDTCon the colour key decides. With it the alpha decides: at 16 bpp a pixel is
// transparent when both bits of mask 0xA000 are clear, and at 32 bpp when its top byte is 0.
bool DDIsTransparentPixel(uint32_t pixel) {
  if (!lpDTCon) return pixel == DDColorKey;
  if (DDScreenBpp == 16) return (pixel & 0xA000) == 0;
  return (pixel >> 24) == 0;
}

// The full-screen back buffer has its own shift table with green doubled. Other surfaces take
// their shifts from DDPixelFormat and set the alpha field at shift [3] from bit 0 of [7]. No
// masking is applied, so r, g and b must already fit their fields.
uint16_t DDPack16(const DDSURFACEDATA* dst, uint32_t r, uint32_t g, uint32_t b) {
  if (DDIsFullScreenBackBuffer(dst))
    return static_cast<uint16_t>(r << DDBackPixelFormat[0] | (g * 2) << DDBackPixelFormat[1] |
                                 b << DDBackPixelFormat[2]);
  return static_cast<uint16_t>((DDPixelFormat[7] & 1) << DDPixelFormat[3] | r << DDPixelFormat[0] |
                               g << DDPixelFormat[1] | b << DDPixelFormat[2]);
}

// Entries 0 to 2 of DDPixelFormat serve as shifts and entries 4 to 6 as channel masks, the same
// roles they have in DDPack16.
void DDUnpack16(uint32_t pixel, uint32_t* r, uint32_t* g, uint32_t* b) {
  *r = (pixel >> DDPixelFormat[0]) & DDPixelFormat[4];
  *g = (pixel >> DDPixelFormat[1]) & DDPixelFormat[5];
  *b = (pixel >> DDPixelFormat[2]) & DDPixelFormat[6];
}

// Only a pair whose second word is D3DTOP_ADD makes an active op. Null or any other pair leaves it
// inactive, and Apply then returns pixels unchanged. At 16 bpp the 0-255 amounts are scaled to the
// channel maxima: for example, 128 with a maximum of 31 gives 128*31/255 = 15.
cDDColorOp::cDDColorOp(const DWORD* pair) {
  if (!pair || pair[1] != D3DTOP_ADD) return;
  m_bAdd = true;
  m_r = (pair[0] >> 16) & 0xFF;
  m_g = (pair[0] >> 8) & 0xFF;
  m_b = pair[0] & 0xFF;
  if (DDScreenBpp == 16) {
    m_r = m_r * DDPixelFormat[4] / 255;
    m_g = m_g * DDPixelFormat[5] / 255;
    m_b = m_b * DDPixelFormat[6] / 255;
  }
}

// Each channel is added and then clamped at its maximum, so at 32 bpp 200 + 100 gives 255, not a
// wrapped 44. The 16-bit result always sets the alpha bit, while the 32-bit result keeps the
// source alpha byte.
uint32_t cDDColorOp::Apply(uint32_t pixel) const {
  if (!m_bAdd) return pixel;
  if (DDScreenBpp == 16) {
    uint32_t r, g, b;
    DDUnpack16(pixel, &r, &g, &b);
    r = std::min<uint32_t>(r + m_r, DDPixelFormat[4]);
    g = std::min<uint32_t>(g + m_g, DDPixelFormat[5]);
    b = std::min<uint32_t>(b + m_b, DDPixelFormat[6]);
    return 1u << DDPixelFormat[3] | r << DDPixelFormat[0] | g << DDPixelFormat[1] | b << DDPixelFormat[2];
  }
  uint32_t r = std::min<uint32_t>(((pixel >> 16) & 0xFF) + m_r, 255);
  uint32_t g = std::min<uint32_t>(((pixel >> 8) & 0xFF) + m_g, 255);
  uint32_t b = std::min<uint32_t>((pixel & 0xFF) + m_b, 255);
  return (pixel & 0xFF000000u) | r << 16 | g << 8 | b;
}
