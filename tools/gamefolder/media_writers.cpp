/*
 * Builds RIFF/WAVE and Standard MIDI File images in memory as byte vectors. WaveBytes packs the
 * "fmt " fields, places the chunks in the order the spec asks and wraps them in one "RIFF" chunk.
 * SmfWriter keeps every chunk body in order in chunks_ and the indices of track chunks in
 * trackChunks_. Events go into the track most recently started by Track, so Track must come before
 * any event. Bytes adds the "MTrk" headers only when it writes the file.
 */
#include "gamefolder/media_writers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Little-endian: 0x12345678 gives 78 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
// A claimed value of 0 or more replaces the real length in the header, so a file can state a wrong
// size. The pad byte for an odd body is not counted in the length.
void PutChunk(std::vector<uint8_t>& b, const char* tag, const std::vector<uint8_t>& body, int64_t claimed = -1) {
  PutTag(b, tag);
  Put32(b, static_cast<uint32_t>(claimed < 0 ? body.size() : claimed));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
// Big-endian, as MIDI header fields and chunk lengths are.
void PutBe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

std::vector<uint8_t> WaveBytes(const WaveSpec& s, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> fmt;
  Put16(fmt, s.tag);
  Put16(fmt, s.channels);
  Put32(fmt, s.rate);
  // For 2 channels of 16 bits, align is 2 × 16 / 8 = 4, and at 22050 Hz the byte rate is 88200.
  const uint16_t align = static_cast<uint16_t>(s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8);
  Put32(fmt, s.rate * align);
  Put16(fmt, align);
  Put16(fmt, s.bits);
  if (s.fmtSize >= 18) Put16(fmt, s.cbSize);
  // Zero-fills up to fmtSize; a size below the fields already written cuts off the trailing ones.
  fmt.resize(s.fmtSize, 0);
  std::vector<uint8_t> body;
  PutTag(body, s.waveForm ? "WAVE" : "AVI ");
  if (!s.extraChunkBeforeFmt.empty()) PutChunk(body, "LIST", s.extraChunkBeforeFmt);
  if (s.dataBeforeFmt) PutChunk(body, "data", pcm, s.dataSizeClaimed);
  PutChunk(body, "fmt ", fmt);
  if (!s.dataBeforeFmt) PutChunk(body, "data", pcm, s.dataSizeClaimed);
  std::vector<uint8_t> file;
  PutChunk(file, "RIFF", body);
  return file;
}

// Seven bits per byte, most significant group first, with the high bit set on all but the last.
// For 200 the groups are 0x48 and 0x01, written as 0x81 0x48. Zero gives one 0x00 byte.
void AppendVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v && n < 5);
  while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

// The recorded index tells Bytes which chunk gets an "MTrk" header.
SmfWriter& SmfWriter::Track() {
  trackChunks_.push_back(chunks_.size());
  chunks_.push_back({});
  return *this;
}

SmfWriter& SmfWriter::Ev(uint32_t delta, std::vector<uint8_t> bytes) {
  std::vector<uint8_t>& t = chunks_[trackChunks_.back()];
  AppendVarLen(t, delta);
  t.insert(t.end(), bytes.begin(), bytes.end());
  return *this;
}

// Only the low 24 bits of the microseconds per quarter note are written.
SmfWriter& SmfWriter::Tempo(uint32_t delta, uint32_t us) {
  return Ev(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

SmfWriter& SmfWriter::SysEx(uint32_t delta, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> e{0xF0};
  AppendVarLen(e, static_cast<uint32_t>(data.size()));
  e.insert(e.end(), data.begin(), data.end());
  return Ev(delta, e);
}

SmfWriter& SmfWriter::Meta(uint32_t delta, uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> e{0xFF, type};
  AppendVarLen(e, static_cast<uint32_t>(data.size()));
  e.insert(e.end(), data.begin(), data.end());
  return Ev(delta, e);
}

SmfWriter& SmfWriter::Pad(size_t n) {
  chunks_[trackChunks_.back()].insert(chunks_[trackChunks_.back()].end(), n, 0);
  return *this;
}

// The tag is padded with spaces or cut to four characters, and the body is n bytes of 0x55. The
// chunk is not in trackChunks_, so it is written without an "MTrk" header and left out of the
// track count.
SmfWriter& SmfWriter::AlienChunk(const std::string& tag, size_t n) {
  std::vector<uint8_t> c(tag.begin(), tag.end());
  c.resize(4, ' ');
  PutBe32(c, static_cast<uint32_t>(n));
  c.insert(c.end(), n, 0x55);
  chunks_.push_back(c);
  return *this;
}

std::vector<uint8_t> SmfWriter::Bytes() const {
  std::vector<uint8_t> b;
  PutTag(b, "MThd");
  PutBe32(b, 6);
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(format_));
  // The track count counts only Track chunks.
  b.push_back(static_cast<uint8_t>(trackChunks_.size() >> 8));
  b.push_back(static_cast<uint8_t>(trackChunks_.size()));
  b.push_back(static_cast<uint8_t>(division_ >> 8));
  b.push_back(static_cast<uint8_t>(division_));
  size_t next = 0;
  // Track indices rise in order, so next only moves forward and each track gets its header once.
  for (size_t i = 0; i < chunks_.size(); ++i) {
    if (next < trackChunks_.size() && trackChunks_[next] == i) {
      PutTag(b, "MTrk");
      PutBe32(b, static_cast<uint32_t>(chunks_[i].size()));
      ++next;
    }
    b.insert(b.end(), chunks_[i].begin(), chunks_[i].end());
  }
  return b;
}
