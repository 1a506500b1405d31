/*
 * Tests the data file layer: records saved and loaded whole, their byte layout, reading older and
 * too-new versions, damaged or cut files, buffered reads and seeks, bounds on counts, and saves
 * that go through a temporary file. Most cases build a file by hand with ByteWriter (914 is the
 * highest version these records accept) and then Load it into a fresh record, or Save a record and
 * compare its bytes. Three globals are shared between tests: g_bStripCR (put back on in TearDown),
 * g_pDataFileWriteHook (called at each write step of a save) and g_bDataFileTooNew (set by the
 * last Load).
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/bytes.h"
#include "support/tempdir.h"
#include "support/test_records.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DataFileTest : public TempDirTest {
 protected:
  // The carriage-return test turns g_bStripCR off; switching it back on here keeps later tests
  // from reading texts with their carriage returns kept.
  void TearDown() override {
    g_bStripCR = 1;
    TempDirTest::TearDown();
  }
};

// The exact bytes that cGoldenRec writes for the values set in WritesTheGoldenLayout;
// VersionsAboveThisProgramsAreRefused overwrites its first four bytes with other versions.
Bytes Golden() {
  return {0x92, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00,
          0x04, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x78, 0x00, 0x01, 0x00, 0x00, 0x00};
}

TEST_F(DataFileTest, WritesTheGoldenLayout) {
  cGoldenRec r;
  r.m_nA = 1;
  r.m_sB[0] = 2;
  r.m_sB[1] = 3;
  r.m_cC = 4;
  r.m_strX = "x";
  ASSERT_EQ(r.Save("g.dat"), 1);
  EXPECT_EQ(ReadFileBytes("g.dat"), Golden());

  // A fresh record, so every checked value must come from the file; m_strY was never set and reads
  // back empty.
  cGoldenRec back;
  ASSERT_EQ(back.Load("g.dat"), 1);
  EXPECT_EQ(back.m_nA, 1);
  EXPECT_EQ(back.m_sB[1], 3);
  EXPECT_EQ(back.m_cC, 4);
  EXPECT_EQ(back.m_strX, "x");
  EXPECT_EQ(back.m_strY, "");
}

TEST_F(DataFileTest, DoublesAndNegativeValuesAreLittleEndianImages) {
  cGoldenRec r(true);
  r.m_dD = 1.5;
  r.m_sNeg = -2;
  ASSERT_EQ(r.Save("d.dat"), 1);
  Bytes b = ReadFileBytes("d.dat");
  // version, N, int32, int16[2], int8, then the double
  size_t at = 4 + 4 + 4 + 4 + 1;
  ASSERT_GE(b.size(), at + 12);
  // The double 1.5 as its IEEE 754 image, low byte first; the two bytes after it belong to m_sNew,
  // so m_sNeg starts at at + 10 and -2 shows as FE FF.
  EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  EXPECT_EQ(Bytes(b.begin() + at + 10, b.begin() + at + 12), (Bytes{0xFE, 0xFF}));
}

TEST_F(DataFileTest, NestedListsRoundTrip) {
  cHolderRec h;
  h.m_nCount = 2;
  h.m_strTitle = "表示";  // a two-byte text whose trail byte is a backslash
  h.m_vLeaf.resize(2);
  h.m_vLeaf[0].m_nId = 10;
  h.m_vLeaf[0].m_strName = "a";
  h.m_vLeaf[0].m_vBytes = {1, 2, 3};
  h.m_vLeaf[1].m_nId = 20;
  ASSERT_EQ(h.Save("h.dat"), 1);

  cHolderRec back;
  // Pre-sized to 5 so the check of size 2 shows that a load replaces the list's length rather than
  // keeping extra elements.
  back.m_vLeaf.resize(5);
  ASSERT_EQ(back.Load("h.dat"), 1);
  EXPECT_EQ(back.m_strTitle, h.m_strTitle);
  ASSERT_EQ(back.m_vLeaf.size(), 2u);
  EXPECT_EQ(back.m_vLeaf[0].m_nId, 10);
  EXPECT_EQ(back.m_vLeaf[0].m_strName, "a");
  EXPECT_EQ(back.m_vLeaf[0].m_vBytes, (cCheckedVector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(back.m_vLeaf[1].m_nId, 20);
  EXPECT_TRUE(back.m_vLeaf[1].m_vBytes.empty());
}

TEST_F(DataFileTest, EmptyListLeavesTheVectorEmpty) {
  cHolderRec h;
  ASSERT_EQ(h.Save("e.dat"), 1);
  cHolderRec back;
  back.m_vLeaf.resize(4);
  ASSERT_EQ(back.Load("e.dat"), 1);
  EXPECT_TRUE(back.m_vLeaf.empty());
}

TEST_F(DataFileTest, TextsLoseCarriageReturnsWhileTheSwitchIsOn) {
  // Runs with the switch on and then off; the hand-built file holds three raw members and then one
  // string that contains "\r\n".
  for (int strip : {1, 0}) {
    g_bStripCR = strip;
    WriteFileBytes("cr.dat", ByteWriter()
                                 .U32(914)
                                 .U32(3).I32(0).I16(0).I16(0).I8(0)
                                 .U32(1).Str("a\r\nb")
                                 .bytes);
    cGoldenRec r;
    ASSERT_EQ(r.Load("cr.dat"), 1);
    EXPECT_EQ(r.m_strX, strip ? "a\nb" : "a\r\nb");
  }
}

TEST_F(DataFileTest, StringIsCutAtItsFirstZeroByteWhenWritten) {
  cGoldenRec r;
  r.m_strX = std::string("ab\0cd", 5);
  ASSERT_EQ(r.Save("z.dat"), 1);
  // Save shortens the record's own string at the zero byte, not only what it writes to the file.
  EXPECT_EQ(r.m_strX, "ab");
  cGoldenRec back;
  ASSERT_EQ(back.Load("z.dat"), 1);
  EXPECT_EQ(back.m_strX, "ab");
}

TEST_F(DataFileTest, VersionsAboveThisProgramsAreRefused) {
  struct Case {
    uint32_t version;
    int loads;
    int tooNew;
  };
  // 914 and 0 load with the flag clear; 915 and the largest value are refused and set
  // g_bDataFileTooNew.
  for (Case c : {Case{914, 1, 0}, Case{0, 1, 0}, Case{915, 0, 1}, Case{0xFFFFFFFFu, 0, 1}}) {
    Bytes b = Golden();
    std::memcpy(b.data(), &c.version, 4);
    WriteFileBytes("v.dat", b);
    cGoldenRec r;
    EXPECT_EQ(r.Load("v.dat"), c.loads) << c.version;
    EXPECT_EQ(g_bDataFileTooNew, c.tooNew) << c.version;
  }
  // A missing file after a refused one is not reported as too new.
  cGoldenRec r;
  // The flag is cleared by the next load even when that load fails for another reason.
  EXPECT_EQ(r.Load("missing.dat"), 0);
  EXPECT_EQ(g_bDataFileTooNew, 0);
}

TEST_F(DataFileTest, EmptyPathOpensErr) {
  // An empty or null path opens the file named "err", which is given the golden bytes here, so
  // m_nA reads back as 1.
  WriteFileBytes("err", Golden());
  cGoldenRec r;
  EXPECT_EQ(r.Load(""), 1);
  EXPECT_EQ(r.m_nA, 1);
  cGoldenRec q;
  EXPECT_EQ(q.Load(nullptr), 1);
}

TEST_F(DataFileTest, OlderVersionsReadWithTheirOwnLayout) {
  // Version 899 stores an int32 (discarded) where 914 stores the int16 member.
  WriteFileBytes("old.dat", ByteWriter()
                                .U32(899)
                                .U32(6).I32(5).I16(6).I16(7).I8(8).F64(0.25).I32(0x55555555).I16(-3)
                                .U32(2).Str("p").Str("q")
                                .bytes);
  cGoldenRec r(true);
  r.m_sNew = 42;  // not stored by 899: keeps its value
  ASSERT_EQ(r.Load("old.dat"), 1);
  EXPECT_EQ(r.m_nA, 5);
  EXPECT_EQ(r.m_cC, 8);
  EXPECT_EQ(r.m_dD, 0.25);
  EXPECT_EQ(r.m_sNew, 42);
  EXPECT_EQ(r.m_sNeg, -3);  // still in step after the discarded bytes
  EXPECT_EQ(r.m_strY, "q");
  // Written back in this program's layout.
  ASSERT_EQ(r.Save("new.dat"), 1);
  cGoldenRec back(true);
  ASSERT_EQ(back.Load("new.dat"), 1);
  EXPECT_EQ(back.m_sNew, 42);
  // The sum runs version 4, member count 4, int32 4, two int16 4, int8 1, double 8, m_sNew 2,
  // m_sNeg 2, string count 4, and two one-letter strings of 6 bytes each.
  EXPECT_EQ(ReadFileBytes("new.dat").size(), 4u + 4 + 4 + 4 + 1 + 8 + 2 + 2 + 4 + 6 + 6);
}

TEST_F(DataFileTest, FewerStoredMembersKeepTheOthers) {
  // Only one raw member and no strings are stored, so m_cC and m_strX keep the values set before
  // the load.
  WriteFileBytes("few.dat", ByteWriter().U32(914).U32(1).I32(9).U32(0).bytes);
  cGoldenRec r;
  r.m_cC = 7;
  r.m_strX = "keep";
  ASSERT_EQ(r.Load("few.dat"), 1);
  EXPECT_EQ(r.m_nA, 9);
  EXPECT_EQ(r.m_cC, 7);
  EXPECT_EQ(r.m_strX, "keep");
}

// A cHolderRec file: one raw member and one string for the holder, then a list of two leaf
// elements, each with its own raw, string and byte-vector sections.
Bytes HolderFile() {
  return ByteWriter()
      .U32(914)
      .U32(1).I32(3).U32(1).Str("title")
      .U32(2)
      .U32(1).I32(1).U32(1).Str("n1").U32(3).U8(1).U8(2).U8(3)
      .U32(1).I32(2).U32(1).Str("").U32(0)
      .bytes;
}

TEST_F(DataFileTest, EveryTruncationFailsCleanly) {
  Bytes full = HolderFile();
  {
    WriteFileBytes("t.dat", full);
    cHolderRec r;
    // The whole file loads first, so each failure below comes from the cut alone.
    ASSERT_EQ(r.Load("t.dat"), 1);
  }
  // Every strict prefix, from zero bytes to one short of the end, must fail.
  for (size_t n = 0; n < full.size(); ++n) {
    WriteFileBytes("t.dat", Bytes(full.begin(), full.begin() + n));
    cHolderRec r;
    EXPECT_EQ(r.Load("t.dat"), 0) << "prefix of " << n << " bytes";
  }
}

TEST_F(DataFileTest, DamagedCountsAndLengthsFailWithoutHugeAllocations) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"huge list count", ByteWriter().U32(914).U32(1).I32(0).U32(1).Str("").U32(0xFFFFFFFFu).bytes},
      {"list count past the end", ByteWriter().U32(914).U32(1).I32(0).U32(1).Str("").U32(3).U32(1).I32(0).bytes},
      {"huge string length", ByteWriter().U32(914).U32(1).I32(0).U32(1).U32(0xFFFFFFFFu).bytes},
      {"string length past the end", ByteWriter().U32(914).U32(1).I32(0).U32(1).U32(50).Raw("abc", 3).bytes},
      {"more raw members than registered", ByteWriter().U32(914).U32(2).I32(0).I32(0).U32(1).Str("").U32(0).bytes},
      {"more strings than registered", ByteWriter().U32(914).U32(1).I32(0).U32(9).Str("").Str("").U32(0).bytes},
      {"huge byte vector", ByteWriter().U32(914).U32(1).I32(0).U32(1).Str("")
                               .U32(1).U32(1).I32(0).U32(1).Str("").U32(0x7FFFFFFFu).bytes},
  };
  // Each case claims more elements or bytes than the file holds; the load must fail rather than
  // build them.
  for (auto& c : cases) {
    WriteFileBytes("bad.dat", c.bytes);
    cHolderRec r;
    EXPECT_EQ(r.Load("bad.dat"), 0) << c.what;
  }
}

TEST_F(DataFileTest, ReadsAcrossTheReadBufferAndAfterSeeksSeeEveryByteInOrder) {
  // Values far beyond one buffer: small reads that cross its edges, one read longer than a buffer,
  // and seeks back and forth between them.
  constexpr uint32_t kCount = 100000;
  ByteWriter w;
  // The single 0xAB byte puts every following U32 on an odd offset, so small reads cross the
  // buffer's edges.
  w.U32(914).U8(0xAB);
  for (uint32_t i = 0; i < kCount; ++i) w.U32(i * 7u);
  w.U32(kCount);
  for (uint32_t i = 0; i < kCount; ++i) w.U32(~i);
  w.I32(-5);
  ASSERT_TRUE(WriteFileBytes("long.dat", w.bytes));

  cDataFile* f = DataFileOpenRead("long.dat", kMaxPlayerFileBytes);
  ASSERT_NE(f, nullptr);
  uint8_t first = 0;
  ASSERT_TRUE(f->ReadValue(first));
  EXPECT_EQ(first, 0xAB);
  bool inOrder = true;
  for (uint32_t i = 0; i < kCount; ++i) {
    uint32_t v = 0;
    inOrder = f->ReadValue(v) && v == i * 7u && inOrder;
  }
  EXPECT_TRUE(inOrder);
  cCheckedVector<uint32_t> values;
  ASSERT_EQ(ReadValueVector(values, *f), 1);
  ASSERT_EQ(values.size(), kCount);
  EXPECT_EQ(values.front(), ~0u);
  EXPECT_EQ(values.back(), ~(kCount - 1));
  int32_t last = 0;
  EXPECT_TRUE(f->ReadValue(last));
  EXPECT_EQ(last, -5);
  EXPECT_EQ(f->BytesLeft(), 0u);

  for (uint32_t index : {kCount - 1, 3u, 70000u}) {
    // Element i of the first run sits at 5 + 4i (version plus the 0xAB byte): for index 3 the seek
    // goes to 17, reads 21 (3 * 7) and leaves the position at 21, which is 9 + 4 * 3.
    ASSERT_TRUE(f->Seek(5 + 4 * uint64_t{index}));
    uint32_t v = 0;
    EXPECT_TRUE(f->ReadValue(v));
    EXPECT_EQ(v, index * 7u);
    EXPECT_EQ(f->Position(), 9 + 4 * uint64_t{index});
  }
  EXPECT_EQ(DataFileClose(f), 1);
}

TEST_F(DataFileTest, ACountIsBoundByTheBytesLeftAfterIt) {
  struct Case {
    uint32_t count;
    uint32_t minBytes;
    bool ok;
  };
  // 12 bytes follow the count.
  const Case cases[] = {
      {0, 4, true},           {3, 4, true},           {4, 4, false}, {1, 8, true}, {2, 8, false},
      {12, 1, true},          {13, 1, false},         {12, 0, true}, {13, 0, false},
      {0x7FFFFFFFu, 1, false}, {0x80000000u, 0, false}, {0xFFFFFFFFu, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of at least " << c.minBytes << " bytes");
    ByteWriter w;
    w.U32(914).U32(c.count).U32(1).U32(2).U32(3);
    WriteFileBytes("count.dat", w.bytes);
    cDataFile* f = DataFileOpenRead("count.dat", kMaxPlayerFileBytes);
    ASSERT_NE(f, nullptr);
    uint32_t n = 0;
    EXPECT_EQ(f->ReadCount(n, c.minBytes), c.ok);
    // A refused count marks the file failed, and DataFileClose then returns 0.
    EXPECT_EQ(f->Failed(), !c.ok);
    EXPECT_EQ(DataFileClose(f), c.ok ? 1 : 0);
  }

  // A list read refuses a count beyond the file before it makes a single element.
  WriteFileBytes("count.dat", ByteWriter().U32(914).U32(1000).U32(1).bytes);
  cDataFile* f = DataFileOpenRead("count.dat", kMaxPlayerFileBytes);
  ASSERT_NE(f, nullptr);
  cCheckedVector<int32_t> values = {5};
  EXPECT_EQ(ReadValueVector(values, *f), 0);
  // The refused read leaves the vector exactly as it was, still holding its single 5.
  EXPECT_EQ(values, (cCheckedVector<int32_t>{5}));
  DataFileClose(f);
}

// An element that counts the copies of it alive, to see how many a list read builds.
class cCountedRec : public cDataRecord {
 public:
  // s_nAlive counts the copies alive now and s_nMostAlive the highest count seen, so a test can
  // bound how many elements a list read made at once.
  static inline int s_nAlive = 0;
  static inline int s_nMostAlive = 0;
  int32_t m_nValue = 0;
  cCountedRec() { Count(); }
  // Copies are counted too, since a growing vector copies its elements.
  cCountedRec(const cCountedRec& other) : cDataRecord(other), m_nValue(other.m_nValue) { Count(); }
  cCountedRec& operator=(const cCountedRec&) = default;
  ~cCountedRec() override { --s_nAlive; }
  void RegisterFields(int) override {
    ClearFields();
    AddField32(&m_nValue);
  }

 private:
  static void Count() { s_nMostAlive = std::max(s_nMostAlive, ++s_nAlive); }
};

TEST_F(DataFileTest, AGrowingListBuildsOnlyTheElementsItReads) {
  // One element: a raw-member count of 1, its int32, then a string count of 0.
  const auto element = [](ByteWriter& w, int32_t value) { w.U32(1).I32(value).U32(0); };
  ByteWriter good;
  good.U32(914).U32(3);
  for (int32_t v : {7, 8, 9}) element(good, v);
  // A count of 100 that the bytes after it could hold, but only one element is there.
  ByteWriter claimed;
  claimed.U32(914).U32(100);
  element(claimed, 7);
  // The 800 0xFF bytes let the claimed count of 100 pass the bytes-left bound, but the second
  // element reads a count of 0xFFFFFFFF there and fails.
  claimed.Raw(std::vector<uint8_t>(800, 0xFF).data(), 800);

  for (const auto* w : {&good, &claimed}) {
    WriteFileBytes("list.dat", w->bytes);
    cDataFile* f = DataFileOpenRead("list.dat", kMaxPlayerFileBytes);
    ASSERT_NE(f, nullptr);
    cCheckedVector<cCountedRec> list(2);
    // The peak is measured from the copies already alive, the list's own two included.
    cCountedRec::s_nMostAlive = cCountedRec::s_nAlive;
    const int ok = ReadRecordVector(list, *f);
    DataFileClose(f);
    if (w == &good) {
      ASSERT_EQ(ok, 1);
      ASSERT_EQ(list.size(), 3u);
      EXPECT_EQ((std::vector<int>{list[0].m_nValue, list[1].m_nValue, list[2].m_nValue}), (std::vector<int>{7, 8, 9}));
    } else {
      EXPECT_EQ(ok, 0);
      // A peak under 10 shows the read makes elements as it reads them, not all 100 up front.
      EXPECT_LT(cCountedRec::s_nMostAlive, 10);
    }
  }
}

TEST_F(DataFileTest, ZeroStringLengthReadsAsEmpty) {
  // Two strings: the first has length 0, so it replaces "old" with an empty string.
  WriteFileBytes("z0.dat", ByteWriter().U32(914).U32(3).I32(1).I16(0).I16(0).I8(0).U32(2).U32(0).Str("y").bytes);
  cGoldenRec r;
  r.m_strX = "old";
  ASSERT_EQ(r.Load("z0.dat"), 1);
  EXPECT_EQ(r.m_strX, "");
  EXPECT_EQ(r.m_strY, "y");
}

TEST_F(DataFileTest, FailedLoadKeepsTheRecordWhenAsked) {
  Bytes full = HolderFile();
  // Cut 6 bytes short, so the load fails partway through the leaf list.
  WriteFileBytes("half.dat", Bytes(full.begin(), full.end() - 6));
  cHolderRec r;
  r.m_strTitle = "live";
  r.m_vLeaf.resize(1);
  EXPECT_EQ(LoadRecordKeepingOnFailure(r, "half.dat"), 0);
  EXPECT_EQ(r.m_strTitle, "live");
  EXPECT_EQ(r.m_vLeaf.size(), 1u);
  WriteFileBytes("whole.dat", full);
  EXPECT_EQ(LoadRecordKeepingOnFailure(r, "whole.dat"), 1);
  EXPECT_EQ(r.m_strTitle, "title");
}

TEST_F(DataFileTest, FailedSaveReportsZeroAndKeepsTheOldFile) {
  cGoldenRec r;
  EXPECT_EQ(r.Save("nofolder\\x.dat"), 0);

  ASSERT_EQ(::mkdir("ro", 0755), 0);
  r.m_nA = 1;
  // Backslash-separated names reach the folder "ro", which is read back here as "ro/keep.dat".
  ASSERT_EQ(r.Save("ro\\keep.dat"), 1);
  Bytes before = ReadFileBytes("ro/keep.dat");
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_EQ(::chmod("ro", 0555), 0);
    r.m_nA = 2;
    EXPECT_EQ(r.Save("ro\\keep.dat"), 0);
    EXPECT_EQ(ReadFileBytes("ro/keep.dat"), before);
    ::chmod("ro", 0755);
  }
  // The file cannot take its place (a folder stands there): reported, and no temporary is left.
  ASSERT_EQ(::mkdir("taken", 0755), 0);
  EXPECT_EQ(r.Save("taken"), 0);
  EXPECT_TRUE(GamePathIsDirectory("taken"));
  EXPECT_FALSE(GamePathExists("taken.tmp~"));
}

// Swaps the folder "slots" for a link to "../outside" at the save's first write step.
bool g_bSwapped = false;
// Runs at each write step of the save; g_bSwapped makes only the first call swap the folder.
void SwapSlotsForALinkOut() {
  if (g_bSwapped) return;
  g_bSwapped = ::rename("slots", "slots.real") == 0 && ::symlink("../outside", "slots") == 0;
}

// The folder that holds a save swapped for a link that leads out while the file is written: the save
// fails and says which link it did not pass, nothing is written outside, and the old file stays. With
// the folder back, the next save takes its place and leaves no temporary.
TEST_F(DataFileTest, AFolderSwappedForALinkWhileASaveIsWrittenStopsItAndSaysWhichLink) {
  ASSERT_EQ(::mkdir("game", 0755), 0);
  ASSERT_EQ(::mkdir("outside", 0755), 0);
  ASSERT_EQ(::chdir("game"), 0);
  ASSERT_EQ(::mkdir("slots", 0755), 0);
  cGoldenRec r;
  r.m_nA = 1;
  ASSERT_EQ(r.Save("slots\\keep.dat"), 1);
  const Bytes before = ReadFileBytes("slots/keep.dat");
  r.m_nA = 2;
  g_bSwapped = false;
  // Set only around this save, so the saves before and after run without the swap.
  g_pDataFileWriteHook = SwapSlotsForALinkOut;
  const int saved = r.Save("slots\\keep.dat");
  g_pDataFileWriteHook = nullptr;
  ASSERT_TRUE(g_bSwapped);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(SaveFailureReason(), "slots is a symbolic link that leads out of the game folder");
  // dir_ is the test's temporary folder, which holds both "game" and "outside".
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/outside"));
  EXPECT_EQ(ReadFileBytes("slots.real/keep.dat"), before);

  ASSERT_EQ(::unlink("slots"), 0);
  ASSERT_EQ(::rename("slots.real", "slots"), 0);
  EXPECT_EQ(r.Save("slots\\keep.dat"), 1);
  EXPECT_NE(ReadFileBytes("slots/keep.dat"), before);
  // After the successful save "slots" holds only keep.dat, with no temporary left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("slots"), {}), 1);
}

// The child process of a save ends itself with SIGKILL after this many write steps.
int g_nKillAfter = 0;
int g_nStepsDone = 0;
// Runs in the child only; the step count reaches g_nKillAfter at that save's nth write step.
void KillAtStep() {
  if (++g_nStepsDone == g_nKillAfter) ::raise(SIGKILL);
}

TEST_F(DataFileTest, ASaveKilledAfterAnyWriteLeavesTheOldFileOrTheNewOneWhole) {
  cGoldenRec r;
  r.m_nA = 1;
  r.m_strX = "old";
  ASSERT_EQ(r.Save("old.dat"), 1);
  const Bytes before = ReadFileBytes("old.dat");
  // The new file is larger than the stream's buffer: it reaches the file in several system writes.
  r.m_nA = 2;
  r.m_strX = std::string(20000, 'n');
  r.m_strY = std::string(9000, 'y');
  ASSERT_EQ(r.Save("new.dat"), 1);
  const Bytes after = ReadFileBytes("new.dat");

  int killed = 0;
  // Each pass first restores the old file, then kills a fresh child one step later than the pass
  // before, until a child saves to the end.
  for (int step = 1;; ++step) {
    ASSERT_TRUE(WriteFileBytes("slot.dat", before));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_nKillAfter = step;
      g_pDataFileWriteHook = KillAtStep;
      ::_exit(r.Save("slot.dat") == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const Bytes now = ReadFileBytes("slot.dat");
    // Whatever step the kill came at, the slot holds either the old bytes or the complete new
    // ones, never a mixture.
    EXPECT_TRUE(now == before || now == after) << "killed after write step " << step;
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(now, after);
      break;
    }
    // Any end other than SIGKILL or a normal exit fails the test at once.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ++killed;
    ASSERT_LT(step, 100);
  }
  // Every value, the close's flush, close and rename.
  EXPECT_GT(killed, 8);
  // A kill before the rename left the temporary; the clean-up at start removes it and nothing else.
  ASSERT_TRUE(WriteFileBytes(DataFileTempPath("slot.dat"), before));
  DataFileRemoveStaleTemps("");
  EXPECT_FALSE(GamePathExists(DataFileTempPath("slot.dat")));
  EXPECT_EQ(ReadFileBytes("slot.dat"), after);
  EXPECT_TRUE(GamePathExists("old.dat"));
}

}  // namespace
