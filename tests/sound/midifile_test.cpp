#include "sound/midifile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/log.h"
#include "platform/audio/ggs4.h"
#include "platform/audio/gmsynth.h"
#include "support/bytes.h"
#include "gamefolder/media_writers.h"
#include "support/midi_tunes.h"
#include "support/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MidiFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetLogsForTest();
    ASSERT_EQ(ReportLogInit("Report_Game.txt"), 1);
  }
  void TearDown() override {
    ResetLogsForTest();
    TempDirTest::TearDown();
  }
  std::string Report() {
    Bytes b = ReadFileBytes("Report_Game.txt");
    return std::string(b.begin(), b.end());
  }
  Bytes ImageOf(const Bytes& file) {
    WriteFileBytes("t.mid", file);
    cMidiFile f("t.mid");
    return f.Image();
  }
};

Bytes Header(uint32_t trackLength) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
          uint8_t(trackLength >> 24), uint8_t(trackLength >> 16), uint8_t(trackLength >> 8), uint8_t(trackLength)};
}

SmfWriter ThreeTrackFile() {
  SmfWriter w(1, 96);
  w.Track().Tempo(0, 500000).Meta(0, 0x03, {'T'}).End(96);
  w.Track().NoteOn(0, 0, 60, 100).Ev(48, {62, 100}).NoteOff(48, 0, 60).End(0);
  w.Track().Program(0, 1, 5).SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).NoteOn(48, 1, 64, 90).Ev(0, {64, 0}).End(200);
  return w;
}

// A program change and its running status, `events` events in all: two bytes an event.
Bytes ProgramChanges(size_t events) {
  SmfWriter w(0, 96);
  w.Track().Program(0, 0, 0);
  for (size_t i = 1; i < events; ++i) w.Ev(0, {5});
  return w.End().Bytes();
}

TEST_F(MidiFileTest, MergesTracksByTimeWithExplicitStatusAndOneEndOfTrack) {
  Bytes events = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,              // tempo track first at time 0
      0x00, 0xFF, 0x03, 0x01, 'T',                           // its text meta
      0x00, 0x90, 0x3C, 0x64,                                // track 1
      0x00, 0xC1, 0x05,                                      // track 2
      0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,        // track 2's system exclusive
      0x30, 0x90, 0x3E, 0x64,                                // track 1, running status written out
      0x00, 0x91, 0x40, 0x5A,                                // track 2 at the same time
      0x00, 0x91, 0x40, 0x00,                                // running status again
      0x30, 0x80, 0x3C, 0x00,                                // track 1 at 96
      0x81, 0x18, 0xFF, 0x2F, 0x00,                          // one end of track at 248, the latest end
  };
  Bytes expected = Header(static_cast<uint32_t>(events.size()));
  expected.insert(expected.end(), events.begin(), events.end());
  EXPECT_EQ(ImageOf(ThreeTrackFile().Bytes()), expected);
  EXPECT_EQ(Report(), "");
  // The synthesizer's file player takes the image into its form where it lies.
  const Bytes file = ThreeTrackFile().Bytes();
  WriteFileBytes("t.mid", file);
  Bytes image = cMidiFile("t.mid").Parse(file.data(), file.size());
  const uint8_t* const buffer = image.data();
  ASSERT_TRUE(gmsynth::ToPlayerForm(&image));
  EXPECT_EQ(image.data(), buffer);
  EXPECT_EQ(image.size(), expected.size() + gmsynth::kPlayerFormGrowth);
}

TEST_F(MidiFileTest, PaddingAndAlienChunksBetweenTracksAreStepped) {
  SmfWriter w(1, 96);
  w.Track().Tempo(0, 500000).Meta(0, 0x03, {'T'}).End(96).Pad(3);
  w.AlienChunk("XFIH", 5);
  w.Track().NoteOn(0, 0, 60, 100).Ev(48, {62, 100}).NoteOff(48, 0, 60).End(0);
  w.Track().Program(0, 1, 5).SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).NoteOn(48, 1, 64, 90).Ev(0, {64, 0}).End(200);
  Bytes plain = ImageOf(ThreeTrackFile().Bytes());
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(ImageOf(w.Bytes()), plain);
}

TEST_F(MidiFileTest, RefusedFilesGiveTheirReportLine) {
  Bytes good = ThreeTrackFile().Bytes();
  auto with = [&](size_t at, std::initializer_list<uint8_t> b) {
    Bytes f = good;
    std::copy(b.begin(), b.end(), f.begin() + at);
    return f;
  };
  Bytes noTracks = good;
  noTracks[10] = noTracks[11] = 0;
  Bytes badVarLen = SmfWriter(0, 96).Track().NoteOn(0, 0, 60, 1).End().Bytes();
  Bytes badDelta = badVarLen;
  badDelta[22] = 0xFF;
  badDelta.insert(badDelta.begin() + 23, {0xFF, 0xFF, 0xFF});
  Bytes noEnd = SmfWriter(0, 96).Track().NoteOn(0, 0, 60, 1).Bytes();
  Bytes longSysex = SmfWriter(0, 96).Track().Ev(0, {0xF0, 0x7F, 1}).End().Bytes();
  Bytes tooMany = ProgramChanges(cMidiFile::kMaxEvents + 1);
  const struct {
    const char* name;
    Bytes file;
    const char* line;
  } cases[] = {
      {"RIFF", with(0, {'R', 'I', 'F', 'F'}), "Midi t.mid Init 標準MIDIでない(4)\r\n"},
      {"header length", with(7, {7}), "Midi t.mid Init 標準MIDIでない(6)\r\n"},
      {"format 2", with(9, {2}), "Midi t.mid Init 対応フォーマットが2でない\r\n"},
      {"format 3", with(9, {3}), "Midi t.mid Init 対応フォーマットが0または1でない\r\n"},
      {"no MTrk", with(14, {'M', 'T', 'r', 'x'}), "Midi t.mid Init 標準MIDIでない(4)\r\n"},
      {"no tracks", noTracks, "Midi t.mid Init トラックがありません\r\n"},
      {"delta of five bytes", badDelta, "Midi t.mid Init 可変長の値が不正です\r\n"},
      {"no end of track", noEnd, "Midi t.mid Init トラックが途中で切れています\r\n"},
      {"sysex longer than the file", longSysex, "Midi t.mid Init トラックが途中で切れています\r\n"},
      {"more events than a tune may have", tooMany, "Midi t.mid Init イベントが多すぎます（131072 個まで）\r\n"},
  };
  for (const auto& c : cases) {
    const size_t before = Report().size();
    EXPECT_TRUE(ImageOf(c.file).empty()) << c.name;
    EXPECT_EQ(Report().substr(before), c.line) << c.name;
  }
  // As many events as a tune may have: taken, each with its status written out.
  const size_t before = Report().size();
  EXPECT_EQ(ImageOf(ProgramChanges(cMidiFile::kMaxEvents)).size(), Header(0).size() + 3 * cMidiFile::kMaxEvents + 4);
  cMidiFile missing("none.mid");
  EXPECT_FALSE(missing.HasImage());
  EXPECT_EQ(Report().substr(before), "Midi none.mid Create ファイルが開けません\r\n");
}

// What the synthesizer's file player would refuse a whole tune for is refused on the way to it alone,
// each with its line; the stream player's reader takes the same file, as a standard MIDI file, with
// no line. The longest tune that player counts is taken by both.
TEST_F(MidiFileTest, WhatTheFilePlayerWouldRefuseIsRefusedOnItsWayAlone) {
  // A note with one event before it that the file player would refuse the tune for.
  auto noteAfter = [](std::vector<uint8_t> event, uint16_t division = 96) {
    return SmfWriter(0, division).Track().Ev(0, std::move(event)).NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End().Bytes();
  };
  // An exclusive message sent in two packets: F0 and its first bytes, then an escape (F7) with the rest.
  const Bytes escape = SmfWriter(0, 96).Track().Ev(0, {0xF0, 3, 0x7E, 0x7F, 0x09}).Ev(0, {0xF7, 2, 0x01, 0xF7})
                           .NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End().Bytes();
  const struct {
    const char* name;
    Bytes file;
    const char* line;  // the file player's refusal; none when both take it
  } cases[] = {
      {"SMPTE time division", noteAfter({0xC0, 0}, 0xE250), "Midi t.mid Init SMPTE形式の時間単位には対応していません\r\n"},
      {"tempo of two bytes", noteAfter({0xFF, 0x51, 2, 0x07, 0xA1}), "Midi t.mid Init メタイベント51の長さが不正です\r\n"},
      {"SMPTE offset of four bytes", noteAfter({0xFF, 0x54, 4, 0, 0, 0, 0}), "Midi t.mid Init メタイベント54の長さが不正です\r\n"},
      {"time signature of one byte", noteAfter({0xFF, 0x58, 1, 4}), "Midi t.mid Init メタイベント58の長さが不正です\r\n"},
      {"key signature of three bytes", noteAfter({0xFF, 0x59, 3, 0, 0, 0}), "Midi t.mid Init メタイベント59の長さが不正です\r\n"},
      {"end of track of one byte", noteAfter({0xFF, 0x2F, 1, 0}), "Midi t.mid Init メタイベント2Fの長さが不正です\r\n"},
      {"status F4 with two data bytes", noteAfter({0xF4, 1, 2}), "Midi t.mid Init ステータスF4には対応していません\r\n"},
      {"exclusive, then an escape", escape, "Midi t.mid Init ステータスF7には対応していません\r\n"},
      {"longer than the file player counts", TuneOfTicks(gmsynth::kLongestTune + 1),
       "Midi t.mid Init 曲が長すぎます（1879048191 ティックまで）\r\n"},
      {"as long as the file player counts", TuneOfTicks(gmsynth::kLongestTune), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = Report().size();
    const Bytes image = ImageOf(c.file);
    EXPECT_FALSE(image.empty());
    EXPECT_EQ(Report().substr(before), "");
    before = Report().size();
    const Bytes forPlayer = cMidiFile::ParseForFilePlayer("t.mid", c.file.data(), c.file.size());
    if (c.line) {
      EXPECT_TRUE(forPlayer.empty());
      EXPECT_EQ(Report().substr(before), c.line);
    } else {
      EXPECT_EQ(forPlayer, image);
      EXPECT_EQ(Report().substr(before), "");
    }
  }
}

// Bytes the calling thread has read from files so far.
uint64_t BytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A file within the limit whose start is no standard MIDI file's is refused there, by both readers
// (the program's own and the synthesizer's), without reading the rest: a whole file of that size
// would cost the limit's megabytes of memory for nothing.
TEST_F(MidiFileTest, AFileThatDoesNotStartAsMidiIsReadNoFurther) {
  ASSERT_GT(BytesReadByThisThread(), 0u) << "no count of the bytes a thread reads";
  Bytes zeros(kMaxMidiFileBytes - 1, 0);
  ASSERT_TRUE(WriteFileBytes("z.mid", zeros));
  const struct {
    const char* reader;
    std::function<bool()> load;  // true when the file was taken
  } cases[] = {
      {"the MIDI reader", [] { return cMidiFile("z.mid").HasImage(); }},
      {"the synthesizer's list", [] { return GGS4AddListFromFileA("z.mid", 0, 1) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    const uint64_t before = BytesReadByThisThread();
    EXPECT_FALSE(c.load());
    EXPECT_LT(BytesReadByThisThread() - before, uint64_t{64} << 10);
  }
  // The synthesizer's list says it through the program's reader once that is registered.
  const std::string line = "Midi z.mid Init 標準MIDIでない(4)\r\n", report = Report();
  ASSERT_FALSE(report.empty());
  for (size_t at = 0; at < report.size(); at += line.size()) EXPECT_EQ(report.substr(at, line.size()), line);
}

TEST_F(MidiFileTest, EveryTruncationIsRefused) {
  Bytes good = ThreeTrackFile().Bytes();
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    EXPECT_TRUE(ImageOf(cut).empty()) << n;
  }
}

TEST_F(MidiFileTest, VarLenTable) {
  const struct {
    uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {200, {0x81, 0x48}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    uint8_t out[4] = {};
    ASSERT_EQ(WriteVarLen(out, c.value), static_cast<int>(c.bytes.size())) << c.value;
    EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes);
    uint32_t back = 1234;
    EXPECT_EQ(ReadVarLen(c.bytes.data(), &back, c.bytes.size()), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(back, c.value);
  }
  uint8_t out[4] = {};
  EXPECT_EQ(WriteVarLen(out, 0x10000000), 0);
  const uint8_t five[] = {0x81, 0x80, 0x80, 0x80, 0x00};
  uint32_t v = 0;
  EXPECT_EQ(ReadVarLen(five, &v, 5), 0);
  EXPECT_EQ(ReadVarLen(five, &v, 2), 0);  // runs past the bytes that remain
}

}  // namespace
