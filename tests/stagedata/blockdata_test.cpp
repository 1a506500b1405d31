/*
 * Checks how cBlockData is written to a data file and read back. The cmdparts_io helpers write a
 * record to a temporary file and strip its 4-byte version, or read a record from a version
 * followed by a hand-built body. The round-trip test compares the written bytes with a hand-laid
 * image. The repair tests read stored blocks at several versions and check the changes made on
 * read. The last test feeds cut or oversized bodies that must fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stagedata/cmdparts_io.h"
#include "stagedata/flow_io.h"
#include "support/definition_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A placed block with every stored member set, and its bytes as written by hand in file order.
cBlockData SampleBlock() {
  // PlacedBlock supplies the cell (7, -2) that appears in the image; every other stored member is
  // set here so that SampleBlockBytes pins its place in the file.
  cBlockData b = PlacedBlock(7, -2, 33, 2);
  b.m_strName = "岩";
  b.m_cCondLogic = 1;
  b.m_bCondLatch = 1;
  b.m_cGraphicKind = GRAPHIC_SHOT;
  b.m_sGraphicSub = 4;
  b.m_bFront = 1;
  b.m_bHidden = 1;
  b.m_cOverlay = 2;
  b.m_sOverlay = 16;
  b.m_cHitExempt = 3;
  b.m_cEffect = 5;
  b.m_nEffectValue = -70000;
  b.m_cItemKind = PAL_COMMON;
  b.m_sItemIndex = 9;
  b.m_bLocked = 1;
  b.m_vInherit = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no template: the flag has no effect
  b.m_vCond.resize(1);
  // FillDistinct with base 0 gives each raw member of the one condition its own value, so a
  // misplaced condition field changes the bytes.
  FillDistinct(b.m_vCond[0], 0);
  return b;
}

Bytes SampleBlockBytes(const cCond& cond) {
  ByteWriter w;
  // A count of 18 raw fields, then their 26 bytes in file order: 1- and 2-byte members, and one
  // 4-byte one on the next line.
  w.U32(18).I8(0).I16(0).I8(1).I8(1).I16(33).I8(3).I16(4).I8(1).I8(1).I8(2).I16(16).I8(2).I8(3).I8(5);
  // The effect value -70000 lies outside the 16-bit range, so matching it shows the value is
  // stored in a 32-bit slot.
  w.I32(-70000).I8(1).I16(9).I8(1).U32(1).Str("岩");
  // The cell as two 16-bit values, then the count of 11 inherit flags, one byte each.
  w.I16(7).I16(-2).U32(11);
  for (int f : {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}) w.I8(static_cast<int8_t>(f));
  // WrittenBody takes a non-const record, hence the copy of the const condition.
  cCond copy = cond;
  const Bytes condBody = WrittenBody(copy);
  // A condition count of 1, followed by the condition's own written body.
  w.U32(1).Raw(condBody.data(), condBody.size());
  return w.bytes;
}

// A solid, locked block at cell (1, 1) without conditions or set flags, stored as a file holds it.
Bytes StoredBlock(int8_t palKind, int16_t palIndex, int8_t graphicKind, int16_t graphic) {
  ByteWriter w;
  // The palette reference leads, and the graphic number is stored before its kind; hit 1, exempt
  // -1 and lock 1 are stored as a solid block would be.
  w.U32(18).I8(palKind).I16(palIndex).I8(0).I8(0).I16(graphic).I8(graphicKind).I16(0);
  w.I8(0).I8(0).I8(0).I16(0).I8(1).I8(-1).I8(0).I32(0).I8(0).I16(0).I8(1).U32(1).Str("");
  // Cell (1, 1), eleven zero flags, then a condition count of 0.
  w.I16(1).I16(1).U32(11);
  for (int i = 0; i < 11; ++i) w.I8(0);
  w.U32(0);
  return w.bytes;
}

TEST_F(DefinitionTest, BlockFileFormAndRoundTrip) {
  cBlockData blank;
  // A fresh block is solid, has no exempt side and no inherit flags set.
  EXPECT_EQ(blank.m_cHit, 1);
  EXPECT_EQ(blank.m_cHitExempt, -1);
  EXPECT_EQ(Flags(blank.m_vInherit), std::vector<int>(11, 0));
  // Written, the blank block has no graphic and so does not collide: 61 bytes.
  const Bytes blankBody = WrittenBody(blank);
  // 4 (field count) + 26 raw bytes + 4 + 4 (length of the empty name) + 4 (cell) + 4 (flag count)
  // + 11 flags + 4 (condition count) = 61.
  ASSERT_EQ(blankBody.size(), 61u);
  // The member holds 1, yet the written byte is 0 because the block has no graphic.
  EXPECT_EQ(blankBody[BodyOffsetOf(blank, &blank.m_cHit)], 0) << "hit code of a block without a graphic";
  // -1 as a signed byte is written as 0xFF.
  EXPECT_EQ(blankBody[BodyOffsetOf(blank, &blank.m_cHitExempt)], 0xFF) << "no exempt side";

  cBlockData sample = SampleBlock();
  const Bytes body = SampleBlockBytes(sample.m_vCond[0]);
  // Matching the hand-made image checks field order and widths, not only that a read reverses a
  // write.
  EXPECT_EQ(WrittenBody(sample), body);

  cBlockData back;
  // m_nLeft of 0 shows the read consumed every byte, condition body included.
  cBodyRead r = ReadBody(back, 914, body);
  ASSERT_EQ(r.m_nResult, 1);
  EXPECT_EQ(r.m_nLeft, 0u);
  EXPECT_EQ(RegisteredBytes(back), RegisteredBytes(sample));
  EXPECT_EQ(back.m_strName, "岩");
  EXPECT_EQ(back.m_sCellX, 7);
  EXPECT_EQ(back.m_sCellY, -2);
  EXPECT_EQ(Flags(back.m_vInherit), Flags(sample.m_vInherit));
  ASSERT_EQ(back.m_vCond.size(), 1u);
  EXPECT_EQ(RegisteredBytes(back.m_vCond[0]), RegisteredBytes(sample.m_vCond[0]));
}

TEST_F(DefinitionTest, BlockReadsRepairAndUpgrade) {
  // Three stage block templates make index 2 valid and index 5 out of range for the PAL_STAGE
  // cases.
  StagePalette().m_vBlock.resize(3);
  const struct {
    const char* what;
    uint32_t version;
    int8_t graphicKind;
    int16_t graphic;
    int8_t palKind;
    int16_t palIndex;
    int16_t expectedGraphic;
    int expectedHit;  // the block is stored solid and locked
    int expectedPalKind;
    int expectedPalIndex;
  } cases[] = {
      {"no graphic: passable and unlocked", 914, GRAPHIC_BLOCK, 0, 0, 0, 0, 0, 0, 0},
      {"shot graphic 119 of an old file", 218, GRAPHIC_SHOT, 119, 0, 0, 119, 1, 0, 0},
      {"shot graphic 40 of an old file", 218, GRAPHIC_SHOT, 40, 0, 0, 41, 1, 0, 0},
      {"block graphic of an old file", 218, GRAPHIC_BLOCK, 40, 0, 0, 40, 1, 0, 0},
      {"shot graphic of a 219 file", 219, GRAPHIC_SHOT, 40, 0, 0, 40, 1, 0, 0},
      // The inheritance step finds no template and turns the kind to none; the index stays.
      {"stage template beyond the palette", 914, GRAPHIC_BLOCK, 5, PAL_STAGE, 5, 5, 1, 0, 5},
      {"stage template inside the palette", 914, GRAPHIC_BLOCK, 5, PAL_STAGE, 2, 5, 1, PAL_STAGE, 2},
      {"negative common template", 914, GRAPHIC_BLOCK, 5, PAL_COMMON, -1, 5, 1, 0, -1},
      {"common template beyond the palette", 914, GRAPHIC_BLOCK, 5, PAL_COMMON, 1, 5, 1, 0, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    cBlockData back;
    // At 218, shot graphic 40 becomes 41 while 119 stays, and a 219 file keeps 40; the block
    // graphic read at 218 is not shifted.
    cBodyRead r = ReadBody(back, tc.version, StoredBlock(tc.palKind, tc.palIndex, tc.graphicKind, tc.graphic));
    ASSERT_EQ(r.m_nResult, 1);
    EXPECT_EQ(r.m_nLeft, 0u);
    EXPECT_EQ(back.m_sGraphic, tc.expectedGraphic);
    EXPECT_EQ(back.m_cHit, tc.expectedHit);
    // The lock follows the hit code in every case here: 0 when the graphic is 0, otherwise 1 as
    // stored.
    EXPECT_EQ(back.m_bLocked, tc.expectedHit);
    EXPECT_EQ(back.m_cPalKind, tc.expectedPalKind);
    EXPECT_EQ(back.m_sPalIndex, tc.expectedPalIndex);
  }
}

TEST_F(DefinitionTest, BlockItemReferenceRepair) {
  // Three stage items, so index 2 is the last valid one.
  StagePalette().m_vItem.resize(3);
  const struct {
    int8_t kind;
    int16_t index;
    int expectedKind;
    int expectedIndex;
  } cases[] = {
      {PAL_STAGE, 2, PAL_STAGE, 2}, {PAL_STAGE, 3, 0, 0},  {PAL_STAGE, -2, 0, 0},
      {PAL_COMMON, 0, PAL_COMMON, 0}, {PAL_COMMON, 1, 0, 0}, {3, 40, 3, 40},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{tc.kind} << " index " << tc.index);
    cBlockData b;
    b.m_cItemKind = tc.kind;
    b.m_sItemIndex = tc.index;
    // Unlike the template check, a bad item reference resets both kind and index to 0; common
    // index 0 stays while 1 does not, and kind 3 is left untouched.
    b.CheckItemRef();
    EXPECT_EQ(b.m_cItemKind, tc.expectedKind);
    EXPECT_EQ(b.m_sItemIndex, tc.expectedIndex);
  }
}

TEST_F(DefinitionTest, DamagedBlocksFailToRead) {
  cBlockData sample = SampleBlock();
  const Bytes good = WrittenBody(sample);
  // The inherit-flag count sits after the body (4 + 26 + 4 + 4 + 3 bytes of name) and the cell.
  const size_t flagCount = 4 + 26 + 4 + 4 + 3 + 4;
  Bytes hugeFlags = good;
  // Putting 0x7F in the last byte of the count makes it far larger than the bytes left.
  hugeFlags[flagCount + 3] = 0x7F;
  Bytes hugeConds = good;
  // 45 + 4 + 11 = 60; a 0x10 in the third byte raises the little-endian condition count from 1 to
  // 1,048,577.
  const size_t condCount = flagCount + 4 + 11;
  hugeConds[condCount + 2] = 0x10;
  // 43 bytes end inside the cell (bytes 41 to 44), and 53 bytes end after four of the eleven
  // flags.
  ExpectReadsFail<cBlockData>({
      {"cut inside the cell", 914, Bytes(good.begin(), good.begin() + flagCount - 2)},
      {"cut inside the flags", 914, Bytes(good.begin(), good.begin() + flagCount + 8)},
      {"flag count beyond the file", 914, hugeFlags},
      {"condition count beyond the file", 914, hugeConds},
  });
}

}  // namespace
