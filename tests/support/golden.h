// Golden frames: a presented picture compared with its reviewed checksum. On a mismatch, or when the
// environment asks for the table (GOLDEN_PRINT set), the picture is written as a PNG into
// golden_actual/ of the given folder and its line for the table printed.
#pragma once
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gamefolder/filebytes.h"
#include "platform/video/presenter.h"
#include "support/png.h"

// FNV-1a of the pixels, each as its four bytes from the lowest.
inline uint64_t PixelsHash(const std::vector<uint32_t>& pixels) {
  // The bytes of each pixel from the lowest, written out: the test builds are unoptimised, where an
  // iterator's calls and an inner loop would cost more than the hash itself.
  uint64_t h = 1469598103934665603ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  const uint32_t* p = pixels.data();
  const uint32_t* const end = p + pixels.size();
  for (; p != end; ++p) {
    const uint32_t v = *p;
    h = (h ^ (v & 0xFF)) * kPrime;
    h = (h ^ ((v >> 8) & 0xFF)) * kPrime;
    h = (h ^ ((v >> 16) & 0xFF)) * kPrime;
    h = (h ^ (v >> 24)) * kPrime;
  }
  return h;
}

inline void CheckGoldenFrame(const std::map<std::string, uint64_t>& table, const std::string& name,
                             const video::Frame& f, const std::string& folder) {
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  const uint64_t hash = PixelsHash(f.pixels);
  const bool print = std::getenv("GOLDEN_PRINT") != nullptr;
  auto it = table.find(name);
  const bool match = it != table.end() && it->second == hash;
  if (print) std::printf("    {\"%s\", 0x%016" PRIx64 "ull},\n", name.c_str(), hash);
  if (match && !print) return;
  const std::filesystem::path dir = std::filesystem::path(folder) / "golden_actual";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (name + ".png")).string();
  EXPECT_TRUE(WriteFileBytes(file, EncodePng(f.width, f.height, f.pixels)));
  if (!match) ADD_FAILURE() << name << " differs from its golden checksum; the frame drawn is " << file;
}
