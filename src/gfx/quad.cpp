/*
 * Builds and draws the quads that blits and runs are made of on the Direct3D device. DDMakeQuad
 * and DDMakeBlitQuad fill four vertices, the latter also reporting when a blit copies texels one
 * to a pixel. DDSetStage sets texture stage 0, and the clears fill a rectangle with the
 * transparent value. A run is locked by DDLockRunBuffers (or copied in by DDMakeRunBuffers),
 * written, unlocked, then drawn by DDDrawRun with the quad count of the last lock; the shared
 * buffers grow in GrowRunBuffers and are freed by Release.
 */
#include "gfx/quad.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "gfx/drawstate.h"
#include "gfx/globals.h"

void DDMakeQuad(DTVERTEX* v, int x, int y, int w, int h, DWORD color, float u0, float v0, float u1, float v1) {
  // Example: x 10, w 4 gives left 9.5 and right 13.5, so the edges fall between pixels and exactly
  // pixels 10 to 13 are covered.
  float left = static_cast<float>(x) - 0.5f, top = static_cast<float>(y) - 0.5f;
  float right = static_cast<float>(x + w) - 0.5f, bottom = static_cast<float>(y + h) - 0.5f;
  v[0] = {left, top, 0.0f, 1.0f, color, u0, v0};
  v[1] = {left, bottom, 0.0f, 1.0f, color, u0, v1};
  v[2] = {right, top, 0.0f, 1.0f, color, u1, v0};
  v[3] = {right, bottom, 0.0f, 1.0f, color, u1, v1};
}

void DDMakeBlitQuad(DTVERTEX* v, int x, int y, int w, int h, const DDSURFACEDATA* src, int sx, int sy, int sw,
                    int sh, DWORD color, video::WholeBlit* whole) {
  // Coordinates are source pixels over the texture's size: sx 16, sw 32 in a 64-wide texture give
  // u 0.25 to 0.75.
  float tw = static_cast<float>(src->nTexWidth), th = static_cast<float>(src->nTexHeight);
  DDMakeQuad(v, x, y, w, h, color, static_cast<float>(sx) / tw, static_cast<float>(sy) / th,
             static_cast<float>(sx + sw) / tw, static_cast<float>(sy + sh) / th);
  // With whole, it is first emptied, so each early return below leaves it unknown.
  if (!whole) return;
  *whole = video::WholeBlit{};
  // Edges half a pixel before whole numbers and texel coordinates stay exact as floats well inside 2^22.
  constexpr int kExact = 1 << 22;
  // Testing x against kExact - w rather than x + w keeps the test itself from overflowing.
  if (w <= 0 || h <= 0 || src->nTexWidth >= kExact || src->nTexHeight >= kExact || x <= -kExact || y <= -kExact ||
      x >= kExact - w || y >= kExact - h)
    return;
  // Along one axis: the first of the len texels copied, one a pixel, forwards or (a negative slen) backwards.
  const auto axis = [](int len, int s, int slen, int size, int32_t* first, int32_t* mirror) {
    // Worked in 64 bits: s 20, slen -8 gives texels 12 to 19, mirrored; the axis counts only if
    // |slen| equals len and those texels lie in [0, size).
    const int64_t from = slen < 0 ? int64_t{s} + slen : s;
    *first = static_cast<int32_t>(from);
    *mirror = slen < 0;
    return (slen == len || slen == -len) && from >= 0 && from + len <= size;
  };
  video::WholeBlit b{x, y, w, h, 0, 0, src->nTexWidth, src->nTexHeight};
  // whole is written only when both axes pass.
  if (axis(w, sx, sw, src->nTexWidth, &b.sx, &b.mirrorX) && axis(h, sy, sh, src->nTexHeight, &b.sy, &b.mirrorY))
    *whole = b;
}

void DDSetStage(DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg1, DWORD alphaArg2,
                IDirect3DTexture9* texture) {
  lpDevice->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
  lpDevice->SetTextureStageState(0, D3DTSS_COLORARG1, colorArg1);
  lpDevice->SetTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg1);
  lpDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArg2);
  lpDevice->SetTexture(0, texture);
}

void DDSetBlitStage(DWORD colorOp, DWORD alphaOp, IDirect3DTexture9* texture) {
  DDSetStage(colorOp, D3DTA_TEXTURE, D3DTA_DIFFUSE, alphaOp, D3DTA_TEXTURE, D3DTA_DIFFUSE, texture);
}

void DDRestoreRenderTarget() {
  if (lpDTCon && lpDTCon->lpRestTarget) DDSetRenderTarget(0, lpDTCon->lpRestTarget);
}

namespace {
// A 16-bit texel as the ARGB colour that Clear turns back into it: each channel's bits at the top of
// its byte (green lands doubled in a 6-bit back buffer, as the software copy makes it).
DWORD ArgbOfTexel16(WORD texel) {
  // DDPixelFormat[c] serves as channel c's shift and [4 + c] as its mask, whose low one bits give
  // its width. Example: a 5-bit value 31 becomes 248, placed at bits 16 to 23 for c 0.
  DWORD argb = 0xFF000000;
  for (int c = 0; c < 3; ++c) {
    int max = DDPixelFormat[4 + c], bits = 0;
    while ((max >> bits) & 1) ++bits;
    DWORD value = (texel >> DDPixelFormat[c]) & static_cast<DWORD>(max);
    argb |= (value << (8 - bits)) << (16 - 8 * c);
  }
  return argb;
}
}  // namespace

void DDClearTransparent(const DDSURFACEDATA* dst, int x, int y, int w, int h) {
  // On BackBuffer the key colour is used, at 16 bits the key texel widened to ARGB so that Clear
  // writes back that same texel.
  DWORD color = lpDTCon->dwTransmit_32;
  if (dst == &BackBuffer)
    color = DDScreenBpp == 16 ? ArgbOfTexel16(lpDTCon->wTransmitKey_16) : lpDTCon->dwTransmitKey_32;
  D3DRECT r{x, y, x + w, y + h};
  lpDevice->Clear(1, &r, D3DCLEAR_TARGET, color, 1.0f, 0);
}

void DDClearUnderBlit(const DDSURFACEDATA* dst, int x, int y, int w, int h, IDirect3DTexture9* texture,
                      const video::WholeBlit& whole, DWORD color) {
  // An unknown whole has w 0 and so never matches a rectangle of positive width.
  if (whole.x == x && whole.y == y && whole.w == w && whole.h == h && lpDevice->QuadSetsItsPixels(texture, whole, color))
    return;
  DDClearTransparent(dst, x, y, w, h);
}

void DDRUNBUFFERS::Release() {
  video::ReleaseAndClear(lpIB);
  video::ReleaseAndClear(lpVB);
  nQuads = nRunQuads = 0;
  // Swapping with an empty vector frees its memory; nQuads 0 makes the next lock create the
  // buffers again.
  std::vector<DTVERTEX>().swap(vertices);
}

namespace {
DDRUNBUFFERS g_RunBuffers;

// Makes buffers of `quads` quads in place of the run's buffers, the indices filled once.
BOOL GrowRunBuffers(DDRUNBUFFERS& run, UINT quads) {
  video::ReleaseAndClear(run.lpIB);
  video::ReleaseAndClear(run.lpVB);
  run.nQuads = 0;
  // Managed-pool buffers outlive a device reset. Per quad: 112 bytes of four vertices, 12 bytes of
  // six 16-bit indices.
  if (FAILED(lpDevice->CreateVertexBuffer(quads * DDQuadBytes, D3DUSAGE_WRITEONLY, DDQuadFvf, D3DPOOL_MANAGED,
                                          &run.lpVB, nullptr)) ||
      FAILED(lpDevice->CreateIndexBuffer(quads * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &run.lpIB,
                                         nullptr))) {
    video::ReleaseAndClear(run.lpIB);
    video::ReleaseAndClear(run.lpVB);
    return FALSE;
  }
  void* p = nullptr;
  // A failed index lock leaves nQuads 0, so the next lock tries again.
  if (FAILED(run.lpIB->Lock(0, quads * 12, &p, 0))) return FALSE;
  // Each quad's two triangles as a strip of its four vertices makes them: (0, 1, 2) and (1, 2, 3).
  WORD* index = static_cast<WORD*>(p);
  for (UINT q = 0; q < quads; ++q, index += 6) {
    // Quad 2 gets 8, 9, 10, 9, 10, 11; at 16384 quads the last index is 65535.
    const WORD v = static_cast<WORD>(4 * q);
    const WORD quad[6] = {v, WORD(v + 1), WORD(v + 2), WORD(v + 1), WORD(v + 2), WORD(v + 3)};
    std::memcpy(index, quad, sizeof quad);
  }
  run.lpIB->Unlock();
  run.nQuads = quads;
  return TRUE;
}
}  // namespace

DDRUNBUFFERS& DDRunBuffers() { return g_RunBuffers; }

void DDReleaseRunBuffers() { g_RunBuffers.Release(); }

DTVERTEX* DDLockRunBuffers(DDRUNBUFFERS& run, UINT quads, video::WholeBlit** wholes) {
  // Cleared first so that after a failure DDDrawRun draws nothing.
  run.nRunQuads = 0;
  if (quads > run.nQuads) {
    // Doubling keeps the number of remakes small while the largest run grows.
    UINT size = std::min<UINT>(std::max(quads, 2 * run.nQuads), DDRunMaxQuads);
    if (!GrowRunBuffers(run, std::max(size, quads))) {
      ReportLogEcho("CreateVertexBuffer Err");
      return nullptr;
    }
  }
  void* p = nullptr;
  if (FAILED(run.lpVB->Lock(0, quads * DDQuadBytes, &p, 0))) return nullptr;
  if (wholes) *wholes = run.lpVB->WholeBlitsToFill(quads);
  run.nRunQuads = quads;
  return static_cast<DTVERTEX*>(p);
}

void DDUnlockRunBuffers(DDRUNBUFFERS& run) { run.lpVB->Unlock(); }

BOOL DDMakeRunBuffers(DDRUNBUFFERS& run) {
  // Vertices past the last multiple of four are not copied.
  const UINT quads = static_cast<UINT>(run.vertices.size() / 4);
  DTVERTEX* v = DDLockRunBuffers(run, quads, nullptr);
  if (!v) return FALSE;
  std::memcpy(v, run.vertices.data(), quads * DDQuadBytes);
  DDUnlockRunBuffers(run);
  return TRUE;
}

void DDDrawRun(DDRUNBUFFERS& run) {
  const UINT quads = run.nRunQuads;
  lpDevice->SetStreamSource(0, run.lpVB, 0, sizeof(DTVERTEX));
  lpDevice->SetIndices(run.lpIB);
  lpDevice->SetFVF(DDQuadFvf);
  // nRunQuads quads give 4n vertices and 2n triangles.
  lpDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * quads, 0, 2 * quads);
}
