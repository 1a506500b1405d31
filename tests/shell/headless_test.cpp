// The player's switches for headless runs and its key script.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "gamefolder/gamefolder.h"
#include "platform/video/presenter.h"
#include "shell/headless.h"
#include "shell/winmain.h"
#include "support/headless_run.h"
#include "support/tempdir.h"

namespace {

struct Parsed {
  bool ok;
  HeadlessSwitches switches;
  std::string stage;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "player");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  p.ok = ParseHeadlessSwitches(static_cast<int>(argv.size()), argv.data(), p.switches, p.stage);
  return p;
}

TEST(HeadlessSwitches, SwitchesAreTakenInAnyOrderAroundTheStage) {
  Parsed p = Parse({"--headless", "--test-play", "data\\stg4\\Keep.stg4_914", "--frames=40", "--print-frames",
                    "--soundfont=/tmp/gm.sf2", "--frame-clock"});
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.switches.headless);
  EXPECT_TRUE(p.switches.frameClock);
  EXPECT_TRUE(p.switches.testPlay);
  EXPECT_EQ(p.switches.soundFont, "/tmp/gm.sf2");
  EXPECT_EQ(p.switches.frameLimit, 40);
  EXPECT_TRUE(p.switches.printFrames);
  EXPECT_EQ(p.stage, "data\\stg4\\Keep.stg4_914");

  Parsed plain = Parse({});
  ASSERT_TRUE(plain.ok);
  EXPECT_FALSE(plain.switches.headless);
  EXPECT_EQ(plain.switches.frameLimit, 0);
  EXPECT_FALSE(plain.switches.testPlay);
  EXPECT_FALSE(plain.switches.frameClock);
  EXPECT_EQ(plain.stage, "");

  // After "--" an argument is a stage even when it looks like a switch.
  Parsed dashed = Parse({"--test-play", "--", "--odd-stage-name"});
  ASSERT_TRUE(dashed.ok);
  EXPECT_EQ(dashed.stage, "--odd-stage-name");
}

TEST(HeadlessSwitches, BadSwitchesAndStrayStagesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frames=0"}, {"--frames=-3"}, {"--frames=12x"}, {"--frames="}, {"--window"}, {"--keys=/nonexistent/keys"},
      {"--soundfont="}, {"--frame-clock"},
      // A stage that nothing would play, a test play of nothing, and a second stage.
      {"stage"}, {"--test-play"}, {"--test-play", "one", "two"}, {"--test-play", "one", "--", "--frames=2"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_FALSE(Parse(args).ok);
  }
}

TEST(HeadlessSwitches, KeyScriptsAreReadIntoSections) {
  KeyScript script;
  ASSERT_TRUE(ParseKeyScript("3 39 90\r\n\n  \n# a comment\n5 38\n5 88\n7\n@0 1\n0 38\n2-4 90\n@4\n10- 39\n", script));
  using H = KeyScript::Hold;
  const KeyScript expected{{{-1, -1, {H{3, 3, {39, 90}}, H{5, 5, {38}}, H{5, 5, {88}}, H{7, 7, {}}}},
                            {0, 1, {H{0, 0, {38}}, H{2, 4, {90}}}},
                            {4, -1, {H{10, KeyScript::kUntilNextSection, {39}}}}}};
  EXPECT_EQ(script, expected);
  for (const char* bad : {"x 39\n", "0 39\n", "3 300\n", "3 39 z\n", "4 -1\n", "5-3 39\n", "3-x 39\n", "@\n",
                          "@-1\n", "@4 x\n", "@4 2 1\n", "@4\n-1 39\n"}) {
    SCOPED_TRACE(bad);
    KeyScript out;
    EXPECT_FALSE(ParseKeyScript(bad, out));
  }
}

// A section waits for its scene however long the one before lasts, and a hold to the section's end
// lasts until the next section begins.
TEST(HeadlessSwitches, AKeyScriptFollowsTheScenes) {
  KeyScript script;
  ASSERT_TRUE(ParseKeyScript("2 90\n@0 1\n1 40\n3- 39\n@4 4\n0 90\n@0 1\n0 38\n", script));
  KeyScriptPlayer player(script);
  struct Poll {
    int scene, state;
    std::set<int> keys;
  };
  const std::vector<Poll> polls = {
      {-1, -1, {}}, {0, 0, {}}, {0, 0, {90}},       // polls 0-2: the run's start
      {0, 1, {}},   {0, 1, {40}}, {0, 1, {}},        // the title's menu begins its section at poll 3
      {1, 0, {39}}, {4, 2, {39}}, {4, 2, {39}},      // held through other scenes
      {4, 4, {90}}, {4, 4, {}},   {0, 0, {}},        // the result's section ends the hold
      {0, 1, {38}}, {0, 1, {}}};                     // the title's menu again: the next section
  for (size_t i = 0; i < polls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(player.KeysAt(static_cast<int>(i), polls[i].scene, polls[i].state), polls[i].keys);
  }
}

class HeadlessKeyFileTest : public TempDirTest {};

TEST_F(HeadlessKeyFileTest, TheKeyFileIsRead) {
  const std::string path = dir_ + "/keys.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("2 37\n", f);
  std::fclose(f);
  Parsed p = Parse({"--keys=" + path, "--headless"});
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.switches.keys.sections.size(), 1u);
  EXPECT_EQ(p.switches.keys.sections[0].holds, (std::vector<KeyScript::Hold>{{2, 2, {37}}}));
}

// The program run headless with a frame limit, as tests and benchmarks start it: it stops at the
// limit, showing and telling of no frame past it.
TEST_F(HeadlessRunTest, AHeadlessRunStopsAtItsFrameLimit) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessSwitches switches;
  switches.headless = true;
  switches.frameLimit = 20;
  switches.printFrames = true;
  testing::internal::CaptureStdout();
  StartHeadlessRun(switches);
  const int code = WinMain(nullptr, nullptr, "", 1);
  EndHeadlessRun();
  const std::string out = testing::internal::GetCapturedStdout();
  video::SetPresenter(nullptr);
  SetInputPollHook(nullptr);
  SetMainWindowOpener(nullptr, nullptr, nullptr);
  EXPECT_EQ(code, 0);
  std::vector<int> frames;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int frame = 0, scene = 0;
    if (std::sscanf(line.c_str(), "frame %d scene %d", &frame, &scene) == 2) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 20u) << out;
  EXPECT_EQ(frames.back(), 20);
}

}  // namespace
