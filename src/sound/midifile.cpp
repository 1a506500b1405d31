#include "sound/midifile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <queue>

#include "core/log.h"
#include "platform/audio/ggs4.h"
#include "platform/audio/gmsynth.h"
#include "platform/fs/path.h"

int WriteVarLen(uint8_t* out, uint32_t value) {
  if (value > 0x0FFFFFFF) return 0;
  int n = 1;
  while (n < 4 && (value >> (7 * n)) != 0) ++n;
  for (int i = 0; i < n; ++i) {
    const uint8_t group = static_cast<uint8_t>((value >> (7 * (n - 1 - i))) & 0x7F);
    out[i] = (i < n - 1) ? static_cast<uint8_t>(group | 0x80) : group;
  }
  return n;
}

int ReadVarLen(const uint8_t* bytes, uint32_t* value, size_t avail) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (static_cast<size_t>(i) >= avail) return 0;
    v = (v << 7) | (bytes[i] & 0x7F);
    if ((bytes[i] & 0x80) == 0) {
      *value = v;
      return i + 1;
    }
  }
  return 0;
}

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool TagAt(const uint8_t* bytes, size_t size, size_t pos, const char* tag) {
  return pos <= size && size - pos >= 4 && std::memcmp(bytes + pos, tag, 4) == 0;
}

// The meta events whose length the synthesizer's file player checks, refusing the whole tune when it
// is another: the end of track, the tempo, the SMPTE offset, the time and the key signature.
constexpr struct {
  uint8_t type;
  uint32_t length;
} kMetaLengths[] = {{0x2F, 0}, {0x51, 3}, {0x54, 5}, {0x58, 4}, {0x59, 2}};

bool MetaLengthPlays(uint8_t type, uint32_t length) {
  for (const auto& m : kMetaLengths)
    if (m.type == type) return m.length == length;
  return true;
}

}  // namespace

cMidiFile::cMidiFile(const char* file) { Load(file); }

cMidiFile::~cMidiFile() = default;

void cMidiFile::Refuse(const char* reason) { ReportLogEcho("Midi %s Init %s", m_strFile.c_str(), reason); }

void cMidiFile::Load(const char* file) {
  m_strFile = file ? file : "";
  m_vImage.clear();
  std::vector<uint8_t> bytes;
  if (!ReadGameFile(m_strFile, PathOrigin::Data, &bytes, kMaxMidiFileBytes, kSmfHeaderBytes, SmfBytesToRead)) {
    if (errno == EFBIG)
      ReportFileTooLarge(m_strFile.c_str(), kMaxMidiFileBytes);
    else if (errno == EINVAL)
      RefuseHeader(bytes.data(), bytes.size());
    else
      ReportLogEcho("Midi %s Create ファイルが開けません", m_strFile.c_str());
    return;
  }
  m_vImage = Parse(bytes.data(), bytes.size());
}

bool cMidiFile::RefuseHeader(const uint8_t* bytes, size_t size) {
  switch (CheckSmfHeader(bytes, size)) {
    case SmfHeaderFault::kNone: return false;
    case SmfHeaderFault::kNoChunk: Refuse("標準MIDIでない(4)"); break;
    case SmfHeaderFault::kHeaderLength: Refuse("標準MIDIでない(6)"); break;
    case SmfHeaderFault::kFormat2: Refuse("対応フォーマットが2でない"); break;
    case SmfHeaderFault::kFormat: Refuse("対応フォーマットが0または1でない"); break;
  }
  return true;
}

std::vector<uint8_t> cMidiFile::Parse(const uint8_t* bytes, size_t size) {
  if (RefuseHeader(bytes, size)) return {};
  if (m_bFilePlayer && (bytes[12] & 0x80)) {
    Refuse("SMPTE形式の時間単位には対応していません");
    return {};
  }
  return MergeTracks(bytes, size);
}

std::vector<uint8_t> cMidiFile::ParseForFilePlayer(const char* file, const uint8_t* bytes, size_t size) {
  cMidiFile reader;
  reader.m_strFile = file ? file : "";
  reader.m_bFilePlayer = true;
  return reader.Parse(bytes, size);
}

// One event of a track, from its delta time to its last byte. Every read is bounded by the file: a
// track that runs past the end of the file, or holds a damaged length, is refused.
bool cMidiFile::NextEvent(const uint8_t* bytes, size_t size, Track& track) {
  size_t pos = track.pos;
  uint32_t delta = 0;
  const int dl = ReadVarLen(bytes + pos, &delta, size - pos);
  if (dl == 0) {
    Refuse(pos >= size ? "トラックが途中で切れています" : "可変長の値が不正です");
    return false;
  }
  pos += dl;
  track.time += delta;
  if (pos >= size) {
    Refuse("トラックが途中で切れています");
    return false;
  }
  uint8_t status = bytes[pos];
  if (status & 0x80)
    ++pos;
  else
    status = track.running;
  if (status == 0) {
    Refuse("ステータスがありません");
    return false;
  }
  track.running = status;
  size_t length;
  if (m_bFilePlayer && status > 0xF0 && status < 0xFF) {
    // The synthesizer's file player takes no other system message in a file, not even an escape
    // (F7): it would refuse the whole tune.
    char reason[64];
    std::snprintf(reason, sizeof reason, "ステータス%02Xには対応していません", status);
    Refuse(reason);
    return false;
  }
  if (status >= 0xC0 && status <= 0xDF) {
    length = 1;
  } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
    const size_t typeBytes = status == 0xFF ? 1 : 0;
    if (status == 0xFF && size - pos >= 2 && bytes[pos] == 0x2F && bytes[pos + 1] == 0x00) {
      track.pos = pos + 2;
      track.ended = true;
      return true;
    }
    if (size - pos < typeBytes) {
      Refuse("トラックが途中で切れています");
      return false;
    }
    uint32_t value = 0;
    const int ql = ReadVarLen(bytes + pos + typeBytes, &value, size - pos - typeBytes);
    if (ql == 0) {
      Refuse(pos + typeBytes >= size ? "トラックが途中で切れています" : "可変長の値が不正です");
      return false;
    }
    if (m_bFilePlayer && status == 0xFF && !MetaLengthPlays(bytes[pos], value)) {
      char reason[64];
      std::snprintf(reason, sizeof reason, "メタイベント%02Xの長さが不正です", bytes[pos]);
      Refuse(reason);
      return false;
    }
    length = typeBytes + ql + static_cast<size_t>(value);
  } else {
    length = 2;
  }
  if (size - pos < length) {
    Refuse("トラックが途中で切れています");
    return false;
  }
  track.status = status;
  track.deltaBytes = dl;
  track.data = pos;
  track.length = length;
  track.pos = pos + length;
  return true;
}

// The tracks follow one another: a track ends at its end-of-track event, and the next "MTrk" is taken
// right after it. When something else stands there (padding, or a chunk of another kind), the chunk
// lengths locate the next "MTrk". A track without an end of track is refused.
bool cMidiFile::ReadTracks(const uint8_t* bytes, size_t size, std::vector<Track>& tracks, size_t* events,
                           size_t* bound, int64_t* maxTime) {
  const unsigned n = Be16(bytes + 10);
  if (n == 0) {
    Refuse("トラックがありません");
    return false;
  }
  *events = 0;
  *bound = kImageHeader;
  *maxTime = 0;
  size_t pos = 14;
  for (unsigned t = 0; t < n; ++t) {
    if (t > 0 && !TagAt(bytes, size, pos, "MTrk")) {
      // Find the next track chunk by the chunk lengths, from the chunk that just ended.
      bool found = false;
      size_t scan = pos;
      while (scan <= size && size - scan >= 8) {
        if (TagAt(bytes, size, scan, "MTrk")) {
          found = true;
          break;
        }
        scan += 8 + static_cast<size_t>(Be32(bytes + scan + 4));
      }
      if (!found) {
        Refuse("トラックが足りません");
        return false;
      }
      pos = scan;
    }
    if (size - pos < 8) {
      Refuse("トラックが途中で切れています");
      return false;
    }
    const size_t chunkEnd = pos + 8 + static_cast<size_t>(Be32(bytes + pos + 4));
    Track track;
    track.start = track.pos = pos + 8;
    for (;;) {
      if (!NextEvent(bytes, size, track)) return false;
      if (track.ended) break;
      ++*events;
      // In the image an event has its status written out, and a delta time no longer than its own:
      // it follows the event before it in its track, at that time or later.
      *bound += track.deltaBytes + 1 + track.length;
    }
    pos = track.pos;
    if (track.time > *maxTime) *maxTime = track.time;
    tracks.push_back(track);
    // Where the bytes after the end of track are not the next track, its chunk length says where
    // the next chunk starts.
    if (t + 1 < n && !TagAt(bytes, size, pos, "MTrk") && chunkEnd > pos && chunkEnd <= size) pos = chunkEnd;
  }
  *bound += 4 + 3;  // the one end of track
  return true;
}

std::vector<uint8_t> cMidiFile::WriteImage(const uint8_t* bytes, size_t size, std::vector<Track>& tracks,
                                           size_t bound, int64_t maxTime) {
  // With room for the synthesizer's file player to take the image into its form where it lies.
  std::vector<uint8_t> image;
  image.reserve(bound + gmsynth::kPlayerFormGrowth);
  image.resize(bound);
  std::memcpy(image.data(), "MThd\0\0\0\6\0\0\0\1", 12);
  image[12] = bytes[12];
  image[13] = bytes[13];
  std::memcpy(image.data() + 14, "MTrk", 4);
  size_t out = kImageHeader;
  int64_t previous = 0;
  const auto writeDelta = [&](int64_t time) {
    const int64_t delta = time - previous;
    previous = time;
    const int dl = WriteVarLen(image.data() + out, static_cast<uint32_t>(delta > 0x0FFFFFFF ? 0x10000000 : delta));
    out += dl;
    if (dl == 0) Refuse("可変長の値が不正です");
    return dl != 0;
  };
  // A heap of (time, track) over each track's next event: among equal times the lower track goes
  // first, and within a track the events keep their order.
  using Head = std::pair<int64_t, size_t>;
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  const auto advance = [&](size_t t) {
    Track& track = tracks[t];
    if (!NextEvent(bytes, size, track)) return false;
    if (!track.ended) heads.push({track.time, t});
    return true;
  };
  for (size_t t = 0; t < tracks.size(); ++t) {
    tracks[t].pos = tracks[t].start;
    tracks[t].time = 0;
    tracks[t].running = 0;
    tracks[t].ended = false;
    if (!advance(t)) return {};
  }
  while (!heads.empty()) {
    const size_t t = heads.top().second;
    heads.pop();
    const Track& e = tracks[t];
    if (!writeDelta(e.time)) return {};
    image[out++] = e.status;
    std::memcpy(image.data() + out, bytes + e.data, e.length);
    out += e.length;
    if (!advance(t)) return {};
  }
  if (!writeDelta(maxTime)) return {};
  image[out++] = 0xFF;
  image[out++] = 0x2F;
  image[out++] = 0x00;
  image.resize(out);
  const uint32_t trackLength = static_cast<uint32_t>(out - kImageHeader);
  for (int i = 0; i < 4; ++i) image[18 + i] = static_cast<uint8_t>(trackLength >> (24 - 8 * i));
  return image;
}

// The tracks are read twice from the file's bytes, once to check them and once to merge them, so that
// nothing is kept for each event but the image's own bytes.
std::vector<uint8_t> cMidiFile::MergeTracks(const uint8_t* bytes, size_t size) {
  std::vector<Track> tracks;
  size_t events = 0, bound = 0;
  int64_t maxTime = 0;
  if (!ReadTracks(bytes, size, tracks, &events, &bound, &maxTime)) return {};
  if (events > kMaxEvents) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "イベントが多すぎます（%zu 個まで）", kMaxEvents);
    Refuse(reason);
    return {};
  }
  if (m_bFilePlayer && maxTime > gmsynth::kLongestTune) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "曲が長すぎます（%lld ティックまで）", static_cast<long long>(gmsynth::kLongestTune));
    Refuse(reason);
    return {};
  }
  return WriteImage(bytes, size, tracks, bound, maxTime);
}
