#include "platform/text/cp932.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion descriptor per direction and thread, opened on first use: opening one costs far
// more than converting a file name.
class cConverter {
 public:
  cConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~cConverter() {
    if (m_cd != (iconv_t)-1) iconv_close(m_cd);
  }
  cConverter(const cConverter&) = delete;
  cConverter& operator=(const cConverter&) = delete;
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// Both encodings hold the 128 ASCII codes as the same single bytes.
bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Convert(const cConverter& converter, const std::string& text) {
  if (IsAscii(text)) return text;
  iconv_t cd = converter.Get();
  if (cd == (iconv_t)-1) return text;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  std::string out;
  out.reserve(text.size() * 2);
  char buf[1024];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof(buf);
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, o - buf);
    if (r == (size_t)-1) {
      if (errno == E2BIG) continue;
      // An invalid or incomplete sequence: replace one byte and go on.
      out.push_back('?');
      ++in;
      --inLeft;
    }
  }
  char* o = buf;
  size_t oLeft = sizeof(buf);
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, o - buf);
  return out;
}

// The length of the UTF-8 character of two to four bytes at text[i]; 0 when none starts there.
size_t Utf8CharAt(const std::string& text, size_t i) {
  auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned b = at(i);
  size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the second byte's range: no overlong forms, no surrogates
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

std::string FromCp932(const std::string& text) {
  thread_local const cConverter converter("UTF-8", "CP932");
  return Convert(converter, text);
}

}  // namespace

std::string MixedCp932ToUtf8(const std::string& text) {
  std::string out, run;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8CharAt(text, i);
    if (n == 0) {
      run.push_back(text[i++]);
      continue;
    }
    out += FromCp932(run);
    run.clear();
    out.append(text, i, n);
    i += n;
  }
  return out + FromCp932(run);
}

std::string Cp932ToUtf8(const std::string& text) {
#ifdef PLAYER_UTF8_LITERALS
  return MixedCp932ToUtf8(text);
#else
  return FromCp932(text);
#endif
}

std::string Utf8ToCp932(const std::string& text) {
  thread_local const cConverter converter("CP932", "UTF-8");
  return Convert(converter, text);
}
