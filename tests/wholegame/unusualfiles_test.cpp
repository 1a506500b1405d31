// Game files that are not plain files of their kind, as an archive or a damaged download may bring
// them: a named pipe or a device in a file's place, files far larger than their kind can be, and files
// within their kind's limit that are none of its kind (sparse, taking no room on the disk). The player
// program, headless, refuses each without waiting on it and without reading it: a pipe or a device as
// a missing file, said as what it is, a file too large with a line of its own in the run log, a file
// not of its kind once its header is read, its memory staying low. And the saves of a run that cannot be written.
#include <gtest/gtest.h>

#include "wholegame/unusualfiles_fixture.h"

namespace {

using namespace unusual_files;

// What a run with a file missing says, said of something else in its place: `what` where the missing
// file's reason stands.
std::string SaidOf(std::string text, const std::string& what) {
  using Words = std::pair<std::string, std::string>;
  for (const auto& [missing, there] : {Words{"(No such file or directory)", "(" + what + ")"},
                                       Words{" is not in the game folder:", " cannot be read (" + what + "):"}})
    for (size_t at; (at = text.find(missing)) != std::string::npos;) text.replace(at, missing.size(), there);
  return text;
}

// A named pipe in a file's place would hold the open until something wrote to it, and a device the
// read for ever: each is refused without waiting, as the file missing is, with the same status, boxes
// and lines, which say what stands there where the missing file's say that it is not there. A story
// save that is there but cannot be read is told once, where a missing one is only an empty slot.
TEST_F(UnusualFilesTest, APipeOrADeviceInAFilesPlaceIsRefusedAsAMissingFileAndSaysWhatItIs) {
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
  const std::string save = "user_data\\story\\Story01.dat";
  for (size_t i = 0; i < readers_.size(); ++i) {
    SCOPED_TRACE(readers_[i].file);
    ASSERT_TRUE(missing[i].ended) << Describe(missing[i]);
    for (const Outcome* o : {&pipes[i], devices ? &zeros[i] : nullptr}) {
      if (!o) continue;
      const std::string what = o == &pipes[i] ? "a named pipe, not a regular file" : "a device, not a regular file";
      SCOPED_TRACE(what);
      EXPECT_TRUE(o->ended) << Describe(*o);
      EXPECT_EQ(o->status, missing[i].status) << Describe(*o);
      if (readers_[i].file == save) {
        EXPECT_TRUE(missing[i].err.empty() && missing[i].lines.empty()) << Describe(missing[i]);
        EXPECT_EQ(o->err, "player: the story save " + save + " cannot be read (" + what + "): slot 1 shows as empty\n");
        EXPECT_EQ(o->lines, std::vector<std::string>{save + " を読み込めません (" + what + "): スロット 1 は空きとして表示します"});
      } else {
        EXPECT_EQ(o->err, SaidOf(missing[i].err, what)) << Describe(*o);
        std::vector<std::string> lines;
        for (const std::string& line : missing[i].lines) lines.push_back(SaidOf(line, what));
        EXPECT_EQ(o->lines, lines) << Describe(*o) << "missing:\n" << Describe(missing[i]);
      }
      ExpectWeighedUnderTheCeiling(*o);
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
    ExpectWeighedUnderTheCeiling(o);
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
    ASSERT_GT(normal[i].peakKb, 0) << "the program was not weighed";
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
// what the run saves is lost, and why. The run log and the lock's record that cannot be written
// either are said once too, and the record's temporary is not left behind.
TEST_F(UnusualFilesTest, SavesThatCannotBeWrittenAreSaidOnceWithWhy) {
  const bool root = geteuid() == 0;
  // Saved as the options page is left: the title's sixth entry, then cancel.
  const Reader options{"user_data\\Option.dat", "@0 1\n5 40\n9 40\n13 40\n17 40\n21 40\n25 90\n@5 1\n10 88\n", {}};
  // The run is a shell's, which first takes what it needs; 77 when it cannot.
  const struct {
    const char* what;
    std::string wrapper;  // $0 is the player, $@ its switches
    const char* why;
    bool folderFull;  // the game folder takes no file either: the run log and the lock's record are lost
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
      // through a pipe, to a reader without the limit. The limit's signal is the shell's default,
      // which ends a program that does not ignore it at its first write.
      {"no file may grow",
       "{ (" + std::string(kNoFileMayGrow) + "exec \"$0\" \"$@\"); echo $? > status; } 2>&1 | cat >&2; exit $(cat status)",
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
              cases[i].folderFull ? 1u : 0u)
        << o.err;
    EXPECT_EQ(CountOf(o.err, "(.player-lock-holder) cannot be written (" + std::string(cases[i].why) + ")"),
              cases[i].folderFull ? 1u : 0u)
        << o.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ + "/save" + std::to_string(i) + "/.player-lock-holder.new")));
  }
  if (!notSetUp.empty())
    GTEST_SKIP() << "not checked: " << notSetUp
                 << " (the case needs a view of the files of the run's own, which this user cannot make)";
}

}  // namespace
