/*
 * Tests the whole stage file through cStageData: the exact bytes a new stage writes, a full
 * stage's round trip, upgrades of older versions, the trailer and damage checks, and the values
 * the record derives (collision sub-steps, normalised scroll limits and music, the hero lookup,
 * the usable map size). Expected files are assembled with ByteWriter, lists of blank records being
 * taken from each record's own written body, while OldStageFile builds files of older versions.
 * Several tests work on the globals g_StageData and g_PlayStageData, because stage-palette
 * references are checked against the stage being read or written and Normalize sets the global
 * stage's sub-steps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stagedata/cmdparts_io.h"
#include "support/stage_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Raw copies the bytes with no count before them, so whole record bodies can be spliced in.
ByteWriter& Append(ByteWriter& w, const Bytes& b) { return w.Raw(b.data(), b.size()); }

template <class T>
ByteWriter& BlankList(ByteWriter& w, uint32_t count) {
  // Each entry is the body a default record writes, so the expectation follows the record's own
  // layout instead of restating it.
  T blank;
  const Bytes body = WrittenBody(blank);
  w.U32(count);
  for (uint32_t i = 0; i < count; ++i) Append(w, body);
  return w;
}

// Something in every part of the file, built in g_StageData so that the placed block's reference
// into the stage palette stays valid while the stage is written.
void BuildFullStage(cStageData& stage) {
  BuildSampleStage(stage, 24, 16);
  stage.m_strName = "森の奥";
  stage.m_nResizeX = 3;  // kept though play does not read them
  stage.m_nResizeY = 4;
  // 78 differs from the 16 a new stage gives this entry, and the last layout entry is set too, so
  // the round trip shows both ends of the layout are stored.
  stage.Layout(LAYOUT_UNUSED_78) = 78;
  stage.Layout(LAYOUT_LAST) = 5;
  stage.m_bScrollMinX = 1;
  stage.m_nScrollMinX = 2;
  stage.m_bTimeLimit = 1;
  stage.m_nTimeLimit = 300;
  stage.m_nBgm = 1;
  stage.m_bBgmLoop = 1;
  stage.m_nImmuneTime = 7;
  stage.m_dGravitySetting = 0.5;
  // Level 13 gives 3 sub-steps rather than the default 10, so the derived values differ from a new
  // stage's as well.
  stage.SetCollisionLevel(13);
  stage.m_vResultLine = {1, 0, 1, 0, 1};
  stage.m_Area[AREA_ITEM].Set(1, 0, 1, 0, 3, 4, 5, 6);
  stage.ResizePalBlock(3);
  stage.m_vPalBlock[2].m_sGraphic = 7;
  stage.m_vPalBlock[2].m_strName = "岩";
  stage.ResizePalChara(2);
  // The palette's second character takes placed character 1, flow commands included.
  stage.m_vPalChara[1] = stage.m_vChara[1];
  stage.ResizePalItem(2);
  stage.m_vBlock[0].m_cPalKind = PAL_STAGE;
  // Entry 2 exists only because the block palette was resized to 3 above.
  stage.m_vBlock[0].m_sPalIndex = 2;
  stage.ResizeBackLayer(2);
  stage.m_vBackLayer[1].m_strPicture = "bmp\\back.bmp";
  stage.m_vBackLayer[1].m_bAutoX = 1;
  stage.m_vBackLayer[1].m_dAutoSpeedX = 1.5;
  stage.m_vVarName.resize(2);
  stage.m_vVarName[1].m_strText = "鍵";
}

// The settings a stage under test reads or writes, by name.
struct SettingCheck {
  const char* name;
  // get reduces a setting to one integer, so each case compares with a single expected value.
  std::function<int64_t(const cStageData&)> get;
};

}  // namespace

TEST_F(StageTest, NewStageWritesTheDefaultsAndAnEmptyTailEndingInTheTrailer) {
  cStageData stage;
  const Bytes file = StageFileBytes(stage);

  ByteWriter w;
  // Version 914, then 98, the number of settings that follow, counted 1 to 98 in the comments
  // below; the derived collision values are 87-93 and the last five 94-98.
  w.U32(914).U32(98);
  // Settings 1-20: the scroll limits are clamped to a map of 0 x 0 cells, with no lower clamp.
  for (int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, -20, -1, -15, -1, 60, 0, 200, 20, 0, 0, 0, 0}) w.I32(v);
  // Setting 21 is the double that the derived gravity below divides by the squared sub-step count.
  w.F64(0.4);
  for (int32_t v : {10, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1}) w.I32(v);  // 22-35
  for (int32_t v : {16, 24, 16, 16, 16, 24, 16, 16, 12, 8, 16, 16,            // 36-47
                    1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,                       // 48-59
                    16, 24, 16, 16, 12, 24, 12, 16, 30, 30, 1, 0, 1, 0,       // 60-73
                    28, 28, 16, 16, 16, 16, 16, 16, 16, 16, 1, 0, 0})         // 74-86
    w.I32(v);
  // Level 10 gives n = 10: n, n² = 100, the limit 60, 0.4 / 100, 60 / 10 = 6 and 8 × 10 = 80.
  w.I32(10).F64(10).F64(100).F64(60).F64(0.4 / 100).F64(6).I32(80);  // derived from level 10
  for (int32_t v : {1, 30, 0, 30, 0}) w.I32(v);
  w.U32(1).Str("");
  // Five result lines, each 1, as a new stage has them.
  w.U32(5);
  for (int i = 0; i < 5; ++i) w.I32(1);
  // Each of the five areas is a member count of 8, four on/off flags, four values and a zero word.
  for (const std::vector<int32_t>& area : std::vector<std::vector<int32_t>>{
           {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
           {1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 10, 10, 10, 10}}) {
    w.U32(8);
    for (int32_t v : area) w.I32(v);
    w.U32(0);
  }
  // A new stage writes two blank entries in each palette.
  BlankList<cBlockData>(w, 2);
  BlankList<cCharaData>(w, 2);
  BlankList<cItemData>(w, 2);
  // Placed blocks, characters and items: three empty lists.
  w.U32(0).U32(0).U32(0);
  // One layer filling the screen with colour 16.
  w.U32(1).U32(12).I32(1).I32(1).I32(16).I32(0).F64(0.1).F64(0.1).I32(0).I32(0).F64(0).F64(0).F64(0).F64(0);
  w.U32(1).Str("");
  // A zero count closes the body before the trailer.
  w.U32(0).I32(kStageTrailer);

  EXPECT_EQ(file, w.bytes);
  ASSERT_EQ(file.size(), 1330u);
  // The trailer is the file's last four bytes, stored little-endian.
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x15, 0xCD, 0x5B, 0x07}));
}

TEST_F(StageTest, FullStageReadsBackAndWritesTheSameBytes) {
  // Built in g_StageData because the writer checks the placed block's stage-palette reference
  // against the global stage.
  BuildFullStage(g_StageData);
  const Bytes written = StageFileBytes(g_StageData);
  ASSERT_TRUE(WriteFileBytes("full.stg4", written));

  // ResetStages clears the globals, so everything checked after the load comes from the file.
  ResetStages();
  ASSERT_EQ(g_StageData.Load("full.stg4"), 1);
  // The placed block's template survived the read: the stage palette it names is the one being read.
  EXPECT_EQ(g_StageData.m_vBlock[0].m_cPalKind, PAL_STAGE);
  EXPECT_EQ(g_StageData.m_vBlock[0].m_sPalIndex, 2);
  // The palette the placed block resolves against is the 3 entries just read.
  EXPECT_EQ(StagePalette().m_vBlock.Size(), 3);
  ASSERT_EQ(g_StageData.m_vChara.Size(), 2);
  ASSERT_EQ(g_StageData.m_vChara[1].m_vFlow.Size(), 1);
  ASSERT_FALSE(g_StageData.m_vChara[1].m_vFlow[0].m_vCmd.empty());
  EXPECT_EQ(g_StageData.m_vChara[1].m_vFlow[0].m_vCmd[0].m_nKind, CMD_MOVE_STRAIGHT);
  EXPECT_EQ(g_StageData.m_vVarName[1].m_strText, "鍵");
  // Writing the loaded stage gives the same bytes, so the read neither lost nor changed anything.
  EXPECT_EQ(StageFileBytes(g_StageData), written);
}

TEST_F(StageTest, OlderFilesReadTheirSettingsAndUpgradeEachAtItsVersion) {
  // Each rule: the setting it changes, read from a file just below its version and one at it.
  struct Case {
    SettingCheck setting;
    uint32_t below;
    int64_t expectBelow;
    int64_t expectAt;
  };
  // layout(field) builds a getter for one layout entry, so those cases need only name the field.
  const auto layout = [](int field) { return [field](const cStageData& s) -> int64_t { return s.Layout(field); }; };
  // Result lines are read as size × 10 + element 3: 50 is five lines with 0 there, 41 four lines
  // with 1 there.
  const std::vector<Case> cases = {
      {{"hero body fly width", layout(LAYOUT_HERO_BODY_W_FLY)}, 154, 40, 42},
      {{"chara body fly height", layout(LAYOUT_CHARA_BODY_H_FLY)}, 154, 65, 67},
      {{"hero body alignment", layout(LAYOUT_HERO_BODY_ALIGN)}, 154, 0, 50},
      {{"chara body fly alignment", layout(LAYOUT_CHARA_BODY_ALIGN_FLY)}, 154, 0, 73},
      {{"music loop", [](const cStageData& s) { return s.m_bBgmLoop; }}, 165, 1, 25},
      {{"result lines", [](const cStageData& s) { return s.m_vResultLine.Size() * 10 + s.m_vResultLine[3]; }},
       180, 50, 41},
      {{"status", [](const cStageData& s) { return s.m_bShowStatus; }}, 182, 1, 30},
      {{"result auto", [](const cStageData& s) { return s.m_bResultAuto; }}, 183, 0, 31},
      {{"music keep", [](const cStageData& s) { return s.m_bBgmKeep; }}, 198, 0, 26},
      {{"hero picture height", layout(LAYOUT_HERO_PIC_H)}, 199, 24, 37},
      {{"hero box colour", layout(LAYOUT_HERO_BOX_COLOR)}, 199, 5, 56},
      {{"chara picture fly height", layout(LAYOUT_CHARA_PIC_H_FLY)}, 199, 30, 63},
      {{"chara picture fly alignment", layout(LAYOUT_CHARA_PIC_ALIGN_FLY)}, 199, 1, 71},
      {{"start banner", [](const cStageData& s) { return s.m_bStartBanner; }}, 224, 0, 33},
      {{"variable names", [](const cStageData& s) { return s.m_vVarName.Size(); }}, 753, 1000, 0},
      {{"layer speed x 10", [](const cStageData& s) { return int64_t(s.m_vBackLayer[0].m_dAutoSpeedX * 10); }},
       875, 25, 0},
      {{"layer rate x 10", [](const cStageData& s) { return int64_t(s.m_vBackLayer[0].m_dRateX * 10); }}, 875, 10,
       25},
  };
  for (const Case& c : cases) {
    // The file at below must give expectBelow and the one a version later expectAt.
    for (uint32_t version : {c.below, c.below + 1}) {
      SCOPED_TRACE(std::string(c.setting.name) + " at " + std::to_string(version));
      ASSERT_TRUE(WriteFileBytes("old.stg4", OldStageFile{version}.Bytes()));
      cStageData stage;
      ASSERT_EQ(stage.Load("old.stg4"), 1);
      EXPECT_EQ(c.setting.get(stage), version == c.below ? c.expectBelow : c.expectAt);
      // The settings after the optional ones are where the version put them.
      EXPECT_EQ(stage.m_nWidthPx, 85);
      EXPECT_EQ(stage.m_nComImmuneTime, 98);
      EXPECT_EQ(stage.m_strName, "Old");
    }
  }
}

TEST_F(StageTest, TrailerIsReadFromVersion173) {
  struct Case {
    uint32_t version;
    bool trailer;
    int loads;
  };
  // Version 172 loads with no trailer; from 173 the load needs one, so 173 and 914 without it
  // fail.
  for (const Case& c : {Case{172, false, 1}, Case{173, true, 1}, Case{173, false, 0}, Case{914, false, 0}}) {
    SCOPED_TRACE(c.version);
    OldStageFile old{c.version};
    old.trailer = c.trailer;
    ASSERT_TRUE(WriteFileBytes("old.stg4", old.Bytes()));
    cStageData stage;
    EXPECT_EQ(stage.Load("old.stg4"), c.loads);
  }
}

TEST_F(StageTest, DamagedFileFailsToRead) {
  BuildFullStage(g_StageData);
  const Bytes whole = StageFileBytes(g_StageData);
  // 6 bytes end inside the setting count, and the later cuts fall among the settings, the lists,
  // midway and one byte short of the end; every one must fail.
  for (size_t keep : {size_t{6}, size_t{200}, size_t{600}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    ASSERT_TRUE(WriteFileBytes("cut.stg4", Bytes(whole.begin(), whole.begin() + static_cast<long>(keep))));
    cStageData stage;
    EXPECT_EQ(stage.Load("cut.stg4"), 0);
  }
  // A list count the file cannot hold: the first placed list of an otherwise empty file.
  Bytes huge = OldStageFile{914}.Bytes();
  // Counting back from the end past the trailer, the empty name list, the 88-byte layer section
  // and the three placed-list counts reaches the first of them, placed blocks.
  const size_t placedBlocks = huge.size() - 4 /*trailer*/ - 4 /*names*/ - 88 /*layer*/ - 3 * 4;
  ASSERT_EQ(huge[placedBlocks], 0);
  // The little-endian count becomes 0x7F000000, 2,130,706,432 blocks, far more than the file
  // holds, and Load must fail.
  huge[placedBlocks + 3] = 0x7F;
  ASSERT_TRUE(WriteFileBytes("huge.stg4", huge));
  cStageData stage;
  EXPECT_EQ(stage.Load("huge.stg4"), 0);
}

TEST_F(StageTest, CollisionLevelGivesTheSubSteps) {
  struct Case {
    int level;
    int n;
    double limit;
  };
  // Levels outside 1..19 count as 10 (at least one sub-step); the level itself is kept.
  for (const Case& c : {Case{10, 10, 60}, Case{1, 1, 6}, Case{5, 5, 30}, Case{11, 1, 60}, Case{19, 9, 60},
                        Case{0, 10, 60}, Case{-3, 10, 60}, Case{20, 10, 60}}) {
    SCOPED_TRACE(c.level);
    cStageData stage;
    stage.m_dGravitySetting = 0.9;
    // Levels 1-10 give that many sub-steps and a limit of 6 per sub-step; 11-19 give level − 10
    // with the limit held at 60. Level 5: 5, 30 per 6 frames, 40 per 8, limit 30, max speed 30 / 5
    // = 6 and gravity 0.9 / 25.
    stage.SetCollisionLevel(c.level);
    EXPECT_EQ(stage.m_nCollisionLevel, c.level);
    EXPECT_EQ(stage.m_nStepsPerFrame, c.n);
    EXPECT_EQ(stage.m_nStepsPer6Frames, 6 * c.n);
    EXPECT_EQ(stage.m_nSteps8, 8 * c.n);
    EXPECT_DOUBLE_EQ(stage.m_dStepsPerFrame, c.n);
    EXPECT_DOUBLE_EQ(stage.m_dStepsPerFrameSq, c.n * c.n);
    EXPECT_DOUBLE_EQ(stage.m_dSpeedLimit, c.limit);
    EXPECT_DOUBLE_EQ(stage.m_dMaxSpeed, c.limit / c.n);
    EXPECT_DOUBLE_EQ(stage.m_dGravity, 0.9 / (c.n * c.n));
  }
}

TEST_F(StageTest, NormalizeClampsScrollLimitsRepairsMusicAndSetsThePlayedStagesSubSteps) {
  // Level 19 means 9 sub-steps once they are recomputed.
  g_StageData.SetCollisionLevel(19);
  g_StageData.m_nStepsPerFrame = 0;  // stale until a stage record is normalised
  for (int32_t bgm : {2, -1}) {
    SCOPED_TRACE(bgm);
    cStageData stage;
    stage.m_nWidth = 30;
    stage.m_nHeight = 20;
    stage.m_nScrollMinX = 25;
    stage.m_nScrollMaxX = 40;
    stage.m_nScrollMinY = -7;  // no lower clamp
    stage.m_nScrollMaxY = 19;
    stage.m_nBgm = bgm;  // the default music list has 2 entries
    // Width 30 holds min X at 30 − 20 = 10 and max X at 30 − 1 = 29; height 20 leaves max Y 19 as
    // it is; both music values fall outside the two entries and become 0.
    stage.Normalize();
    EXPECT_EQ(stage.m_nScrollMinX, 10);
    EXPECT_EQ(stage.m_nScrollMaxX, 29);
    EXPECT_EQ(stage.m_nScrollMinY, -7);
    EXPECT_EQ(stage.m_nScrollMaxY, 19);
    EXPECT_EQ(stage.m_nBgm, 0);
    EXPECT_EQ(stage.m_nStepsPerFrame, 10);  // its own values are not touched
    // Normalize recomputes the global stage's sub-steps from its level 19.
    EXPECT_EQ(g_StageData.m_nStepsPerFrame, 9);
  }
  cStageData extreme;
  extreme.m_nWidth = INT32_MIN;
  extreme.m_nScrollMinX = 5;
  extreme.Normalize();
  // The bound width − 20 does not wrap: from INT32_MIN it stays INT32_MIN.
  EXPECT_EQ(extreme.m_nScrollMinX, INT32_MIN);
}

TEST_F(StageTest, ReadMakesPaletteEntryZeroBlankAndFillsPalettesToTwo) {
  cStageData stage;
  stage.m_vPalBlock[0].m_sGraphic = 5;
  stage.m_vPalItem[0].m_strName = "real";
  stage.ResizePalItem(3);
  // On read, entry 0 of each palette is blanked, so the graphic and name set here do not come
  // back, while the item palette keeps its size of 3.
  ASSERT_EQ(stage.Save("pal.stg4"), 1);
  cStageData read;
  ASSERT_EQ(read.Load("pal.stg4"), 1);
  EXPECT_EQ(read.m_vPalBlock[0].m_sGraphic, 0);
  ASSERT_EQ(read.m_vPalItem.Size(), 3);
  EXPECT_EQ(read.m_vPalItem[0].m_strName, "");

  // A file whose palette lists are empty.
  ASSERT_TRUE(WriteFileBytes("old.stg4", OldStageFile{914}.Bytes()));
  // The empty palette lists of the older file are filled to two entries each, even in a record
  // used before.
  ASSERT_EQ(read.Load("old.stg4"), 1);
  EXPECT_EQ(read.m_vPalBlock.Size(), 2);
  EXPECT_EQ(read.m_vPalChara.Size(), 2);
  EXPECT_EQ(read.m_vPalItem.Size(), 2);
}

TEST_F(StageTest, FindHeroTakesTheFirstPlayerCharacterWithAGraphic) {
  struct Case {
    const char* what;
    std::vector<std::pair<int8_t, int16_t>> charas;  // operation, graphic
    int hero;
  };
  for (const Case& c : std::vector<Case>{{"first", {{0, 4}, {0, 5}}, 0},
                                         {"after one without graphic", {{1, 3}, {0, 0}, {0, 2}}, 2},
                                         {"only one without graphic", {{0, 0}}, -1},
                                         {"all computer", {{1, 1}, {1, 2}}, -1},
                                         {"none", {}, -1}}) {
    SCOPED_TRACE(c.what);
    cStageData stage;
    for (auto [operation, graphic] : c.charas)
      (operation == 0 ? PlaceHero : PlaceComChara)(stage, 1, 1, graphic);
    // The index counts every placed character, computer ones included: computer, player without
    // graphic, player with graphic gives 2.
    EXPECT_EQ(stage.FindHero(), c.hero);
    EXPECT_EQ(stage.HasHero(), c.hero != -1);
  }
}

TEST_F(StageTest, ReplayStageTakesTheKeptSettingsAndThePlayedStagesObjects) {
  BuildFullStage(g_StageData);
  g_PlayStageData.CopyPlaySettings(g_StageData);
  // The play copy keeps the settings as they stood before play, without objects.
  g_PlayStageData.ClearObjects();
  // Play changes the stage: settings, layers and an object.
  g_StageData.m_nTimeLimit = 5;
  g_StageData.m_strName = "changed";
  g_StageData.m_vResultLine = {0};
  g_StageData.m_vBackLayer.clear();
  g_StageData.m_vBlock.pop_back();

  cDataFile* f = DataFileOpenWrite("replay.stg4");
  ASSERT_NE(f, nullptr);
  // Settings, result lines, areas and layers come from the play copy, placed blocks and palette
  // from g_StageData, so the read gives 300, the first name and 2 layers but one block fewer.
  EXPECT_EQ(g_StageData.WriteForReplay(*f, g_PlayStageData), 1);
  ASSERT_EQ(DataFileClose(f), 1);

  const int blocks = g_StageData.m_vBlock.Size();
  cStageData read;
  ASSERT_EQ(read.Load("replay.stg4"), 1);
  EXPECT_EQ(read.m_nTimeLimit, 300);
  EXPECT_EQ(read.m_strName, "森の奥");
  EXPECT_EQ(read.m_vResultLine, (cCheckedVector<int32_t>{1, 0, 1, 0, 1}));
  EXPECT_EQ(read.m_Area[AREA_ITEM].m_nBottom, 6);
  EXPECT_EQ(read.m_vBackLayer.Size(), 2);
  EXPECT_EQ(read.m_vVarName.Size(), 2);
  EXPECT_EQ(read.m_vBlock.Size(), blocks);
  EXPECT_EQ(read.m_vPalBlock.Size(), 3);
}

TEST_F(StageTest, ResetGivesANewStageButKeepsTheVariableNames) {
  BuildFullStage(g_StageData);
  g_StageData.m_strPath = "data\\stg4\\a.stg4_001";
  // Reset brings back a new stage's values, level 10 with 60 steps per 6 frames, one palette block
  // and one filled layer, but keeps the variable names and the path.
  g_StageData.Reset();
  const cStageData fresh;
  EXPECT_EQ(g_StageData.m_strName, "");
  EXPECT_EQ(g_StageData.m_nCollisionLevel, 10);
  EXPECT_EQ(g_StageData.m_nStepsPer6Frames, 60);
  EXPECT_EQ(g_StageData.Layout(LAYOUT_UNUSED_78), 16);
  EXPECT_EQ(g_StageData.m_vResultLine, fresh.m_vResultLine);
  EXPECT_EQ(g_StageData.m_Area[AREA_ITEM].m_bLeft, 0);
  EXPECT_EQ(g_StageData.m_vBlock.Size() + g_StageData.m_vChara.Size() + g_StageData.m_vItem.Size(), 0);
  EXPECT_EQ(g_StageData.m_vPalBlock.Size(), 1);
  ASSERT_EQ(g_StageData.m_vBackLayer.Size(), 1);
  EXPECT_EQ(g_StageData.m_vBackLayer[0].m_bFill, 1);
  EXPECT_EQ(g_StageData.m_vVarName.Size(), 2);
  EXPECT_EQ(g_StageData.m_strPath, "data\\stg4\\a.stg4_001");
}

TEST_F(StageTest, MapSizeMustFitAGrid) {
  struct Case {
    int32_t width, height;
    bool usable;
  };
  // The grid adds 10 cells of margin on each side and rounds its rows up to a power of two.
  // At most 2^19 cells: the widest stage has 16,364 columns (a row of 16,384 cells), the tallest
  // 16,364 rows.
  for (const Case& c : {Case{0, 0, true}, Case{20, 15, true}, Case{500, 490, true}, Case{700, 700, false},
                        Case{16364, 12, true}, Case{16364, 13, false}, Case{16365, 1, false}, Case{1, 16364, true},
                        Case{1, 16365, false}, Case{32767, 0, false}, Case{32768, 0, false}, Case{-1, 15, false},
                        Case{20, -1, false}, Case{INT32_MAX, 15, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    cStageData stage;
    stage.m_nWidth = c.width;
    stage.m_nHeight = c.height;
    // 500 × 490 needs rows of 520 cells rounded to 1024, times 510 rows, 522,240 cells, under
    // 524,288; 700 × 700 needs 1024 × 720 = 737,280 and fails.
    EXPECT_EQ(stage.HasUsableMapSize(), c.usable);
  }
}
