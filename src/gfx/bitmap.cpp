/*
 * Loads bitmap files into surface records, copies their pixels with optional per-cell mirroring,
 * and builds a table of palette indices for a surface's pixels. DDCreateSurfaceFromFile picks the
 * Direct3D path when lpDTCon is set and the DirectDraw path otherwise. The DirectDraw path creates
 * a surface of the bitmap's size and then lets CopyBitmap fill it, which DDReloadBitmap repeats
 * later from the file name, mirror sizes and palette-table presence stored on the record. The
 * Direct3D path decodes the file once, creates a texture in managed or system memory, and builds
 * mirrored textures by drawing an unmirrored copy through CreateMirror.
 */
#include "gfx/bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/log.h"
#include "gfx/blit.h"
#include "gfx/drawstate.h"
#include "gfx/globals.h"
#include "gfx/lock.h"
#include "gfx/palette.h"
#include "gfx/quad.h"
#include "gfx/surface.h"
#include "platform/video/bmp.h"
#include "platform/video/d3dx9.h"
#include "platform/video/gdi.h"

namespace {

// snprintf cuts the text at 259 bytes and always leaves the buffer zero-terminated.
void SetText(char (&out)[260], const std::string& text) { std::snprintf(out, sizeof out, "%s", text.c_str()); }

// Where column (row) i of a bitmap lands: mirrored inside its cell when a cell size is given.
int Mirrored(int i, int cell) { return cell > 0 ? cell * (i / cell + 1) - i % cell - 1 : i; }

// Freeing and nulling the table when it is not wanted keeps a table from an earlier load from
// lingering.
void SetPalIndex(BYTE*& palIndex, DDSURFACEDATA* lpSD, int make) {
  if (make) {
    DDMakePalIndex(&palIndex, lpSD);
  } else {
    delete[] palIndex;
    palIndex = nullptr;
  }
}

// Returns 0 on success, 8 when the file cannot be loaded or copied, and 4 when the surface cannot
// be created. The DIB is loaded here only for its size; CopyBitmap loads it again.
int CreateFromFileDirectDraw(DDSURFACEDATA* lpSD, const std::string& file, int colorKey, int depth, int ddMemType,
                             int dtMemType, int palIndex, int mirrorWidth, int mirrorHeight) {
  HGDIOBJ bitmap = DDLoadDib(file.c_str());
  if (!bitmap) {
    if (errno == EFBIG) ReportFileTooLarge(file.c_str(), video::kMaxBmpFileBytes);
    DebugLog(file.c_str());
    return 8;
  }
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  DeleteObject(bitmap);
  if (!DDCreateSurface(lpSD, bm.bmWidth, bm.bmHeight, colorKey, ddMemType, dtMemType, nullptr, 0)) return 4;
  if (!CopyBitmap(lpSD, file.c_str(), depth, palIndex, mirrorWidth, mirrorHeight)) return 8;
  lpSD->nWidth = lpSD->nTexWidth = bm.bmWidth;
  lpSD->nHeight = lpSD->nTexHeight = bm.bmHeight;
  lpSD->nMirrorWidth = mirrorWidth;
  lpSD->nMirrorHeight = mirrorHeight;
  SetText(lpSD->szFileName, file);
  lpSD->nDDMemType = ddMemType;
  return 0;
}

// With restore set, the surface is being re-created on an existing record, so the part start and
// the DDSurfaceList entry are skipped. With a partner, only the sizes are set and no texture is
// made. Returns 0, 1, 4, 8 or a failed HRESULT.
int CreateFromFileDirect3D(DDSURFACEDATA* lpSD, const std::string& file, int colorKey, int depth, int ddMemType,
                           int dtMemType, DDSURFACEDATA* partner, int palIndex, int mirrorWidth, int mirrorHeight,
                           int restore) {
  DDNewSurfaceData(lpSD);
  DTSURFACEDATA* dt = lpSD->lpDT;
  // The record must have its Direct3D part and a device must exist, else 4.
  if (!dt || !lpDevice) return 4;
  if (!restore) {
    HRESULT hr = DDStartSurfacePart(lpSD, "OffScreenFromFile", file.c_str(), dtMemType, colorKey, partner);
    if (FAILED(hr)) {
      ReportLogEcho("CreateVertexBuffer Err %x", static_cast<unsigned>(hr));
      return 4;
    }
  }
  // Decoded once, for its size and for the texture.
  video::BmpImage image;
  if (!video::LoadBmpFile(file, &image)) {
    if (errno == EFBIG)
      ReportFileTooLarge(file.c_str(), video::kMaxBmpFileBytes);
    else if (!file.empty())
      ReportLogEcho("LoadImage Err %s", file.c_str());
    return 8;
  }
  int width = image.width, height = image.height;

  if (partner) {
    lpSD->nWidth = lpSD->nTexWidth = width;
    lpSD->nHeight = lpSD->nTexHeight = height;
  } else {
    int texWidth = width, texHeight = height;
    DDAdjustTextureSize(&texWidth, &texHeight);
    // A failed size check only logs; creation goes on with the adjusted size.
    if (!DDCheckTextureSize(static_cast<unsigned>(texWidth), static_cast<unsigned>(texHeight)))
      ReportLogEcho("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)", file.c_str());
    // Every pixel of the transparent colour becomes the transparent texel, whatever the colour-key
    // flag says.
    const RGBTRIPLE& t = DDScreenBpp == 16 ? lpDTCon->rgbTransmitFile : lpDTCon->rgbTransmit;
    // An opaque ARGB key, e.g. red 255, green 0, blue 255 gives 0xFFFF00FF.
    D3DCOLOR key = 0xFF000000 | DWORD(t.rgbtRed) << 16 | DWORD(t.rgbtGreen) << 8 | t.rgbtBlue;
    UINT tw = static_cast<UINT>(texWidth), th = static_cast<UINT>(texHeight);
    // The no-render-target video type is treated as the render-target type after a log line.
    if (dt->MemType == DTMEMORYTYPE_VIDEO_NORT) {
      DebugLog("DDCreateSurfaceFromFile Err DTMEMORYTYPE_VIDEO_NORTの指定は未対応です");
      dt->MemType = DTMEMORYTYPE_VIDEO_RT;
    }
    bool fellBack = false;
    HRESULT hr;
    // This branch creates a managed-pool texture and clears bRenderTarget. Running out of video
    // memory switches to system memory and sets fellBack, so the next block creates the texture
    // even during a restore.
    if (dt->MemType == DTMEMORYTYPE_VIDEO_RT) {
      dt->bRenderTarget = 0;
      hr = D3DXCreateTextureFromBmp(lpDevice, image, tw, th, 1, 0, lpDTCon->TextureFormat, D3DPOOL_MANAGED, key, nullptr,
                                    &dt->lpTexture);
      if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        ReportLogEcho("VRAM不足のためシステムメモリにテクスチャを作成します。(%s)", file.c_str());
        dt->MemType = DTMEMORYTYPE_SYSTEM;
        fellBack = true;
      } else if (FAILED(hr)) {
        ReportLogEcho("テクスチャの作成に失敗。(%s)", file.c_str());
        return hr;
      }
    }
    // A system-memory texture survives a reset and is kept.
    if (dt->MemType == DTMEMORYTYPE_SYSTEM && (!restore || fellBack)) {
      dt->bRenderTarget = 0;
      hr = D3DXCreateTextureFromBmp(lpDevice, image, tw, th, 1, D3DUSAGE_DYNAMIC, lpDTCon->TextureFormat,
                                    D3DPOOL_SYSTEMMEM, key, nullptr, &dt->lpTexture);
      if (FAILED(hr)) {
        ReportLogEcho("D3DXCreateTextureFromFileEx Err %x %s", static_cast<unsigned>(hr), file.c_str());
        DDTextureFailureExit();
        return hr;
      }
    }
    // Covers a memory type that neither branch handled.
    if (!dt->lpTexture) return 4;
    // A kept texture still has its level from before; take it afresh without leaking a reference.
    video::ReleaseAndClear(dt->lpSurface);
    // Level 0 gives the real texture size, which may exceed the image after adjustment; nTexWidth
    // and nTexHeight take it.
    if (FAILED(dt->lpTexture->GetSurfaceLevel(0, &dt->lpSurface))) return 4;
    dt->lpSurface->GetDesc(&dt->Desc);
    lpSD->nWidth = width;
    lpSD->nHeight = height;
    lpSD->nTexWidth = static_cast<int32_t>(dt->Desc.Width);
    lpSD->nTexHeight = static_cast<int32_t>(dt->Desc.Height);
    // A second, unmirrored copy is loaded through the public entry, drawn mirrored into this
    // texture and released; any failure returns 1.
    if (mirrorWidth || mirrorHeight) {
      DDSURFACEDATA unmirrored;
      int code = DDCreateSurfaceFromFile(&unmirrored, file.c_str(), colorKey, depth, ddMemType, dtMemType, nullptr, 0,
                                         0, 0, 0);
      bool made = code == 0 && CreateMirror(lpSD, &unmirrored, mirrorWidth, mirrorHeight);
      DDReleaseSurface(&unmirrored);
      if (!made) {
        ReportLogEcho("CreateMirror Err");
        return 1;
      }
    }
    // Only a first creation registers the record, so restores do not add it twice.
    if (!restore) DDSurfaceList.push_back(lpSD);
  }
  lpSD->nMirrorWidth = mirrorWidth;
  lpSD->nMirrorHeight = mirrorHeight;
  lpSD->nDDMemType = ddMemType;
  // A table is built only when asked for and the depth is not 8; otherwise any existing one is
  // freed.
  SetPalIndex(dt->lpPalIndex, lpSD, palIndex && depth != 8);
  return 0;
}

// 24- or 32-bit bitmap pixels onto a 16-bit surface: the transparent colour becomes the colour key,
// and no other colour may come out as the key.
void CopyToSixteenBits(const cDDLock& lock, const BITMAP& bm, int mirrorWidth, int mirrorHeight) {
  // pf holds the shifts of red, green and blue in entries 0 to 2 and their largest values in 4 to
  // 6.
  const RGBTRIPLE& key = lpDDCon->rgbTransmitFile;
  int bytes = bm.bmBitsPixel / 8;
  const int* pf = DDPixelFormat;
  for (int y = 0; y < bm.bmHeight; ++y) {
    int ty = Mirrored(y, mirrorHeight);
    if (ty >= lock.m_lpSD->nHeight) continue;
    // DIB rows are stored bottom-up, so screen row y is source row bmHeight-1-y. bmBits is
    // reachable because DDLoadDib asks for a DIB section.
    const uint8_t* row = static_cast<const uint8_t*>(bm.bmBits) + static_cast<size_t>(bm.bmHeight - 1 - y) * bm.bmWidthBytes;
    for (int x = 0; x < bm.bmWidth; ++x) {
      int tx = Mirrored(x, mirrorWidth);
      if (tx >= lock.m_lpSD->nWidth) continue;
      const uint8_t* p = row + static_cast<size_t>(x) * bytes;
      uint32_t pixel;
      if (p[0] == key.rgbtBlue && p[1] == key.rgbtGreen && p[2] == key.rgbtRed) {
        pixel = DDColorKey;
      } else {
        // Scales each 8-bit channel to the surface's range, e.g. red 200 with a 5-bit maximum of
        // 31 gives 200*31/255 = 24.
        uint32_t r = p[2] * pf[4] / 255, g = p[1] * pf[5] / 255, b = p[0] * pf[6] / 255;
        pixel = r << pf[0] | g << pf[1] | b << pf[2];
        if (pixel == DDColorKey) {
          // An opaque colour that lands on the key gets its blue nudged by one, down when blue is
          // at its maximum, so it stays visible.
          b = b == static_cast<uint32_t>(pf[6]) ? b - 1 : b + 1;
          pixel = r << pf[0] | g << pf[1] | b << pf[2];
        }
      }
      lock.Row16(ty)[tx] = static_cast<uint16_t>(pixel);
    }
  }
}

// Any other combination: GDI draws the bitmap onto the surface, each cell mirrored as asked.
void CopyThroughGdi(IDirectDrawSurface7* surface, HGDIOBJ bitmap, const BITMAP& bm, int mirrorWidth,
                    int mirrorHeight) {
  HDC dc = nullptr;
  if (FAILED(surface->GetDC(&dc))) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  int w = bm.bmWidth, h = bm.bmHeight;
  if (!mirrorWidth && !mirrorHeight) {
    BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  } else {
    // An axis without a cell size uses the whole bitmap as one cell. A negative destination size
    // flips the cell, so its origin is set at the cell's last column or row.
    int cw = mirrorWidth ? mirrorWidth : w, ch = mirrorHeight ? mirrorHeight : h;
    for (int y = 0; y < h; y += ch) {
      for (int x = 0; x < w; x += cw) {
        int dx = mirrorWidth ? x + cw - 1 : x, dy = mirrorHeight ? y + ch - 1 : y;
        StretchBlt(dc, dx, dy, mirrorWidth ? -cw : cw, mirrorHeight ? -ch : ch, memory, x, y, cw, ch, SRCCOPY);
      }
    }
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  surface->ReleaseDC(dc);
}

}  // namespace

// LR_CREATEDIBSECTION keeps the pixel bits reachable through BITMAP.bmBits, which the direct
// copies read.
HGDIOBJ DDLoadDib(const char* file) {
  return static_cast<HGDIOBJ>(LoadImageA(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const char* file, int colorKey, int depth, int ddMemType,
                            int dtMemType, DDSURFACEDATA* partner, int palIndex, int mirrorWidth, int mirrorHeight,
                            int restore) {
  if (!lpSD || !file) return 4;
  // The copy is needed because the caller may pass the record's own szFileName, which is rewritten
  // later.
  std::string name = file;  // the file may be the record's own name
  if (lpDTCon)
    return CreateFromFileDirect3D(lpSD, name, colorKey, depth, ddMemType, dtMemType, partner, palIndex, mirrorWidth,
                                  mirrorHeight, restore);
  return CreateFromFileDirectDraw(lpSD, name, colorKey, depth, ddMemType, dtMemType, palIndex, mirrorWidth,
                                  mirrorHeight);
}

BOOL CopyBitmap(DDSURFACEDATA* lpSD, const char* file, int depth, int palIndex, int mirrorWidth, int mirrorHeight) {
  // Under Direct3D, or with no file name, there is nothing to copy and the call succeeds.
  if (lpDTCon || !file || !file[0]) return TRUE;
  if (!lpSD || !lpSD->lpDDData || !lpSD->lpDDData->lpDDSurface) return FALSE;
  std::string name = file;
  HGDIOBJ bitmap = DDLoadDib(name.c_str());
  if (!bitmap) return FALSE;
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  if (depth == 8 && bm.bmBitsPixel == 8) {
    DDSURFACEDESC2 desc{};
    void* bits = nullptr;
    if (DDLock(lpSD, &desc, &bits, 8)) {
      // A size mismatch only logs and skips the copy; the surface is still unlocked.
      if (lpSD->nWidth != bm.bmWidth || lpSD->nHeight != bm.bmHeight) {
        DebugLogF("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", name.c_str(), lpSD->nWidth, lpSD->nHeight,
                  static_cast<int>(bm.bmWidth), static_cast<int>(bm.bmHeight));
      } else {
        for (int y = 0; y < bm.bmHeight; ++y) {
          // Worked example of Mirrored with a cell of 32: row 5 lands on 32-5-1 = 26, row 40 on
          // 64-8-1 = 55.
          int ty = Mirrored(y, mirrorHeight);
          if (ty >= lpSD->nHeight) continue;
          const uint8_t* in =
              static_cast<const uint8_t*>(bm.bmBits) + static_cast<size_t>(bm.bmHeight - 1 - y) * bm.bmWidthBytes;
          uint8_t* out = static_cast<uint8_t*>(bits) + static_cast<size_t>(ty) * desc.lPitch;
          for (int x = 0; x < bm.bmWidth; ++x) {
            int tx = Mirrored(x, mirrorWidth);
            if (tx < lpSD->nWidth) out[tx] = in[x];
          }
        }
      }
      lpSD->lpDDData->lpDDSurface->Unlock(nullptr);
    }
  } else if (depth == 16 && (bm.bmBitsPixel == 24 || bm.bmBitsPixel == 32)) {
    cDDLock lock;
    // Without a lock or with other than 2 bytes per pixel, nothing is copied and the call still
    // succeeds.
    if (lock.Lock(lpSD) && lock.m_nBytesPerPixel == 2) CopyToSixteenBits(lock, bm, mirrorWidth, mirrorHeight);
  } else {
    // Also a bitmap of another bit count at 8 bits: GDI finds each colour in the palette.
    CopyThroughGdi(lpSD->lpDDData->lpDDSurface, bitmap, bm, mirrorWidth, mirrorHeight);
  }
  DeleteObject(bitmap);
  // The record takes the bitmap's size; a surface of another size keeps its own, so that nothing
  // reads or writes past its pixels.
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  lpSD->lpDDData->lpDDSurface->GetSurfaceDesc(&desc);
  if (static_cast<LONG>(desc.dwWidth) == bm.bmWidth && static_cast<LONG>(desc.dwHeight) == bm.bmHeight) {
    lpSD->nWidth = bm.bmWidth;
    lpSD->nHeight = bm.bmHeight;
  }
  lpSD->nMirrorWidth = mirrorWidth;
  lpSD->nMirrorHeight = mirrorHeight;
  SetText(lpSD->szFileName, name);
  // FALSE comes only from a failed palette-table build.
  if (palIndex && depth != 8) return DDMakePalIndex(&lpSD->lpDDData->lpPalIndex, lpSD) ? TRUE : FALSE;
  delete[] lpSD->lpDDData->lpPalIndex;
  lpSD->lpDDData->lpPalIndex = nullptr;
  return TRUE;
}

BOOL CreateMirror(DDSURFACEDATA* dst, DDSURFACEDATA* src, int cellWidth, int cellHeight) {
  // Only a cell width with no cell height draws; any other combination returns TRUE without
  // touching dst.
  if (!cellWidth || cellHeight) return TRUE;
  if (!lpDTCon || !dst || !src || !dst->lpDT) return FALSE;
  // A render-target dst is first cleared to the transparent colour so that texels no cell covers
  // stay transparent; the render target is restored in either case.
  if (dst->lpDT->bRenderTarget) {
    if (DDBeginScene() && DDSetRenderTarget(0, dst)) lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, lpDTCon->dwTransmit_32, 1.0f, 0);
    DDRestoreRenderTarget();
  }
  // Cell k is read right to left from its right edge, e.g. cell width 32 and k 1 read from x 64
  // toward 32. Integer division drops a partial last cell: width 100 gives 3 cells and leaves 4
  // columns untouched.
  for (int k = 0; k < src->nWidth / cellWidth; ++k)
    DDStretchBlt(dst, k * cellWidth, 0, cellWidth, src->nHeight, src, (k + 1) * cellWidth, 0, -cellWidth,
                 src->nHeight, 0);
  return TRUE;
}

// DirectDraw only: refills the surface from the stored file name, building a palette table again
// only when the record already has one.
BOOL DDReloadBitmap(DDSURFACEDATA* lpSD, int depth) {
  if (lpDTCon) return TRUE;
  if (!lpSD || !lpSD->lpDDData) return FALSE;
  return CopyBitmap(lpSD, lpSD->szFileName, depth, lpSD->lpDDData->lpPalIndex != nullptr, lpSD->nMirrorWidth,
                    lpSD->nMirrorHeight);
}

int DDMakePalIndex(BYTE** palIndex, DDSURFACEDATA* lpSD) {
  cDDLock lock;
  // A failed lock calls OutOfMemoryExit and then returns 0.
  if (!lock.Lock(lpSD)) {
    OutOfMemoryExit();
    return 0;
  }
  DDSURFACEDATA* sd = lock.m_lpSD;
  delete[] *palIndex;
  *palIndex = new BYTE[static_cast<size_t>(sd->nHeight) * lock.m_nPitch]();
  bool keyed = lpDTCon && sd->lpDT && sd->lpDT->bColorKey;
  // The palette entry of a pixel value, found once per value.
  std::unordered_map<uint32_t, BYTE> found;
  // Each pixel value is looked up once and remembered. A colour no palette entry matches gets
  // index 0, and the first matching entry wins.
  auto indexOf = [&](uint32_t p) -> BYTE {
    // On a colour-keyed 16-bit Direct3D surface, pixel value 0 is taken as index 0 without a
    // search.
    if (DDScreenBpp == 16 && lpDTCon && keyed && p == 0) return 0;
    auto it = found.find(p);
    if (it != found.end()) return it->second;
    BYTE index = 0;
    for (int i = 0; i < 256; ++i) {
      const PALETTEENTRY& e = DDPalette[i];
      bool same;
      if (DDScreenBpp == 16 && lpDTCon) {
        // Each channel is scaled back to 0..255 before an exact compare, e.g. 5-bit red 24 gives
        // 24*255/31 = 197.
        same = ((p >> DDPixelFormat[0]) & DDPixelFormat[4]) * 255 / DDPixelFormat[4] == e.peRed &&
               ((p >> DDPixelFormat[1]) & DDPixelFormat[5]) * 255 / DDPixelFormat[5] == e.peGreen &&
               ((p >> DDPixelFormat[2]) & DDPixelFormat[6]) * 255 / DDPixelFormat[6] == e.peBlue;
      } else if (DDScreenBpp == 16) {
        same = p == DDPalToRGB16(e);
      } else {
        same = ((p >> 16) & 0xFF) == e.peRed && ((p >> 8) & 0xFF) == e.peGreen && (p & 0xFF) == e.peBlue;
      }
      if (same) {
        index = static_cast<BYTE>(i);
        break;
      }
    }
    found.emplace(p, index);
    return index;
  };
  if (DDScreenBpp == 16 || DDScreenBpp == 32)
    for (int y = 0; y < sd->nHeight; ++y)
      for (int x = 0; x < sd->nWidth; ++x) (*palIndex)[static_cast<size_t>(y) * lock.m_nPitch + x] = indexOf(lock.Get(x, y));
  return 1;
}
