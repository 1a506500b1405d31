#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/fontface.h"
#include "support/tempdir.h"

namespace {

// Every covered pixel of a drawn text.
struct Collect final : text::SpanSink {
  struct Pixel {
    int x, y;
    uint8_t coverage;
  };
  std::vector<Pixel> pixels;
  // Called with a run of count coverage values starting at (x, y). Zeros are dropped, so a run 0,
  // 128, 255 at x 4 keeps (5, y, 128) and (6, y, 255).
  void Span(int x, int y, const uint8_t* coverage, int count) override {
    for (int i = 0; i < count; ++i)
      if (coverage[i]) pixels.push_back({x + i, y, coverage[i]});
  }
};

}  // namespace

// Each case gives the bytes, how many are readable, the code point expected and how many bytes are
// consumed. A lone lead byte, at the end or before a newline, consumes only itself and yields 0,
// so the newline after it is still read.
TEST(FontFace, CodePage932Decoding) {
  struct Case {
    const char* bytes;
    size_t n;
    uint32_t cp;
    int used;
  } cases[] = {
      {"A", 1, 'A', 1},          {"あ", 2, 0x3042, 2},      {"漢", 2, 0x6F22, 2},
      {"\xB1", 1, 0xFF71, 1},    {"\x82", 1, 0, 1},          {"\x82\n", 2, 0, 1},  // a lone lead byte draws nothing
      {"\x80", 1, 0, 1},         {"\xA0", 1, 0, 1},          {"\xFD", 1, 0, 1},
      {"\n", 1, 0, 1},           {"\x85\x40", 2, 0, 2},  // a pair without a character
  };
  // Two-byte characters are converted on first use: the second pass reads what the first kept.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      int used = 0;
      EXPECT_EQ(text::DecodeCp932(reinterpret_cast<const unsigned char*>(c.bytes), c.n, &used), c.cp) << c.bytes;
      EXPECT_EQ(used, c.used) << c.bytes;
    }
  }
}

TEST(FontFace, FaceNamesMapToTheIpaFamilies) {
  struct Case {
    const char* name;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"},   {"HGｺﾞｼｯｸM", "IPAGothic"},     {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"MS UI Gothic", "IPAPGothic"},   {"メイリオ", "IPAPGothic"},    {"HGPｺﾞｼｯｸE", "IPAPGothic"},
      {"HGSｺﾞｼｯｸM", "IPAPGothic"},      {"ＭＳ 明朝", "IPAMincho"},     {"HG明朝B", "IPAMincho"},
      {"HG教科書体", "IPAMincho"},      {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"HGS明朝E", "IPAPMincho"},
      {"Courier New", "IPAGothic"},     {"Lucida Console", "IPAGothic"}, {"Arial", "IPAPGothic"},
      {"", "IPAPGothic"},               {"no such face", "IPAPGothic"}, {"TestFont", "TestFont"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::MapFaceName(c.name), c.family) << c.name;
}

// At height 16 the built-in face gives Latin characters 8 columns and two-byte characters 16.
// Measuring the five bytes A, あ, a blank and a lone lead byte sums 8 + 16 + 8, with the lone byte
// adding nothing.
TEST(FontFace, TheTestFaceIsTheSameInBothRenderings) {
  auto face = text::OpenFace(text::kTestFaceName, 16, 0);
  ASSERT_TRUE(face->BuiltIn());
  EXPECT_EQ(face->Advance('A'), 8);
  EXPECT_EQ(face->Advance(0x6F22), 16);
  EXPECT_EQ(face->Measure("Aあ \x82", 5), 8 + 16 + 8);
  Collect mono, coverage;
  face->Draw("A漢", 3, 0, 0, text::Rendering::Mono, mono);
  face->Draw("A漢", 3, 0, 0, text::Rendering::Coverage, coverage);
  // Both renderings must cover exactly the same pixels in the same order, and mono marks each one
  // full.
  ASSERT_EQ(mono.pixels.size(), coverage.pixels.size());
  for (size_t i = 0; i < mono.pixels.size(); ++i) {
    EXPECT_EQ(mono.pixels[i].coverage, 255);
    EXPECT_EQ(mono.pixels[i].x, coverage.pixels[i].x);
    EXPECT_EQ(mono.pixels[i].y, coverage.pixels[i].y);
  }
}

// For heights 9, 16 and 30, a full-width advance lies between 80 and 100 percent of the height (24
// to 30 at height 30). A half-width advance lies within a pixel of half that, and the baseline
// sits in the lower half of the cell.
TEST(FontFace, IpaGothicGlyphsSitInsideTheirCells) {
  for (int height : {9, 16, 30}) {
    SCOPED_TRACE(height);
    auto face = text::OpenFace("ＭＳ ゴシック", height, 0);
    ASSERT_EQ(face->Family(), "IPAGothic") << "fonts-ipafont-gothic is installed by scripts/setup.sh";
    EXPECT_EQ(face->CellHeight(), height);
    // The em is the cell height without the face's leading: full width one em, half width half of it.
    const int full = face->Advance(0x6F22);
    EXPECT_LE(full, height);
    EXPECT_GE(full, height * 8 / 10);
    EXPECT_NEAR(face->Advance('a'), full / 2.0, 1.0);
    EXPECT_GT(face->Baseline(), height / 2);
    EXPECT_LE(face->Baseline(), height);
    for (const char* ch : {"あ", "漢", "Ａ", "a"}) {
      SCOPED_TRACE(ch);
      for (auto rendering : {text::Rendering::Mono, text::Rendering::Coverage}) {
        Collect c;
        // Draw returns the advance, and every pixel must fall between the origin and that advance
        // across, and within the cell height down.
        int advance = face->Draw(ch, std::char_traits<char>::length(ch), 0, 0, rendering, c);
        EXPECT_FALSE(c.pixels.empty());
        for (const auto& p : c.pixels) {
          EXPECT_GE(p.x, 0);
          EXPECT_LT(p.x, advance);
          EXPECT_GE(p.y, 0);
          EXPECT_LT(p.y, height);
          if (rendering == text::Rendering::Mono) {
            EXPECT_EQ(p.coverage, 255);
          }
        }
      }
    }
  }
  // A width scales the face horizontally to that average character width.
  auto narrow = text::OpenFace("ＭＳ ゴシック", 16, 4), wide = text::OpenFace("ＭＳ ゴシック", 16, 16);
  // Width 4 against width 16 at the same height narrows the glyph without changing the cell
  // height.
  EXPECT_LT(narrow->Advance(0x6F22), wide->Advance(0x6F22));
  EXPECT_EQ(narrow->CellHeight(), 16);
}

class FontFallback : public TempDirTest {};

// The configuration written names only a cache folder, so fontconfig offers no fonts and the named
// face falls back to the built-in one. Its notice names the package to install, is taken once, and
// is not raised again for the same family at another height.
TEST_F(FontFallback, WithoutAnyFontTheBuiltInFaceStandsIn) {
  const char* old = std::getenv("FONTCONFIG_FILE");
  std::string saved = old ? old : "";
  std::string conf = dir_ + "/empty-fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                         "<fontconfig><cachedir>" << dir_ << "/cache</cachedir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  text::test::ReloadFonts();
  auto face = text::OpenFace("ＭＳ ゴシック", 16, 0);
  EXPECT_TRUE(face->BuiltIn());
  EXPECT_EQ(face->Advance('A'), 8);
  std::string notice = text::TakeMissingFaceNotice();
  EXPECT_NE(notice.find("fonts-ipafont-gothic"), std::string::npos) << notice;
  EXPECT_EQ(text::TakeMissingFaceNotice(), "");
  text::OpenFace("ＭＳ ゴシック", 20, 0);
  EXPECT_EQ(text::TakeMissingFaceNotice(), "");  // once per family
  // Restores the variable exactly, unsetting it if it was absent, before reloading so the real
  // face is found again.
  if (old) {
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  } else {
    unsetenv("FONTCONFIG_FILE");
  }
  text::test::ReloadFonts();
  EXPECT_FALSE(text::OpenFace("ＭＳ ゴシック", 16, 0)->BuiltIn());
}

// The IPA families are opened from their packages' files without fontconfig; fontconfig's own choice
// (the system configuration named in the environment) must draw the same glyphs.
TEST(FontFace, PackagedFilesDrawAsFontconfigsChoice) {
  struct Drawn {
    std::string family;
    int advance;
    std::vector<Collect::Pixel> pixels;
  };
  // Draws the same text in four faces and both renderings, always in the same order, so
  // packaged[i] and matched[i] are the same face and rendering.
  auto drawAll = [] {
    std::vector<Drawn> out;
    for (const char* name : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝"}) {
      auto face = text::OpenFace(name, 16, 0);
      for (auto rendering : {text::Rendering::Mono, text::Rendering::Coverage}) {
        Collect c;
        int advance = face->Draw("Aあ漢ｱ", 7, 0, 0, rendering, c);
        out.push_back({face->Family(), advance, c.pixels});
      }
    }
    return out;
  };
  const std::vector<Drawn> packaged = drawAll();
  const char* old = std::getenv("FONTCONFIG_FILE");
  const std::string saved = old ? old : "";
  // Naming the system configuration makes the faces come from fontconfig's match rather than the
  // packaged files.
  setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1);
  text::test::ReloadFonts();
  const std::vector<Drawn> matched = drawAll();
  if (old) {
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  } else {
    unsetenv("FONTCONFIG_FILE");
  }
  text::test::ReloadFonts();
  ASSERT_EQ(packaged.size(), matched.size());
  for (size_t i = 0; i < packaged.size(); ++i) {
    SCOPED_TRACE(packaged[i].family);
    EXPECT_EQ(packaged[i].family, matched[i].family);
    EXPECT_EQ(packaged[i].advance, matched[i].advance);
    ASSERT_EQ(packaged[i].pixels.size(), matched[i].pixels.size());
    // A non-empty drawing keeps the pixel comparison from passing vacuously.
    ASSERT_FALSE(packaged[i].pixels.empty());
    for (size_t k = 0; k < packaged[i].pixels.size(); ++k) {
      EXPECT_EQ(packaged[i].pixels[k].x, matched[i].pixels[k].x);
      EXPECT_EQ(packaged[i].pixels[k].y, matched[i].pixels[k].y);
      EXPECT_EQ(packaged[i].pixels[k].coverage, matched[i].pixels[k].coverage);
    }
  }
}

// Sizes of one face file share the opened file: each draws what it draws when opened alone, also when
// their glyphs are made in turns.
TEST(FontFace, SizesOfOneFileDrawAsEachAlone) {
  struct Size {
    int height, width;
  };
  // Two entries share height 16 with different widths, so sharing the file must not mix their
  // scaling.
  const Size sizes[] = {{12, 0}, {16, 0}, {16, 6}, {24, 0}};
  const char* const texts[] = {"漢", "Ag", "あ", "ｱ"};
  auto draw = [&](const text::Face& face, const char* t, text::Rendering rendering) {
    Collect c;
    face.Draw(t, std::char_traits<char>::length(t), 0, 0, rendering, c);
    return c.pixels;
  };
  auto same = [](const std::vector<Collect::Pixel>& a, const std::vector<Collect::Pixel>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].coverage != b[i].coverage) return false;
    return true;
  };
  // Alone: [size][text][rendering].
  std::vector<std::vector<std::vector<Collect::Pixel>>> alone;
  // Reloading before each size opens it with no other size of the file open, giving the reference
  // drawing.
  for (const Size& size : sizes) {
    text::test::ReloadFonts();
    auto face = text::OpenFace("ＭＳ ゴシック", size.height, size.width);
    ASSERT_EQ(face->Family(), "IPAGothic");
    alone.emplace_back();
    for (const char* t : texts)
      for (auto rendering : {text::Rendering::Mono, text::Rendering::Coverage})
        alone.back().push_back(draw(*face, t, rendering));
  }
  text::test::ReloadFonts();
  std::vector<std::shared_ptr<const text::Face>> faces;
  for (const Size& size : sizes) faces.push_back(text::OpenFace("ＭＳ ゴシック", size.height, size.width));
  for (size_t t = 0; t < std::size(texts); ++t) {
    for (size_t r = 0; r < 2; ++r) {
      for (size_t k = 0; k < faces.size(); ++k) {
        const auto rendering = r == 0 ? text::Rendering::Mono : text::Rendering::Coverage;
        // alone was filled text by text, mono then coverage, so text t with rendering r sits at t
        // * 2 + r. The innermost loop over faces makes the sizes draw their glyphs in turns.
        EXPECT_TRUE(same(draw(*faces[k], texts[t], rendering), alone[k][t * 2 + r]))
            << "height " << sizes[k].height << " width " << sizes[k].width << " text " << texts[t];
      }
    }
  }
}
