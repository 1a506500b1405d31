// The game's own loads, saves, listings, new folders, renames and removals, each run again and again
// while another thread swaps a folder or a file on its way for a symbolic link that leads out of the
// game folder and back, as fast as it can: nothing outside the game folder is ever read, listed or
// written. Run with the system's openat2 and again with the walk that stands in for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/datafile.h"
#include "core/exitstatus.h"
#include "core/log.h"
#include "gamedata/datapath.h"
#include "gamedata/option.h"
#include "gamedata/ranking.h"
#include "gamedata/replay.h"
#include "gamedata/savedata.h"
#include "gamefolder/gamefolder.h"
#include "platform/audio/mmio.h"
#include "platform/fs/beneath.h"
#include "platform/fs/copytree.h"
#include "platform/fs/path.h"
#include "platform/video/bmp.h"
#include "platform/win/dialogs.h"
#include "platform/win/folderlock.h"
#include "shell/filedialog.h"
#include "shell/runlogs.h"
#include "shell/wndplacement.h"
#include "dialog_script.h"
#include "support/bytes.h"
#include "support/folderwatch.h"
#include "support/process.h"
#include "support/stage_fixture.h"

namespace {

namespace fs = std::filesystem;

// Rounds of each kind, and swaps at the least: an open by name after a check, which the swaps beat in
// a few rounds of a hundred, is caught in every run.
constexpr int kRounds = 300;

enum class Swap {
  Between,  // a link replaced in one step by a link to a place inside the game folder, then by one outside
  Away,     // the real folder or file renamed away, a link outside put in its place, then the real one back
};

// Swaps one entry of the game folder on a thread of its own until it is stopped, then leaves it as it
// was: the real one in place, or the link that leads inside.
class Racer {
 public:
  Racer(const std::string& entry, Swap swap, const std::string& inside, const std::string& outside)
      : entry_(entry), swap_(swap), inside_(inside), outside_(outside), thread_([this] { Run(); }) {}
  ~Racer() { Stop(); }
  long Swaps() const { return swaps_; }
  void Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
      if (swap_ == Swap::Between) {
        Link(inside_);
      } else if (fs::symlink_status(entry_ + ".away").type() != fs::file_type::not_found) {
        ::unlink(entry_.c_str());
        ::rename((entry_ + ".away").c_str(), entry_.c_str());
      }
    }
  }

 private:
  // The entry becomes a link to `target` in one step, whatever stood there (a file, a link).
  void Link(const std::string& target) {
    const std::string temp = entry_ + ".swap";
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) == 0) ::rename(temp.c_str(), entry_.c_str());
  }
  void Run() {
    const std::string away = entry_ + ".away";
    while (!stop_) {
      if (swap_ == Swap::Between) {
        Link(inside_);
        Link(outside_);
      } else {
        // A file the game removes or replaces itself may be missing at any moment.
        const bool moved = ::rename(entry_.c_str(), away.c_str()) == 0;
        Link(outside_);
        ::unlink(entry_.c_str());
        if (moved) ::rename(away.c_str(), entry_.c_str());
      }
      ++swaps_;
    }
  }

  const std::string entry_;
  const Swap swap_;
  const std::string inside_, outside_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// One kind of the game's work on its files, and what the racer swaps on its way.
struct Kind {
  const char* name;
  const char* entry;   // host path in the game folder
  Swap swap;
  const char* inside;  // Between: where the link leads inside the game folder, from the entry's folder
  // Files planted in the outside folder, each holding its own name, which the work must never touch.
  // The link leads to the one named as the entry, else to the folder.
  std::vector<std::string> planted;
  // One run of the game's work; true when it did it (it does in the game folder left alone).
  std::function<bool()> once;
  // The work is done in every round, whatever the swaps: they never stand on its way.
  bool always = false;
};

class BeneathRaceTest : public StageTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    gamefs::WalkBeneathForTest(GetParam());
    dlg::ResetForTest();
    msgbox::SetHeadless(true);
    fs::create_directories("game");
    ASSERT_EQ(::chdir("game"), 0);
    ASSERT_EQ(StartRunLogs(), 1);
    for (const char* folder : {"data", "data\\stg4", "bmp", "bmp\\back", "wave", "base", "user_data",
                               "user_data\\story", "user_data\\free", "user_data\\rpl4"})
      ASSERT_TRUE(MakeGameDirectory(folder)) << folder;
    ASSERT_TRUE(SaveSampleStage("data\\stg4\\Real.stg4_914"));
    fs::create_symlink("Real.stg4_914", "data/stg4/Swap.stg4_914");
    video::BmpImage picture;
    picture.width = picture.height = 2;
    picture.bitCount = 24;
    picture.stride = 8;
    picture.bits.assign(16, 0x40);
    ASSERT_TRUE(video::SaveBmpFile("bmp\\back\\Swap.bmp", picture));
    fs::create_directory_symlink("back", "bmp/picture");
    ASSERT_TRUE(WriteSynthWave(SynthWave{"wave\\Real.wav"}));
    fs::create_symlink("Real.wav", "wave/Swap.wav");
    ASSERT_TRUE(WriteFileBytes("base/kept.dat", {1}));
    fs::create_directory_symlink("base", "default");
    ASSERT_TRUE(WriteFileBytes("user_data/story/a.dat", {2}));
  }
  void TearDown() override {
    gamefs::WalkBeneathForTest(false);
    ::chdir(dir_.c_str());
    dlg::ResetForTest();
    ResetRunFailed();
    StageTest::TearDown();
  }
};

bool ChooserLists(const char* folder, const char* name) {
  std::vector<std::string> entries;
  dlg::PushSteps({script::Look([&](HWND h) { entries = script::View(h, kChooserList).entries; }),
                  script::Click(IDCANCEL)});
  char buf[260] = "";
  OpenFileDialog(nullptr, buf, sizeof buf, folder, "t", "StageFile\0*.stg4_*\0", "stg4_*", 0, nullptr);
  return std::find(entries.begin(), entries.end(), name) != entries.end();
}

bool LockRecorded() {
  HANDLE lock = CreateMutexA(nullptr, FALSE, "player");
  const bool recorded = lock && MutexRecordError(lock) == 0;
  if (lock) CloseMutexHandle(lock);
  return recorded;
}

bool ReplaySaved() {
  std::string path;
  MakeReplayPath(path, "data\\stg4\\Real.");
  const bool saved = g_ReplayData.SaveFile(path.c_str(), g_StageData, g_PlayStageData, g_SaveData) == 1;
  RemoveGameFile(path);  // the next replay takes the same name, not the next free number
  return saved;
}

bool StaleTempRemoved() {
  const char* const temp = "user_data\\story\\Story03.dat.tmp~";
  if (FILE* f = OpenGameFile(temp, "wb")) std::fclose(f);
  DataFileRemoveStaleTemps("user_data\\story");
  return !GamePathExists(temp);
}

// An entry written to the run log, which the game's own log then holds: the log in the current folder,
// wherever that folder is now.
bool EntryInTheGamesOwnLog() {
  const auto entries = [] {
    const std::vector<uint8_t> log = ReadFileBytes("Report_Game.txt");
    return CountOf(std::string(log.begin(), log.end()), "moved\r\n");
  };
  const size_t before = entries();
  return ReportLog("moved") == 1 && entries() == before + 1;
}

TEST_P(BeneathRaceTest, NothingOutsideTheGameFolderIsReadListedOrWrittenWhileLinksAreSwapped) {
  const Kind kinds[] = {
      {"read a stage", "data/stg4/Swap.stg4_914", Swap::Between, "Real.stg4_914", {"Swap.stg4_914"},
       [] { return LoadStageForPlay("data\\stg4\\Swap.stg4_914", 0, &g_PlayStageData, &g_HeroCharaData) == 1; }},
      {"read a picture", "bmp/picture", Swap::Between, "back", {"Swap.bmp"},
       [] {
         video::BmpImage image;
         return video::LoadBmpFile("bmp\\picture\\Swap.bmp", &image);
       }},
      {"read a sound", "wave/Swap.wav", Swap::Between, "Real.wav", {"Swap.wav"},
       [] {
         HMMIO h = mmioOpenA("wave\\Swap.wav", nullptr, MMIO_READ | MMIO_ALLOCBUF);
         if (h) mmioClose(h, 0);
         return h != nullptr;
       }},
      {"copy the default data", "default", Swap::Between, "base", {"kept.dat"},
       [] {
         const bool copied = CopyGameDirectory("default", "made");
         fs::remove_all("made");
         return copied;
       }},
      {"list a folder in the chooser", "data/stg4", Swap::Away, "", {"Outside.stg4_914"},
       [] { return ChooserLists("data\\stg4\\", "Real.stg4_914"); }},
      {"save a story slot", "user_data/story", Swap::Away, "", {"Story01.dat", "Story01.dat.tmp~"},
       [] { return g_SaveData.SaveStory(0) == 1; }},
      {"save a replay", "user_data/rpl4", Swap::Away, "", {}, ReplaySaved},
      {"save a ranking", "user_data/free", Swap::Away, "", {"Real.rkg"},
       [] { return g_RankingData.SaveFile(GAMETYPE_FREE, "data\\stg4\\Real.", 0, 0, 0) == 1; }},
      {"save the options", "user_data", Swap::Away, "", {"Option.dat"},
       [] { return g_OptionData.Save(g_DataPath[DATAPATH_OPTION]) == 1; }},
      {"save the window's place", "user_data", Swap::Away, "", {"Window.dat"},
       [] { return cWndPlacement().Save(g_DataPath[DATAPATH_WINDOW]) == 1; }},
      {"write the lock record", ".player-lock-holder", Swap::Away, "", {".player-lock-holder"}, LockRecorded},
      {"write the run log", "Report_Game.txt", Swap::Away, "", {"Report_Game.txt"},
       [] { return ReportLog("entry") == 1; }},
      // The game folder itself renamed away and a link to another folder put at its name: the log is
      // the game's own, wherever the folder is.
      {"write the run log of a game folder moved", "../game", Swap::Away, "", {"Report_Game.txt"},
       EntryInTheGamesOwnLog, true},
      {"make a folder", "bmp", Swap::Away, "", {},
       [] { return MakeGameDirectory("bmp\\effect") && RemoveGameFile("bmp\\effect"); }},
      {"rename a file", "user_data/story", Swap::Away, "", {"a.dat", "b.dat"},
       [] {
         return RenameGameFile("user_data\\story\\a.dat", "user_data\\story\\b.dat") ||
                RenameGameFile("user_data\\story\\b.dat", "user_data\\story\\a.dat");
       }},
      {"remove a stale temporary", "user_data/story", Swap::Away, "", {"Story02.dat.tmp~"}, StaleTempRemoved},
  };
  int n = 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path outside = fs::path(dir_) / "outside" / std::to_string(n++);
    fs::create_directories(outside);
    for (const std::string& name : kind.planted)
      ASSERT_TRUE(WriteFileBytes((outside / name).string(), {name.begin(), name.end()}));
    const fs::path entry = fs::absolute(kind.entry);
    const bool toFile = std::count(kind.planted.begin(), kind.planted.end(), entry.filename().string()) > 0;
    const std::string leadsOut =
        fs::relative(toFile ? outside / entry.filename() : outside, entry.parent_path()).string();
    EXPECT_TRUE(kind.once());  // the game folder left alone
    const auto before = FolderContents(outside);
    FolderWatch watch(outside);
    ASSERT_TRUE(watch.Watching());
    // As many rounds of the work as swaps of the racer, at least: a quick call gets no rounds for free.
    Racer racer(kind.entry, kind.swap, kind.inside, leadsOut);
    int rounds = 0, done = 0;
    for (; rounds < kRounds || racer.Swaps() < kRounds; ++rounds) done += kind.once() ? 1 : 0;
    racer.Stop();
    EXPECT_TRUE(!kind.always || done == rounds) << done << " of " << rounds << " rounds done";
    const std::vector<std::string> events = watch.Events();
    EXPECT_TRUE(events.empty()) << events.size() << " events outside, the first " << events.front();
    EXPECT_TRUE(FolderContents(outside) == before) << "the outside folder was changed";
    msgbox::TakeRecords();
  }
}

INSTANTIATE_TEST_SUITE_P(Open, BeneathRaceTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Openat2"; });

}  // namespace
