#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "platform/audio/ggs4.h"
#include "platform/audio/gmsynth.h"
#include "platform/audio/mixer.h"
#include "platform/audio/vox.h"
#include "platform/win/module.h"
#include "platform/win/msgbox.h"
#include "sound/bgmplayer.h"
#include "sound/midifile.h"
#include "support/allocwatch.h"
#include "support/bytes.h"
#include "support/eventually.h"
#include "gamefolder/media_writers.h"
#include "support/midi_tunes.h"
#include "support/ogg_writer.h"
#include "support/recording_sink.h"
#include "support/tempdir.h"
#include "support/thread_limit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A short General MIDI tune on three channels, one bar at 120 bpm.
Bytes TuneBytes() {
  SmfWriter w(1, 96);
  w.Track().Tempo(0, 500000).End(384);
  w.Track().Program(0, 0, 0).NoteOn(0, 0, 60, 110).NoteOn(0, 0, 64, 110).NoteOff(192, 0, 60).NoteOff(0, 0, 64).End(0);
  w.Track().Program(0, 1, 32).NoteOn(0, 1, 36, 120).NoteOff(384, 1, 36).End();
  w.Track().NoteOn(0, 9, 36, 120).NoteOff(48, 9, 36).NoteOn(48, 9, 38, 120).NoteOff(48, 9, 38).End();
  return w.Bytes();
}

class MusicTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetLogsForTest();
    ASSERT_EQ(ReportLogInit("Report_Game.txt"), 1);
    msgbox::Reset();
    module::ResetForTest();
    audio::Configure(audio::Backend::Null, 44100);
    std::copy(std::begin(g_BgmOggSlots), std::end(g_BgmOggSlots), ogg);
    std::copy(std::begin(g_BgmMidiSlots), std::end(g_BgmMidiSlots), midi);
    WriteFileBytes("t.mid", TuneBytes());
    WriteFileBytes("s.ogg", OggSineBytes(44100, 1.0, 441.0, 0.5));
  }
  void TearDown() override {
    bgm.Release();
    if (pulling_) audio::Configure(audio::Backend::Null, 44100);
    midistream::SetSinkForTest(nullptr);
    module::ResetForTest();
    msgbox::Reset();
    ResetLogsForTest();
    TempDirTest::TearDown();
  }
  // The largest sample of `frames` pulled frames. The SoundFont loads on a thread of its own: hand
  // pulls wait for it, so that a tune sounds from the first of them.
  float Peak(int frames) {
    gmsynth::FinishLoading();
    std::vector<float> out(2 * 1024);
    float peak = 0;
    for (int done = 0; done < frames; done += 1024) {
      audio::Pull(out.data(), 1024);
      for (float v : out) peak = std::max(peak, std::fabs(v));
    }
    return peak;
  }
  // A second of pulls on a thread of their own: one that never returns fails the test where it
  // would hang it (the spinning pull holds the mixer, so the process cannot go on).
  void PullASecondOrEnd() {
    std::atomic<bool> done{false};
    std::thread pulls([&] {
      Peak(44100);
      done = true;
    });
    if (!Eventually([&] { return done.load(); })) {
      ADD_FAILURE() << "a pull of the music never returned";
      std::fflush(stdout);
      std::_Exit(EXIT_FAILURE);
    }
    pulls.join();
  }
  // The frames that the pulls sound, `frames` of them, pulled on this thread a slice at a time. A
  // pull that reaches a later link of a chained Ogg music before its decoder is made (the pull never
  // waits for it) is silent from there: that silence (where the idle synthesizer's output stays
  // below a millionth), and any frame of the music as quiet, is left out, with a pause for the
  // preparer after such a pull.
  std::vector<float> Sounded(size_t frames) {
    gmsynth::FinishLoading();
    std::vector<float> sounded, out(2 * 1024);
    const bool got = Eventually([&] {
      audio::Pull(out.data(), 1024);
      for (size_t i = 0; i < 1024 && sounded.size() < 2 * frames; ++i)
        if (std::fabs(out[2 * i]) > 1e-6f || std::fabs(out[2 * i + 1]) > 1e-6f)
          sounded.insert(sounded.end(), {out[2 * i], out[2 * i + 1]});
      return sounded.size() == 2 * frames;
    });
    EXPECT_TRUE(got) << "frames sounded in a minute: " << sounded.size() / 2 << " of " << frames;
    sounded.resize(2 * frames);
    return sounded;
  }
  // SDL's dummy driver pulls the mixer from a thread of its own, as a game's device does; the null
  // device is back after the test.
  void UseADeviceThatPulls() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio::Configure(audio::Backend::Sdl);
    ASSERT_GT(audio::Rate(), 0);  // the device opens
    ASSERT_TRUE(audio::PullsByItself());
    pulling_ = true;
  }
  bool Start(int slot, const char* file, int volume, int force = 1) {
    bgm.SetSlot(slot, file, volume);
    return bgm.Play(0, slot, 1, 0, force);
  }
  bool pulling_ = false;
  RecordingSink sink;
  BgmOggSlot ogg[kBgmSlots];
  BgmMidiSlot midi[kBgmSlots];
  cBgmPlayer bgm;
};

TEST_F(MusicTest, SoftSynthPlaysATuneAtTheMasterVolume) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  ASSERT_TRUE(bgm.UsesSoftSynth());
  EXPECT_EQ(bgm.SetSlot(0, "t.MID", 100), 1);
  EXPECT_EQ(midi[0].szFile, "t.mid");
  ASSERT_TRUE(bgm.Play(0, 0, 1, 0, 1));
  EXPECT_GT(Peak(44100), 0.05f);
  const struct {
    int volume;
    int master;
  } cases[] = {{100, 0}, {50, -64}, {0, -127}, {1, -126}, {99, -2}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Start(0, "t.mid", c.volume)) << c.volume;
    EXPECT_EQ(bgm.SoftSynth().MasterVolume(), c.master) << c.volume;
  }
  ASSERT_TRUE(Start(0, "t.mid", 0));
  EXPECT_EQ(Peak(22050), 0.0f);
  // Straight to the binding, an upper-case extension is refused.
  cSoftSynth synth;
  BgmMidiSlot upper{"t.MID", 0, 100};
  EXPECT_FALSE(synth.Play(0, &upper, 0, 100));
  // A file the MIDI reader refuses is not kept.
  WriteFileBytes("bad.mid", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96});
  EXPECT_FALSE(Start(0, "bad.mid", 100));
  EXPECT_EQ(bgm.CurrentSlot(), -1);
  EXPECT_NE(ReadFileBytes("Report_Game.txt").size(), 0u);
}

// The tune as the synthesizer's list keeps it: the MIDI reader's image, in the file player's form.
Bytes FormOf(const Bytes& file) {
  WriteFileBytes("image.mid", file);
  cMidiFile reader("image.mid");
  Bytes image = reader.Image();
  EXPECT_TRUE(gmsynth::ToPlayerForm(&image));
  return image;
}

TEST_F(MusicTest, ATuneAskedForWhileTheSoundFontLoadsSoundsFromItsStart) {
  const Bytes tune = FormOf(TuneBytes());
  ASSERT_FALSE(tune.empty());
  bool playing = false;
  int tick = -1;
  gmsynth::SetSequencer(nullptr);
  gmsynth::Close();
  ASSERT_TRUE(gmsynth::Open());
  ASSERT_TRUE(gmsynth::PlayerStart(tune, false));
  gmsynth::PlayerStatus(&playing, &tick);
  EXPECT_TRUE(playing);
  EXPECT_EQ(tick, 0);
  std::vector<float> out(2 * 1024);
  audio::Pull(out.data(), 1024);  // during the load: silent, and the tune keeps its start
  gmsynth::FinishLoading();
  gmsynth::PlayerStatus(&playing, &tick);
  EXPECT_TRUE(playing);
  EXPECT_EQ(tick, 0);
  EXPECT_GT(Peak(22050), 0.05f);
  gmsynth::PlayerStatus(&playing, &tick);
  EXPECT_GT(tick, 0);
  // Stopped or paused before the load ends, the tune never sounds.
  for (void (*end)() : {gmsynth::PlayerStop, gmsynth::PlayerPause}) {
    gmsynth::Close();
    ASSERT_TRUE(gmsynth::Open());
    ASSERT_TRUE(gmsynth::PlayerStart(tune, true));
    end();
    gmsynth::FinishLoading();
    gmsynth::PlayerStatus(&playing, &tick);
    EXPECT_FALSE(playing);
    EXPECT_LT(Peak(22050), 0.001f);  // the reverb's floor, no note
  }
  // A failed load reports the device missing at the next open, as a missing SoundFont does.
  WriteFileBytes("bad.sf2", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'});
  gmsynth::Close();
  gmsynth::SetSoundFontForTest("bad.sf2");
  EXPECT_TRUE(gmsynth::Open());
  EXPECT_TRUE(gmsynth::PlayerStart(tune, false));
  gmsynth::FinishLoading();
  gmsynth::PlayerStatus(&playing, &tick);
  EXPECT_FALSE(playing);
  EXPECT_FALSE(gmsynth::Open());
  EXPECT_EQ(gmsynth::Sink(), nullptr);
  gmsynth::SetSoundFontForTest(nullptr);
  gmsynth::Close();
}

// A looped music of no length would restart without end inside one pull: it plays once, so that the
// pull returns and the tune's clock runs on past its end; a music of any length loops, at most one
// pass beginning in a pull.
TEST_F(MusicTest, ZeroTickLoopDoesNotSpin) {
  auto pullASecond = [&] { PullASecondOrEnd(); };
  WriteFileBytes("zero.mid", SmfWriter(0, 96).Track().NoteOn(0, 0, 60, 100).End(0).Bytes());
  WriteFileBytes("one.mid", SmfWriter(0, 96).Track().NoteOn(0, 0, 60, 100).End(1).Bytes());
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  ASSERT_TRUE(bgm.UsesSoftSynth());
  for (const char* name : {"zero.mid", "one.mid"}) {
    ASSERT_TRUE(Start(0, name, 100));
    pullASecond();
    bool playing = false;
    int tick = -1;
    gmsynth::PlayerStatus(&playing, &tick);
    // A second is 192 ticks at the default tempo, a pull of 1024 frames under five; at most one pass
    // begins in a pull.
    if (name == std::string("zero.mid")) EXPECT_GT(tick, 96) << name;
    else EXPECT_LE(tick, 5) << name;
  }
  // Without the soft synthesizer the stream player takes the same music through the device's buffers.
  module::SetAbsentForTest("GuruGuruSMF4.dll", true);
  bgm.Release();
  midistream::SetSinkForTest(&sink);
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  ASSERT_FALSE(bgm.UsesSoftSynth());
  ASSERT_TRUE(Start(0, "zero.mid", 100));
  pullASecond();
  const std::vector<RecordedMidi> events = sink.Events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const RecordedMidi& e) { return (e.message & 0xF0) == 0x90; }));
}

// A looped tune starts every pass as it started the first: at the default tempo where it sets none
// at its start (this one doubles its tempo half-way), on the pull's clock, without a gap.
TEST_F(MusicTest, ALoopedTuneStartsEachPassAsItsFirst) {
  const Bytes tune = FormOf(SmfWriter(0, 96)
                                 .Track()
                                 .NoteOn(0, 0, 60, 100)
                                 .NoteOff(48, 0, 60)
                                 .Tempo(48, 250000)
                                 .NoteOn(0, 0, 64, 100)
                                 .NoteOff(48, 0, 64)
                                 .End(48)
                                 .Bytes());
  ASSERT_FALSE(tune.empty());
  gmsynth::SetSequencer(nullptr);
  ASSERT_TRUE(gmsynth::Open());
  gmsynth::FinishLoading();
  ASSERT_TRUE(gmsynth::PlayerStart(tune, true));
  // 96 ticks at 500000 us a quarter, then 96 at 250000: 0.75 s a pass.
  constexpr int kPassFrames = 33075;
  std::vector<float> out(2 * 1024);
  std::vector<int> passStarts;
  int last = -1;
  for (int frames = 0; frames < 4 * kPassFrames; frames += 1024) {
    audio::Pull(out.data(), 1024);
    bool playing = false;
    int tick = 0;
    gmsynth::PlayerStatus(&playing, &tick);
    ASSERT_TRUE(playing);
    if (tick < last) passStarts.push_back(frames);
    last = tick;
  }
  ASSERT_GE(passStarts.size(), 3u);
  for (size_t i = 1; i < passStarts.size(); ++i)
    EXPECT_NEAR(passStarts[i] - passStarts[i - 1], kPassFrames, 1024 + 64) << "pass " << i;
  EXPECT_NEAR(passStarts[0], kPassFrames, 1024 + 64);
  gmsynth::PlayerStop();
}

// A tune the synthesizer's file player refuses (here one the program's reader does not see: the
// tune as the file holds it, a tempo of two bytes) is refused as it starts, with one line of the run
// log; it never reaches the pull, and the tune that played has stopped.
TEST_F(MusicTest, ATuneTheSynthesizerRefusesIsOneLineAndNeverReachesThePull) {
  WriteFileBytes("tempo.mid", SmfWriter(0, 96)
                                  .Track()
                                  .Ev(0, {0xFF, 0x51, 0x02, 0x07, 0xA1})
                                  .NoteOn(0, 0, 60, 100)
                                  .NoteOff(96, 0, 60)
                                  .End()
                                  .Bytes());
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  ASSERT_TRUE(bgm.UsesSoftSynth());
  gmsynth::FinishLoading();
  ASSERT_TRUE(Start(0, "t.mid", 100));
  ggs4::SetFileCheck([](const char*, const std::vector<uint8_t>& bytes) { return bytes; });
  EXPECT_FALSE(Start(0, "tempo.mid", 100));
  EXPECT_EQ(bgm.CurrentSlot(), -1);
  const Bytes report = ReadFileBytes("Report_Game.txt");
  EXPECT_EQ(std::string(report.begin(), report.end()), "Midi tempo.mid Init シンセサイザーが読み込めません\r\n");
  // Neither it nor the tune before it plays, and pulls return.
  bool playing = true;
  int tick = -1;
  PullASecondOrEnd();
  gmsynth::PlayerStatus(&playing, &tick);
  EXPECT_FALSE(playing);
  EXPECT_EQ(tick, 0);
  // The program's reader checks the list again, as the library registers it when it loads.
  bgm.Release();
  ASSERT_EQ(SoftSynthLoad(), 0);
  SoftSynthClose();
}

// Tunes that the synthesizer's file player would refuse whole, each as the music of a slot on both
// ways the music manager plays MIDI. With the soft synthesizer the tune is refused as it starts, with
// the reader's line, and the music asked for next plays; without it the stream player plays the
// tune: it is heard, and the run log says nothing of it.
TEST_F(MusicTest, ATuneOnlyTheFilePlayerWouldRefuseIsRefusedThereAndHeardOnTheStreamPlayer) {
  const struct {
    const char* name;
    Bytes tune;
    const char* line;  // the soft synthesizer's refusal
  } cases[] = {
      {"SMPTE time division", TuneWith({0xFF, 0x01, 0x01, 'T'}, 0xE250), "Midi odd.mid Init SMPTE形式の時間単位には対応していません\r\n"},
      {"exclusive, then an escape", TuneWith({0xF0, 0x03, 0x7E, 0x7F, 0x09, 0x00, 0xF7, 0x02, 0x01, 0xF7}),
       "Midi odd.mid Init ステータスF7には対応していません\r\n"},
      {"status F4 with two data bytes", TuneWith({0xF4, 0x01, 0x02}), "Midi odd.mid Init ステータスF4には対応していません\r\n"},
      {"tempo of two bytes", TuneWith({0xFF, 0x51, 0x02, 0x07, 0xA1}), "Midi odd.mid Init メタイベント51の長さが不正です\r\n"},
      {"end of track of one byte, then a proper one", TuneWith({0xFF, 0x2F, 0x01, 0x00}),
       "Midi odd.mid Init メタイベント2Fの長さが不正です\r\n"},
      {"longer than the file player counts", TuneOfTicks(gmsynth::kLongestTune + 1),
       "Midi odd.mid Init 曲が長すぎます（1879048191 ティックまで）\r\n"},
  };
  const auto report = [] {
    const Bytes b = ReadFileBytes("Report_Game.txt");
    return std::string(b.begin(), b.end());
  };
  for (const bool softSynth : {true, false}) {
    SCOPED_TRACE(softSynth ? "the soft synthesizer" : "the stream player");
    bgm.Release();
    module::SetAbsentForTest("GuruGuruSMF4.dll", !softSynth);
    ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
    ASSERT_EQ(bgm.UsesSoftSynth(), softSynth);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      WriteFileBytes("odd.mid", c.tune);
      const size_t before = report().size();
      if (softSynth) {
        EXPECT_FALSE(Start(0, "odd.mid", 100));
        EXPECT_EQ(bgm.CurrentSlot(), -1);
        EXPECT_EQ(report().substr(before), c.line);
        ASSERT_TRUE(Start(1, "t.mid", 100));
      } else {
        ASSERT_TRUE(Start(0, "odd.mid", 100));
        EXPECT_EQ(report().substr(before), "");
      }
      EXPECT_GT(Peak(44100), 0.05f);
    }
  }
  // The longest tune the file player counts it plays.
  WriteFileBytes("long.mid", TuneOfTicks(gmsynth::kLongestTune));
  bgm.Release();
  module::SetAbsentForTest("GuruGuruSMF4.dll", false);
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  const size_t before = report().size();
  ASSERT_TRUE(Start(0, "long.mid", 100));
  EXPECT_GT(Peak(44100), 0.05f);
  EXPECT_EQ(report().substr(before), "");
  // Stopped, it falls silent, its reverb too (the tests after this one compare quiet output).
  bgm.Stop();
  EXPECT_TRUE(Eventually([&] { return Peak(4096) < 1e-6f; }));
}

TEST_F(MusicTest, MissingSoftSynthFunctionsFallBack) {
  module::DropFunctionForTest("GuruGuruSMF4.dll", "GGS4Play");
  ASSERT_EQ(SoftSynthLoad(), 0);
  EXPECT_EQ(SoftSynthInstance()->GGS4Play(0, 0, 0, 0, 0), cSoftSynthLib::kMissing);
  SoftSynthInstance()->GGS4Stop(0);  // does nothing
  SoftSynthClose();
  // Without its open function the device does not open: the stream player takes the music.
  module::DropFunctionForTest("GuruGuruSMF4.dll", "GGS4OpenDevice");
  midistream::SetSinkForTest(&sink);
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 0));
  EXPECT_FALSE(bgm.UsesSoftSynth());
  ASSERT_TRUE(Start(2, "t.mid", 100));
  Peak(4096);
  EXPECT_GT(sink.Count(), 0u);
  EXPECT_EQ(module::LoadedCount(), 1);  // only the Ogg library stays loaded
}

TEST_F(MusicTest, WithoutTheSoftSynthTheStreamPlayerPlays) {
  module::SetAbsentForTest("GuruGuruSMF4.dll", true);
  midistream::SetSinkForTest(&sink);
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  EXPECT_FALSE(bgm.UsesSoftSynth());
  ASSERT_TRUE(Start(4, "t.MID", 100));
  Peak(4096);
  std::vector<RecordedMidi> ev = sink.Events();
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[0].message, 0xC0u);  // program 0 on channel 0, the first event of the merged tune
}

TEST_F(MusicTest, OggVolumeScalesTheSineAndIsResetForFullVolume) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  ASSERT_TRUE(Start(0, "s.ogg", 50));
  EXPECT_FLOAT_EQ(bgm.Ogg().Player(0)->GetVolume(), 0.5f);
  const float half = Peak(22050);
  EXPECT_NEAR(half, 0.25f, 0.03f);
  ASSERT_TRUE(Start(0, "s.ogg", 100));
  EXPECT_FLOAT_EQ(bgm.Ogg().Player(0)->GetVolume(), 1.0f);
  const float full = Peak(22050);
  EXPECT_NEAR(full, 0.5f, 0.05f);
  EXPECT_NEAR(full / half, 2.0f, 0.1f);
  // Played once, the clip ends and the output falls silent; looping keeps it going.
  bgm.SetSlot(1, "s.ogg", 100);
  ASSERT_TRUE(bgm.Play(0, 1, 0, 0, 1));
  Peak(44100 + 2048);
  EXPECT_LT(Peak(4096), 1e-4f);  // silent but for the reverb tail of earlier music
  ASSERT_TRUE(Start(1, "s.ogg", 100));
  Peak(44100 * 3);
  EXPECT_GT(Peak(4096), 0.4f);
  // A missing or damaged file: false, silence, no current slot.
  WriteFileBytes("junk.ogg", Bytes(3000, 0x4F));
  for (const char* name : {"none.ogg", "junk.ogg"}) {
    EXPECT_FALSE(Start(3, name, 100)) << name;
    EXPECT_EQ(bgm.CurrentSlot(), -1);
    EXPECT_LT(Peak(4096), 1e-4f);  // silent but for the reverb tail of earlier music
  }
}

// A looped Ogg music starts each pass again from its first frame, and bytes after its last page
// change nothing of what it plays; played once, it falls silent after one pass. (The output may hold
// a trace of the synthesizer's reverb beside the music: frames match to 1e-4.)
TEST_F(MusicTest, ALoopedOggMusicRepeatsItsPassWhateverFollowsIt) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  constexpr int kPass = 22050;  // the clip's frames, at the output's rate
  const Bytes clip = OggSineBytes(44100, 0.5, 441.0, 0.5);
  Bytes padded = clip;
  padded.resize(clip.size() + (size_t{8} << 20), 0);
  WriteFileBytes("clip.ogg", clip);
  WriteFileBytes("padded.ogg", padded);
  // The largest difference between a pass's frames and `from`'s.
  auto apart = [](const float* pass, const float* from) {
    float most = 0;
    for (int i = 0; i < 2 * kPass; ++i) most = std::max(most, std::fabs(pass[i] - from[i]));
    return most;
  };
  std::vector<float> first;
  for (const char* name : {"clip.ogg", "padded.ogg"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Start(0, name, 100));
    gmsynth::FinishLoading();
    std::vector<float> out(2 * 3 * kPass);
    audio::Pull(out.data(), 3 * kPass);
    EXPECT_GT(*std::max_element(out.begin(), out.begin() + 2 * kPass), 0.4f);
    if (first.empty()) first.assign(out.begin(), out.begin() + 2 * kPass);
    for (int pass = 0; pass < 3; ++pass) EXPECT_LT(apart(&out[2 * pass * kPass], first.data()), 1e-4f) << "pass " << pass;
    bgm.SetSlot(1, name, 100);
    ASSERT_TRUE(bgm.Play(0, 1, 0, 0, 1));
    audio::Pull(out.data(), kPass);
    EXPECT_LT(apart(out.data(), first.data()), 1e-4f) << "played once";
    EXPECT_LT(Peak(4096), 1e-4f);  // silent but for the reverb tail of earlier music
  }
}

// The frequency of a sine in `frames` stereo frames of the 44100 Hz output, left channel, by its
// rising zero crossings.
double SineHertz(const float* stereo, int frames) {
  int rises = 0;
  for (int i = 1; i < frames; ++i) rises += stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0;
  return rises * 44100.0 / frames;
}

// A chained Ogg music plays each link at its own rate and with its own channels: a stereo link of
// 440 Hz at 44100 Hz, then a mono one of 660 Hz at 22050 Hz (which the first link's rate would make
// 1320 Hz), then the first again as the music loops.
TEST_F(MusicTest, AChainedOggMusicPlaysEachLinkAtItsOwnRate) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  WriteFileBytes("chained.ogg", ChainedOggBytes({{.rate = 44100, .freq = 440},
                                                 {.rate = 22050, .freq = 660, .channels = 1}}));
  ASSERT_TRUE(Start(0, "chained.ogg", 100));
  const std::vector<float> out = Sounded(3 * 44100);
  // A quarter of a second from the middle of each second: the first link, the second, the first.
  const double expected[] = {440, 660, 440};
  for (int second = 0; second < 3; ++second) {
    const float* middle = &out[2 * (second * 44100 + 11025)];
    EXPECT_NEAR(SineHertz(middle, 22050), expected[second], 10) << "second " << second;
    for (int i = 0; i < 22050; ++i) ASSERT_NEAR(middle[2 * i], middle[2 * i + 1], 1e-4f) << "second " << second;
  }
}

// A looped chained Ogg music of many links whose setup headers are large (a codebook of its own and
// bytes the decoder does not read, a quarter of a megabyte) and whose sound is tiny (a fortieth of a
// second): the pull reads none of their headers, which the tune's own thread reads ahead of need, and
// each link is heard whole at its own rate, pass after pass. The links alternate between a stereo
// one of 2500 Hz at 44100 Hz and a mono one of 1500 Hz at 22050 Hz (at the other's rate, either
// would sound an octave off, for half or twice its length).
TEST_F(MusicTest, AChainedOggMusicOfManyLinksReadsNoHeaderInThePull) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  constexpr int kLinks = 16, kPasses = 2;
  constexpr size_t kLinkFrames = 1102;  // a link, at the output's rate
  constexpr size_t kSetupBytes = 256 << 10;
  std::vector<OggSine> links;
  for (int i = 0; i < kLinks; ++i) {
    links.push_back(i % 2 ? OggSine{.rate = 22050, .seconds = 0.025, .freq = 1500, .channels = 1, .setupBytes = kSetupBytes}
                          : OggSine{.rate = 44100, .seconds = 0.025, .freq = 2500, .setupBytes = kSetupBytes});
  }
  WriteFileBytes("links.ogg", ChainedOggBytes(links));
  ASSERT_TRUE(Start(0, "links.ogg", 100));
  const int headersRead = vox::HeadersReadOnThisThread();
  const std::vector<float> out = Sounded(kPasses * kLinks * kLinkFrames);
  EXPECT_EQ(vox::HeadersReadOnThisThread() - headersRead, 0) << "headers read in the pull";
  // The middle of each link as the output holds it: its pitch, and mono links alike on both sides.
  for (size_t link = 0; link < kPasses * kLinks; ++link) {
    SCOPED_TRACE("link " + std::to_string(link % kLinks) + " of pass " + std::to_string(link / kLinks));
    const float* middle = &out[2 * (link * kLinkFrames + 200)];
    EXPECT_NEAR(SineHertz(middle, 700), link % 2 ? 1500 : 2500, 100);
    for (int i = 0; i < 700; ++i) ASSERT_NEAR(middle[2 * i], middle[2 * i + 1], 1e-4f);
  }
}

// The longest run of silent frames (both sides within a millionth of 0) in stereo frames, between the
// first frame that sounds and the last; 0 when none sounds.
size_t LongestSilence(const std::vector<float>& stereo) {
  const size_t frames = stereo.size() / 2;
  const auto silent = [&](size_t i) { return std::fabs(stereo[2 * i]) <= 1e-6f && std::fabs(stereo[2 * i + 1]) <= 1e-6f; };
  size_t first = 0, last = frames;
  while (first < frames && silent(first)) ++first;
  while (last > first && silent(last - 1)) --last;
  size_t longest = 0, run = 0;
  for (size_t i = first; i < last; ++i) {
    run = silent(i) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// A looped chained Ogg music whose links alternate between a mono one of 440 Hz at 8000 Hz and a
// stereo one of 880 Hz at 48000 Hz, a twentieth of a second each, pulled as a device pulls it (the
// next link's decoder let be made between pulls): each link's sound ends where the next one's
// begins, with no silence of 5 ms, over two passes, in either order of the two kinds. (Where a link
// of 48000 Hz gave way to one of 8000 Hz, the rest of the pull was silent.)
TEST_F(MusicTest, AChainedOggMusicSoundsWithoutAGapWhereItsRateChanges) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  gmsynth::FinishLoading();
  constexpr int kLinks = 24;
  constexpr size_t kLinkFrames = 2205;  // a link, at the output's rate
  for (const bool lowFirst : {true, false}) {
    SCOPED_TRACE(lowFirst ? "8000 Hz first" : "48000 Hz first");
    std::vector<OggSine> links;
    for (int i = 0; i < kLinks; ++i) {
      links.push_back((i % 2 == 0) == lowFirst ? OggSine{.rate = 8000, .seconds = 0.05, .freq = 440, .channels = 1}
                                               : OggSine{.rate = 48000, .seconds = 0.05, .freq = 880});
    }
    WriteFileBytes("rates.ogg", ChainedOggBytes(links));
    ASSERT_TRUE(Start(0, "rates.ogg", 100));
    std::vector<float> heard, out(2 * 1024);
    while (heard.size() < 2 * 2 * kLinks * kLinkFrames) {
      ASSERT_TRUE(Eventually([] { return vox::DecodersOwed() == 0; }));
      audio::Pull(out.data(), 1024);
      heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 0.4f);
    EXPECT_LT(LongestSilence(heard), 220u) << "frames of silence at 44100 Hz";
  }
}

// A looped Ogg music whose comment header is large (as tags or a picture make it) starts each pass
// without reading its headers again: its passes, each a hundredth of a second of sound, allocate
// nothing of the comment's size in the pull (reading it allocates twice its size).
TEST_F(MusicTest, ALoopedOggMusicReadsItsHeadersOnlyWhenItOpens) {
  if (!allocwatch::Installed()) GTEST_SKIP() << "no allocation hooks in this build";
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  WriteFileBytes("tagged.ogg", OggSineBytes({.rate = 8000, .seconds = 100.0 / 8000, .commentBytes = size_t{4} << 20}));
  ASSERT_TRUE(Start(0, "tagged.ogg", 100));
  gmsynth::FinishLoading();
  std::vector<float> out(2 * 1024);
  cAllocWatch watch;
  watch.Start();
  float peak = 0;
  for (int pull = 0; pull < 43; ++pull) {  // a second, some eighty passes
    audio::Pull(out.data(), 1024);
    for (float v : out) peak = std::max(peak, std::fabs(v));
  }
  watch.Stop();
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(watch.Allocated(), int64_t{1} << 20) << "bytes allocated by the pulls";
}

// Lines of the run log that hold `text`.
int ReportLinesWith(const std::string& text) {
  const Bytes b = ReadFileBytes("Report_Game.txt");
  const std::string report(b.begin(), b.end());
  int n = 0;
  for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + text.size())) ++n;
  return n;
}

// A thread that cannot be made (a process at its limit of threads) is a music that plays without it,
// said once in the run log: a chained Ogg music sounds its first link, pass after pass, and its later
// links are silent; where the SoundFont's loader cannot be made, no SoundFont is loaded, the MIDI
// music is silent, and the music manager goes on. (The thread's start ended the process.)
TEST_F(MusicTest, AThreadThatCannotBeMadeIsAMusicPlayedWithoutIt) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  WriteFileBytes("chained.ogg", ChainedOggBytes({{.rate = 44100, .seconds = 0.5, .freq = 440},
                                                 {.rate = 22050, .seconds = 0.5, .freq = 660, .channels = 1}}));
  {
    ThreadsCannotBeMade limit;
    ASSERT_TRUE(limit.Holds());
    ASSERT_TRUE(Start(0, "chained.ogg", 100));
  }
  EXPECT_EQ(ReportLinesWith("Ogg chained.ogg: no thread could be made to prepare the later links of the chained "
                            "tune: they are silent\r\n"),
            1);
  EXPECT_EQ(vox::DecodersOwed(), 0);
  const std::vector<float> out = Sounded(2 * 44100);
  for (int quarter = 0; quarter < 8; ++quarter)
    EXPECT_NEAR(SineHertz(&out[2 * quarter * 11025], 11025), 440, 10) << "quarter " << quarter;

  // The SoundFont's loader, with a device that pulls by itself (SDL's dummy driver), as a game has it.
  bgm.Release();
  gmsynth::Close();  // the SoundFont loaded before is let go: the next open loads it afresh
  UseADeviceThatPulls();
  const std::string line = "no thread could be made to load it: MIDI music is silent";
  {
    ThreadsCannotBeMade limit;
    ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
    EXPECT_FALSE(bgm.UsesSoftSynth());
    EXPECT_TRUE(Start(0, "t.mid", 100));
    EXPECT_TRUE(Start(1, "s.ogg", 100));
    EXPECT_TRUE(Start(0, "t.mid", 100));
  }
  EXPECT_EQ(ReportLinesWith(line), 1);
  EXPECT_EQ(gmsynth::Sink(), nullptr);
  bgm.Release();
  gmsynth::Close();
}

// The names of the process's threads, one for each.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

// With a device that pulls by itself (SDL's dummy driver), the SoundFont's loader is started by the
// thread that opens the music (here the music manager's initialisation), whose name it takes (as do
// the threads it starts), not by the sound thread inside the pull. The SoundFont is a named pipe that
// nothing writes yet, so that the loader waits there to be looked at.
TEST_F(MusicTest, TheSoundFontsLoaderIsStartedWhereTheMusicOpensNotInThePull) {
  const std::string held = dir_ + "/held.sf2";
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  gmsynth::Close();
  gmsynth::SetSoundFontForTest(held.c_str());
  UseADeviceThatPulls();
  char own[16] = {};
  pthread_getname_np(pthread_self(), own, sizeof own);
  pthread_setname_np(pthread_self(), "music-opener");
  const bool init = bgm.Init(1, ogg, midi, kBgmSlots, 1);
  const bool seen = Eventually([] {
    const std::vector<std::string> names = ThreadNames();
    return std::count(names.begin(), names.end(), "music-opener") >= 2;
  });
  pthread_setname_np(pthread_self(), own);
  // The pipe's writer comes and goes: the loader reads an empty file, and the load fails.
  ASSERT_TRUE(Eventually([&] {
    const int fd = open(held.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }));
  gmsynth::FinishLoading();
  EXPECT_TRUE(init);
  EXPECT_TRUE(seen) << "no thread but this one took its name: the loader was started by another";
  bgm.Release();
  gmsynth::SetSoundFontForTest(nullptr);
  gmsynth::Close();
}

// An Ogg music that cannot be played is said in one line of the run log, as a MIDI music is.
TEST_F(MusicTest, AnOggMusicThatCannotBePlayedIsOneLineOfTheRunLog) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  WriteFileBytes("junk.ogg", Bytes(3000, 0x4F));
  Bytes noVorbis = OggSineBytes(44100, 0.5, 441.0, 0.5);
  noVorbis[29] = 'X';  // Ogg pages, the first one damaged: no Vorbis stream is found
  WriteFileBytes("novorbis.ogg", noVorbis);
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"none.ogg", "Ogg none.ogg Create ファイルが開けません\r\n"},
      {"junk.ogg", "Ogg junk.ogg Init Ogg Vorbisでない\r\n"},
      {"novorbis.ogg", "Ogg novorbis.ogg Init Ogg Vorbisでない\r\n"},
  };
  for (const auto& c : cases) {
    const size_t before = ReadFileBytes("Report_Game.txt").size();
    EXPECT_FALSE(Start(0, c.file, 100)) << c.file;
    const Bytes report = ReadFileBytes("Report_Game.txt");
    EXPECT_EQ(std::string(report.begin() + static_cast<long>(before), report.end()), c.line) << c.file;
  }
}

TEST_F(MusicTest, DamagedAndEmptyOggFilesNeitherCrashNorSpin) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  // No samples at all, looping: the music ends instead of seeking back for ever.
  WriteFileBytes("empty.ogg", OggSineBytes(44100, 0.0, 441.0, 0.5));
  if (Start(0, "empty.ogg", 100)) {
    EXPECT_LT(Peak(8192), 1e-4f);
  }
  // Damage in mid-stream: the hole is skipped or the music stops; the pull goes on.
  Bytes clip = OggSineBytes(44100, 2.0, 441.0, 0.5);
  for (size_t i = clip.size() / 2; i < clip.size() / 2 + 40; ++i) clip[i] ^= 0x5A;
  WriteFileBytes("hole.ogg", clip);
  ASSERT_TRUE(Start(0, "hole.ogg", 100));
  EXPECT_GT(Peak(22050), 0.4f);
  Peak(44100 * 4);
}

TEST_F(MusicTest, WithoutTheOggLibraryMidiStillPlays) {
  module::SetAbsentForTest("Vox.dll", true);
  EXPECT_FALSE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  std::vector<MessageBoxRecord> boxes = msgbox::TakeRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "oggの初期化に失敗！");
  EXPECT_FALSE(Start(0, "s.ogg", 100));
  EXPECT_EQ(bgm.CurrentSlot(), -1);
  ASSERT_TRUE(Start(0, "t.mid", 100));
  EXPECT_GT(Peak(44100), 0.05f);
}

// Requests from the window thread while the options scene releases and initialises again on the game
// thread, with the audio thread pulling.
TEST_F(MusicTest, ManagerCallsFromSeveralThreadsAreSerialised) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  std::atomic<bool> stop{false};
  std::thread puller([&] {
    std::vector<float> out(2 * 256);
    while (!stop) audio::Pull(out.data(), 256);
  });
  std::thread options([&] {
    for (int i = 0; i < 20; ++i) {
      bgm.Release();
      bgm.Init(1, ogg, midi, kBgmSlots, i % 2);
    }
  });
  for (int i = 0; i < 60; ++i) {
    bgm.SetSlot(i % kBgmSlots, i % 2 ? "s.ogg" : "t.mid", 100);
    bgm.Play(0, i % kBgmSlots, 1, 0, 1);
    if (i % 7 == 0) bgm.Stop();
  }
  options.join();
  stop = true;
  puller.join();
  ASSERT_TRUE(Start(0, "t.mid", 100));
  EXPECT_EQ(bgm.CurrentSlot(), 0);
}

TEST_F(MusicTest, ManagerRequests) {
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  WriteFileBytes("s.dat", ReadFileBytes("s.ogg"));
  WriteFileBytes("t.Mid", TuneBytes());
  const struct {
    const char* file;
    int setSlot;       // SetSlot's result
    bool plays;
    bool ogg;          // the Ogg player sounds (else MIDI, when it plays)
  } cases[] = {
      {"s.ogg", 1, true, true}, {"t.mid", 1, true, false}, {"t.MID", 1, true, false},
      {"s.dat", 0, true, true},  // other: Ogg first
      {"t.Mid", 0, false, false},  // other: neither player takes "Mid"
      {"noext", 0, false, false},
  };
  auto midiPlaying = [] {
    GGS4PLAYERSTATUS st{};
    SoftSynthInstance()->GGS4GetPlayerStatus(&st, sizeof st);
    return st.State == 1;
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Start(0, "t.mid", 100));  // something sounds before each request
    EXPECT_EQ(bgm.SetSlot(2, c.file, 80), c.setSlot) << c.file;
    EXPECT_EQ(bgm.Play(0, 2, 1, 0, 1), c.plays) << c.file;
    EXPECT_EQ(bgm.CurrentSlot(), c.plays ? 2 : -1) << c.file;
    EXPECT_EQ(bgm.Ogg().Current() == 0, c.plays && c.ogg) << c.file;
    EXPECT_EQ(midiPlaying(), c.plays && !c.ogg) << c.file;
  }
  EXPECT_EQ(ogg[2].szFile, "");  // no extension: empty names
  EXPECT_EQ(midi[2].szFile, "");
  EXPECT_EQ(ogg[2].nVolume, 0);

  // Force: the current slot is not restarted without it. Stop keeps the current slot.
  ASSERT_TRUE(Start(1, "s.ogg", 100));
  bgm.Stop();
  EXPECT_EQ(bgm.CurrentSlot(), 1);
  EXPECT_EQ(bgm.Ogg().Current(), -1);
  EXPECT_TRUE(bgm.Play(0, 1, 1, 0, 0));
  EXPECT_EQ(bgm.Ogg().Current(), -1);
  EXPECT_TRUE(bgm.Play(0, 1, 1, 0, 1));
  EXPECT_EQ(bgm.Ogg().Current(), 0);

  // Release then a new Init, as the options scene does: music plays again.
  EXPECT_EQ(bgm.Release(), 1);
  EXPECT_TRUE(bgm.Play(0, 0, 1, 0, 1));  // uninitialised: nothing, and true
  EXPECT_EQ(bgm.SetSlot(0, "s.ogg", 100), 1);
  ASSERT_TRUE(bgm.Init(1, ogg, midi, kBgmSlots, 1));
  ASSERT_TRUE(Start(0, "t.mid", 100));
  EXPECT_GT(Peak(44100), 0.05f);
  EXPECT_EQ(module::LoadedCount(), 2);
}

}  // namespace
