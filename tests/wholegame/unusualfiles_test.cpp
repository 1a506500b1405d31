// Game files that are not plain files of their kind, as an archive or a damaged download may bring
// them: a named pipe or a device in a file's place, files far larger than their kind can be, and files
// within their kind's limit that are none of its kind (sparse, taking no room on the disk). The player
// program, headless, refuses each without waiting on it and without reading it: a pipe or a device as
// a missing file, a file too large with a line of its own in the run log, a file not of its kind once
// its header is read, its memory staying low. And the saves of a run that cannot be written.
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
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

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
  long peakKb = 0;  // the most its program was seen to hold; 0 when it was never seen
  bool ended = false;
};

// Waits until the runs have ended or the deadline has come; each look at a run keeps the most memory
// its program has held (Process::PeakResidentKb).
void WaitForRuns(const std::vector<Process*>& runs, double deadline) {
  for (bool running = true; running && NowSeconds() < deadline; usleep(20 * 1000)) {
    running = false;
    for (Process* run : runs) running = run->Running() || running;
  }
}

// How a file is planted at a host path.
using Plant = std::function<void(const std::string& host)>;

// The file grown to 20 GB (or made so, where the game has none), taking no more room on the disk:
// its own header, then zeros.
void PlantHuge(const std::string& host) {
  std::ofstream(host, std::ios::app).close();
  ASSERT_EQ(truncate(host.c_str(), off_t{20} << 30), 0) << std::strerror(errno);
}

// A file of `bytes` zeros in the file's place, taking no room on the disk.
Plant Zeros(uint64_t bytes) {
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

std::string Describe(const Outcome& o) {
  std::string text = "status " + std::to_string(o.status) + (o.ended ? "" : " (did not end)") + "\n" + o.err;
  for (const std::string& line : o.lines) text += "log: " + Cp932ToUtf8(line) + "\n";
  return text;
}

// A run's peak memory is under the ceiling; a peak never seen (0) measured nothing and fails.
void ExpectPeakSeenUnderTheCeiling(const Outcome& o) {
  EXPECT_GT(o.peakKb, 0) << "the program's memory was not seen while it ran\n" << Describe(o);
  EXPECT_LT(o.peakKb, kMemoryCeilingKb) << Describe(o);
}

// A named pipe in a file's place would hold the open until something wrote to it, and a device the
// read for ever: each is refused as the file missing is, with the same status, the same boxes and
// the same lines in the run log.
TEST_F(UnusualFilesTest, APipeOrADeviceInAFilesPlaceIsRefusedAsAMissingFile) {
  const std::vector<Outcome> missing = RunAll(readers_, "missing", nullptr);
  const std::vector<Outcome> pipes = RunAll(readers_, "pipe", [](const std::string& host) {
    fs::remove(host);
    ASSERT_EQ(mkfifo(host.c_str(), 0644), 0);
  });
  // A device as the one that gives zero bytes for ever, where this user may make one (the superuser):
  // elsewhere the named pipes stand for both.
  bool devices = true;
  const std::vector<Outcome> zeros = RunAll(readers_, "device", [&](const std::string& host) {
    fs::remove(host);
    if (mknod(host.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) devices = false;
  });
  for (size_t i = 0; i < readers_.size(); ++i) {
    SCOPED_TRACE(readers_[i].file);
    ASSERT_TRUE(missing[i].ended) << Describe(missing[i]);
    for (const Outcome* o : {&pipes[i], devices ? &zeros[i] : nullptr}) {
      if (!o) continue;
      SCOPED_TRACE(o == &pipes[i] ? "a named pipe" : "a device");
      EXPECT_TRUE(o->ended) << Describe(*o);
      EXPECT_EQ(o->status, missing[i].status) << Describe(*o);
      EXPECT_EQ(o->err, missing[i].err) << Describe(*o);
      EXPECT_EQ(o->lines, missing[i].lines) << Describe(*o) << "missing:\n" << Describe(missing[i]);
      ExpectPeakSeenUnderTheCeiling(*o);
    }
  }
}

// A file of 20 GB: refused before it is read, with one line that names it and the most its kind may
// hold, and the start goes on or ends as it does with the file missing (or, for a stage named to play,
// as with one that cannot be read).
TEST_F(UnusualFilesTest, AFileFarLargerThanItsKindIsRefusedBeforeItIsRead) {
  const std::vector<Outcome> missing = RunAll(readers_, "missing", nullptr);
  const std::vector<Outcome> large = RunAll(readers_, "large", &PlantHuge);
  for (size_t i = 0; i < readers_.size(); ++i) {
    SCOPED_TRACE(readers_[i].file);
    const Outcome& o = large[i];
    ASSERT_TRUE(o.ended) << Describe(o);
    EXPECT_EQ(o.status, readers_[i].largeStatus >= 0 ? readers_[i].largeStatus : missing[i].status)
        << Describe(o) << "missing:\n" << Describe(missing[i]);
    const std::string said = std::string(readers_[i].file) + " はファイルが大きすぎるため読み込めません（";
    EXPECT_EQ(std::count_if(o.lines.begin(), o.lines.end(), [&](const std::string& l) { return l.rfind(said, 0) == 0; }), 1)
        << Describe(o);
    ExpectPeakSeenUnderTheCeiling(o);
  }
}

// A file within its kind's limit that is none of its kind (zeros, as a download cut off or a disk's
// damage leaves): the reader looks at its header, refuses it there as it refuses a short file of zeros,
// with the same line in the run log and the same end, and reads no further: the run holds no more
// memory than one that reads the kind's usual file.
TEST_F(UnusualFilesTest, AFileOfZerosWithinItsLimitIsRefusedAfterItsHeader) {
  // The demo with Ogg music: its music entry names an Ogg file, which title, map and stage play.
  GameFolder ogg = DemoGame();
  ogg.database.m_vBgm.back().m_strFile = "bgm\\Demo.ogg";
  WriteGame("ogg", ogg);
  ASSERT_TRUE(WriteFileBytes(dir_ + "/ogg/bgm/Demo.ogg", OggSineBytes(44100, 2.0, 441.0, 0.5)));

  const struct {
    Reader reader;
    uint64_t limit;    // the most a file of its kind may hold
    const char* says;  // the run log's line for the file
  } cases[] = {
      {{"bmp\\Title.bmp", "", {}}, video::kMaxBmpFileBytes, "LoadImage Err bmp\\Title.bmp"},
      {{"wave\\shot.wav", "", {}}, kMaxMmioFileBytes, "wave\\shot.wav の読み込みに失敗しました…不正なファイルです。"},
      {{"bgm\\Demo.ogg", "", {}, -1, "ogg"}, kMaxOggFileBytes, "Ogg bgm\\Demo.ogg Init Ogg Vorbisでない"},
      {{"bgm\\Demo.mid", "", {}}, kMaxMidiFileBytes, "Midi bgm\\Demo.mid Init 標準MIDIでない(4)"},
  };
  std::vector<Reader> readers;
  std::vector<Plant> full;
  for (const auto& c : cases) {
    readers.push_back(c.reader);
    full.push_back(Zeros(c.limit - 1));
  }
  const std::vector<Outcome> normal = RunAll(readers, "normal", [](const std::string&) {});
  const std::vector<Outcome> small = RunAll(readers, "small", Zeros(64));
  const std::vector<Outcome> zeros = RunAll(readers, "zeros", nullptr, full);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].reader.file);
    const Outcome& o = zeros[i];
    ASSERT_TRUE(normal[i].ended && small[i].ended) << Describe(normal[i]) << Describe(small[i]);
    ASSERT_TRUE(o.ended) << Describe(o);
    EXPECT_EQ(o.status, small[i].status) << Describe(o) << "small:\n" << Describe(small[i]);
    EXPECT_EQ(o.err, small[i].err) << Describe(o) << "small:\n" << Describe(small[i]);
    EXPECT_EQ(o.lines, small[i].lines) << Describe(o) << "small:\n" << Describe(small[i]);
    ASSERT_FALSE(o.lines.empty()) << Describe(o);
    for (const std::string& line : o.lines) EXPECT_EQ(line, cases[i].says) << Describe(o);
    ASSERT_GT(normal[i].peakKb, 0) << "the program's memory was not seen while it ran";
    EXPECT_LT(o.peakKb, normal[i].peakKb + kMemoryMarginKb)
        << o.peakKb << " KB against " << normal[i].peakKb << " KB\n" << Describe(o);
  }
}

// The page checksum of the Ogg format (polynomial 0x04c11db7, no reflection).
uint32_t OggPageCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t{p[i]} << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// An Ogg page of a stream of its own (serial number 777) holding one packet of `payload` bytes.
std::vector<uint8_t> OggPage(uint8_t flags, size_t payload) {
  // Capture, version, flags, granule position 0, serial number, page 5, the checksum's place, and
  // one segment.
  std::vector<uint8_t> page{'O', 'g', 'g', 'S', 0, flags, 0, 0, 0, 0, 0, 0, 0, 0};
  page.insert(page.end(), {0x09, 0x03, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1});
  page.push_back(static_cast<uint8_t>(payload));
  page.resize(page.size() + payload, 'x');
  const uint32_t crc = OggPageCrc(page.data(), page.size());
  for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return page;
}

// The title's Ogg tune with bytes after its last page, as a download padded out or an archive's tail
// leaves them: the tune opens from its first pages alone, whatever follows them, and plays as it does
// alone: no line for it in the run log and the run's end at its frame limit. (Opening it once searched
// the file backwards from its end, in seconds on the window's thread for tens of megabytes of zeros,
// and refused a tune followed by a stray page of some other stream.)
TEST_F(UnusualFilesTest, AnOggTuneOpensFromItsFirstPagesWhateverFollowsIt) {
  GameFolder ogg = DemoGame();
  ogg.database.m_vBgm.back().m_strFile = "bgm\\Demo.ogg";
  WriteGame("ogg", ogg);
  const std::vector<uint8_t> tune = OggSineBytes(22050, 0.05, 440, 0.5);
  // The tune, then `zeros` bytes of zeros (taking no room on the disk), then `tail`.
  auto padded = [&tune](uint64_t zeros, std::vector<uint8_t> tail) -> Plant {
    return [&tune, zeros, tail](const std::string& host) {
      ASSERT_TRUE(WriteFileBytes(host, tune));
      ASSERT_EQ(truncate(host.c_str(), static_cast<off_t>(tune.size() + zeros)), 0) << std::strerror(errno);
      std::ofstream(host, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(tail.data()),
                                                                 static_cast<std::streamsize>(tail.size()));
    };
  };
  const struct {
    const char* what;
    Plant plant;
  } cases[] = {
      {"the tune alone", padded(0, {})},
      {"zeros up to 63 MB", padded((uint64_t{63} << 20) - tune.size(), {})},
      {"zeros, then a page of another stream", padded(uint64_t{1} << 20, OggPage(0, 100))},
      {"zeros, then the first page of another stream", padded(uint64_t{1} << 20, OggPage(0x02, 40))},
  };
  const Reader music{"bgm\\Demo.ogg", "", {}, -1, "ogg"};
  std::vector<Reader> readers;
  std::vector<Plant> plants;
  for (const auto& c : cases) {
    readers.push_back(music);
    plants.push_back(c.plant);
  }
  const std::vector<Outcome> outcomes = RunAll(readers, "padded", nullptr, plants);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Outcome& o = outcomes[i];
    ASSERT_TRUE(o.ended) << Describe(o);
    EXPECT_EQ(o.status, kExitOk) << Describe(o);
    EXPECT_EQ(o.lines, std::vector<std::string>{}) << Describe(o);
  }
}

// A replay within its limit that is none (zeros), chosen from the title's replay entry in a window as a
// player chooses one: refused as a damaged replay is, with its box and line, and the run ends as after
// any replay that cannot be read, holding no more memory than with a short file of zeros.
TEST_F(UnusualFilesTest, AReplayOfZerosIsRefusedAsADamagedReplay) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
  const Reader replay{"user_data\\rpl4\\z.rpl4_914", "", {}};
  struct Run {
    const char* name;
    Plant plant;
    VirtualDisplay display;
    std::unique_ptr<Process> player;
    Outcome outcome;
  } runs[] = {{"smallreplay", Zeros(64), {}, {}, {}}, {"zeroreplay", Zeros(kMaxReplayFileBytes - 1), {}, {}, {}}};
  for (Run& r : runs) {
    const std::string folder = dir_ + "/" + r.name, runtime = dir_ + "/" + r.name + "-run";
    fs::copy(dir_ + "/demo", folder, fs::copy_options::recursive);
    fs::create_directories(folder + "/user_data/rpl4");
    r.plant(folder + "/user_data/rpl4/z.rpl4_914");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    fs::create_directory(dir_ + "/" + r.name + "-x");
    ASSERT_TRUE(r.display.Start(dir_ + "/" + r.name + "-x"));
    r.player = std::make_unique<Process>(
        StartPlayerOn(r.display, folder, dir_, runtime, dir_ + "/" + r.name, {"SDL_AUDIODRIVER=dummy"}));
  }
  const std::vector<int> entries = EnabledKinds(DemoGame().system.m_vTitleCmd);
  const int replayRow = static_cast<int>(std::find(entries.begin(), entries.end(), TITLE_REPLAY) - entries.begin());
  ASSERT_LT(replayRow, static_cast<int>(entries.size()));
  for (Run& r : runs) {
    SCOPED_TRACE(r.name);
    Process& p = *r.player;
    const VirtualDisplay& d = r.display;
    ASSERT_TRUE(p.WaitForOutput("scene 0", 120)) << p.Err();
    const unsigned long window = d.WaitForWindow(p.Pid(), 30);
    ASSERT_NE(window, 0u);
    // The title's menu takes keys once its fade-in has ended.
    ASSERT_TRUE(p.WaitForOutput("scene 0 state 1\n", 120)) << p.Err();
    d.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    // The replay entry opens the chooser, which takes the file's name as typed.
    ASSERT_TRUE(ChooseMenuEntry(d, p, replayRow, static_cast<int>(entries.size()))) << p.Err();
    const size_t chosen = WaitForModal(p, "open", "dialog", 0);
    ASSERT_NE(chosen, std::string::npos) << "the chooser did not open\n" << p.Err();
    ASSERT_EQ(d.Run({"xdotool", "type", "--delay", "40", "z.rpl4_914"}), 0);
    ASSERT_EQ(d.Run({"xdotool", "key", "Return"}), 0);
    // The failure's box, then Return on it; the program ends.
    const size_t failed = WaitForModal(p, "open", "box", chosen);
    ASSERT_NE(failed, std::string::npos) << "no box after the chooser\n" << p.Err();
    ASSERT_EQ(d.Run({"xdotool", "key", "Return"}), 0);
    r.outcome = Finish(p, replay, r.name, NowSeconds() + 60);
  }
  const Outcome &small = runs[0].outcome, &zeros = runs[1].outcome;
  ASSERT_TRUE(small.ended) << Describe(small);
  ASSERT_TRUE(zeros.ended) << Describe(zeros);
  const std::string said = "user_data\\rpl4\\z.rpl4_914 の読み込みに失敗しました！";
  EXPECT_EQ(zeros.lines, std::vector<std::string>{said}) << Describe(zeros);
  EXPECT_NE(zeros.err.find(Cp932ToUtf8(said)), std::string::npos) << Describe(zeros);
  EXPECT_EQ(zeros.status, kExitFailed) << Describe(zeros);
  EXPECT_EQ(zeros.lines, small.lines) << Describe(zeros) << "small:\n" << Describe(small);
  EXPECT_EQ(zeros.status, small.status) << Describe(zeros) << "small:\n" << Describe(small);
  ASSERT_GT(small.peakKb, 0) << "the program's memory was not seen while it ran";
  EXPECT_LT(zeros.peakKb, small.peakKb + kMemoryMarginKb) << zeros.peakKb << " KB against " << small.peakKb;
}

// A format-0 MIDI tune of `bytes` bytes (one fewer where two-byte events leave one over): a note, so
// that the tune is heard, then a program change and its running status over and over ("00 05": two
// bytes an event), `events` events in all; where the bytes hold more events than that, one
// system-exclusive message fills the rest.
std::vector<uint8_t> TinyEventTune(size_t bytes, size_t events) {
  const uint8_t start[] = {0x00, 0x91, 0x3C, 0x64, 0x00, 0xC0, 0x00};
  const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
  const size_t fixed = 22 + sizeof start + sizeof end;
  size_t tiny = (bytes - fixed) / 2;
  const bool filled = events < 2 + tiny;
  if (filled) tiny = events - 3;
  std::vector<uint8_t> track(start, start + sizeof start);
  for (size_t i = 0; i < tiny; ++i) track.insert(track.end(), {0x00, 0x05});
  if (filled) {
    // Its delta time, status and length in four bytes, then a maker's number kept for no maker,
    // zeros and its end.
    const size_t length = bytes - fixed - 2 * tiny - 6;
    track.insert(track.end(), {0x00, 0xF0, uint8_t(0x80 | (length >> 21)), uint8_t(0x80 | ((length >> 14) & 0x7F)),
                               uint8_t(0x80 | ((length >> 7) & 0x7F)), uint8_t(length & 0x7F), 0x7D});
    track.resize(track.size() + length - 2, 0);
    track.push_back(0xF7);
  }
  track.insert(track.end(), end, end + sizeof end);
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                               uint8_t(track.size() >> 24), uint8_t(track.size() >> 16), uint8_t(track.size() >> 8),
                               uint8_t(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// Whether the sound written to a file holds more than silence, looking on from byte `*seen`.
bool SoundedPast(const std::string& path, size_t* seen) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(*seen));
  std::vector<char> chunk(1 << 16);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    const auto got = chunk.begin() + in.gcount();
    if (std::any_of(chunk.begin(), got, [](char b) { return b != 0; })) return true;
    *seen += static_cast<size_t>(in.gcount());
  }
  return false;
}

// Under the thread checker every byte the program writes has shadow bytes of the checker's own, and every
// allocation some 130 bytes more: there a tune of 4 MB that the synthesizer copies and lists event by
// event takes some 85 MB beside the program's own 20 MB.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadChecker = true;
#else
constexpr bool kThreadChecker = false;
#endif

// The title's tune made of the smallest events, up to the size limit: it costs no more than the demo's
// short tune, but for a margin, headless and in a window where the synthesizer plays it. A tune of more
// events than the reader takes is refused with a line in the run log; one of as many as it takes plays.
TEST_F(UnusualFilesTest, AMidiTuneOfTinyEventsCostsNoMoreThanAShortOne) {
  const Reader tune{"bgm\\Demo.mid", "", {}};
  const std::string refused = "Midi bgm\\Demo.mid Init イベントが多すぎます（" + std::to_string(cMidiFile::kMaxEvents) + " 個まで）";
  const size_t limit = kMaxMidiFileBytes - 1;
  const struct {
    const char* what;
    std::vector<uint8_t> file;  // empty: the demo's own tune
    std::vector<std::string> lines;
  } cases[] = {
      {"the demo's tune", {}, {}},
      {"two-byte events to the size limit", TinyEventTune(limit, limit), {refused}},
      {"as many events as a tune may have, and a long message", TinyEventTune(limit, cMidiFile::kMaxEvents), {}},
  };
  ASSERT_GE(cases[1].file.size(), limit - 1);
  ASSERT_EQ(cases[2].file.size(), limit);
  std::vector<Plant> plants;
  for (const auto& c : cases)
    plants.push_back([&c](const std::string& host) {
      if (c.file.empty()) return;
      ASSERT_TRUE(WriteFileBytes(host, c.file));
    });
  const std::vector<Outcome> headless = RunAll(std::vector<Reader>(std::size(cases), tune), "tune", nullptr, plants);

  // In a window the sound goes to a file, and each run is watched until its tune sounds there (or has
  // been refused): by then the synthesizer has taken the whole tune.
  const bool windows = VirtualDisplay::Available();
  struct Run {
    VirtualDisplay display;
    std::unique_ptr<Process> player;
    Outcome outcome;
  } runs[std::size(cases)];
  if (windows) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const std::string name = "window" + std::to_string(i), folder = dir_ + "/" + name;
      fs::copy(dir_ + "/demo", folder, fs::copy_options::recursive);
      plants[i](folder + "/bgm/Demo.mid");
      const std::string runtime = folder + "-run";
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
      fs::create_directory(folder + "-x");
      ASSERT_TRUE(runs[i].display.Start(folder + "-x"));
      std::vector<std::string> env = ChildEnvironment(dir_, runtime);
      env.insert(env.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder + "-sound.raw",
                             "DISPLAY=" + runs[i].display.Name()});
      runs[i].player = std::make_unique<Process>(std::vector<std::string>{PLAYER_PROGRAM, "--print-frames"}, folder,
                                                 env, dir_ + "/" + name);
    }
    size_t seen[std::size(cases)] = {};
    const auto sounds = [&](size_t i) { return SoundedPast(dir_ + "/window" + std::to_string(i) + "-sound.raw", &seen[i]); };
    const auto saidRefused = [&](size_t i) {
      return ReadWholeFile(dir_ + "/window" + std::to_string(i) + "/Report_Game.txt").find(refused) != std::string::npos;
    };
    const double deadline = NowSeconds() + 120;
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].what);
      Process& p = *runs[i].player;
      while (p.Running() && !sounds(i) && !saidRefused(i) && NowSeconds() < deadline) usleep(20 * 1000);
      EXPECT_TRUE(cases[i].lines.empty() ? sounds(i) : saidRefused(i)) << p.Err();
      // The title quits on Esc.
      ASSERT_TRUE(p.WaitForOutput("scene 0 state 1\n", 120)) << p.Err();
      const unsigned long window = runs[i].display.WaitForWindow(p.Pid(), 30);
      ASSERT_NE(window, 0u);
      runs[i].display.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
      runs[i].display.HoldKey("Escape");
      runs[i].outcome = Finish(p, tune, "window" + std::to_string(i), NowSeconds() + 60);
    }
  }

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::vector<const Outcome*> outcomes = {&headless[i]};
    if (windows) outcomes.push_back(&runs[i].outcome);
    for (const Outcome* o : outcomes) {
      const Outcome& base = o == &headless[i] ? headless[0] : runs[0].outcome;
      SCOPED_TRACE(o == &headless[i] ? "headless" : "in a window");
      ASSERT_TRUE(o->ended) << Describe(*o);
      EXPECT_EQ(o->status, kExitOk) << Describe(*o);
      EXPECT_EQ(o->lines, cases[i].lines) << Describe(*o);
      ASSERT_GT(base.peakKb, 0) << "the program's memory was not seen while it ran";
      if (kThreadChecker && o != &headless[i] && !cases[i].file.empty() && cases[i].lines.empty()) continue;
      EXPECT_LE(o->peakKb, base.peakKb + kMemoryMarginKb) << o->peakKb << " KB against " << base.peakKb << " KB";
    }
  }
  if (!windows) GTEST_SKIP() << "checked headless only: no virtual display (Xvfb, xdotool)";
}

// A sound file the player cannot use is told in one line of the run log, whatever is wrong with it.
TEST_F(UnusualFilesTest, ARefusedSoundFileIsOneLineOfTheRunLog) {
  const Reader shot{"wave\\shot.wav", "", {}};
  auto bytes = [](std::string content) {
    return [content](const std::string& host) { std::ofstream(host, std::ios::binary | std::ios::trunc) << content; };
  };
  const std::string header = std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20);
  const struct {
    const char* what;
    Plant plant;
    const char* says;
  } cases[] = {
      {"missing", nullptr, "の読み込みに失敗しました！"},
      {"not a wave", bytes("hello"), "の読み込みに失敗しました…不正なファイルです。"},
      // An extensible format: a header longer than plain PCM's with a size of its extra part.
      {"a format it cannot play",
       bytes(std::string("RIFF\x30\0\0\0WAVEfmt \x12\0\0\0\xfe\xff\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0\x16\0", 38)),
       "の読み込みに失敗しました…。対応していない形式か"},
      {"without sound", bytes(header + std::string("\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 16)),
       "の読み込みに失敗しました！"},
      {"20 GB", &PlantHuge, "はファイルが大きすぎるため読み込めません（64 MB まで）"},
  };
  std::vector<Process> runs;
  for (size_t i = 0; i < std::size(cases); ++i) runs.push_back(Start(shot, "wave" + std::to_string(i), cases[i].plant));
  const double deadline = NowSeconds() + 60;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Outcome o = Finish(runs[i], shot, "wave" + std::to_string(i), deadline);
    EXPECT_EQ(o.status, kExitOk) << Describe(o);
    ASSERT_EQ(o.lines.size(), 1u) << Describe(o);
    EXPECT_EQ(o.lines[0].rfind(std::string("wave\\shot.wav ") + cases[i].says, 0), 0u) << Describe(o);
  }
}

// Saves the system does not let be written: the game plays on, and standard error says once that
// what the run saves is lost, and why. The run log that cannot be written either is said once too.
TEST_F(UnusualFilesTest, SavesThatCannotBeWrittenAreSaidOnceWithWhy) {
  const bool root = geteuid() == 0;
  // Saved as the options page is left: the title's sixth entry, then cancel.
  const Reader options{"user_data\\Option.dat", "@0 1\n5 40\n9 40\n13 40\n17 40\n21 40\n25 90\n@5 1\n10 88\n", {}};
  // The run is a shell's, which first takes what it needs; 77 when it cannot.
  const struct {
    const char* what;
    std::string wrapper;  // $0 is the player, $@ its switches
    const char* why;
    bool logLost;
  } cases[] = {
      // The superuser may write any folder: its own view of the files has user_data read-only.
      {"a read-only user_data",
       root ? "unshare -m true 2>/dev/null || exit 77; "
              "unshare -m sh -c 'mount --bind user_data user_data && mount -o remount,bind,ro user_data || exit 77; "
              "exec \"$0\" \"$@\"' \"$0\" \"$@\""
            : "chmod 0555 user_data && exec \"$0\" \"$@\"",
       root ? "Read-only file system" : "Permission denied", false},
      {"a full disk",
       root ? "unshare -m true 2>/dev/null || exit 77; "
              "unshare -m sh -c 'mount -t tmpfs -o size=4k tmpfs user_data || exit 77; "
              "cat /dev/zero > user_data/fill 2>/dev/null; exec \"$0\" \"$@\"' \"$0\" \"$@\""
            : "exit 77",
       "No space left on device", false},
      // No file may grow: the log is made, empty, and takes no entry either. Standard error goes
      // through a pipe, to a reader without the limit.
      {"no file may grow",
       "{ (ulimit -f 0 && exec \"$0\" \"$@\"); echo $? > status; } 2>&1 | cat >&2; exit $(cat status)",
       "File too large", true},
  };
  std::vector<Process> runs;
  for (size_t i = 0; i < std::size(cases); ++i)
    runs.push_back(Start(options, "save" + std::to_string(i), nullptr, cases[i].wrapper));
  const double deadline = NowSeconds() + 60;
  std::string notSetUp;  // the cases this user cannot set up, said as the test's skip
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Outcome o = Finish(runs[i], options, "save" + std::to_string(i), deadline);
    chmod((dir_ + "/save" + std::to_string(i) + "/user_data").c_str(), 0755);
    if (o.status == 77) {
      notSetUp += (notSetUp.empty() ? "" : ", ") + std::string(cases[i].what);
      continue;
    }
    EXPECT_EQ(o.status, kExitOk) << Describe(o);
    const std::string said = "player: the game's saves cannot be written (user_data\\Option.dat: " +
                             std::string(cases[i].why) + "): what this run saves is lost\n";
    EXPECT_EQ(CountOf(o.err, "the game's saves cannot be written"), 1u) << o.err;
    EXPECT_NE(o.err.find(said), std::string::npos) << o.err;
    EXPECT_EQ(CountOf(o.err, "Report_Game.txt cannot be written (" + std::string(cases[i].why)),
              cases[i].logLost ? 1u : 0u)
        << o.err;
  }
  if (!notSetUp.empty())
    GTEST_SKIP() << "not checked: " << notSetUp
                 << " (the case needs a view of the files of the run's own, which this user cannot make)";
}

}  // namespace
