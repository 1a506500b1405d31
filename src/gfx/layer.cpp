#include "gfx/layer.h"

#include <algorithm>

#include "gfx/drawstate.h"
#include "gfx/globals.h"

void DDLayerKeyIndex::Clear() {
  used_ = 0;
  filed_[0] = filed_[1] = 0;
  if (++generation_ != 0) return;
  // After 2^32 layers the generations start again: no slot may keep a live-looking one.
  for (Slot& slot : slots_) slot.generation = 0;
  generation_ = 1;
}

size_t DDLayerKeyIndex::Home(const DDSURFACEDATA* src, int32_t posMatched, int32_t sx, int32_t sy) const {
  uint64_t h = reinterpret_cast<uintptr_t>(src) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(sx)) << 32 | static_cast<uint32_t>(sy)) * 0xC2B2AE3D27D4EB4Full;
  h ^= static_cast<uint64_t>(posMatched);
  h ^= h >> 29;
  return static_cast<size_t>(h) & (slots_.size() - 1);
}

int32_t DDLayerKeyIndex::Find(const DDSURFACEDATA* src, int32_t posMatched, int32_t sx, int32_t sy) const {
  if (filed_[posMatched != 0] == 0) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(src, posMatched, sx, sy);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.generation != generation_) return -1;
    if (slot.src == src && slot.posMatched == posMatched && slot.sx == sx && slot.sy == sy) return slot.index;
  }
}

void DDLayerKeyIndex::Add(const DDSURFACEDATA* src, int32_t posMatched, int32_t sx, int32_t sy, int32_t index) {
  // At most half full, so that every probe ends at an empty slot.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(src, posMatched, sx, sy);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.generation != generation_) {
      slot = {src, posMatched, sx, sy, index, generation_};
      ++used_;
      ++filed_[posMatched != 0];
      return;
    }
    if (slot.src == src && slot.posMatched == posMatched && slot.sx == sx && slot.sy == sy) return;
  }
}

void DDLayerKeyIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot{});
  const uint32_t live = generation_;
  used_ = 0;
  filed_[0] = filed_[1] = 0;
  for (const Slot& slot : old)
    if (slot.generation == live) Add(slot.src, slot.posMatched, slot.sx, slot.sy, slot.index);
}

namespace {

constexpr int kMaxLayers = 100;
constexpr int kBand = 100000;

// The layer stack: the current layer is the last one. The records of popped layers are kept with
// their vectors' memory for the layers opened later.
struct DDLAYERSTACK {
  std::vector<DDLAYERDATA> layers;  // nCount of them in use
  int nCount = 0;
  int nCurrent = -1;
  DDLAYERDATA* lpCurrent = nullptr;
} DDLayerStack;

bool SameRun(const DDSPRITEDATA& a, const DDSPRITEDATA& b) {
  return a.lpSrc == b.lpSrc && a.lpDst == b.lpDst && a.dwDrawColor == b.dwDrawColor && a.dwFlags == b.dwFlags &&
         a.dwColorOp == b.dwColorOp && a.dwAlphaOp == b.dwAlphaOp && a.dwReserved == b.dwReserved;
}

// Draws the sprites [first, last), which share everything but their rectangles.
void DrawRun(const DDSPRITEDATA* first, const DDSPRITEDATA* last) {
  DDRUNBUFFERS& run = DDRunBuffers();
  // The quads are made straight into the locked vertex buffer, with what is known of each.
  video::WholeBlit* wholes = nullptr;
  DTVERTEX* v = DDLockRunBuffers(run, static_cast<UINT>(last - first), &wholes);
  if (!v) return;
  video::WholeBlit* whole = wholes;
  for (const DDSPRITEDATA* s = first; s != last; ++s, v += 4, ++whole)
    DDMakeBlitQuad(v, s->x, s->y, s->w, s->h, s->lpSrc, s->sx, s->sy, s->sw, s->sh, s->dwDrawColor, whole);
  DDUnlockRunBuffers(run);
  if (DDBeginScene() && DDSetRenderTarget(0, first->lpDst)) {
    DTSURFACEDATA* dt = first->lpSrc->lpDT;
    DDSetBlitStage(first->dwColorOp, first->dwAlphaOp, dt->lpTexture);
    // Every rectangle is cleared before the first quad is drawn, as each blit would clear its own.
    if (first->dwFlags == 0 && dt->bColorKey) {
      whole = wholes;
      for (const DDSPRITEDATA* s = first; s != last; ++s, ++whole)
        DDClearUnderBlit(first->lpDst, s->x, s->y, s->w, s->h, dt->lpTexture, *whole, s->dwDrawColor);
    }
    DDDrawRun(run);
    DDRestoreRenderTarget();
  }
}

// The sprites in the order of their keys, each key's in the order queued (their indexes rise along
// the queue), when they have only a few keys (a handful of sources, as text from two glyph sheets):
// one pass over the queue a key, into a second queue that is kept with its memory. False, leaving the
// sprites as they were, for more keys.
bool OrderByFewKeys(std::vector<DDSPRITEDATA>& sprites) {
  constexpr int kFewKeys = 8;
  int32_t keys[kFewKeys];
  int n = 0;
  for (const DDSPRITEDATA& s : sprites) {
    // The keys found so far, ascending.
    int i = 0;
    while (i < n && keys[i] < s.nKey) ++i;
    if (i < n && keys[i] == s.nKey) continue;
    if (n == kFewKeys) return false;
    for (int j = n; j > i; --j) keys[j] = keys[j - 1];
    keys[i] = s.nKey;
    ++n;
  }
  static std::vector<DDSPRITEDATA> ordered;
  ordered.clear();
  ordered.reserve(sprites.size());
  for (int i = 0; i < n; ++i)
    for (const DDSPRITEDATA& s : sprites)
      if (s.nKey == keys[i]) ordered.push_back(s);
  sprites.swap(ordered);
  return true;
}

void Draw(DDLAYERDATA& layer) {
  std::vector<DDSPRITEDATA>& sprites = layer.vecSprite;
  const auto before = [](const DDSPRITEDATA& a, const DDSPRITEDATA& b) {
    return a.nKey != b.nKey ? a.nKey < b.nKey : a.nIndex < b.nIndex;
  };
  // Blits of one source, or already in the order of their keys, need no sort.
  if (layer.bGroup && !std::is_sorted(sprites.begin(), sprites.end(), before) && !OrderByFewKeys(sprites))
    std::sort(sprites.begin(), sprites.end(), before);
  size_t i = 0;
  while (i < sprites.size()) {
    size_t end = i + 1;
    while (end < sprites.size() && end - i < DDRunMaxQuads && SameRun(sprites[i], sprites[end])) ++end;
    DrawRun(sprites.data() + i, sprites.data() + end);
    i = end;
  }
}

}  // namespace

void DDBeginLayer(int group) {
  if (!lpDTCon || DDLayerStack.nCount >= kMaxLayers) return;
  std::vector<DDLAYERDATA>& layers = DDLayerStack.layers;
  // Room for the whole stack at once, so that the current layer's record never moves.
  if (layers.capacity() < kMaxLayers) layers.reserve(kMaxLayers);
  if (static_cast<int>(layers.size()) == DDLayerStack.nCount) layers.emplace_back();
  DDLAYERDATA& layer = layers[DDLayerStack.nCount];
  layer.bEnable = 1;
  layer.vecSprite.clear();
  layer.nCounter = 0;
  layer.bGroup = group;
  layer.vecSource.clear();
  layer.keys.Clear();
  ++DDLayerStack.nCount;
  DDLayerStack.nCurrent = DDLayerStack.nCount - 1;
  DDLayerStack.lpCurrent = &layer;
}

int DDEndLayer() {
  DDLAYERDATA* layer = DDLayerStack.lpCurrent;
  if (!layer) return 0;
  if (lpDTCon && lpDevice && !layer->vecSprite.empty()) Draw(*layer);
  layer->vecSprite.clear();
  layer->vecSource.clear();
  --DDLayerStack.nCount;
  DDLayerStack.nCurrent = DDLayerStack.nCount - 1;
  DDLayerStack.lpCurrent = DDLayerStack.nCount > 0 ? &DDLayerStack.layers[DDLayerStack.nCount - 1] : nullptr;
  return 1;
}

void DDPauseLayer() {
  if (lpDTCon && DDLayerStack.lpCurrent) DDLayerStack.lpCurrent->bEnable = 0;
}

void DDResumeLayer() {
  if (lpDTCon && DDLayerStack.lpCurrent) DDLayerStack.lpCurrent->bEnable = 1;
}

DDLAYERSOURCE* DDLayerFindSource(DDSURFACEDATA* src, int matchPos, int x, int y) {
  DDLAYERDATA* layer = DDLayerStack.lpCurrent;
  if (!lpDTCon || !layer || !layer->bEnable || !layer->bGroup || !src) return nullptr;
  if (src->lpPartner) src = src->lpPartner;
  for (DDLAYERSOURCE& entry : layer->vecSource) {
    if (entry.lpSD != src) continue;
    if (matchPos && entry.bMatchPos && (entry.x != x || entry.y != y)) continue;
    return &entry;
  }
  int n = static_cast<int>(layer->vecSource.size());
  layer->vecSource.push_back({src, matchPos, x, y, kBand * (n + 1)});
  return &layer->vecSource.back();
}

void DDLayerRegisterSource(DDSURFACEDATA* src) { DDLayerFindSource(src, 0, 0, 0); }
void DDLayerRegisterSourceAt(DDSURFACEDATA* src, int x, int y) { DDLayerFindSource(src, 1, x, y); }

BOOL DDLayerQueueBlt(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw,
                     int sh, DWORD flags) {
  DDLAYERDATA* layer = DDLayerStack.lpCurrent;
  if (!lpDTCon || !layer || !layer->bEnable) return FALSE;
  const int32_t index = static_cast<int32_t>(layer->vecSprite.size());
  int32_t key = 0, posMatched = 0;
  bool keyed = false;
  if (layer->bGroup) {
    // The first earlier blit of the same source that was not matched by its cell, or of the same cell
    // when it was, gives its key, and with it its cell match.
    int32_t bySource = layer->keys.Find(src, 0, 0, 0), byCell = layer->keys.Find(src, 1, sx, sy);
    int32_t earlier = bySource < 0 ? byCell : byCell < 0 ? bySource : std::min(bySource, byCell);
    if (earlier >= 0) {
      key = layer->vecSprite[static_cast<size_t>(earlier)].nKey;
      posMatched = layer->vecSprite[static_cast<size_t>(earlier)].bPosMatched;
      keyed = true;
    }
  }
  if (!keyed) {
    key = layer->nCounter++;
    for (const DDLAYERSOURCE& entry : layer->vecSource) {
      if (entry.lpSD != src) continue;
      if (!entry.bMatchPos) {
        key += entry.nBand;
      } else if (entry.x == sx && entry.y == sy) {
        key += entry.nBand;
        posMatched = 1;
      }
    }
    if (layer->bGroup) layer->keys.Add(src, posMatched, posMatched ? sx : 0, posMatched ? sy : 0, index);
  }
  // Written in place: a record made aside and copied in stalls on its own partial stores.
  DDSPRITEDATA& sprite = layer->vecSprite.emplace_back();
  sprite.nIndex = index;
  sprite.nKey = key;
  sprite.lpDst = dst;
  sprite.lpSrc = src;
  sprite.x = x, sprite.y = y, sprite.w = w, sprite.h = h;
  sprite.sx = sx, sprite.sy = sy, sprite.sw = sw, sprite.sh = sh;
  sprite.dwFlags = flags;
  sprite.dwDrawColor = lpDTCon->dwDrawColor;
  sprite.dwColorOp = lpDTCon->dwColorOp;
  sprite.dwAlphaOp = lpDTCon->dwAlphaOp;
  sprite.bPosMatched = posMatched;
  return TRUE;
}

int DDLayerCount() { return DDLayerStack.nCount; }
