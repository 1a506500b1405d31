// A file the player chooses that the game cannot use, and a replay save that the system refuses, met
// in a window as a player meets them: the box says why, then the game goes on from where the choice
// was asked for (the title on its menu, the stage's result), takes the keys there, and closes as it
// is closed, with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/exitstatus.h"
#include "gamedata/replay.h"
#include "gamedata/savedata.h"
#include "gamefolder/filebytes.h"
#include "gamefolder/gamefolder.h"
#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "scenes/menuscene.h"
#include "scenes/scenetitle.h"
#include "stagedata/cmdtable.h"
#include "stagedata/stagedata.h"
#include "support/process.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

namespace fs = std::filesystem;

// The demo's first stage with the item that clears it put where the hero stands: the stage is
// cleared, and its result shown, as soon as its play begins.
cStageData MeadowClearedAtOnce() {
  cStageData stage = DemoGame().stages.at(0).second;
  const cCharaData& hero = stage.m_vChara.At(stage.FindHero());
  for (cItemData& item : stage.m_vItem)
    for (const cFlowCmd& cmd : item.m_vCmd)
      if (cmd.ObjectKind() == CMD_STAGE_CLEAR) {
        item.m_sCellX = hero.m_sCellX;
        item.m_sCellY = hero.m_sCellY;
      }
  return stage;
}

// The bytes of a game file from `from` on, but for its last `kept`, become garbage of the same length.
void Garble(const std::string& gamePath, size_t from, size_t kept = 0) {
  const std::string host = ResolveHostPath(gamePath);
  std::vector<uint8_t> bytes = ReadFileBytes(host);
  ASSERT_LT(from + kept, bytes.size()) << gamePath;
  for (size_t i = from; i < bytes.size() - kept; ++i) bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 31));
  ASSERT_TRUE(WriteFileBytes(host, bytes));
}

// A replay of the demo's second stage at a game path.
void SaveReplay(const std::string& gamePath) {
  ASSERT_TRUE(MakeGameDirectory("user_data"));
  ASSERT_TRUE(MakeGameDirectory("user_data\\rpl4"));
  cStageData stage = DemoGame().stages.at(1).second;
  cSaveData progress;
  ASSERT_EQ(cReplayData().SaveFile(gamePath.c_str(), stage, stage, progress), 1);
}

struct FailedChoice {
  const char* name;
  // What the case changes in the demo, and the files it plants once the demo is written (in the game
  // folder, the current folder).
  std::function<void(GameFolder&)> change;
  std::function<void()> plant;
  int titleEntry;       // the kind of the title's entry that opens the chooser; -1: none
  const char* keys;     // the key script of the run (F1 or F2 on a result)
  const char* typed;    // the name typed in the chooser; "": the name it proposes
  bool noFileMayGrow;   // the run is started under a file-size limit of 0
  // Parts of the box's text, as standard error says it on one line.
  std::vector<std::string> said;
};

std::ostream& operator<<(std::ostream& os, const FailedChoice& c) { return os << c.name; }

// The demo whose first stage is played at once, and cleared at once.
void PlayMeadowClearedAtOnce(GameFolder& demo) {
  demo.stages.at(0).second = MeadowClearedAtOnce();
  demo.systemIni += std::string("FreeStage=") + kDemoStagePaths[0] + "\r\n";
}

const FailedChoice kFailedChoices[] = {
    // F1 ten polls into the result saves the replay of the attempt, which the limit refuses.
    {"ReplaySaveRefusedByAFileSizeLimit", &PlayMeadowClearedAtOnce, nullptr, -1, "@4 4\n10 112\n", "", true,
     {"user_data\\rpl4\\Meadow__", "の保存に失敗しました！ (File too large)"}},
    // Z on the first result (held until the stage starts again), then F2 on the second saves the
    // first attempt's replay.
    {"EarlierReplaySaveRefusedByAFileSizeLimit", &PlayMeadowClearedAtOnce, nullptr, -1,
     "@4 4\n200- 90\n@4 0\n@4 4\n10 113\n", "", true,
     {"user_data\\rpl4\\Meadow__", "の保存に失敗しました！ (File too large)"}},
    {"DamagedReplayChosenAtTheTitle", nullptr,
     [] {
       SaveReplay("user_data\\rpl4\\Bad.rpl4_914");
       Garble("user_data\\rpl4\\Bad.rpl4_914", 40);
     },
     TITLE_REPLAY, "", "Bad.rpl4_914", false,
     {"user_data\\rpl4\\Bad.rpl4_914 の読み込みに失敗しました！ (the file is damaged or not of its kind)"}},
    // Its last bytes, which end every stage file, are wrong.
    {"DamagedStageChosenInFreePlay",
     [](GameFolder& demo) { demo.stages.emplace_back("data\\stg4\\Bad.stg4_914", DemoGame().stages.at(0).second); },
     [] {
       const std::string host = ResolveHostPath("data\\stg4\\Bad.stg4_914");
       std::vector<uint8_t> bytes = ReadFileBytes(host);
       bytes.back() ^= 0xFF;
       ASSERT_TRUE(WriteFileBytes(host, bytes));
     },
     TITLE_FREE, "", "Bad.stg4_914", false, {"ステージファイル data\\stg4\\Bad.stg4_914 が破損しています！"}},
    {"ReplayTypedInFreePlay", nullptr, [] { SaveReplay("user_data\\rpl4\\Good.rpl4_914"); }, TITLE_FREE, "",
     "..\\..\\user_data\\rpl4\\Good.rpl4_914", false, {"ステージファイル ", "Good.rpl4_914 が破損しています！"}},
    // Its head and its end are whole, but what lies between them cannot be read.
    {"UnreadableStageChosenInFreePlay",
     [](GameFolder& demo) { demo.stages.emplace_back("data\\stg4\\Torn.stg4_914", DemoGame().stages.at(0).second); },
     [] { Garble("data\\stg4\\Torn.stg4_914", 16, 4); }, TITLE_FREE, "", "Torn.stg4_914", false,
     {"ステージファイル data\\stg4\\Torn.stg4_914 の読み込みに失敗しました！ (the file is damaged or not of its kind)"}},
    {"StageWithoutAHeroChosenInFreePlay",
     [](GameFolder& demo) {
       cStageData stage = DemoGame().stages.at(0).second;
       stage.m_vChara.At(stage.FindHero()).m_cOperation = 1;  // computer-operated, as every other
       demo.stages.emplace_back("data\\stg4\\Nobody.stg4_914", stage);
     },
     nullptr, TITLE_FREE, "", "Nobody.stg4_914", false, {"主人公が配置されていないのでプレイできません！"}},
};

class FailedChoiceTest : public WindowTest, public testing::WithParamInterface<FailedChoice> {
 protected:
  // The player on the display in `game`, printing its frames and modal loops, with the key script
  // `keys`; under a file-size limit of 0 when asked, its output then read through pipes that the
  // limit does not reach (the program keeps its pid, so that its window is found by it).
  Process Start(const std::string& game, const std::string& keys, bool noFileMayGrow) {
    std::ofstream(dir_ + "/run.keys") << keys;
    std::vector<std::string> env = ChildEnvironment(dir_, dir_ + "/run");
    env.insert(env.end(), {"DISPLAY=" + display_.Name(), "SDL_AUDIODRIVER=dummy"});
    std::vector<std::string> args{PLAYER_PROGRAM, "--print-frames", "--keys=" + dir_ + "/run.keys"};
    if (noFileMayGrow)
      args.insert(args.begin(), {"/bin/bash", "-c",
                                 "exec > >(exec cat) 2> >(exec cat >&2); " + std::string(kNoFileMayGrow) +
                                     "exec \"$0\" \"$@\""});
    fs::create_directories(dir_ + "/run");
    fs::permissions(dir_ + "/run", fs::perms::owner_all);
    return Process(args, game, env, dir_ + "/player");
  }
};

// Whether standard error holds a line "player: ..." with every part.
bool Said(const std::string& err, const std::vector<std::string>& parts) {
  for (size_t at = err.find("player: "); at != std::string::npos; at = err.find("player: ", at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(Cp932ToUtf8(part)) != std::string::npos;
    if (all) return true;
  }
  return false;
}

TEST_P(FailedChoiceTest, TheBoxSaysWhyAndTheGameGoesOnFromWhereItWasAsked) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
  const FailedChoice& c = GetParam();
  ASSERT_TRUE(display_.Start(dir_));
  const std::string game = dir_ + "/game";
  fs::create_directory(game);
  fs::current_path(game);
  GameFolder demo = DemoGame();
  if (c.change) c.change(demo);
  ASSERT_TRUE(WriteGameFolder(demo));
  if (c.plant) {
    ASSERT_NO_FATAL_FAILURE(c.plant());
  }
  fs::current_path(dir_);

  Process run = Start(game, c.keys, c.noFileMayGrow);
  const unsigned long window = display_.WaitForWindow(run.Pid(), 120);
  ASSERT_NE(window, 0u) << run.Err();
  Focus(window);
  const std::vector<int> entries = EnabledKinds(DemoGame().system.m_vTitleCmd);
  const int rows = static_cast<int>(entries.size());
  if (c.titleEntry >= 0) {
    const int row = static_cast<int>(std::find(entries.begin(), entries.end(), c.titleEntry) - entries.begin());
    ASSERT_LT(row, rows);
    ASSERT_TRUE(run.WaitForOutput("scene 0 state 1\n", 120)) << run.Err();
    ASSERT_TRUE(ChooseMenuEntry(display_, run, row, rows)) << run.Err();
  }
  const size_t chooser = WaitForModal(run, "open", "dialog", 0, 120);
  ASSERT_NE(chooser, std::string::npos) << "the chooser did not open\n" << run.Out() << run.Err();
  if (*c.typed) {
    ASSERT_EQ(display_.Run({"xdotool", "type", "--delay", "40", c.typed}), 0);
  }
  ASSERT_TRUE(display_.HoldKey("Return"));
  const size_t box = WaitForModal(run, "open", "box", chooser);
  ASSERT_NE(box, std::string::npos) << "no box after the chooser\n" << run.Out().substr(chooser) << run.Err();
  EXPECT_TRUE(Said(run.Err(), c.said)) << run.Err();
  ASSERT_TRUE(display_.HoldKey("Return"));
  const size_t answered = WaitForModal(run, "end", "box", box);
  ASSERT_NE(answered, std::string::npos) << run.Err();

  // The game goes on where the choice was asked for.
  ASSERT_TRUE(WaitForFramesPast(run, LastFrame(run) + 30, 60)) << "the game did not go on\n" << run.Err();
  const std::string out = run.Out();
  const size_t last = out.rfind("frame ");
  if (c.titleEntry >= 0) {
    EXPECT_NE(out.find(" scene 0 state 1\n", last), std::string::npos) << out.substr(answered);
    // The title's menu takes the keys: its cursor goes to the first entry.
    EXPECT_TRUE(MoveMenuCursor(display_, run, 0, rows)) << out.substr(answered) << run.Err();
  } else {
    EXPECT_NE(out.find(" scene 4 state 4\n", last), std::string::npos) << out.substr(answered);
    // The result takes Z, as it does after a cancelled save, and the next scene fades in.
    bool next = false;
    for (int tries = 0; tries < 30 && !next && run.Running(); ++tries) {
      ASSERT_TRUE(display_.HoldKey("z"));
      next = run.WaitForOutputFrom(" state 0\n", answered, 2) != std::string::npos;
    }
    EXPECT_TRUE(next) << "the result did not go on\n" << run.Out().substr(answered) << run.Err();
  }
  // Esc closes the game as it always does, with no question on the title or in a stage played alone.
  ASSERT_TRUE(display_.HoldKey("Escape"));
  ASSERT_TRUE(run.WaitFor(60)) << "still running after Esc\n" << run.Err();
  EXPECT_EQ(run.Wait(), kExitOk) << run.Err();
}

INSTANTIATE_TEST_SUITE_P(Choices, FailedChoiceTest, testing::ValuesIn(kFailedChoices),
                         [](const testing::TestParamInfo<FailedChoice>& info) { return std::string(info.param.name); });

}  // namespace
