// Sound files of a low rate in the player program: the program keeps a sound as its file holds it and
// converts it to the output's rate as it plays, so a small file never takes the memory of its length
// at the output's rate. The children run with any one allocation above a bound refused, so that a
// load that would take gigabytes shows as a failed run rather than as a machine out of memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "gamefolder/media_writers.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

class SoundMemoryTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    runtime_ = dir_ + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    game_ = dir_ + "/game";
    fs::create_directory(game_);
    fs::current_path(game_);
    GameFolder demo = DemoGame();
    ASSERT_TRUE(WriteGameFolder(demo));
    fs::current_path(dir_);
    // The cursor sound, which the title menu plays when the cursor moves down at poll 40.
    std::ofstream(dir_ + "/keys.txt") << "40 40\n";
  }

  // The player on the demo for 120 frames, the most memory it held in `peakKb`; true when it ended
  // well.
  bool Play(const std::string& outBase, long* peakKb) {
    std::vector<std::string> env = ChildEnvironment(dir_, runtime_);
    bool asan = false, tsan = false;
    for (std::string& e : env) {
      if (e.rfind("ASAN_OPTIONS=", 0) == 0 || e.rfind("TSAN_OPTIONS=", 0) == 0) {
        (e[0] == 'A' ? asan : tsan) = true;
        e += ":" + std::string(kAllocationBound);
      }
    }
    if (!asan) env.push_back("ASAN_OPTIONS=" + std::string(kAllocationBound));
    if (!tsan) env.push_back("TSAN_OPTIONS=" + std::string(kAllocationBound));
    Process p({PLAYER_PROGRAM, "--headless", "--frames=120", "--print-frames", "--keys=" + dir_ + "/keys.txt"}, game_,
              env, dir_ + "/" + outBase);
    const int code = p.Wait();
    *peakKb = p.PeakResidentKb();
    EXPECT_EQ(code, 0) << "signal " << p.Signal() << ": " << p.Err();
    EXPECT_NE(p.Out().find("frame 120 "), std::string::npos) << p.Err();
    return code == 0;
  }

  static constexpr const char* kAllocationBound = "max_allocation_size_mb=64:allocator_may_return_null=1";
  std::string runtime_, game_;
};

TEST_F(SoundMemoryTest, ALowRateSoundTakesTheMemoryOfItsFileAndPlays) {
  long plainKb = 0, slowKb = 0;
  ASSERT_TRUE(Play("plain", &plainKb));
  ASSERT_GT(plainKb, 0);

  // Four megabytes of 8-bit mono at 100 frames a second: over eleven hours of sound, some 7 GB as
  // stereo float at the output's rate.
  constexpr size_t kBytes = 4u << 20;
  std::vector<uint8_t> pcm(kBytes);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + (i % 2 ? 60 : -60));
  WaveSpec layout;
  layout.rate = 100;
  layout.bits = 8;
  const std::vector<uint8_t> wave = WaveBytes(layout, pcm);
  std::ofstream(game_ + "/wave/sys00.wav", std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), wave.size());

  ASSERT_TRUE(Play("slow", &slowKb));
  ASSERT_GT(slowKb, 0) << "the program was not weighed";
  const std::string report = ReadWholeFile(game_ + "/Report_Game.txt");
  EXPECT_EQ(report.find("sys00.wav"), std::string::npos) << "loaded: " << report;
  // The file is read, copied out of its chunk and into the sound, and the copies are let go: a few
  // times its size, and a margin for the difference between two runs.
  EXPECT_LE(slowKb, plainKb + static_cast<long>(4 * kBytes / 1024) + 16 * 1024);
}

}  // namespace
