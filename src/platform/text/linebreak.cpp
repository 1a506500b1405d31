/*
 * Breaks UTF-8 text into lines by splitting it into characters, measuring each growing line with
 * the caller's `measure`, and breaking at the last place `MayBreakBetween` allows. `Characters`
 * and `JoinChars` convert between the byte string and the character list, and every rule about
 * where a break may go lives in `MayBreakBetween`.
 */
#include "platform/text/linebreak.h"

#include <vector>

namespace {

// The text's characters, each as its UTF-8 bytes.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte alone, so a lead of 0xE3 takes 3 bytes. A stray
    // continuation byte counts as a 2-byte lead, and `substr` clips a cut-off character at the
    // end.
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    chars.push_back(utf8.substr(i, len));
    i += len;
  }
  return chars;
}

bool MayBreakBetween(const std::string& before, const std::string& after) {
  static const char* const kNoLineStart[] = {"、", "。", "」", "』", "）", "，", "．", "！", "？", "ー",
                                             "っ", "ゃ", "ゅ", "ょ", "ッ", "ャ", "ュ", "ョ", ")",  ",",
                                             ".",  "!",  "?",  ":",  ";"};
  static const char* const kNoLineEnd[] = {"「", "『", "（", "(", "\""};
  for (const char* p : kNoLineStart)
    if (after == p) return false;
  for (const char* p : kNoLineEnd)
    if (before == p) return false;
  if (after == " ") return false;
  if (before == " ") return true;
  // Two ASCII characters in a row never break, so "System.ini" stays whole.
  const bool latinBefore = static_cast<unsigned char>(before[0]) < 0x80;
  const bool latinAfter = static_cast<unsigned char>(after[0]) < 0x80;
  return !(latinBefore && latinAfter);
}

std::string JoinChars(const std::vector<std::string>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t k = from; k < to; ++k) out += chars[k];
  return out;
}

}  // namespace

std::string BreakLines(const std::string& utf8, float width, const std::function<float(const std::string&)>& measure) {
  const std::vector<std::string> chars = Characters(utf8);
  std::string out;
  size_t start = 0;  // the current line's first character
  size_t breakAt = 0;  // the last place the line may break before, 0 for none
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == "\n") {
      out += JoinChars(chars, start, i + 1);
      start = i + 1;
      breakAt = 0;
      continue;
    }
    if (i > start && MayBreakBetween(chars[i - 1], chars[i])) breakAt = i;
    // A line's first character always stays, even when it alone is too wide, so every line holds
    // at least one character.
    if (i == start || measure(JoinChars(chars, start, i + 1)) <= width) continue;
    // When no break was allowed since `start`, the line breaks before the character that does not
    // fit. For example, with width for "ab", "abc" becomes "ab\n" and "c" starts the next line.
    const size_t at = breakAt > start ? breakAt : i;
    size_t end = at;
    while (end > start && chars[end - 1] == " ") --end;
    out += JoinChars(chars, start, end) + "\n";
    start = at;
    while (start < i && chars[start] == " ") ++start;
    breakAt = 0;
  }
  return out + JoinChars(chars, start, chars.size());
}
