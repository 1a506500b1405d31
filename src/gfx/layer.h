// Sprite layers (Direct3D): the blits made while a layer is open are queued instead of drawn, and
// drawn when it ends in runs that share source, destination and draw state, each run from the shared
// run buffers. A layer with grouping on first brings together the blits of one source, or of one
// registered cell of a source. Layers nest as a stack of at most 100. In DirectDraw every call here
// does nothing and blits draw at once.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/quad.h"
#include "gfx/records.h"

// One queued blit.
struct DDSPRITEDATA {
  int32_t nIndex = 0;  // the queue's size when it was queued
  int32_t nKey = 0;    // sort key
  DDSURFACEDATA* lpDst = nullptr;
  DDSURFACEDATA* lpSrc = nullptr;
  int32_t x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0, sw = 0, sh = 0;
  DWORD dwFlags = 0;
  DWORD dwDrawColor = 0;
  DWORD dwColorOp = 0;
  DWORD dwAlphaOp = 0;
  DWORD dwReserved = 0;
  int32_t bPosMatched = 0;
};

// One registered source, with or without a cell position.
struct DDLAYERSOURCE {
  DDSURFACEDATA* lpSD = nullptr;
  int32_t bMatchPos = 0;
  int32_t x = 0, y = 0;
  int32_t nBand = 0;  // 100000 x (n + 1) for the layer's n-th registration
};

// Where a grouping layer's next blit finds the earlier sprite that gives it its key: the first queued
// sprite of each source that was not matched by its cell, and the first of each source cell that was.
// A table of open addressing whose entries of earlier layers count as empty (their generation is old),
// so that emptying it costs nothing and its memory is kept for the next layer.
class DDLayerKeyIndex {
 public:
  void Clear();
  // The insertion index of the first sprite filed under the key, or -1.
  int32_t Find(const DDSURFACEDATA* src, int32_t posMatched, int32_t sx, int32_t sy) const;
  // Files the sprite under its key unless an earlier one is filed there.
  void Add(const DDSURFACEDATA* src, int32_t posMatched, int32_t sx, int32_t sy, int32_t index);

 private:
  struct Slot {
    const DDSURFACEDATA* src = nullptr;
    int32_t posMatched = 0, sx = 0, sy = 0;
    int32_t index = 0;
    uint32_t generation = 0;
  };
  size_t Home(const DDSURFACEDATA* src, int32_t posMatched, int32_t sx, int32_t sy) const;
  void Grow();
  std::vector<Slot> slots_;
  size_t used_ = 0;
  size_t filed_[2] = {0, 0};  // the keys without and with a cell match: a kind never filed needs no probe
  uint32_t generation_ = 1;
};

struct DDLAYERDATA {
  int32_t bEnable = 1;  // 1: blits are queued; 0: paused, blits draw at once
  std::vector<DDSPRITEDATA> vecSprite;
  int32_t nCounter = 0;
  int32_t bGroup = 0;
  std::vector<DDLAYERSOURCE> vecSource;
  DDLayerKeyIndex keys;  // grouping on: the sprites that give later blits their keys
};

void DDBeginLayer(int group);
// Draws the current layer, pops it and makes the previous one current; 0 without a layer.
int DDEndLayer();
void DDPauseLayer();
void DDResumeLayer();
void DDLayerRegisterSource(DDSURFACEDATA* src);
void DDLayerRegisterSourceAt(DDSURFACEDATA* src, int x, int y);
// Finds or adds a registered source of the current layer (grouping on); null otherwise.
DDLAYERSOURCE* DDLayerFindSource(DDSURFACEDATA* src, int matchPos, int x, int y);

// The blit side: queues a clipped blit into the current layer when it is queuing; FALSE when the blit
// is to be drawn at once.
BOOL DDLayerQueueBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw,
                     int sh, DWORD flags);
// The number of layers open.
int DDLayerCount();
