// A live attempt at the demo's second stage, saved from its result screen with F1 through the save
// chooser, then played back from the title's replay entry through the open chooser, also after an
// earlier playback: every frame of play and the end of the attempt are the same each time. A story
// attempt after a lost life, on the demo's first stage cut to one row or on an uncut stage, saved on
// the retry window after the hero's death, plays back with the same death at the same frame and
// the lives the attempt had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/exitstatus.h"
#include "gamedata/replay.h"
#include "gamedata/savedata.h"
#include "gamefolder/gamefolder.h"
#include "objects/objlists.h"
#include "platform/fs/path.h"
#include "stagedata/stagedata.h"
#include "support/stage_builder.h"
#include "wholegame_fixture.h"

namespace {

// Where an attempt ended.
struct EndState {
  double heroX = 0, heroY = 0;
  int hp = 0, score = 0, lives = 0, state = -2;
  bool operator==(const EndState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const EndState& e) {
  return os << "hero (" << e.heroX << ", " << e.heroY << ") HP " << e.hp << " score " << e.score << " lives "
            << e.lives << " state " << e.state;
}

EndState EndOf(const HeadlessRun& run) {
  EndState e;
  if (!g_vHero.empty()) {
    e.heroX = g_vHero[0].m_dX;
    e.heroY = g_vHero[0].m_dY;
    e.hp = g_vHero[0].m_nHP;
  }
  e.score = g_SaveData.m_nScore;
  e.lives = g_SaveData.m_nLife;
  const std::vector<HeadlessFrame> frames = run.Frames();
  if (!frames.empty()) e.state = frames.back().state;
  return e;
}

// The frames of play: from the first frame of the main play state up to the result.
std::vector<HeadlessFrame> PlayFrames(const HeadlessRun& run) {
  std::vector<HeadlessFrame> out;
  bool playing = false;
  for (const HeadlessFrame& f : run.Frames()) {
    if (f.scene != SCENE_PLAY) continue;
    if (f.state == PLAY_MAIN) playing = true;
    if (f.state == PLAY_RESULT) break;
    if (playing) out.push_back(f);
  }
  return out;
}

// The first frame (from 1) at which two records differ; 0 when they are the same.
template <class Frame>
size_t FirstDifference(const std::vector<Frame>& a, const std::vector<Frame>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (!(a[i] == b[i])) return i + 1;
  return a.size() == b.size() ? 0 : std::min(a.size(), b.size()) + 1;
}

// The demo whose "System.ini" starts its second stage at once.
GameFolder SingleStageDemo() {
  GameFolder demo = DemoGame();
  demo.systemIni += std::string("FreeStage=") + kDemoStagePaths[1] + "\r\n";
  return demo;
}

// A live attempt at that stage: right all the way, jumping and shooting now and then, F1 on the
// result screen.
void ScriptLiveAttempt(HeadlessRun& live) {
  for (int poll = 100; poll <= 380; ++poll) live.keysAtPoll[poll].insert(VK_RIGHT);
  for (int poll = 110; poll < 240; poll += 40) {
    live.keysAtPoll[poll].insert('X');
    live.keysAtPoll[poll + 20].insert('Z');
  }
  live.keysAtPoll[400].insert(VK_F1);
  live.frameLimit = 415;
}

}  // namespace

TEST_F(WholeGameTest, OkOnTheProposedReplayNameSavesItInTheReplayFolder) {
  GameFolder demo = SingleStageDemo();
  ASSERT_TRUE(WriteGameFolder(demo));
  HeadlessRun live;
  ScriptLiveAttempt(live);
  std::string folder, name;
  dlg::ScriptStep look;
  look.kind = dlg::ScriptStep::Call;
  look.call = [&](HWND chooser) {
    char buf[1024];
    GetDlgItemTextA(chooser, kChooserFolder, buf, sizeof buf);
    folder = buf;
    GetDlgItemTextA(chooser, kChooserName, buf, sizeof buf);
    name = buf;
  };
  dlg::ScriptStep ok;
  ok.kind = dlg::ScriptStep::Click;
  ok.id = IDOK;
  live.dialogSteps = {look, ok};
  EXPECT_EQ(live.Run(), 0);
  EXPECT_TRUE(live.Boxes().empty()) << live.Boxes()[0].text;

  // The chooser opens on the replay folder with the bare proposed name.
  EXPECT_EQ(folder, "user_data\\rpl4\\");
  const std::string stem = "Caves__";
  EXPECT_EQ(name.substr(0, stem.size()), stem) << name;
  EXPECT_EQ(name.find_first_of("\\/"), std::string::npos) << name;
  ASSERT_GT(name.size(), stem.size() + 9);
  EXPECT_EQ(name.substr(name.size() - 9), ".rpl4_914") << name;

  // OK saved it there, and it loads back as the attempt recorded.
  const std::string path = "user_data\\rpl4\\" + name;
  ASSERT_TRUE(GamePathIsFile(path)) << path;
  cReplayData loaded;
  cStageData stage, playStage;
  cSaveData save;
  ASSERT_EQ(loaded.LoadFile(path.c_str(), stage, playStage, save), 1);
  EXPECT_GT(loaded.m_vDir.Size(), 1);
  EXPECT_EQ(loaded.m_vDir, g_ReplayData.m_vDir);
  EXPECT_EQ(loaded.m_vButton, g_ReplayData.m_vButton);
}

// The playbacks run in slices, each a test of its own, so that the test runner spreads them: slice 0
// plays the attempt back once; slice 1 plays it back after a first playback closed while its stage
// played, which must leave nothing that changes the second.
class ReplaySlice : public WholeGameTest, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Slices, ReplaySlice, testing::Range(0, 2));

TEST_P(ReplaySlice, AReplayOfALiveAttemptPlaysItBackFrameForFrame) {
  GameFolder demo = SingleStageDemo();
  const std::string plainIni = DemoGame().systemIni;
  // A stage named in "System.ini" shows a help line under the play that a replay, by design, does
  // not: the line is left empty, so that every pixel of the live frames compares with the replay's.
  demo.system.m_vText.At(27).clear();
  ASSERT_TRUE(WriteGameFolder(demo));

  // The live attempt, saved from the result screen under a typed name.
  HeadlessRun live;
  ScriptLiveAttempt(live);
  live.ChooseFile("live");
  EXPECT_EQ(live.Run(), 0);
  const EndState liveEnd = EndOf(live);
  const std::vector<HeadlessFrame> livePlay = PlayFrames(live);
  ASSERT_EQ(liveEnd.state, PLAY_RESULT) << liveEnd;
  ASSERT_TRUE(GamePathIsFile("user_data\\rpl4\\live.rpl4_914"));
  ASSERT_GT(livePlay.size(), 100u);
  const std::vector<HeadlessFrame> liveFrames = live.Frames();
  const int firstLivePlay = static_cast<int>(
      std::find_if(liveFrames.begin(), liveFrames.end(), [](const HeadlessFrame& f) { return f.scene == SCENE_PLAY; }) -
      liveFrames.begin());

  // Played back from the title (started plainly): the title's replay entry, then as many frames as
  // the live attempt had from its stage's start; in slice 1 a first playback ends 60 frames into it.
  demo.systemIni = plainIni;
  ASSERT_TRUE(WriteGameFolder(demo));
  const int wholePlayback = 100 + static_cast<int>(liveFrames.size()) - firstLivePlay;
  const int firstLiveMain = static_cast<int>(
      std::find_if(liveFrames.begin(), liveFrames.end(),
                   [](const HeadlessFrame& f) { return f.scene == SCENE_PLAY && f.state == PLAY_MAIN; }) -
      liveFrames.begin());
  const int partPlayback = 100 + firstLiveMain - firstLivePlay + 60;
  EndState end;
  std::vector<HeadlessFrame> play;
  for (int i = 0; i <= GetParam(); ++i) {
    SCOPED_TRACE(i);
    const bool whole = i == GetParam();
    ResetGameGlobals();
    HeadlessRun playback;
    Press(playback, {{59, VK_DOWN}, {63, VK_DOWN}, {67, VK_DOWN}, {71, VK_DOWN}, {75, 'Z'}});  // the fifth entry
    playback.ChooseFile("live.rpl4_914");
    playback.frameLimit = whole ? wholePlayback : partPlayback;
    EXPECT_EQ(playback.Run(), 0);
    if (!whole) {
      const std::vector<HeadlessFrame> first = PlayFrames(playback);
      ASSERT_GT(first.size(), 30u) << "the first playback was closed before its stage played";
      const std::vector<HeadlessFrame> liveStart(livePlay.begin(), livePlay.begin() + std::min(first.size(), livePlay.size()));
      EXPECT_EQ(FirstDifference(first, liveStart), 0u);
      continue;
    }
    end = EndOf(playback);
    play = PlayFrames(playback);
  }
  EXPECT_EQ(end, liveEnd);
  EXPECT_EQ(FirstDifference(play, livePlay), 0u) << play.size() << " frames against " << livePlay.size();
}

namespace {

// One frame of a story attempt's play, as the game holds it: the hero, the lives and score, and where
// every character stands. (Pictures of attempts that begin at different frames of the run are not
// compared: the colour cycling runs on through every scene.)
struct AttemptFrame {
  double heroX = 0, heroY = 0;
  int hp = 0;
  bool heroDown = false;
  int lives = 0, score = 0;
  std::vector<std::pair<double, double>> charas;
  bool operator==(const AttemptFrame&) const = default;
};

// A run's frames of play, split into its attempts: each run of consecutive frames in the main play
// state.
class AttemptRecorder {
 public:
  explicit AttemptRecorder(HeadlessRun& run) {
    run.onFrame = [this](int) {
      const bool main = cApp::m_nScene == SCENE_PLAY && g_pScenePlay && g_pScenePlay->m_nState == PLAY_MAIN;
      if (main && !playing_) attempts_.emplace_back();
      playing_ = main;
      if (!main || g_vHero.empty()) return;
      AttemptFrame f;
      f.heroX = g_vHero[0].m_dX;
      f.heroY = g_vHero[0].m_dY;
      f.hp = g_vHero[0].m_nHP;
      f.heroDown = g_vHero[0].m_bDead != 0;
      f.lives = g_SaveData.m_nLife;
      f.score = g_SaveData.m_nScore;
      for (const cChara& c : g_lstChara) f.charas.emplace_back(c.m_dX, c.m_dY);
      attempts_.back().push_back(std::move(f));
    };
  }
  // Read once the run has ended.
  const std::vector<std::vector<AttemptFrame>>& Attempts() const { return attempts_; }

 private:
  // Written on the thread that presents the frames.
  std::vector<std::vector<AttemptFrame>> attempts_;
  bool playing_ = false;
};

// The frame (from 0) at which the hero goes down; -1 when he does not.
int DownFrame(const std::vector<AttemptFrame>& attempt) {
  for (size_t i = 0; i < attempt.size(); ++i)
    if (attempt[i].heroDown) return static_cast<int>(i);
  return -1;
}

// The demo's first stage cut to 40 x 1 cells with the hero at the first cell: what stood below lies
// in the map's margin or beyond its grid, and the hero falls out of the map at once.
cStageData CutMeadow() {
  cStageData stage = DemoGame().stages.at(0).second;
  CutStage(stage, 40, 1, false);
  cCharaData& hero = stage.m_vChara.At(stage.FindHero());
  hero.m_sCellX = 0;
  hero.m_sCellY = 0;
  return stage;
}

// The demo's second stage as it is: its gunners shoot a hero who stands still.
cStageData Caves() { return DemoGame().stages.at(1).second; }

struct StoryCase {
  const char* name;
  cStageData (*stage)();
};

std::ostream& operator<<(std::ostream& os, const StoryCase& c) { return os << c.name; }

class StoryReplay : public WholeGameTest, public testing::WithParamInterface<StoryCase> {};

INSTANTIATE_TEST_SUITE_P(Stages, StoryReplay,
                         testing::Values(StoryCase{"CutMeadow", &CutMeadow}, StoryCase{"Caves", &Caves}),
                         [](const testing::TestParamInfo<StoryCase>& info) { return std::string(info.param.name); });

}  // namespace

// The story's first entrance plays the case's stage; no key is pressed in the play. The first death's
// retry window is answered "retry", and F1 on the second one saves that attempt, whose lives are one
// fewer than the first's. Played back from the title, it goes down at the same frame, with the same
// lives and everything else the same in every frame, and again in the replay's next round.
TEST_P(StoryReplay, AnAttemptAfterALostLifePlaysBackItsDeathAndLives) {
  GameFolder demo = DemoGame();
  demo.stages.at(0).second = GetParam().stage();
  ASSERT_TRUE(WriteGameFolder(demo));

  HeadlessRun live;
  Press(live, {{50, 'Z'}, {80, VK_DOWN}, {100, 'Z'}});                                            // new game, slot 2
  Press(live, {{150, VK_RIGHT}, {153, VK_RIGHT}, {156, VK_RIGHT}, {170, VK_UP}, {175, 'Z'}});  // the entrance
  int retryPolls = 0, retries = 0;
  live.onPoll = [&](int poll) {
    const bool retry = cApp::m_nScene == SCENE_PLAY && g_pScenePlay && g_pScenePlay->m_nState == PLAY_RETRY;
    retryPolls = retry ? retryPolls + 1 : 0;
    if (retryPolls != 20) return;
    if (++retries == 1) {
      live.keysAtPoll[poll].insert('Z');
    } else if (retries == 2) {
      live.keysAtPoll[poll].insert(VK_F1);
      live.frameLimit = poll + 30;
    }
  };
  live.ChooseFile("story");
  live.frameLimit = 6000;
  AttemptRecorder liveFrames(live);
  EXPECT_EQ(live.Run(), 0);
  ASSERT_EQ(retries, 2) << "the hero went down twice";
  ASSERT_TRUE(GamePathIsFile("user_data\\rpl4\\story.rpl4_914"));
  const std::vector<std::vector<AttemptFrame>>& liveAttempts = liveFrames.Attempts();
  ASSERT_EQ(liveAttempts.size(), 2u);
  const std::vector<AttemptFrame>& recorded = liveAttempts[1];
  const int down = DownFrame(recorded);
  ASSERT_GE(down, 0);
  ASSERT_FALSE(liveAttempts[0].empty());
  ASSERT_LT(recorded.front().lives, liveAttempts[0].front().lives) << "the attempt after a lost life";

  // Played back from the title: the attempt, then the replay starts over with it.
  ResetGameGlobals();
  HeadlessRun playback;
  Press(playback, {{59, VK_DOWN}, {63, VK_DOWN}, {67, VK_DOWN}, {71, VK_DOWN}, {75, 'Z'}});  // the fifth entry
  playback.ChooseFile("story.rpl4_914");
  playback.frameLimit = 100 + 2 * (100 + static_cast<int>(recorded.size()));
  AttemptRecorder rounds(playback);
  EXPECT_EQ(playback.Run(), 0);
  ASSERT_GE(rounds.Attempts().size(), 2u);
  const std::vector<AttemptFrame>& first = rounds.Attempts()[0];
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(DownFrame(first), down);
  EXPECT_EQ(first.front().lives, recorded.front().lives);
  EXPECT_EQ(FirstDifference(first, recorded), 0u) << first.size() << " frames against " << recorded.size();
  const std::vector<AttemptFrame>& second = rounds.Attempts()[1];
  ASSERT_GT(second.size(), static_cast<size_t>(down));
  const std::vector<AttemptFrame> firstStart(first.begin(), first.begin() + std::min(first.size(), second.size()));
  EXPECT_EQ(FirstDifference(second, firstStart), 0u);
}

// A replay file is no stage: named for a test play it is refused as the free play's chooser refuses
// it, with the same box, which names the file and why. The test play, which has nothing else to play,
// ends with the failure status; the chooser's title goes on, as after a cancelled choice.
TEST_F(WholeGameTest, AReplayNamedForATestPlayIsRefusedAsTheFreePlaysChooserRefusesIt) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  // In the stage folder, where the chooser opens; named after no stage (a test play of a name takes
  // the stage of that name with the highest number, whatever the name's extension).
  const char* const replay = "data\\stg4\\Recorded.rpl4_914";
  cStageData stage = demo.stages[1].second;
  cSaveData progress;
  ASSERT_EQ(cReplayData().SaveFile(replay, stage, stage, progress), 1);
  const auto boxTexts = [](const HeadlessRun& run) {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : run.Boxes()) texts.push_back(box.text);
    return texts;
  };

  HeadlessRun chosen;
  Press(chosen, {{59, VK_DOWN}, {63, VK_DOWN}, {67, VK_DOWN}, {75, 'Z'}});  // the fourth entry
  chosen.ChooseFile("Recorded.rpl4_914");
  chosen.frameLimit = 150;
  EXPECT_EQ(chosen.Run(), kExitOk);
  const std::vector<std::string> said{std::string("ステージファイル ") + replay + " が破損しています！"};
  EXPECT_EQ(boxTexts(chosen), said);
  const std::vector<HeadlessFrame> frames = chosen.FramesToLimit();
  ASSERT_EQ(frames.size(), 150u) << "the game did not go on";
  for (const HeadlessFrame& f : frames) EXPECT_EQ(f.scene, SCENE_TITLE);
  ResetGameGlobals();

  HeadlessRun testPlay;
  testPlay.frameLimit = 1000000;
  EXPECT_EQ(testPlay.Run(replay, 5), kExitFailed);
  EXPECT_FALSE(testPlay.TimedOut());
  EXPECT_EQ(boxTexts(testPlay), said);
  EXPECT_LE(testPlay.Frames().size(), 1u) << "no stage played";
}
