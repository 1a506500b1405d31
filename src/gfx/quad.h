// The Direct3D side shared by blits, sprite layers, fills and the box batch: the 28-byte vertex of
// a screen quad, the quad of a rectangle, texture stage 0, the transparent clear, and runs of quads
// drawn from one vertex buffer and one index buffer.
#pragma once
#include <vector>

#include "gfx/records.h"

constexpr DWORD DDQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT DDQuadBytes = 112;

struct DTVERTEX {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

// The four vertices of the rectangle (x, y, w, h), top-left, bottom-left, top-right, bottom-right,
// shifted by half a pixel so that the quad covers exactly its pixels, with the texture coordinates of
// its left, top, right and bottom edges.
void DDMakeQuad(DTVERTEX* v, int x, int y, int w, int h, DWORD color, float u0, float v0, float u1, float v1);
// The quad of a blit: the source rectangle in texture coordinates of the source's texture size.
// With `whole`, what the quad is known to be when it copies one texel a pixel, unscaled and unmirrored,
// inside the texture (w 0 otherwise).
void DDMakeBlitQuad(DTVERTEX* v, int x, int y, int w, int h, const DDSURFACEDATA* src, int sx, int sy, int sw,
                    int sh, DWORD color, video::WholeBlit* whole = nullptr);

// Texture stage 0 with its two arguments per channel, and the texture.
void DDSetStage(DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg1, DWORD alphaArg2,
                IDirect3DTexture9* texture);
// The stage of blits: the operation over the texture and the diffuse colour.
void DDSetBlitStage(DWORD colorOp, DWORD alphaOp, IDirect3DTexture9* texture);
// Puts the device's render target back on the resting target.
void DDRestoreRenderTarget();

// Clears a rectangle of the current render target, which is `dst`, to its transparent value: the
// transparent colour at full opacity on BackBuffer, the transparent texel on other surfaces.
void DDClearTransparent(const DDSURFACEDATA* dst, int x, int y, int w, int h);
// The same under an opaque blit of a colour-keyed picture, drawn with the blit stage set and the
// colour `color`, unless its quad (`whole`, known where it copies one texel a pixel) sets every pixel
// of the rectangle by itself: the clear would then be drawn over whole.
void DDClearUnderBlit(const DDSURFACEDATA* dst, int x, int y, int w, int h, IDirect3DTexture9* texture,
                      const video::WholeBlit& whole, DWORD color);

// The buffers that runs of quads are drawn from, shared by every sprite layer and the box batch: the
// vertex memory of a run made aside, a vertex buffer and an index buffer of 0, 1, ... 4n - 1. The
// buffers grow to the largest run drawn so far and are kept, so that a frame's runs make and free
// nothing once their sizes settle.
struct DDRUNBUFFERS {
  std::vector<DTVERTEX> vertices;
  IDirect3DVertexBuffer9* lpVB = nullptr;
  IDirect3DIndexBuffer9* lpIB = nullptr;
  UINT nQuads = 0;     // the quads both buffers hold
  UINT nRunQuads = 0;  // the quads of the run last put in the vertex buffer
  void Release();
};
// The shared run buffers.
DDRUNBUFFERS& DDRunBuffers();
// Frees the shared run buffers (before the device goes).
void DDReleaseRunBuffers();
// The most quads one run holds: its indices are 16 bits.
constexpr int DDRunMaxQuads = 16384;
// Locks the vertex buffer for a run of `quads` quads, first making both buffers larger when the run
// does not fit, so that the run's vertices are made straight into it; with `wholes`, room for what
// is known of each quad (all unknown until filled) comes with it. Null, after the report line when
// the buffers cannot be made, when the run cannot be drawn (its blits are lost).
DTVERTEX* DDLockRunBuffers(DDRUNBUFFERS& run, UINT quads, video::WholeBlit** wholes);
// Ends the lock of DDLockRunBuffers.
void DDUnlockRunBuffers(DDRUNBUFFERS& run);
// Copies the run's vertices made aside into its vertex buffer, as DDLockRunBuffers; FALSE when the
// run cannot be drawn.
BOOL DDMakeRunBuffers(DDRUNBUFFERS& run);
// Binds the run's buffers and draws the quads last put in them in one call.
void DDDrawRun(DDRUNBUFFERS& run);
