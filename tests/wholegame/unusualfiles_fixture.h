// The unusual-files tests' shared fixture: a game folder of the test's own, the player started
// headless on a copy of it with one file planted, and what each run left (its status, its lines, its
// peak memory).
#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/exitstatus.h"
#include "gamefolder/filebytes.h"
#include "gamefolder/gamefolder.h"
#include "platform/audio/ggs4.h"
#include "platform/audio/mmio.h"
#include "platform/audio/vox.h"
#include "platform/text/cp932.h"
#include "platform/video/bmp.h"
#include "scenes/menuscene.h"
#include "scenes/scenetitle.h"
#include "sound/midifile.h"
#include "support/ogg_writer.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace unusual_files {

namespace fs = std::filesystem;

// A start that reads a file too large must stay far below what reading it would take.
constexpr long kMemoryCeilingKb = 256 * 1024;
// What a run that refuses a file may hold beyond a run that reads its kind's usual file: far less than
// the smallest file below (the 64 MB of a sound), far more than one run differs from another.
constexpr long kMemoryMarginKb = 32 * 1024;

// A file of the game, and what gets the program to read it.
struct Reader {
  const char* file;  // its game path
  std::string keys;  // a key script that reaches the reader, if the start does not
  std::vector<std::string> args;
  // The status of a run with the file too large, when it is not that of the file missing.
  int largeStatus = -1;
  // The game folder copied for the run (one that SetUp or the test wrote).
  std::string game = "demo";
};

// What a run left: its status, its standard error, the run log's lines that name the file, its peak
// memory, and whether it ended by itself.
struct Outcome {
  int status = -1;
  std::string err;
  std::vector<std::string> lines;
  long peakKb = 0;  // the most its program held (Process::PeakResidentKb); 0 when it was not weighed
  bool ended = false;
};

// Waits until the runs have ended or the deadline has come.
inline void WaitForRuns(const std::vector<Process*>& runs, double deadline) {
  for (bool running = true; running && NowSeconds() < deadline; usleep(20 * 1000)) {
    running = false;
    for (Process* run : runs) running = run->Running() || running;
  }
}

// How a file is planted at a host path.
using Plant = std::function<void(const std::string& host)>;

// The file grown to 20 GB (or made so, where the game has none), taking no more room on the disk:
// its own header, then zeros.
inline void PlantHuge(const std::string& host) {
  std::ofstream(host, std::ios::app).close();
  ASSERT_EQ(truncate(host.c_str(), off_t{20} << 30), 0) << std::strerror(errno);
}

// A file of `bytes` zeros in the file's place, taking no room on the disk.
inline Plant Zeros(uint64_t bytes) {
  return [bytes](const std::string& host) {
    std::ofstream(host, std::ios::trunc).close();
    ASSERT_EQ(truncate(host.c_str(), static_cast<off_t>(bytes)), 0) << std::strerror(errno);
  };
}

class UnusualFilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteGame("demo", DemoGame());
  }

  // Writes a game folder under the test's folder.
  void WriteGame(const std::string& name, GameFolder game) {
    fs::create_directory(dir_ + "/" + name);
    fs::current_path(dir_ + "/" + name);
    ASSERT_TRUE(WriteGameFolder(game));
    fs::current_path(dir_);
  }

  // Starts the program headless on a copy of the reader's game in which `plant` made the reader's file
  // (with none, the file is missing).
  Process Start(const Reader& r, const std::string& name, const Plant& plant, const std::string& wrapper = "") {
    const std::string folder = dir_ + "/" + name;
    fs::copy(dir_ + "/" + r.game, folder, fs::copy_options::recursive);
    std::string host = r.file;
    std::replace(host.begin(), host.end(), '\\', '/');
    host = folder + "/" + host;
    fs::create_directories(fs::path(host).parent_path());
    if (plant)
      plant(host);
    else
      fs::remove(host);
    std::vector<std::string> args{PLAYER_PROGRAM, "--headless", "--frame-clock", "--frames=150"};
    if (!r.keys.empty()) {
      std::ofstream(dir_ + "/" + name + ".keys") << r.keys;
      args.push_back("--keys=" + dir_ + "/" + name + ".keys");
    }
    args.insert(args.end(), r.args.begin(), r.args.end());
    if (!wrapper.empty()) args.insert(args.begin(), {"/bin/sh", "-c", wrapper});
    return Process(args, folder, ChildEnvironment(dir_), dir_ + "/" + name);
  }
  // Waits for a run until the time its batch was given (a minute from its start: only a hang fails
  // it) and takes what it left; one that has not ended then is ended.
  Outcome Finish(Process& p, const Reader& r, const std::string& name, double deadline) {
    Outcome o;
    WaitForRuns({&p}, std::max(deadline, NowSeconds() + 1));
    o.ended = !p.Running();
    if (!o.ended) kill(p.Pid(), SIGKILL);
    o.status = p.Wait();
    o.err = p.Err();
    o.peakKb = p.PeakResidentKb();
    const std::string log = ReadWholeFile(dir_ + "/" + name + "/Report_Game.txt");
    for (size_t at = 0, end; at < log.size(); at = end + 2) {
      end = std::min(log.find("\r\n", at), log.size());
      const std::string line = log.substr(at, end - at);
      if (line.find(r.file) != std::string::npos) o.lines.push_back(line);
    }
    return o;
  }
  // Runs every reader at once, each with its file planted as `plant` makes it (or as `plants` has it
  // for that reader).
  std::vector<Outcome> RunAll(const std::vector<Reader>& readers, const std::string& kind, const Plant& plant,
                              const std::vector<Plant>& plants = {}) {
    std::vector<Process> runs;
    for (size_t i = 0; i < readers.size(); ++i)
      runs.push_back(Start(readers[i], kind + std::to_string(i), plants.empty() ? plant : plants[i]));
    const double deadline = NowSeconds() + 60;
    std::vector<Process*> processes;
    for (Process& run : runs) processes.push_back(&run);
    WaitForRuns(processes, deadline);
    std::vector<Outcome> outcomes;
    for (size_t i = 0; i < readers.size(); ++i)
      outcomes.push_back(Finish(runs[i], readers[i], kind + std::to_string(i), deadline));
    return outcomes;
  }

  // The readers a start reaches: the pictures, the sounds and the music, the game's data files and
  // settings, a save (on the title's "continue"), the player's options and a stage played alone.
  const std::vector<Reader> readers_ = {
      {"bmp\\Title.bmp", "", {}},
      {"wave\\shot.wav", "", {}},
      {"bgm\\Demo.mid", "", {}},
      {"data\\System.dat", "", {}},
      {"data\\database\\Sound.dat", "", {}},
      {"data\\WorldMap.dat", "", {}},
      {"System.ini", "", {}},
      {"user_data\\Option.dat", "", {}},
      {"user_data\\story\\Story01.dat", "@0 1\n5 40\n15 90\n", {}},
      // Missing, it is no stage and the title opens; there, it is a stage that cannot be read.
      {"data\\stg4\\Meadow.stg4_914", "", {"--test-play", "data\\stg4\\Meadow.stg4_914"}, kExitFailed},
  };
};

inline std::string Describe(const Outcome& o) {
  std::string text = "status " + std::to_string(o.status) + (o.ended ? "" : " (did not end)") + "\n" + o.err;
  for (const std::string& line : o.lines) text += "log: " + Cp932ToUtf8(line) + "\n";
  return text;
}

// A run's peak memory is under the ceiling; a run not weighed (0) measured nothing and fails.
inline void ExpectWeighedUnderTheCeiling(const Outcome& o) {
  EXPECT_GT(o.peakKb, 0) << "the program was not weighed\n" << Describe(o);
  EXPECT_LT(o.peakKb, kMemoryCeilingKb) << Describe(o);
}

}  // namespace unusual_files
