#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/pixels.h"

using video::PixelBuffer;
using video::PixelFormat;

TEST(PixelFormats, PackAndUnpackFollowTheFormatRules) {
  struct Case {
    PixelFormat format;
    uint32_t argb;
    uint32_t packed;
    uint32_t unpacked;
  };
  const Case cases[] = {
      {PixelFormat::R5G6B5, 0xFF123456, 0x11AA, 0xFF103452},
      {PixelFormat::R5G6B5, 0x00FFFFFF, 0xFFFF, 0xFFFFFFFF},  // no alpha: always opaque
      {PixelFormat::A1R5G5B5, 0x80FF0000, 0xFC00, 0xFFFF0000},
      {PixelFormat::A1R5G5B5, 0x7FFF0000, 0x7C00, 0x00FF0000},  // alpha below 128 drops the bit
      {PixelFormat::X1R5G5B5, 0x0000FF00, 0x83E0, 0xFF00FF00},  // the unused bit is set
      {PixelFormat::X8R8G8B8, 0x00123456, 0xFF123456, 0xFF123456},
      {PixelFormat::A8R8G8B8, 0x40123456, 0x40123456, 0x40123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(video::PackArgb(c.format, c.argb), c.packed);
    EXPECT_EQ(video::UnpackArgb(c.format, c.packed), c.unpacked);
  }
}

TEST(PixelFormats, SixteenBitPixelsSurviveTheRoundTripThroughArgb) {
  for (PixelFormat f : {PixelFormat::R5G6B5, PixelFormat::A1R5G5B5}) {
    for (uint32_t p = 0; p < 0x10000; ++p) ASSERT_EQ(video::PackArgb(f, video::UnpackArgb(f, p)), p) << p;
  }
}

TEST(PixelFormats, PalettisedPixelsAreLookedUp) {
  PALETTEENTRY palette[256] = {};
  palette[7] = {10, 20, 30, 0};
  EXPECT_EQ(video::UnpackArgb(PixelFormat::P8, 7, palette), 0xFF0A141Eu);
  EXPECT_EQ(video::UnpackArgb(PixelFormat::P8, 7, nullptr), 0xFF000000u);
}

// Blocks on each side of the sizes where the allocation changes (mapped blocks, blocks on huge pages,
// blocks of several huge pages): zero-filled, mapped ahead whole or in part without losing a byte,
// copied whole, and freed without touching a block made after them.
TEST(ZeroedBlocks, EverySizeStartsZeroKeepsItsBytesAndFreesOnlyItself) {
  const size_t kMiB = size_t(1) << 20;
  const size_t sizes[] = {4096, 128 * 1024 - 1, 128 * 1024, kMiB - 1, kMiB, 640 * 480 * 4, 2 * kMiB - 1,
                          2 * kMiB, 2 * kMiB + 4096, 5 * kMiB + 12};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    auto pattern = [](size_t i) { return static_cast<uint8_t>(i * 131 + 7); };
    auto first = std::make_unique<video::ZeroedBytes>(size);
    for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(first->data()[i], 0u);
    ASSERT_EQ(first->data()[size - 1], 0u);
    first->PrefaultForWrite(size / 3, size / 3);
    first->PrefaultForWrite(0, size);
    for (size_t i = 0; i < size; ++i) first->data()[i] = pattern(i);
    const video::ZeroedBytes copy(*first);
    video::ZeroedBytes after(size);
    after.PrefaultForWrite(0, size);
    for (size_t i = 0; i < size; ++i) after.data()[i] = pattern(i + 1);
    first.reset();
    bool same = true;
    for (size_t i = 0; i < size && same; ++i) same = copy.data()[i] == pattern(i) && after.data()[i] == pattern(i + 1);
    EXPECT_TRUE(same);
  }
  // More blocks mapped whole at once than the spare memory of huge pages is kept for: the later ones
  // are mapped page by page, and every one keeps its bytes.
  std::vector<video::ZeroedBytes> held;
  for (int n = 0; n < 16; ++n) {
    held.emplace_back(640 * 480 * 4);
    held.back().PrefaultForWrite(0, held.back().size());
    std::memset(held.back().data(), n + 1, held.back().size());
  }
  for (int n = 0; n < 16; ++n) {
    const video::ZeroedBytes& block = held[static_cast<size_t>(n)];
    EXPECT_EQ(block.data()[0], n + 1);
    EXPECT_EQ(block.data()[block.size() - 1], n + 1);
  }
}

TEST(PixelBuffers, RowsArePaddedToFourBytesPlusTheExtraPadding) {
  EXPECT_EQ(PixelBuffer(3, 2, PixelFormat::R5G6B5).Pitch(), 8);
  EXPECT_EQ(PixelBuffer(3, 2, PixelFormat::P8, 5).Pitch(), 12);
  PixelBuffer b(3, 2, PixelFormat::X8R8G8B8, 4);
  b.Set(2, 1, 0x12345678);
  EXPECT_EQ(b.Get(2, 1), 0x12345678u);
  EXPECT_EQ(b.SizeBytes(), 2u * 16u);
}

// A fill sets the pixels of its rectangle cut to the buffer and nothing else: not the other pixels,
// not the padding of the rows (32-bit buffers with and without padding, whole and in part).
TEST(PixelBuffers, FillsSetTheirRectangleCutToTheBufferAndLeaveThePadding) {
  const struct {
    const char* name;
    int pad, x, y, w, h;
  } cases[] = {
      {"whole, no padding", 0, 0, 0, 7, 5},    {"whole, padded", 8, 0, 0, 7, 5},
      {"rows in part", 0, 2, 1, 3, 3},         {"rows in part, padded", 4, 2, 1, 3, 3},
      {"past every edge, padded", 4, -3, -2, 20, 20}, {"whole rows from the second", 0, 0, 1, 7, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer b(7, 5, PixelFormat::X8R8G8B8, c.pad);
    for (size_t i = 0; i < b.SizeBytes(); ++i) b.Bits()[i] = 0xA5;
    b.Fill(c.x, c.y, c.w, c.h, 0xFF123456);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        EXPECT_EQ(b.Get(x, y), inside ? 0xFF123456u : 0xA5A5A5A5u) << x << "," << y;
      }
      for (int i = 7 * 4; i < b.Pitch(); ++i) EXPECT_EQ(b.Row(y)[i], 0xA5) << "padding of row " << y;
    }
  }
}

namespace {
PixelBuffer Row(std::initializer_list<uint32_t> values) {
  PixelBuffer b(static_cast<int>(values.size()), 1, PixelFormat::X8R8G8B8);
  int x = 0;
  for (uint32_t v : values) b.Set(x++, 0, v);
  return b;
}
std::vector<uint32_t> Values(const PixelBuffer& b) {
  std::vector<uint32_t> out;
  for (int x = 0; x < b.Width(); ++x) out.push_back(b.Get(x, 0));
  return out;
}
}  // namespace

TEST(PixelBuffers, CopyRectStretchesByNearestNeighbourAndSkipsKeyedPixels) {
  PixelBuffer src = Row({1, 2, 3, 4});
  PixelBuffer dst = Row({9, 9, 9, 9, 9, 9, 9, 9});
  video::CopyRect(dst, {0, 0, 8, 1}, src, {0, 0, 4, 1});
  EXPECT_EQ(Values(dst), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 4, 4}));

  PixelBuffer small = Row({9, 9});
  video::CopyRect(small, {0, 0, 2, 1}, src, {0, 0, 4, 1});
  EXPECT_EQ(Values(small), (std::vector<uint32_t>{1, 3}));

  PixelBuffer keyed = Row({9, 9, 9, 9});
  video::CopyRect(keyed, {0, 0, 4, 1}, src, {0, 0, 4, 1}, true, 2, 3);
  EXPECT_EQ(Values(keyed), (std::vector<uint32_t>{1, 9, 9, 4}));
}

TEST(PixelBuffers, CopyRectWithinOneBufferReadsTheOriginalPixels) {
  PixelBuffer b = Row({1, 2, 3, 4, 5});
  video::CopyRect(b, {1, 0, 5, 1}, b, {0, 0, 4, 1});
  EXPECT_EQ(Values(b), (std::vector<uint32_t>{1, 1, 2, 3, 4}));
}

TEST(PixelBuffers, CopyRectSkipsPixelsOutsideEitherBuffer) {
  PixelBuffer src = Row({1, 2});
  PixelBuffer dst = Row({9, 9, 9});
  video::CopyRect(dst, {-1, 0, 3, 1}, src, {0, 0, 4, 1});  // source columns 2 and 3 do not exist
  EXPECT_EQ(Values(dst), (std::vector<uint32_t>{2, 9, 9}));
}

TEST(PixelBuffers, CopyRectOfTheSameSizeKeepsToTheRowsAndColumnsInsideBothBuffers) {
  // Rectangles that start before either buffer and run past the other, keyed and plain, in each pixel
  // size: each destination pixel inside both buffers takes its source pixel unless that is keyed.
  struct Case {
    RECT d, s;
  };
  const Case cases[] = {
      {{-3, -2, 14, 9}, {0, 0, 17, 11}},   // starts before the destination
      {{2, 1, 19, 12}, {-4, -3, 13, 8}},   // starts before the source
      {{5, 3, 22, 14}, {6, 2, 23, 13}},    // runs past the destination and the source
      {{0, 0, 20, 12}, {0, 0, 20, 12}},    // both whole
  };
  for (PixelFormat format : {PixelFormat::P8, PixelFormat::R5G6B5, PixelFormat::X8R8G8B8}) {
    const uint32_t mask = format == PixelFormat::P8 ? 0xFF : format == PixelFormat::R5G6B5 ? 0xFFFF : 0xFFFFFFFF;
    PixelBuffer src(19, 11, format), before(20, 12, format);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 19; ++x) src.Set(x, y, (x * 7 + y * 13) % 5 == 0 ? 0x21 : (x * 37 + y * 101 + 0x40) & mask);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x) before.Set(x, y, (x * 3 + y * 5 + 1) & mask);
    for (const Case& c : cases) {
      for (bool keyed : {false, true}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(format)) + ", " + std::to_string(c.d.left) + "," +
                     std::to_string(c.d.top) + (keyed ? ", keyed" : ""));
        PixelBuffer dst = before;
        video::CopyRect(dst, c.d, src, c.s, keyed, 0x20, 0x21);
        int copied = 0;
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 20; ++x) {
            int sx = x - c.d.left + c.s.left, sy = y - c.d.top + c.s.top;
            bool inside = x < c.d.right && y < c.d.bottom && src.Contains(sx, sy) && sx >= c.s.left && sy >= c.s.top;
            uint32_t expected = before.Get(x, y);
            bool key = inside && src.Get(sx, sy) >= 0x20 && src.Get(sx, sy) <= 0x21;
            if (inside && !(keyed && key)) expected = src.Get(sx, sy), ++copied;
            ASSERT_EQ(dst.Get(x, y), expected) << x << "," << y;
          }
        EXPECT_GT(copied, 50);
      }
    }
  }
}
