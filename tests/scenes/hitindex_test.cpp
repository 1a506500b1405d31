// The hit pass's index and side cells against a plain walk over the list: over random crowds and
// rectangles at the edges of the number line (NaN, infinite, swapped, huge, far out), a lookup hands
// back exactly the filed characters whose rectangle overlaps, in list order, and the side cells name
// every side with such a character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "objects/chara.h"
#include "scenes/collision.h"
#include "scenes/hitindex.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Box {
  double l, t, r, b;
};

std::string Describe(const Box& q) {
  return "(" + std::to_string(q.l) + ", " + std::to_string(q.t) + ", " + std::to_string(q.r) + ", " +
         std::to_string(q.b) + ")";
}

// Rectangles as a stage makes them, and the odd ones: a share swapped, huge, far out, infinite or NaN.
class Boxes {
 public:
  explicit Boxes(uint32_t seed) : rng_(seed) {}

  Box Next() {
    const int kind = Pick(0, 99);
    if (kind < 60) return Usual(Pick(-200, 3000), Pick(-200, 2000));
    if (kind < 70) {  // a crowd on a few cells
      return Usual(Pick(0, 64), Pick(0, 64));
    }
    if (kind < 76) {  // swapped edges
      Box b = Usual(Pick(0, 2000), Pick(0, 2000));
      if (Pick(0, 1)) std::swap(b.l, b.r);
      else std::swap(b.t, b.b);
      return b;
    }
    if (kind < 82) {  // larger than the cells take
      const double x = Pick(-10000, 10000), y = Pick(-10000, 10000);
      return {x, y, x + Pick(1, 200000), y + Pick(1, 200000)};
    }
    if (kind < 88) {  // far out, of the usual size
      const double kFar[] = {1e15, 1e300, 1e308};
      const double far = kFar[Pick(0, 2)];
      const double x = Pick(0, 1) ? far : -far, y = Pick(-100, 100);
      return {x, y, x + 16, y + 24};
    }
    if (kind < 94) {  // an infinite edge
      Box b = Usual(Pick(0, 2000), Pick(0, 2000));
      Edge(b) = Pick(0, 1) ? kInf : -kInf;
      return b;
    }
    Box b = Usual(Pick(0, 2000), Pick(0, 2000));
    Edge(b) = kNaN;
    return b;
  }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  Box Usual(double x, double y) { return {x, y, x + Pick(0, 48), y + Pick(0, 48)}; }
  double& Edge(Box& b) {
    switch (Pick(0, 3)) {
      case 0: return b.l;
      case 1: return b.t;
      case 2: return b.r;
      default: return b.b;
    }
  }
  std::mt19937 rng_;
};

// Queries at the edges, tried against every crowd besides the random ones.
const Box kEdgeQueries[] = {
    {kNaN, 0, 100, 100},       {0, kNaN, 100, 100},        {0, 0, kNaN, 100},       {0, 0, 100, kNaN},
    {-kInf, -kInf, kInf, kInf}, {-kInf, 0, kInf, 50},      {0, -kInf, 50, kInf},    {kInf, kInf, -kInf, -kInf},
    {-kInf, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, kInf}, {-kInf, 10, 100, 40},   {100, 10, kInf, 40},
    {500, 500, 100, 100},      {100, 500, 500, 100},       {-1e300, -1e300, 1e300, 1e300},
    {1e300, 1e300, -1e300, -1e300}, {1e15, -100, 1e15 + 64, 100}, {-1e15 - 64, -100, -1e15, 100},
    {1e300, -100, 1e300, 100}, {-1e300, -100, -1e300, 100}, {-1e308, -1e308, 1e308, 1e308},
    {0, 0, 0, 0},              {-0.0, -0.0, 0.0, 0.0},     {0, 0, 1e6, 1e6},        {-200, -200, 4000, 3000},
};

// A side list of characters with their rectangles, a share of them not filed.
class Crowd {
 public:
  // The characters' storage is made once: a character is large.
  void Make(Boxes& boxes, int count, int unfiledPercent) {
    while (static_cast<int>(pool_.size()) < count) pool_.emplace_back();
    list_.clear();
    filed_.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
      cChara& c = pool_[static_cast<size_t>(i)];
      c.m_nObjNo = i;
      const Box b = boxes.Next();
      c.m_ShotRect.m_dLeft = b.l;
      c.m_ShotRect.m_dTop = b.t;
      c.m_ShotRect.m_dRight = b.r;
      c.m_ShotRect.m_dBottom = b.b;
      filed_[static_cast<size_t>(i)] = boxes.Pick(0, 99) >= unfiledPercent;
      list_.push_back(&c);
    }
  }
  // Builds the index with only the filed characters; returns the entries before `markAt` (the list's
  // end when it is past it).
  int Build(cHitIndex& index, int markAt = -1, const cSideCells* near = nullptr, uint32_t mask = 0) {
    auto mark = list_.end();
    if (markAt >= 0 && markAt < static_cast<int>(list_.size())) mark = std::next(list_.begin(), markAt);
    return index.Build(list_, &cCharaBase::m_ShotRect, [this](const cCharaBase& c) { return Filed(c); }, mark,
                       near, mask);
  }
  bool Filed(const cCharaBase& c) const { return filed_[static_cast<size_t>(c.m_nObjNo)] != 0; }
  cHitIndex::List& List() { return list_; }

  // The plain walk: the filed characters' places among the filed, from `from` on, whose rectangle
  // overlaps the box.
  std::vector<int> Scan(const Box& q, int from) const {
    std::vector<int> out;
    int pos = 0;
    for (const cCharaBase* c : list_) {
      if (!Filed(*c)) continue;
      const cHitRect& r = c->m_ShotRect;
      if (pos >= from && BoxesOverlap(q.l, q.t, q.r, q.b, r.m_dLeft, r.m_dTop, r.m_dRight, r.m_dBottom))
        out.push_back(pos);
      ++pos;
    }
    return out;
  }
  // Whether any filed character overlaps the box.
  bool AnyOverlaps(const Box& q) const { return !Scan(q, 0).empty(); }

 private:
  std::deque<cChara> pool_;
  cHitIndex::List list_;
  std::vector<char> filed_;
};

// The index's entries are the filed characters in list order, each with its own place in the list.
void ExpectEntriesInListOrder(const cHitIndex& index, Crowd& crowd) {
  std::vector<const cCharaBase*> filed;
  for (const cCharaBase* c : crowd.List())
    if (crowd.Filed(*c)) filed.push_back(c);
  ASSERT_EQ(index.FiledCount(), filed.size());
  for (size_t i = 0; i < filed.size(); ++i) {
    EXPECT_EQ(index.At(static_cast<int>(i)).m_pObj, filed[i]);
    EXPECT_EQ(*index.At(static_cast<int>(i)).m_It, filed[i]);
  }
}

TEST(HitIndexTest, LookupsMatchAPlainWalkOverRandomCrowds) {
  Boxes boxes(20240611);
  Crowd crowd;
  std::vector<int> got;
  for (int round = 0; round < 120; ++round) {
    const int count = round < 20 ? round + 1 : boxes.Pick(1, 600);
    crowd.Make(boxes, count, round % 3 == 0 ? 0 : boxes.Pick(0, 60));
    cHitIndex index;
    // The mark: where a walk that goes on after a hit starts.
    const int markAt = boxes.Pick(0, count);
    const int markPos = crowd.Build(index, markAt);
    int expectedMark = 0;
    for (const cCharaBase* c : crowd.List()) {
      if (c->m_nObjNo == markAt) break;
      expectedMark += crowd.Filed(*c);
    }
    EXPECT_EQ(markPos, expectedMark) << "round " << round;
    ExpectEntriesInListOrder(index, crowd);
    std::vector<Box> queries(std::begin(kEdgeQueries), std::end(kEdgeQueries));
    for (int i = 0; i < 60; ++i) queries.push_back(boxes.Next());
    for (const Box& q : queries) {
      const int from = boxes.Pick(0, 3) == 0 ? boxes.Pick(0, static_cast<int>(index.FiledCount())) : 0;
      index.Collect(q.l, q.t, q.r, q.b, from, got);
      ASSERT_EQ(got, crowd.Scan(q, from)) << "round " << round << ", " << count << " characters, query "
                                          << Describe(q) << " from " << from;
    }
  }
}

// The side cells: from the sides' indexes, every side with a filed character that overlaps a box is
// named; from boxes, an index filed with them as its nearness leaves out no character that overlaps a
// box of the sides asked for.
TEST(HitIndexTest, SideCellsNameEverySideWithAnOverlap) {
  Boxes boxes(77);
  constexpr int kSides = 3;
  Crowd crowds[kSides];
  std::vector<int> got;
  for (int round = 0; round < 60; ++round) {
    cHitIndex indexes[kSides];
    std::vector<const cHitIndex*> sides(kSides + 1, nullptr);  // the last side has no characters
    for (int s = 0; s < kSides; ++s) {
      crowds[s].Make(boxes, boxes.Pick(1, 600), boxes.Pick(0, 40));
      crowds[s].Build(indexes[s]);
      sides[static_cast<size_t>(s)] = &indexes[s];
    }
    cSideCells cells;
    cells.Build(sides);
    std::vector<Box> queries(std::begin(kEdgeQueries), std::end(kEdgeQueries));
    for (int i = 0; i < 60; ++i) queries.push_back(boxes.Next());
    for (const Box& q : queries) {
      const uint32_t near = cells.Near(q.l, q.t, q.r, q.b);
      for (int s = 0; s < kSides; ++s) {
        if (!crowds[s].AnyOverlaps(q)) continue;
        ASSERT_TRUE(near & cSideCells::Bit(s)) << "round " << round << ", side " << s << ", query " << Describe(q);
      }
    }

    // Boxes of sides 0 and 1 (say, shots) as the nearness of side 2's index: its lookups of side 0's
    // boxes miss nothing that a plain walk finds.
    std::vector<std::pair<Box, uint32_t>> shots;
    for (int i = boxes.Pick(0, 40); i > 0; --i) shots.emplace_back(boxes.Next(), cSideCells::Bit(boxes.Pick(0, 1)));
    cSideCells shotCells;
    shotCells.Build([&](auto put) {
      for (const auto& [b, bits] : shots) put(cSideCells::Box{b.l, b.t, b.r, b.b, bits});
    });
    cHitIndex nearIndex;
    crowds[2].Build(nearIndex, -1, &shotCells, cSideCells::Bit(0));
    for (const auto& [b, bits] : shots) {
      if (bits != cSideCells::Bit(0)) continue;
      nearIndex.Collect(b.l, b.t, b.r, b.b, 0, got);
      std::vector<const cCharaBase*> found, expected;
      for (const int pos : got) found.push_back(nearIndex.At(pos).m_pObj);
      cHitIndex all;
      crowds[2].Build(all);
      for (const int pos : crowds[2].Scan(b, 0)) expected.push_back(all.At(pos).m_pObj);
      ASSERT_EQ(found, expected) << "round " << round << ", shot " << Describe(b);
    }
  }
}

}  // namespace
