// The demo's road in every drawing mode the player offers, run from the program's entry headless:
// title, new game, world map, the first stage played with shots to its clear, the result, the map
// menu and back to the title. No box and no error in the report, and one frame of play per mode
// compared with its stored checksum (text drawn with the built-in test face).
//
// After a reviewed change to the drawing or to the demo, regenerate the table:
//   GOLDEN_PRINT=1 build/test/wholegame_tests --gtest_filter='*DemoRoadInEveryMode*'
// prints one line per mode for kModeFrames below and writes the frames to golden_actual/.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "gfx/globals.h"
#include "support/golden.h"
#include "support/test_font.h"
#include "support/test_logs.h"
#include "road_driver.h"
#include "wholegame_fixture.h"

namespace {

// Reviewed frames of play: mode -> FNV-1a of the presented pixels.
const std::map<std::string, uint64_t> kModeFrames = {
    {"play_d3d16", 0xe9917962475e3b13ull},
    {"play_d3d32", 0x3600555b756ffc82ull},
    {"play_dd16", 0x9ef4c40f1db460eaull},
    {"play_dd32", 0x44143f76d6abd342ull},
    {"play_dd8", 0x75ba2f344f97a78cull},
};

struct Mode {
  const char* name;
  const char* ini;
  int depth;  // the screen's bits per pixel
  bool direct3d;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }
// A window takes the desktop's depth (32 here): the 16- and 8-bit screens are full screen.
const Mode kModes[] = {
    {"d3d32", "WindowMode=1\r\nDirect3D=1\r\nBpp=32\r\n", 32, true},
    {"d3d16", "WindowMode=0\r\nDirect3D=1\r\nBpp=16\r\n", 16, true},
    {"dd32", "WindowMode=1\r\nDirect3D=0\r\nBpp=32\r\n", 32, false},
    {"dd16", "WindowMode=0\r\nDirect3D=0\r\nBpp=16\r\n", 16, false},
    {"dd8", "WindowMode=0\r\nDirect3D=0\r\nBpp=8\r\n", 8, false},
};

// The frame of play compared: the hero has walked and shot, and the glowing gunner ahead is drawn
// tinted (through the blend table on the 8-bit screen).
constexpr int kGoldenPlayFrame = 70;

class DemoRoadInEveryMode : public WholeGameTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(DemoRoadInEveryMode, TitleNewGameStageClearMapMenuTitle) {
  const Mode& mode = GetParam();
  GameFolder demo = DemoGame();
  demo.systemIni = std::string(mode.ini) + "ShowFps=0\r\n";
  ASSERT_TRUE(WriteGameFolder(demo));

  HeadlessRun run;
  run.frameLimit = 4000;  // a guard: the script closes the program at the end of the road
  RoadDriver road;
  int mapVisits = 0, playFrames = 0, depth = -1, direct3d = -1;
  bool closed = false, testFont = false, shotsSeen = false;
  video::Frame golden;
  road.onStep = [&](const RoadDriver::View& v) {
    if (v.scene == SCENE_WORLDMAP && v.state == 0) ++mapVisits;
  };
  road.choose = [&](const RoadDriver::View& v) { return StoryRoadKey(v, mapVisits, &closed); };
  road.Attach(run);
  // In play the hero walks right and shoots every eighth poll; the fonts become the test face once
  // start-up has made them.
  auto roadPoll = run.onPoll;
  run.onPoll = [&](int poll) {
    if (!testFont) {
      testFont = true;
      depth = DDScreenBpp;
      direct3d = lpDTCon != nullptr;
      EXPECT_TRUE(MakeTestFonts());
    }
    roadPoll(poll);
    if (std::set<int> keys = WalkRightAndShoot(poll); !keys.empty()) {
      run.keysAtPoll[poll] = keys;
      shotsSeen = shotsSeen || !g_pScenePlay->m_lShot.empty();
    }
  };
  run.onPicture = [&](const video::Frame& f) {
    if (cApp::m_nScene == SCENE_PLAY && g_pScenePlay && g_pScenePlay->m_nState == PLAY_MAIN &&
        ++playFrames == kGoldenPlayFrame)
      golden = f;
  };
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(depth, mode.depth);
  EXPECT_EQ(direct3d, mode.direct3d ? 1 : 0);
  ASSERT_TRUE(closed) << "the road did not come back to the title; report: "
                      << ::testing::PrintToString(LogLines("Report_Game.txt"));
  EXPECT_TRUE(BoxTexts(run).empty()) << ::testing::PrintToString(BoxTexts(run));
  std::vector<std::string> errors;
  for (const std::string& line : LogLines("Report_Game.txt"))
    if (line.find("Err") != std::string::npos) errors.push_back(line);
  EXPECT_EQ(errors, std::vector<std::string>{});

  EXPECT_EQ(road.Scenes(), (std::vector<int>{SCENE_TITLE, SCENE_WORLDMAP, SCENE_PLAY, SCENE_WORLDMAP, SCENE_MAPMENU,
                                             SCENE_TITLE}));
  EXPECT_EQ(road.PlayStates(), (std::vector<int>{PLAY_FADEIN, PLAY_BANNER, PLAY_MAIN, PLAY_RESULT, PLAY_FADEOUT}));
  EXPECT_TRUE(shotsSeen);
  ASSERT_GE(playFrames, kGoldenPlayFrame);
  CheckGoldenFrame(kModeFrames, std::string("play_") + mode.name, golden, oldCwd_);
}

INSTANTIATE_TEST_SUITE_P(Modes, DemoRoadInEveryMode, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
