// Title tunes as a sound device plays them: the player in a window on a virtual display, with SDL's
// dummy sound driver (or its disk driver, which records what is heard) pulling the mixer, so that the
// synthesizer and the Ogg decoder run as for a player. MIDI tunes the synthesizer's file player would
// refuse, an Ogg tune whose comment header is huge, and a chained Ogg tune whose links differ in rate
// and channels, each as the demo's title tune; and a sound server that never answers the start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamefolder/filebytes.h"
#include "gamefolder/gamefolder.h"
#include "gamefolder/media_writers.h"
#include "support/held_start.h"
#include "support/midi_tunes.h"
#include "support/ogg_writer.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/window_run.h"
#include "support/xdisplay.h"

namespace {

namespace fs = std::filesystem;

// The processor time a process has taken so far, in seconds; -1 once it cannot be read.
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 0; i < 13 && fields >> field; ++i) {
    if (i == 11) utime = std::stoll(field);
    if (i == 12) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The lines of a run log that name the title tune.
std::vector<std::string> TuneLines(const std::string& folder, const std::string& tune) {
  std::istringstream report(ReadWholeFile(folder + "/Report_Game.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(report, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(tune) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

class TuneWindowTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (!VirtualDisplay::Available()) GTEST_SKIP() << "no virtual display (Xvfb, xdotool)";
    runtime_ = dir_ + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
  }

  // The demo in a folder of its own, with `tune` (a game path) as the title's tune, made of `bytes`;
  // the demo's own tune where there are none.
  std::string Game(const std::string& name, const std::string& tune = "bgm\\Demo.mid",
                   const std::vector<uint8_t>& bytes = {}) {
    const std::string folder = dir_ + "/" + name;
    fs::create_directory(folder);
    fs::current_path(folder);
    GameFolder game = DemoGame();
    game.database.m_vBgm.back().m_strFile = tune;
    EXPECT_TRUE(WriteGameFolder(game));
    fs::current_path(dir_);
    std::string host = tune;
    for (char& c : host)
      if (c == '\\') c = '/';
    if (!bytes.empty()) {
      EXPECT_TRUE(WriteFileBytes(folder + "/" + host, bytes));
    }
    return folder;
  }

  // The player in `folder` on `display`, its output in `name`.out and .err.
  Process Start(const VirtualDisplay& display, const std::string& folder, const std::string& name,
                const std::vector<std::string>& env, const std::vector<std::string>& args = {}) {
    return StartPlayerOn(display, folder, dir_, runtime_, dir_ + "/" + name, env, args);
  }

  // SIGTERM to a run at the title: it ends as a close does, in far less than the close's own
  // fallback (15 seconds, then status 1).
  static void ExpectTermEndsIt(Process& run) {
    ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
    ASSERT_TRUE(run.WaitFor(10)) << "still running after SIGTERM\n" << run.Err();
    EXPECT_EQ(run.Wait(), 0) << run.Err();
  }

  std::string runtime_;
};

// MIDI tunes that the program's reader took and the synthesizer's file player refused, which the
// player then asked again for in the pull without end: the reader refuses each with one line of the
// run log, and the game plays on without it. A run of 240 frames ends by itself with status 0, having
// taken no more processor time than with the demo's own tune (twice that at most), and SIGTERM at the
// title ends a run as a close does.
TEST_F(TuneWindowTest, AMidiTuneTheSynthesizerWouldRefuseIsRefusedAndTheGamePlaysOn) {
  const struct {
    const char* name;
    std::vector<uint8_t> tune;  // empty: the demo's own
    const char* line;           // the run log's line for it; none for the demo's
  } cases[] = {
      {"the demo's tune", {}, nullptr},
      {"SMPTE time division", TuneWith({}, 0xE250), "Midi bgm\\Demo.mid Init SMPTE形式の時間単位には対応していません"},
      {"tempo of two bytes", TuneWith({0xFF, 0x51, 0x02, 0x07, 0xA1}),
       "Midi bgm\\Demo.mid Init メタイベント51の長さが不正です"},
      {"status F4 with two data bytes", TuneWith({0xF4, 0x01, 0x02}),
       "Midi bgm\\Demo.mid Init ステータスF4には対応していません"},
      {"time signature of one byte", TuneWith({0xFF, 0x58, 0x01, 0x04}),
       "Midi bgm\\Demo.mid Init メタイベント58の長さが不正です"},
      {"end of track of one byte, then a proper one", TuneWith({0xFF, 0x2F, 0x01, 0x00}),
       "Midi bgm\\Demo.mid Init メタイベント2Fの長さが不正です"},
  };
  // Each tune runs twice side by side, on a display each: once for its frames, once to SIGTERM.
  VirtualDisplay frames, term;
  fs::create_directory(dir_ + "/x-frames");
  fs::create_directory(dir_ + "/x-term");
  ASSERT_TRUE(frames.Start(dir_ + "/x-frames"));
  ASSERT_TRUE(term.Start(dir_ + "/x-term"));
  double demoCpu = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string name = "tune" + std::to_string(i);
    const std::string folder = Game(name, "bgm\\Demo.mid", c.tune), termFolder = Game(name + "-term", "bgm\\Demo.mid", c.tune);
    Process counted = Start(frames, folder, name, {"SDL_AUDIODRIVER=dummy"}, {"--frames=240"});
    Process ended = Start(term, termFolder, name + "-term", {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(ended.WaitForOutput("scene 0 state 1\n", 120)) << ended.Err();
    ExpectTermEndsIt(ended);
    double cpu = 0;
    for (const double end = NowSeconds() + 180; counted.Running() && NowSeconds() < end; usleep(20 * 1000))
      cpu = std::max(cpu, CpuSeconds(counted.Pid()));
    ASSERT_FALSE(counted.Running()) << "still running three minutes after its start\n" << counted.Err();
    EXPECT_EQ(counted.Wait(), 0) << counted.Err();
    EXPECT_NE(counted.Out().find("frame 240 "), std::string::npos) << counted.Err();
    const std::vector<std::string> expected = c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
    EXPECT_EQ(TuneLines(folder, "Demo.mid"), expected);
    EXPECT_EQ(TuneLines(termFolder, "Demo.mid"), expected);
    ASSERT_GT(cpu, 0) << "the run's processor time was not seen";
    if (i == 0) demoCpu = cpu;
    else EXPECT_LE(cpu, 2 * demoCpu) << cpu << " s against " << demoCpu << " s with the demo's tune";
  }
}

// The stereo frames recorded by SDL's disk driver (32-bit floats) from frame `from` on.
std::vector<float> Recorded(const std::string& path, size_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from * 8));
  std::vector<float> frames;
  float pair[2];
  while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) frames.insert(frames.end(), pair, pair + 2);
  return frames;
}

// An Ogg tune of a hundred samples at 8 kHz whose comment header holds 60 MB (the file within the
// 64 MB limit), looping as the title's tune: the title shows within a few seconds of a run with the
// same tune without the comment, and the tune sounds. (Each pass, an eightieth of a second of sound,
// once read the comment again inside the pull, with the mixer held: the title took half a minute.)
TEST_F(TuneWindowTest, AnOggTuneWithAHugeCommentShowsTheTitleAsAPlainOneDoes) {
  OggSine clip{.rate = 8000, .seconds = 100.0 / 8000};
  const std::vector<uint8_t> plain = OggSineBytes(clip);
  clip.commentBytes = size_t{60} << 20;
  const std::string tagged = Game("tagged", "bgm\\Demo.ogg", OggSineBytes(clip));
  ASSERT_LT(fs::file_size(tagged + "/bgm/Demo.ogg"), size_t{64} << 20);
  const struct {
    const char* name;
    std::string folder;
  } runs[] = {{"plain", Game("plain", "bgm\\Demo.ogg", plain)}, {"tagged", tagged}};
  VirtualDisplay display;
  fs::create_directory(dir_ + "/x");
  ASSERT_TRUE(display.Start(dir_ + "/x"));
  double title[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].name);
    const std::string sound = dir_ + "/" + runs[i].name + "-sound.raw";
    const double start = NowSeconds();
    Process run = Start(display, runs[i].folder, runs[i].name,
                        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound});
    ASSERT_TRUE(run.WaitForOutput("scene 0 state 1\n", 180)) << run.Err();
    title[i] = NowSeconds() - start;
    // The tune sounds in the recording.
    bool sounded = false;
    for (const double end = NowSeconds() + 60; !sounded && run.Running() && NowSeconds() < end; usleep(50 * 1000))
      for (float v : Recorded(sound, 0)) sounded = sounded || std::fabs(v) > 0.1f;
    EXPECT_TRUE(sounded) << run.Err();
    ExpectTermEndsIt(run);
    EXPECT_EQ(TuneLines(runs[i].folder, "Demo.ogg"), std::vector<std::string>{});
  }
  EXPECT_LT(title[1], title[0] + 5) << "the title showed after " << title[1] << " s, with the plain tune after "
                                     << title[0] << " s";
}

// The pitch of each tenth of a second of a recording, by the rising zero crossings of its left
// channel; 0 where it is silent.
std::vector<int> Pitches(const std::vector<float>& stereo) {
  constexpr size_t kWindow = 4410;
  std::vector<int> pitches;
  for (size_t at = 0; (at + kWindow) * 2 <= stereo.size(); at += kWindow) {
    double energy = 0;
    int rises = 0;
    for (size_t i = at; i < at + kWindow; ++i) {
      energy += stereo[2 * i] * stereo[2 * i];
      if (i > at) rises += stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0;
    }
    pitches.push_back(energy / kWindow > 1e-3 ? rises * 10 : 0);
  }
  return pitches;
}

// A chained Ogg tune (sox's way: one file after the other): three seconds of 440 Hz at 44100 Hz in
// stereo, then two of 660 Hz at 22050 Hz in mono, looping as the title's tune. The recording of what
// is heard holds the first link at 440 Hz, then the second at 660 Hz (the first link's rate made it
// 1320 Hz, for one second), with the same sound on both sides, then the first again.
TEST_F(TuneWindowTest, AChainedOggTuneIsHeardAtEachLinksPitch) {
  const std::string folder = Game("chained", "bgm\\Demo.ogg",
                                  ChainedOggBytes({{.rate = 44100, .seconds = 3, .freq = 440},
                                                   {.rate = 22050, .seconds = 2, .freq = 660, .channels = 1}}));
  VirtualDisplay display;
  fs::create_directory(dir_ + "/x");
  ASSERT_TRUE(display.Start(dir_ + "/x"));
  const std::string sound = dir_ + "/chained-sound.raw";
  Process run = Start(display, folder, "chained", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound});
  // Heard: the first link for a second or more, something else, the first again: the second link has
  // played whole. Spans of sounding tenths, the first link's (440 Hz) or not.
  const auto near = [](int hz, int wanted) { return std::abs(hz - wanted) <= 20; };
  struct Span {
    bool first;
    size_t from, tenths;
    std::vector<int> hz;
  };
  std::vector<Span> spans;
  size_t a = 0, b = 0;  // the two spans of the first link
  for (const double end = NowSeconds() + 120; run.Running() && NowSeconds() < end; usleep(200 * 1000)) {
    spans.clear();
    const std::vector<int> pitches = Pitches(Recorded(sound, 0));
    for (size_t i = 0; i < pitches.size(); ++i) {
      if (pitches[i] == 0) continue;
      const bool first = near(pitches[i], 440);
      if (spans.empty() || spans.back().first != first || spans.back().from + spans.back().tenths != i)
        spans.push_back({first, i, 0, {}});
      ++spans.back().tenths;
      spans.back().hz.push_back(pitches[i]);
    }
    const auto long_first = [&](size_t i) { return spans[i].first && spans[i].tenths >= 10; };
    for (a = 0; a < spans.size() && !long_first(a); ++a) {}
    for (b = a + 1; b < spans.size() && !long_first(b); ++b) {}
    if (b < spans.size()) break;
  }
  ExpectTermEndsIt(run);
  ASSERT_LT(b, spans.size()) << "the first link was not heard twice";
  // Between them: two seconds of 660 Hz, but for a tenth on either side that holds both links.
  size_t at660 = 0, other = 0;
  for (size_t i = a + 1; i < b; ++i)
    for (int hz : spans[i].hz) (near(hz, 660) ? at660 : other) += 1;
  EXPECT_GE(at660, 18u) << "tenths of a second at 660 Hz; others: " << other;
  EXPECT_LE(at660, 21u) << "tenths of a second at 660 Hz";
  EXPECT_LE(other, 2u) << "tenths of a second at neither link's pitch";
  // Mono: both sides alike, a second into the second link.
  const std::vector<float> recording = Recorded(sound, 0);
  const size_t middle = (spans[a].from + spans[a].tenths + 10) * 4410;
  ASSERT_LT((middle + 4410) * 2, recording.size());
  for (size_t i = middle; i < middle + 4410; ++i) ASSERT_NEAR(recording[2 * i], recording[2 * i + 1], 1e-4f) << i;
}

// The first frame of a recording that sounds (either side above a ten-thousandth), and the longest
// run of frames that do not between it and the last one that does; the first is the recording's
// length when none sounds.
struct Silence {
  size_t first = 0, sounded = 0, longest = 0;  // sounded: frames from the first sounding one to the last
};
Silence SilenceOf(const std::vector<float>& stereo) {
  const size_t frames = stereo.size() / 2;
  const auto silent = [&](size_t i) { return std::fabs(stereo[2 * i]) <= 1e-4f && std::fabs(stereo[2 * i + 1]) <= 1e-4f; };
  Silence s;
  size_t last = frames;
  while (s.first < frames && silent(s.first)) ++s.first;
  while (last > s.first && silent(last - 1)) --last;
  s.sounded = last - s.first;
  for (size_t i = s.first, run = 0; i < last; ++i) {
    run = silent(i) ? run + 1 : 0;
    s.longest = std::max(s.longest, run);
  }
  return s;
}

// A chained Ogg tune of forty links of a fifth of a second that alternate between 8 kHz mono
// (440 Hz) and 48 kHz stereo (880 Hz), as the title's tune, in either order of the two kinds: the
// recording of what is heard, over a pass and a little more, holds no silence of 5 ms between its
// first sound and its last. (Where a 48 kHz link gave way to an 8 kHz one, 16 ms were silent.) The
// links last long enough that the tune's thread has each link's decoder made before it is needed
// also on a busy machine: a shorter link leaves it a shorter time.
TEST_F(TuneWindowTest, AChainedOggTuneWhoseRateChangesAtEveryLinkIsHeardWithoutAGap) {
  constexpr int kLinks = 40;
  constexpr size_t kWanted = (kLinks + 4) * 8820;  // a pass and four links, at 44100 Hz
  const struct {
    const char* name;
    bool lowFirst;
  } orders[] = {{"low-first", true}, {"high-first", false}};
  VirtualDisplay display;
  fs::create_directory(dir_ + "/x");
  ASSERT_TRUE(display.Start(dir_ + "/x"));
  std::vector<Process> runs;
  for (const auto& o : orders) {
    std::vector<OggSine> links;
    for (int i = 0; i < kLinks; ++i) {
      links.push_back((i % 2 == 0) == o.lowFirst ? OggSine{.rate = 8000, .seconds = 0.2, .freq = 440, .channels = 1}
                                                 : OggSine{.rate = 48000, .seconds = 0.2, .freq = 880});
    }
    const std::string folder = Game(o.name, "bgm\\Demo.ogg", ChainedOggBytes(links));
    runs.push_back(Start(display, folder, o.name,
                         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir_ + "/" + o.name + "-sound.raw"}));
  }
  for (size_t i = 0; i < std::size(orders); ++i) {
    SCOPED_TRACE(orders[i].name);
    Process& run = runs[i];
    const std::string sound = dir_ + "/" + orders[i].name + "-sound.raw";
    Silence silence;
    for (const double end = NowSeconds() + 120; run.Running() && NowSeconds() < end; usleep(200 * 1000)) {
      silence = SilenceOf(Recorded(sound, 0));
      if (silence.sounded >= kWanted) break;
    }
    ExpectTermEndsIt(run);
    ASSERT_GE(silence.sounded, kWanted) << "frames heard\n" << run.Err();
    EXPECT_LT(silence.longest, 220u) << "frames of silence at 44100 Hz, the longest";
  }
}

// A sound server that takes the connection and never answers holds the start for ever in SDL's start
// of the audio (here a PulseAudio server: the socket of the runtime folder that its clients look for,
// which accepts and says nothing). The session's signal ends the program there, as a close during the
// start ends it: status 0, one line that says why, the game folder let go of.
TEST_F(TuneWindowTest, AStartHeldByASoundServerThatNeverAnswersEndsOnTheSessionsSignal) {
  const std::string folder = Game("mute");
  ASSERT_EQ(mkdir((runtime_ + "/pulse").c_str(), 0700), 0);
  MuteServer server(runtime_ + "/pulse/native");
  ASSERT_TRUE(server.Listening());
  VirtualDisplay display;
  fs::create_directory(dir_ + "/x");
  ASSERT_TRUE(display.Start(dir_ + "/x"));
  Process run = Start(display, folder, "mute", {"SDL_AUDIODRIVER=pulseaudio"});
  ASSERT_TRUE(server.TakeConnection(120)) << "the start never reached the sound server\n" << run.Err();
  ExpectTermEndsAStartHeldBy(run, "the sound server", folder);
}

}  // namespace
