#include "platform/audio/vox.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/fs/path.h"

namespace {

std::atomic<int> g_live{0};

// An Ogg file starts with the header of a page that begins a stream: "OggS", version 0 and the
// first-page flag. Which streams it holds the pages tell.
constexpr size_t kPageHeaderBytes = 27;

bool IsOggStart(const std::vector<uint8_t>& head) {
  return head.size() >= kPageHeaderBytes && std::memcmp(head.data(), "OggS", 4) == 0 && head[4] == 0 &&
         (head[5] & 0x02) != 0;
}

// The pages of the file's bytes from an offset on, through the Ogg library's page sync, which checks
// each page's checksum and steps over bytes that are no page. Fed a few kilobytes at a time: it holds
// no more than a page beside them.
class PageWalk {
 public:
  PageWalk(const std::vector<uint8_t>& bytes, size_t end) : bytes_(bytes), end_(end) { ogg_sync_init(&sync_); }
  ~PageWalk() { ogg_sync_clear(&sync_); }
  PageWalk(const PageWalk&) = delete;
  PageWalk& operator=(const PageWalk&) = delete;

  void Seek(size_t offset) {
    ogg_sync_reset(&sync_);
    fed_ = at_ = std::min(offset, end_);
  }
  // The next page and the offset where it starts; false at the end. `stepped` counts the bytes passed.
  bool Next(ogg_page* page, size_t* offset, size_t* stepped) {
    for (;;) {
      const long n = ogg_sync_pageseek(&sync_, page);
      if (n != 0) {
        const size_t length = static_cast<size_t>(n > 0 ? n : -n);
        *stepped += length;
        if (n > 0) {
          *offset = at_;
          at_ += length;
          return true;
        }
        at_ += length;
        continue;
      }
      if (fed_ >= end_) return false;
      const size_t chunk = std::min(kChunk, end_ - fed_);
      char* dst = ogg_sync_buffer(&sync_, static_cast<long>(chunk));
      if (!dst) return false;
      std::memcpy(dst, bytes_.data() + fed_, chunk);
      ogg_sync_wrote(&sync_, static_cast<long>(chunk));
      fed_ += chunk;
    }
  }
  size_t At() const { return at_; }

 private:
  static constexpr size_t kChunk = 4096;
  const std::vector<uint8_t>& bytes_;
  const size_t end_;
  ogg_sync_state sync_;
  size_t fed_ = 0, at_ = 0;
};

// How many packets end on a page: its lacing values below 255.
int PacketsEnding(const ogg_page& page) {
  const int segments = page.header[26];
  int n = 0;
  for (int i = 0; i < segments; ++i) n += page.header[27 + i] < 255;
  return n;
}

// The first packet of a page that begins a stream, as a fresh stream of its serial number gives it:
// whether that is the identification header of a Vorbis stream.
bool BeginsVorbis(ogg_page* page) {
  ogg_stream_state s;
  ogg_stream_init(&s, ogg_page_serialno(page));
  ogg_packet op;
  const bool vorbis = ogg_stream_pagein(&s, page) == 0 && ogg_stream_packetout(&s, &op) == 1 &&
                      vorbis_synthesis_idheader(&op) == 1;
  ogg_stream_clear(&s);
  return vorbis;
}

// A logical Vorbis stream of the file (a link: a chained file plays its links one after the other),
// where its three header packets lie. Its comment (tags, pictures: any size) is never read: playing
// needs the identification header and the setup header only.
struct Link {
  static constexpr size_t kNone = ~size_t{0};
  uint32_t serial = 0;
  size_t idPage = kNone;     // its first page, which begins with the identification header
  size_t setupPage = kNone;  // the page on which its comment ends: its setup header follows there
  size_t audioPage = kNone;  // the page on which its setup header ends: its sound follows there
};

// Finds the links of a file, in one walk over its pages. A link is the first Vorbis stream of a
// group of pages that begin streams; one whose headers do not all come is left out. The end of the
// last page comes in `dataEnd`: what follows it (a download padded out, an archive's tail) is never
// walked again.
std::vector<Link> FindLinks(const std::vector<uint8_t>& bytes, size_t* dataEnd) {
  std::vector<Link> links;
  PageWalk walk(bytes, bytes.size());
  ogg_page page;
  size_t offset = 0, stepped = 0;
  bool inData = true;      // past the pages that begin streams: a page that begins one starts a group
  bool groupVorbis = false;
  bool reading = false;    // the headers of the group's link are still coming
  int packets = 0;         // the packets of that link's stream ended so far
  *dataEnd = 0;
  const auto count = [&](Link& link) {
    packets += PacketsEnding(page);
    if (link.setupPage == Link::kNone && packets >= 2) link.setupPage = offset;
    if (packets >= 3) {
      link.audioPage = offset;
      reading = false;
    }
  };
  while (walk.Next(&page, &offset, &stepped)) {
    *dataEnd = walk.At();
    const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(&page));
    if (ogg_page_bos(&page)) {
      if (inData) {
        inData = false;
        groupVorbis = reading = false;
      }
      if (!groupVorbis && BeginsVorbis(&page)) {
        groupVorbis = reading = true;
        packets = 0;
        links.push_back(Link{serial, offset, Link::kNone, Link::kNone});
        count(links.back());
      }
      continue;
    }
    inData = true;
    if (reading && serial == links.back().serial) count(links.back());
  }
  links.erase(std::remove_if(links.begin(), links.end(), [](const Link& l) { return l.audioPage == Link::kNone; }),
              links.end());
  return links;
}

// A comment header with no vendor and no comment: what the decoder is given for the file's own.
constexpr unsigned char kEmptyComment[] = {0x03, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};

// The file held in memory and its decoder. Made whole (the file read, its pages walked, its first
// link's headers read) on the thread that opens the tune; the pull then decodes it (DecodeInto).
class Stream {
 public:
  Stream(std::vector<uint8_t> bytes, std::vector<Link> links, size_t dataEnd)
      : bytes_(std::move(bytes)), links_(std::move(links)), walk_(bytes_, dataEnd) {
    ogg_stream_init(&os_, 0);
    vorbis_info_init(&first_);
    vorbis_info_init(&other_);
  }
  ~Stream() {
    StopDecoder();
    vorbis_info_clear(&first_);
    vorbis_info_clear(&other_);
    ogg_stream_clear(&os_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Reads the first link's headers, which every pass starts with; false when they are no Vorbis
  // headers.
  bool ReadFirstHeaders() {
    if (!ReadHeaders(links_[0], &first_)) return false;
    return first_.rate > 0 && first_.channels > 0;
  }
  long FirstRate() const { return first_.rate; }

  // Back to the first sound of the first link: the decoder starts afresh from its own state, with the
  // headers that the open read.
  void Rewind() {
    const Link& first = links_[0];
    if (decoding_ && link_ != 0) StopDecoder();
    if (decoding_) {
      vorbis_synthesis_restart(&vd_);
    } else {
      StartDecoder(&first_);
    }
    link_ = 0;
    ogg_stream_reset_serialno(&os_, static_cast<int>(first.serial));
    ended_ = false;
    walk_.Seek(first.audioPage);
  }

  // The rate of the link being decoded; 0 without a decoder.
  long Rate() const { return decoding_ ? vi_->rate : 0; }

  // Decoded frames, at most `room`, as stereo into `dst`; stops early where the link's rate changes
  // (the caller takes the frames of the old rate first) and once `budget` bytes of the file have been
  // passed without a frame. 0 with `*passEnded` at the end of the pass.
  size_t DecodeInto(float* dst, size_t room, long rate, size_t* budget, bool* passEnded) {
    *passEnded = false;
    for (;;) {
      // Without a decoder (a link whose headers failed) the pages are passed to the next link.
      if (decoding_) {
        if (vi_->rate != rate) return 0;
        float** pcm = nullptr;
        const int ready = vorbis_synthesis_pcmout(&vd_, &pcm);
        if (ready > 0) {
          const size_t n = std::min(room, static_cast<size_t>(ready));
          const int right = vi_->channels > 1 ? 1 : 0;
          for (size_t i = 0; i < n; ++i) {
            dst[2 * i] = pcm[0][i];
            dst[2 * i + 1] = pcm[right][i];
          }
          vorbis_synthesis_read(&vd_, static_cast<int>(n));
          return n;
        }
        ogg_packet op;
        const int got = ogg_stream_packetout(&os_, &op);
        if (got > 0) {
          if (vorbis_synthesis(&vb_, &op) == 0) vorbis_synthesis_blockin(&vd_, &vb_);
          continue;
        }
        if (got < 0) continue;  // a gap in the stream: go on after it
      }
      if (*budget == 0) return 0;
      if (!NextPage(budget)) {
        *passEnded = true;
        return 0;
      }
    }
  }

 private:
  // A packet that grows past this while its pages come is dropped: the decoder's packets are a few
  // kilobytes, and the pull holds no more than this of one.
  static constexpr long kLongestPacket = 1 << 20;

  // The next page of the pass into the decoder: one of the link's stream, or the first of the next
  // link, whose headers are read there; false at the end of the file.
  bool NextPage(size_t* budget) {
    ogg_page page;
    size_t offset = 0, stepped = 0;
    const bool got = walk_.Next(&page, &offset, &stepped);
    *budget -= std::min(*budget, stepped);
    if (!got) return false;
    if (ogg_page_bos(&page)) {
      const auto next = std::lower_bound(links_.begin(), links_.end(), offset,
                                         [](const Link& l, size_t at) { return l.idPage < at; });
      if (next != links_.end() && next->idPage == offset) StartLink(static_cast<size_t>(next - links_.begin()));
      return true;
    }
    if (ended_ || static_cast<uint32_t>(ogg_page_serialno(&page)) != links_[link_].serial) return true;
    ogg_stream_pagein(&os_, &page);
    if (ogg_page_eos(&page)) ended_ = true;
    if (os_.body_fill - os_.body_returned > kLongestPacket)
      ogg_stream_reset_serialno(&os_, static_cast<int>(links_[link_].serial));
    return true;
  }

  // A later link of a chained file: its decoder is made from its headers (its comment skipped); one
  // whose headers fail is passed over.
  void StartLink(size_t index) {
    StopDecoder();
    link_ = index;
    ended_ = false;
    vorbis_info_clear(&other_);
    vorbis_info_init(&other_);
    if (ReadHeaders(links_[index], &other_) && other_.rate > 0 && other_.channels > 0) {
      StartDecoder(&other_);
    } else {
      ended_ = true;  // its pages are passed over up to the next link
    }
  }

  // Reads a link's identification and setup headers into `info`, leaving the stream and the walk at
  // the sound that follows them.
  bool ReadHeaders(const Link& link, vorbis_info* info) {
    const int serial = static_cast<int>(link.serial);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    ogg_page page;
    ogg_packet op;
    size_t offset = 0, stepped = 0;
    bool ok = false;
    ogg_stream_reset_serialno(&os_, serial);
    walk_.Seek(link.idPage);
    if (walk_.Next(&page, &offset, &stepped) && ogg_stream_pagein(&os_, &page) == 0 &&
        ogg_stream_packetout(&os_, &op) == 1 && vorbis_synthesis_headerin(info, &comment, &op) == 0) {
      ogg_packet empty{};
      empty.packet = const_cast<unsigned char*>(kEmptyComment);
      empty.bytes = sizeof kEmptyComment;
      empty.granulepos = -1;
      empty.packetno = 1;
      ok = vorbis_synthesis_headerin(info, &comment, &empty) == 0;
    }
    // From the page where the comment ends: what is left of it is dropped (a page that continues a
    // packet the stream never began), the setup header follows.
    bool setup = false;
    if (ok) {
      ogg_stream_reset_serialno(&os_, serial);
      walk_.Seek(link.setupPage);
      while (!setup && offset < link.audioPage + 1 && walk_.Next(&page, &offset, &stepped)) {
        if (static_cast<uint32_t>(ogg_page_serialno(&page)) != link.serial) continue;
        ogg_stream_pagein(&os_, &page);
        while (!setup && ogg_stream_packetout(&os_, &op) == 1)
          if (op.bytes > 0 && op.packet[0] == 0x05) setup = vorbis_synthesis_headerin(info, &comment, &op) == 0;
      }
    }
    vorbis_comment_clear(&comment);
    return setup;
  }

  void StartDecoder(vorbis_info* info) {
    if (vorbis_synthesis_init(&vd_, info) != 0) return;
    vorbis_block_init(&vd_, &vb_);
    vi_ = info;
    decoding_ = true;
  }
  void StopDecoder() {
    if (!decoding_) return;
    vorbis_block_clear(&vb_);
    vorbis_dsp_clear(&vd_);
    decoding_ = false;
  }

  const std::vector<uint8_t> bytes_;
  const std::vector<Link> links_;  // by the offset of their first page
  PageWalk walk_;
  ogg_stream_state os_;
  vorbis_info first_;  // the first link's headers, read once, for every pass
  vorbis_info other_;  // the headers of a later link while it plays
  vorbis_info* vi_ = nullptr;
  vorbis_dsp_state vd_{};
  vorbis_block vb_{};
  bool decoding_ = false;
  bool ended_ = false;  // the link's last page has come: its later pages are passed over
  size_t link_ = 0;
};

class Vox final : public IVox, public audio::Source {
 public:
  Vox() : rate_(audio::Rate()) {
    ++g_live;
    audio::AddSource(this);
  }

  // The file is read, its pages walked and its first link's headers read here, on the calling thread
  // and outside the lock that the pull takes: the pull only swaps to the stream that results.
  BOOL Open(const char* file) override {
    std::vector<uint8_t> bytes;
    int error = ENOENT;  // why nothing was read, for the caller
    // A file whose first page header is not an Ogg file's is read no further than that header.
    const auto whole = [](const std::vector<uint8_t>& head, uint64_t size) { return IsOggStart(head) ? size : 0; };
    if (file && *file) {
      const bool read = ReadGameFile(file, PathOrigin::Data, &bytes, kMaxOggFileBytes, kPageHeaderBytes, whole);
      error = read ? 0 : errno;
    }
    std::unique_ptr<Stream> opened;
    if (!error) {
      size_t dataEnd = 0;
      std::vector<Link> links = FindLinks(bytes, &dataEnd);
      if (!links.empty()) {
        opened = std::make_unique<Stream>(std::move(bytes), std::move(links), dataEnd);
        if (!opened->ReadFirstHeaders()) opened.reset();
      }
      if (!opened) error = EINVAL;
    }
    std::unique_ptr<Stream> closed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed = std::move(stream_);
      playing_ = false;
      stream_ = std::move(opened);
    }
    if (error) {
      errno = error;
      return FALSE;
    }
    return TRUE;
  }
  void AfterPlay() override {}
  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
  }
  void Prepare() override {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = 1.0f;  // a music played without a volume gets the full one, not the last music's
  }
  BOOL Play(int loops) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stream_) return FALSE;
    stream_->Rewind();
    loopsLeft_ = loops;
    count_ = 0;
    start_ = 0;
    pos_ = 0;
    passFrames_ = 0;
    ended_ = false;
    segmentRate_ = stream_->FirstRate();
    step_ = static_cast<double>(segmentRate_) / rate_;
    segmentEnd_ = kNoEnd;
    playing_ = true;
    return TRUE;
  }
  void Pause() override { Stop(); }
  void SetVolume(float volume) override {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
  }
  float GetVolume() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
  }
  BOOL IsPlaying() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
  }
  void Destroy() override {
    audio::RemoveSource(this);
    std::unique_ptr<Stream> closed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed = std::move(stream_);
      playing_ = false;
    }
    --g_live;
    closed.reset();
    delete this;
  }

  // Under the mixer lock: decodes what the pull sounds. What a pull passes of the file without a frame
  // is bounded (kBytesPerPull); the rest of such a pull is silent, and the next goes on.
  void Mix(float* out, int frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_) return;
    size_t budget = kBytesPerPull;
    for (int i = 0; i < frames; ++i) {
      size_t a = static_cast<size_t>(pos_);
      if (a >= segmentEnd_) {
        // The frames of the rate before are all sounded: the next link's rate from its first frame.
        pos_ = static_cast<double>(segmentEnd_);
        a = segmentEnd_;
        segmentEnd_ = kNoEnd;
        segmentRate_ = stream_->Rate();
        step_ = static_cast<double>(segmentRate_) / rate_;
      }
      if (!Have(a, &budget)) {
        if (ended_ && a >= start_ + count_ && segmentEnd_ == kNoEnd) playing_ = false;
        return;
      }
      const float* fa = Frame(a);
      const float* fb = a + 1 < segmentEnd_ && Have(a + 1, &budget) ? Frame(a + 1) : fa;
      const float t = static_cast<float>(pos_ - static_cast<double>(a));
      out[2 * i] += (fa[0] + (fb[0] - fa[0]) * t) * volume_;
      out[2 * i + 1] += (fa[1] + (fb[1] - fa[1]) * t) * volume_;
      pos_ += step_;
    }
  }

 private:
  static constexpr size_t kCapacity = 8192;  // decoded frames held
  static constexpr size_t kNoEnd = ~size_t{0};
  // The bytes of the file that a pull may pass without finding a frame to sound: some pages of the
  // largest size. A file of pages that sound nothing is passed over in pulls of silence.
  static constexpr size_t kBytesPerPull = 256 << 10;

  const float* Frame(size_t index) const { return buffer_ + 2 * (index - start_); }

  // Whether the decoded frame `index` is there, decoding ahead as needed. A stream that ends starts
  // again while loops remain; a pass that gives no frame at all ends the music, so that an empty
  // file never spins. Where a later link has another rate, its frames wait until those before them
  // have sounded (segmentEnd_).
  bool Have(size_t index, size_t* budget) {
    if (index < start_ + count_) return index >= start_;
    if (ended_ || segmentEnd_ != kNoEnd) return false;
    const size_t keep = static_cast<size_t>(pos_) > start_ ? static_cast<size_t>(pos_) - start_ : 0;
    if (keep > 0 && count_ + 1024 > kCapacity) {
      const size_t drop = std::min(keep, count_);
      std::memmove(buffer_, buffer_ + 2 * drop, sizeof(float) * 2 * (count_ - drop));
      start_ += drop;
      count_ -= drop;
    }
    while (index >= start_ + count_) {
      if (count_ >= kCapacity) return false;
      bool passEnded = false;
      const size_t n = stream_->DecodeInto(buffer_ + 2 * count_, kCapacity - count_, segmentRate_, budget, &passEnded);
      count_ += n;
      passFrames_ += n;
      if (n > 0) continue;
      if (passEnded) {
        if (loopsLeft_ > 0 && passFrames_ > 0) {
          if (loopsLeft_ != 0x7fffffff) --loopsLeft_;
          passFrames_ = 0;
          stream_->Rewind();
          continue;
        }
        ended_ = true;
        return false;
      }
      if (stream_->Rate() != segmentRate_ && stream_->Rate() > 0) {
        segmentEnd_ = start_ + count_;  // the link's rate changes here
        return false;
      }
      return false;  // the budget of this pull is spent
    }
    return true;
  }

  const int rate_;
  std::mutex mutex_;
  std::unique_ptr<Stream> stream_;
  bool playing_ = false;
  bool ended_ = false;
  double step_ = 1.0;
  long segmentRate_ = 0;         // the rate of the frames held before segmentEnd_
  size_t segmentEnd_ = kNoEnd;   // the source frame where a link of another rate begins
  double pos_ = 0;        // in source frames since play
  size_t start_ = 0;      // source frame of buffer_[0]
  size_t count_ = 0;      // frames in buffer_
  size_t passFrames_ = 0; // frames decoded since the stream last started
  int loopsLeft_ = 0;
  float volume_ = 1.0f;
  float buffer_[2 * kCapacity];
};

}  // namespace

IVox* CreateVox() { return new Vox; }

namespace vox {
int LiveCount() { return g_live.load(); }
}
