// Unusual game files that a run in a window reaches: a replay of zeros chosen in the replay chooser,
// and a MIDI tune of tiny events played by the synthesizer. Each run has a virtual display of its own.
#include <gtest/gtest.h>

#include "wholegame/unusualfiles_fixture.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

using namespace unusual_files;

class UnusualFilesWindowTest : public UnusualFilesTest {};

// A replay within its limit that is none (zeros), chosen from the title's replay entry in a window as a
// player chooses one: refused as a damaged replay is, with its box and line, and the run goes on and
// ends as after any replay that cannot be read, holding no more memory than with a short file of zeros.
TEST_F(UnusualFilesWindowTest, AReplayOfZerosIsRefusedAsADamagedReplay) {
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
    // The failure's box, then Return on it; the title goes on, and Esc there ends the program.
    const size_t failed = WaitForModal(p, "open", "box", chosen);
    ASSERT_NE(failed, std::string::npos) << "no box after the chooser\n" << p.Err();
    ASSERT_EQ(d.Run({"xdotool", "key", "Return"}), 0);
    ASSERT_NE(WaitForModal(p, "end", "box", failed), std::string::npos) << p.Err();
    ASSERT_TRUE(d.HoldKey("Escape"));
    r.outcome = Finish(p, replay, r.name, NowSeconds() + 60);
  }
  const Outcome &small = runs[0].outcome, &zeros = runs[1].outcome;
  ASSERT_TRUE(small.ended) << Describe(small);
  ASSERT_TRUE(zeros.ended) << Describe(zeros);
  const std::string said = "user_data\\rpl4\\z.rpl4_914 の読み込みに失敗しました！";
  EXPECT_EQ(zeros.lines, std::vector<std::string>{said}) << Describe(zeros);
  EXPECT_NE(zeros.err.find(Cp932ToUtf8(said)), std::string::npos) << Describe(zeros);
  EXPECT_EQ(zeros.status, kExitOk) << Describe(zeros);
  EXPECT_EQ(zeros.lines, small.lines) << Describe(zeros) << "small:\n" << Describe(small);
  EXPECT_EQ(zeros.status, small.status) << Describe(zeros) << "small:\n" << Describe(small);
  ASSERT_GT(small.peakKb, 0) << "the program was not weighed";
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
TEST_F(UnusualFilesWindowTest, AMidiTuneOfTinyEventsCostsNoMoreThanAShortOne) {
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
      ASSERT_GT(base.peakKb, 0) << "the program was not weighed";
      if (kThreadChecker && o != &headless[i] && !cases[i].file.empty() && cases[i].lines.empty()) continue;
      EXPECT_LE(o->peakKb, base.peakKb + kMemoryMarginKb) << o->peakKb << " KB against " << base.peakKb << " KB";
    }
  }
  if (!windows) GTEST_SKIP() << "checked headless only: no virtual display (Xvfb, xdotool)";
}

}  // namespace
