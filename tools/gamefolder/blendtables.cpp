// The 8-bit blend tables of the game's palette: one file per palette variant the options offer, each
// 256 rows (destination index) of 256 entries (source index) holding the index whose colour is
// nearest to the half-and-half mix of the two.
#include <array>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "gamefolder/filebytes.h"
#include "gamefolder/gamefolder.h"
#include "platform/fs/path.h"

namespace {

constexpr int kVariantFirst = 16, kVariantLast = 207, kVariantSpan = kVariantLast - kVariantFirst + 1;
constexpr int kVariants = 24;

using Palette = std::array<PaletteColour, 256>;

// Where entry i of the variant's palette takes its colour from in the base palette: variants 0 to 11
// turn the entries 16..207 by 16 places a step, the later ones repeat one 16-entry group over them.
int VariantSource(int variant, int i) {
  if (i < kVariantFirst || i > kVariantLast) return i;
  if (variant <= 11) return kVariantFirst + (i - kVariantFirst + variant * 16) % kVariantSpan;
  return (variant - 11) * 16 + (i - kVariantFirst) % 16;
}

// The table of one palette. Entry 0 is the transparent colour: a mix never gives it, so that a
// translucent pixel never punches a hole into a surface drawn with that key. Ties go to the lowest index.
std::vector<uint8_t> TableOf(const Palette& pal) {
  std::vector<uint8_t> table(65536);
  // The candidates: each colour once, at its lowest index.
  std::vector<int> candidates;
  for (int i = 1; i < 256; ++i) {
    bool seen = false;
    for (int c : candidates) seen = seen || (pal[c].r == pal[i].r && pal[c].g == pal[i].g && pal[c].b == pal[i].b);
    if (!seen) candidates.push_back(i);
  }
  std::unordered_map<uint32_t, uint8_t> nearest;  // by the doubled mix, r << 18 | g << 9 | b
  for (int dst = 0; dst < 256; ++dst)
    for (int src = 0; src <= dst; ++src) {
      const int r = pal[dst].r + pal[src].r, g = pal[dst].g + pal[src].g, b = pal[dst].b + pal[src].b;
      const uint32_t key = static_cast<uint32_t>(r) << 18 | static_cast<uint32_t>(g) << 9 | static_cast<uint32_t>(b);
      auto it = nearest.find(key);
      if (it == nearest.end()) {
        int best = 1;
        long bestDistance = -1;
        for (int i : candidates) {
          const long dr = 2 * pal[i].r - r, dg = 2 * pal[i].g - g, db = 2 * pal[i].b - b;
          const long d = dr * dr + dg * dg + db * db;
          if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
          }
        }
        it = nearest.emplace(key, static_cast<uint8_t>(best)).first;
      }
      table[dst * 256 + src] = table[src * 256 + dst] = it->second;
    }
  return table;
}

std::vector<uint8_t> BlendTableBytes(int variant) {
  Palette base, pal;
  for (int i = 0; i < 256; ++i) base[i] = GamePaletteColour(i);
  for (int i = 0; i < 256; ++i) pal[i] = base[VariantSource(variant, i)];
  return TableOf(pal);
}

// The 24 tables, made once in a process: every game folder written after the first reuses them.
const std::vector<std::vector<uint8_t>>& AllTables() {
  static const std::vector<std::vector<uint8_t>> tables = [] {
    std::vector<std::vector<uint8_t>> out;
    out.reserve(kVariants);  // `first` stays where it is
    // The turned variants hold the same colours as variant 0 in other places: their tables are
    // variant 0's with the places exchanged, which saves eleven searches.
    out.push_back(BlendTableBytes(0));
    const std::vector<uint8_t>& first = out.front();
    for (int v = 1; v < kVariants; ++v) {
      if (v > 11) {
        out.push_back(BlendTableBytes(v));
        continue;
      }
      std::array<int, 256> from{}, to{};  // variant place -> base place, and back
      for (int i = 0; i < 256; ++i) {
        from[i] = VariantSource(v, i);
        to[from[i]] = i;
      }
      std::vector<uint8_t>& table = out.emplace_back(65536);
      for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) table[d * 256 + s] = static_cast<uint8_t>(to[first[from[d] * 256 + from[s]]]);
    }
    return out;
  }();
  return tables;
}

}  // namespace

bool WriteBlendTables() {
  if (!MakeGameDirectory("bmp\\hbt")) return false;
  const std::vector<std::vector<uint8_t>>& tables = AllTables();
  for (int v = 0; v < kVariants; ++v) {
    char path[32];
    std::snprintf(path, sizeof path, "bmp\\hbt\\hbt%02d.dat", v);
    if (!WriteFileBytes(ResolveHostPath(path), tables[v])) return false;
  }
  return true;
}
