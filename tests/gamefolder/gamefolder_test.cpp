#include "gamefolder/gamefolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "flow/condeval.h"
#include "gamefolder/filebytes.h"
#include "gfx/screenfx.h"
#include "gamedata/systemdata.h"
#include "gamedata/worldmap.h"
#include "platform/audio/mixer.h"
#include "platform/fs/path.h"
#include "platform/video/bmp.h"
#include "sound/effects.h"
#include "sound/midifile.h"
#include "stagedata/cmdtable.h"
#include "stagedata/database.h"
#include "stagedata/stagedata.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "support/test_logs.h"

namespace fs = std::filesystem;

namespace {

// Every file under the folder by its relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFileBytes(entry.path().string());
  return files;
}

video::BmpImage Picture(const std::string& gamePath) {
  video::BmpImage img;
  EXPECT_TRUE(video::DecodeBmp(ReadFileBytes(ResolveHostPath(gamePath)), &img)) << gamePath;
  return img;
}

uint32_t Argb(int paletteIndex) {
  const PaletteColour c = GamePaletteColour(paletteIndex);
  return 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

}  // namespace

class GameFolderTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    StartTestLogs();
  }
  void TearDown() override {
    StopTestLogs();
    g_Database.SetDefaults();
    TempDirTest::TearDown();
  }
  // Writes the demo into a sub-folder of the test's folder and returns to the test's folder.
  fs::path WriteDemoInto(const std::string& name) {
    const fs::path dir = fs::path(dir_) / name;
    fs::create_directories(dir);
    fs::current_path(dir);
    GameFolder demo = DemoGame();
    EXPECT_TRUE(WriteGameFolder(demo));
    fs::current_path(dir_);
    return dir;
  }
};

TEST_F(GameFolderTest, TwoWritesGiveTheSameBytes) {
  const auto first = FilesUnder(WriteDemoInto("a"));
  const auto second = FilesUnder(WriteDemoInto("b"));
  for (const char* file : {"data/System.dat", "data/WorldMap.dat", "data/CommonPalette.cplt4", "data/database/Bgm.dat",
                           "bmp/plt/Palette.bmp", "bmp/Word.bmp", "bgm/Demo.mid", "wave/sys16.wav", "System.ini"})
    EXPECT_TRUE(first.count(file)) << file;
  EXPECT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    auto it = second.find(name);
    ASSERT_NE(it, second.end()) << name;
    EXPECT_TRUE(bytes == it->second) << name;
  }
}

TEST_F(GameFolderTest, TheGamesOwnReadersTakeEveryFile) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  ASSERT_EQ(g_Database.Load(), 1);
  ASSERT_GE(g_Database.m_vBgm.Size(), 2);
  EXPECT_EQ(g_Database.m_vBgm.back().m_strFile, "bgm\\Demo.mid");

  cSystemData sys;
  ASSERT_EQ(sys.Load("data\\System.dat"), 1);
  EXPECT_EQ(sys.m_strTitle, "Demo");
  EXPECT_EQ(sys.m_bReplaySave, 1);
  ASSERT_EQ(sys.m_vSysSound.Size(), 17);

  // The world map has tile kinds and one entrance per stage, the later ones behind the earlier
  // ones' clear flags; each entrance's stage file loads.
  cWorldMapData map;
  ASSERT_EQ(map.Load("data\\WorldMap.dat"), 1);
  EXPECT_FALSE(map.m_vTileKind.empty());
  ASSERT_EQ(map.m_vPlace.Size(), 3);
  for (int i = 0; i < 3; ++i) {
    const cMapNode& node = map.m_vPlace.At(i).m_vNode.At(0);
    EXPECT_EQ(node.m_nKind, MAPNODE_STAGE);
    EXPECT_EQ(node.m_nStageNo, i + 1);
    EXPECT_EQ(node.m_nNeedFlag, i);
    EXPECT_EQ(node.m_strStage + "_914", kDemoStagePaths[i]);
    cStageData stage;
    EXPECT_EQ(stage.Load(kDemoStagePaths[i]), 1) << kDemoStagePaths[i];
  }

  // The system sounds in both sample widths, and the tune.
  audio::Configure(audio::Backend::Null, 22050);
  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  std::set<int> widths;
  for (const std::string& file : sys.m_vSysSound) {
    DSWAVE wave;
    ASSERT_TRUE(DS_LoadWave(file.c_str(), &wave)) << file;
    EXPECT_FALSE(wave.data.empty());
    widths.insert(wave.format.wBitsPerSample);
    DS_FreeWave(&wave);
  }
  DS_Release();
  EXPECT_EQ(widths, (std::set<int>{8, 16}));
  cMidiFile tune("bgm\\Demo.mid");
  EXPECT_TRUE(tune.HasImage());
}

// Each sheet covers the source rectangles the scenes read from it.
TEST_F(GameFolderTest, SheetsCoverTheRectanglesTheScenesRead) {
  ASSERT_TRUE(WriteFixedBitmaps("T"));
  struct Need {
    const char* file;
    int width, height;
  };
  const Need needs[] = {
      {"bmp\\Word.bmp", 320, 192},         // digits of row 160, "game over" 144 wide
      {"bmp\\Accessory.bmp", 128, 232},    // hero cells at x 96, the ten cells down to y 216
      {"bmp\\Mark.bmp", 32, 480},          // 15 cells per column
      {"bmp\\Block.bmp", 32, 480},         // 15 cells per column
      {"bmp\\Character1.bmp", 640, 480},   // 15 characters, 20 frames
      {"bmp\\StatusWindow.bmp", 640, 20},  // the bar
      {"bmp\\Title.bmp", 640, 480},
      {"bmp\\Loading.bmp", 640, 480},
      {"bmp\\Debug.bmp", 128, 160},        // 16 columns of 8 x 16, ten rows
      {"bmp\\WorldMapChip.bmp", 160, 32},  // 5 tiles per row
  };
  for (const Need& n : needs) {
    SCOPED_TRACE(n.file);
    const video::BmpImage img = Picture(n.file);
    EXPECT_GE(img.width, n.width);
    EXPECT_GE(img.height, n.height);
    EXPECT_EQ(img.bitCount, 8);
  }
  // The palette picture's top-left pixel is the transparent colour; every cell of a sheet shows its
  // own colour at its centre.
  EXPECT_EQ(Picture("bmp\\plt\\Palette.bmp").ArgbAt(0, 0), Argb(0));
  const video::BmpImage blocks = Picture("bmp\\Block.bmp");
  for (int cell : {0, 1, 14, 15, 100}) {
    EXPECT_EQ(blocks.ArgbAt((cell / 15) * 32 + 16, (cell % 15) * 32 + 16), Argb(CellColourIndex(cell))) << cell;
    EXPECT_NE(CellColourIndex(cell), 0);
  }
  const video::BmpImage chara = Picture("bmp\\Character1.bmp");
  EXPECT_EQ(chara.ArgbAt(3 * 32 + 16, 2 * 32 + 18), Argb(CellColourIndex(2)));
  EXPECT_EQ(chara.ArgbAt(3 * 32, 2 * 32), Argb(0));  // around the body: transparent
  // The "replay" word has pixels of its own in its 128 x 32 box at (0, 32).
  const video::BmpImage words = Picture("bmp\\Word.bmp");
  int lit = 0;
  for (int y = 32; y < 64; ++y)
    for (int x = 0; x < 128; ++x) lit += words.ArgbAt(x, y) != Argb(0);
  EXPECT_GT(lit, 100);
  // The banners' words and the stage number's digits keep the bottom rows of their 32-pixel cells
  // free, so that what the game draws just below a banner does not touch its word.
  const struct {
    int x, y, w;
  } banners[] = {{0, 0, 128}, {0, 32, 128}, {0, 64, 128}, {0, 96, 144}, {160, 0, 80}, {0, 128, 320}};
  for (const auto& b : banners) {
    int low = 0;
    for (int y = b.y + 28; y < b.y + 32; ++y)
      for (int x = b.x; x < b.x + b.w; ++x) low += words.ArgbAt(x, y) != Argb(0);
    EXPECT_EQ(low, 0) << "the banner at (" << b.x << ", " << b.y << ")";
  }
}

// What the demo's stages are made of, read back from the written files.
TEST_F(GameFolderTest, DemoStagesHoldWhatTheirPlayNeeds) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  auto hasCommand = [](const cCheckedVector<cFlow>& flows, int kind) {
    for (const cFlow& flow : flows)
      for (const cFlowCmd& cmd : flow.m_vCmd)
        if (cmd.m_nCategory == CMD_CATEGORY_OBJECT && cmd.m_nKind == kind) return true;
    return false;
  };
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(kDemoStagePaths[s]);
    cStageData stage;
    ASSERT_EQ(stage.Load(kDemoStagePaths[s]), 1);
    EXPECT_NE(stage.FindHero(), -1);
    int enemies = 0, shooters = 0, messages = 0, clears = 0;
    for (const cCharaData& c : stage.m_vChara) {
      if (c.m_cOperation == 0) continue;
      ++enemies;
      shooters += hasCommand(c.m_vFlow, CMD_SHOT);
      messages += hasCommand(c.m_vFlow, CMD_MESSAGE);
      clears += hasCommand(c.m_vFlow, CMD_STAGE_CLEAR);
    }
    for (const cItemData& item : stage.m_vItem)
      for (const cFlowCmd& cmd : item.m_vCmd)
        clears += cmd.m_nCategory == CMD_CATEGORY_ITEM && cmd.m_nKind == CMD_STAGE_CLEAR - kItemCmdKindOffset;
    EXPECT_GT(shooters, 0);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(clears, 1);  // one way out: the clear item, or the boss's defeat
    EXPECT_GE(stage.m_vItem.Size(), 2);  // score and heal at least
    if (s == 2) {
      EXPECT_GE(enemies, 30);
    }
    EXPECT_TRUE(GamePathIsFile(stage.m_vBackLayer.At(0).m_strPicture)) << stage.m_vBackLayer.At(0).m_strPicture;
  }

  // The boss: a flow at half HP and above, one below half, and a death flow that clears the stage.
  cStageData keep;
  ASSERT_EQ(keep.Load(kDemoStagePaths[2]), 1);
  const cCharaData* boss = nullptr;
  for (const cCharaData& c : keep.m_vChara)
    if (c.m_strName == "Keeper") boss = &c;
  ASSERT_NE(boss, nullptr);
  std::vector<int> halfOps;
  bool clearsOnDeath = false;
  for (const cFlow& flow : boss->m_vFlow) {
    for (const cCond& cond : flow.m_vCond)
      if (cond.m_nKind == COND_STATUS && cond.m_bPercent && cond.m_nValue == 50) halfOps.push_back(cond.m_nOp);
    if (flow.m_nTrigger == FLOW_TRIG_DEATH)
      for (const cFlowCmd& cmd : flow.m_vCmd) clearsOnDeath |= cmd.m_nKind == CMD_STAGE_CLEAR;
  }
  EXPECT_EQ(halfOps, (std::vector<int>{CMP_GE, CMP_LT}));
  EXPECT_TRUE(clearsOnDeath);
}

namespace {

// The palette of a variant as the 8-bit screen builds it from "bmp\\plt\\Palette.bmp": entries 16..207
// turned by 16 places a step, or one 16-entry group repeated over them.
std::vector<PALETTEENTRY> VariantPalette(int variant) {
  std::vector<PALETTEENTRY> base(256), pal(256);
  const video::BmpImage picture = Picture("bmp\\plt\\Palette.bmp");
  EXPECT_EQ(picture.colors.size(), 256u);
  for (size_t i = 0; i < picture.colors.size() && i < 256; ++i)
    base[i] = PALETTEENTRY{picture.colors[i].rgbRed, picture.colors[i].rgbGreen, picture.colors[i].rgbBlue, 0};
  if (variant <= 11) {
    DDRotatePalette(pal.data(), 16, 207, variant * 16, 1, base.data());
  } else {
    pal = base;
    for (int i = 16; i <= 207; ++i) pal[i] = base[(variant - 11) * 16 + (i - 16) % 16];
  }
  return pal;
}

}  // namespace

// Each blend table gives, for a colour drawn half over another, an entry of its own variant's palette
// nearest to their mix, and never the transparent entry 0.
TEST_F(GameFolderTest, BlendTablesMixTheColoursOfTheirPaletteVariant) {
  GameFolder demo = DemoGame();
  ASSERT_TRUE(WriteGameFolder(demo));
  for (int variant : {0, 1, 11, 12, 23}) {
    SCOPED_TRACE(variant);
    char path[32];
    std::snprintf(path, sizeof path, "bmp\\hbt\\hbt%02d.dat", variant);
    const std::vector<uint8_t> table = ReadFileBytes(ResolveHostPath(path));
    ASSERT_EQ(table.size(), 65536u);
    const std::vector<PALETTEENTRY> pal = VariantPalette(variant);
    auto distance = [&](int i, int r2, int g2, int b2) {
      const int dr = 2 * pal[i].peRed - r2, dg = 2 * pal[i].peGreen - g2, db = 2 * pal[i].peBlue - b2;
      return dr * dr + dg * dg + db * db;
    };
    int misses = 0;
    for (int dst = 0; dst < 256; dst += 5)
      for (int src = 1; src < 256; src += 7) {
        const int got = table[dst * 256 + src];
        const int r2 = pal[dst].peRed + pal[src].peRed, g2 = pal[dst].peGreen + pal[src].peGreen,
                  b2 = pal[dst].peBlue + pal[src].peBlue;
        int best = 1 << 30;
        for (int i = 1; i < 256; ++i) best = std::min(best, distance(i, r2, g2, b2));
        if (got == 0 || distance(got, r2, g2, b2) != best || table[src * 256 + dst] != got) ++misses;
      }
    EXPECT_EQ(misses, 0);
  }
}
