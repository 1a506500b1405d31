/*
 * Checks that BreakLines wraps UTF-8 text at blanks and between Japanese characters, keeps a
 * quoted file name and closing punctuation attached, cuts unbroken runs at the width, and keeps
 * existing breaks.
 */
#include "platform/text/linebreak.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp932.h"

namespace {

// A line's width in columns: one for a Latin character, two for any other.
float Columns(const std::string& utf8) {
  // Counts per byte: ASCII counts 1, a UTF-8 lead byte 2, and continuation bytes nothing, so あ
  // (three bytes) counts 2.
  float width = 0;
  for (unsigned char b : utf8)
    if (b < 0x80) width += 1;
    else if (b >= 0xC0) width += 2;
  return width;
}

TEST(BreakLines, BreaksBetweenWordsAndJapaneseCharactersButNeverInsideAName) {
  const struct {
    const char* what;
    const char* text;  // code page 932, as the game's texts
    float width;
    const char* expect;
  } cases[] = {
      {"the start-up note keeps the file name whole", "詳細な設定は環境設定ファイル「System.ini」で行って下さい。", 40,
       "詳細な設定は環境設定ファイル\n「System.ini」で行って下さい。"},
      {"its English text breaks at blanks", "Configure the detail settings at \"System.ini\".", 36,
       "Configure the detail settings at\n\"System.ini\"."},
      {"closing punctuation stays on its line", "あいうえお。かきくけこ", 10, "あいうえ\nお。かきく\nけこ"},
      {"a run without a break is cut at the width", "abcdefghij", 4, "abcd\nefgh\nij"},
      {"breaks in the text are kept", "ab\ncd ef", 4, "ab\ncd\nef"},
      {"a text that fits is left alone", "Direct3D", 8, "Direct3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides pass through Cp932ToUtf8. For example, at width 10 お moves to the second line
    // with 。, because 。 may not start a line.
    EXPECT_EQ(BreakLines(Cp932ToUtf8(c.text), c.width, &Columns), Cp932ToUtf8(c.expect));
  }
}

}  // namespace
