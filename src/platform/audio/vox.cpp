#include "platform/audio/vox.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/threads.h"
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
struct ChainLink {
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
std::vector<ChainLink> FindLinks(const std::vector<uint8_t>& bytes, size_t* dataEnd) {
  std::vector<ChainLink> links;
  PageWalk walk(bytes, bytes.size());
  ogg_page page;
  size_t offset = 0, stepped = 0;
  bool inData = true;      // past the pages that begin streams: a page that begins one starts a group
  bool groupVorbis = false;
  bool reading = false;    // the headers of the group's link are still coming
  int packets = 0;         // the packets of that link's stream ended so far
  *dataEnd = 0;
  const auto count = [&](ChainLink& link) {
    packets += PacketsEnding(page);
    if (link.setupPage == ChainLink::kNone && packets >= 2) link.setupPage = offset;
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
        links.push_back(ChainLink{serial, offset, ChainLink::kNone, ChainLink::kNone});
        count(links.back());
      }
      continue;
    }
    inData = true;
    if (reading && serial == links.back().serial) count(links.back());
  }
  const auto incomplete = [](const ChainLink& l) { return l.audioPage == ChainLink::kNone; };
  links.erase(std::remove_if(links.begin(), links.end(), incomplete), links.end());
  return links;
}

// A comment header with no vendor and no comment: what the decoder is given for the file's own.
constexpr unsigned char kEmptyComment[] = {0x03, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};

// The Vorbis headers read on each thread: the pull reads none (vox::HeadersReadOnThisThread).
thread_local int t_headersRead = 0;
// The later links' decoders that playing tunes need next and their preparers have not made yet.
std::atomic<int> g_owed{0};

// A link's decoder: its identification and setup headers (its comment skipped) and the synthesis
// state made from them. Made whole off the pull: the first link's at the open, a later link's on the
// stream's preparer thread.
struct Decoder {
  Decoder() { vorbis_info_init(&info); }
  ~Decoder() {
    if (ready) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_info_clear(&info);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  vorbis_info info;
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool ready = false;  // its headers were read and its synthesis state made: the link plays
};

// Reads a link's identification and setup headers from the file's bytes (its comment skipped) and
// makes its decoder; one whose headers fail is not ready. Its own page walk and stream: it may run
// beside the pull, which reads the same bytes.
std::unique_ptr<Decoder> MakeDecoder(const std::vector<uint8_t>& bytes, size_t dataEnd, const ChainLink& link) {
  auto decoder = std::make_unique<Decoder>();
  vorbis_info* info = &decoder->info;
  PageWalk walk(bytes, dataEnd);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(link.serial));
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  const auto headerIn = [&](ogg_packet* op) {
    ++t_headersRead;
    return vorbis_synthesis_headerin(info, &comment, op) == 0;
  };
  ogg_page page;
  ogg_packet op;
  size_t offset = 0, stepped = 0;
  bool ok = false;
  walk.Seek(link.idPage);
  if (walk.Next(&page, &offset, &stepped) && ogg_stream_pagein(&os, &page) == 0 &&
      ogg_stream_packetout(&os, &op) == 1 && headerIn(&op)) {
    ogg_packet empty{};
    empty.packet = const_cast<unsigned char*>(kEmptyComment);
    empty.bytes = sizeof kEmptyComment;
    empty.granulepos = -1;
    empty.packetno = 1;
    ok = headerIn(&empty);
  }
  // From the page where the comment ends: what is left of it is dropped (a page that continues a
  // packet the stream never began), the setup header follows.
  bool setup = false;
  if (ok) {
    ogg_stream_reset_serialno(&os, static_cast<int>(link.serial));
    walk.Seek(link.setupPage);
    while (!setup && offset < link.audioPage + 1 && walk.Next(&page, &offset, &stepped)) {
      if (static_cast<uint32_t>(ogg_page_serialno(&page)) != link.serial) continue;
      ogg_stream_pagein(&os, &page);
      while (!setup && ogg_stream_packetout(&os, &op) == 1)
        if (op.bytes > 0 && op.packet[0] == 0x05) setup = headerIn(&op);
    }
  }
  vorbis_comment_clear(&comment);
  ogg_stream_clear(&os);
  if (setup && info->rate > 0 && info->channels > 0 && vorbis_synthesis_init(&decoder->dsp, info) == 0) {
    vorbis_block_init(&decoder->dsp, &decoder->block);
    decoder->ready = true;
  }
  return decoder;
}

// The file held in memory and its decoders. Made on the thread that opens the tune: the file read,
// its pages walked and its first link's decoder made. The pull then decodes it (DecodeInto). A chained
// file's later links have their decoders made by a thread of the stream's own, the preparer, one link
// ahead: as a link starts, the next one's; the pull takes each as its link begins, and while the
// preparer has not made it yet the pull waits for nothing: that pull stays silent from there, and a
// later one takes it. The hand-over's lock is held by either side only for a few steps (never while a
// decoder is made or freed), so the pull takes it as it takes the player's own lock. At most three
// later links' decoders live at once (the one that plays, the next one, one let go of that the
// preparer frees), whatever the number of links.
class Stream {
 public:
  // `file` names the tune in the line said when its preparer cannot be made: its later links are
  // then silent.
  Stream(std::vector<uint8_t> bytes, std::vector<ChainLink> links, size_t dataEnd, const char* file)
      : bytes_(std::move(bytes)),
        links_(std::move(links)),
        dataEnd_(dataEnd),
        walk_(bytes_, dataEnd),
        first_(MakeDecoder(bytes_, dataEnd, links_[0])) {
    ogg_stream_init(&os_, 0);
    if (first_->ready && links_.size() > 1)
      audio::StartThread(&preparer_, [this] { Prepare(); },
                         std::string("Ogg ") + file + ": no thread could be made to prepare the later links of the "
                                                      "chained tune: they are silent");
  }
  ~Stream() {
    if (preparer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(handMutex_);
        stop_ = true;
        SettleLocked();
      }
      handWake_.notify_one();
      preparer_.join();
    }
    ogg_stream_clear(&os_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Whether the first link's headers, which every pass starts with, were read and its decoder made.
  bool Playable() const { return first_->ready; }
  long FirstRate() const { return first_->info.rate; }

  // Back to the first sound of the first link: its decoder, kept from the open, starts afresh. The
  // second link's decoder is asked for.
  void Rewind() {
    current_ = first_.get();
    vorbis_synthesis_restart(&first_->dsp);
    link_ = 0;
    waiting_ = kNone;
    ended_ = false;
    ogg_stream_reset_serialno(&os_, static_cast<int>(links_[0].serial));
    walk_.Seek(links_[0].audioPage);
    if (!preparer_.joinable()) return;
    std::lock_guard<std::mutex> lock(handMutex_);
    WantLocked(1);
  }

  // The rate of the link being decoded; 0 without a decoder.
  long Rate() const { return current_ ? current_->info.rate : 0; }

  // Decoded frames, at most `room`, as stereo into `dst`; stops early where the link's rate changes
  // (the caller takes the frames of the old rate first), once `budget` bytes of the file have been
  // passed without a frame, and where a later link's decoder is not made yet. 0 with `*passEnded` at
  // the end of the pass.
  size_t DecodeInto(float* dst, size_t room, long rate, size_t* budget, bool* passEnded) {
    *passEnded = false;
    for (;;) {
      if (waiting_ != kNone && !TakeLater()) return 0;
      // Without a decoder (a link whose headers failed) the pages are passed to the next link.
      if (current_) {
        vorbis_dsp_state* vd = &current_->dsp;
        if (current_->info.rate != rate) return 0;
        float** pcm = nullptr;
        const int ready = vorbis_synthesis_pcmout(vd, &pcm);
        if (ready > 0) {
          const size_t n = std::min(room, static_cast<size_t>(ready));
          const int right = current_->info.channels > 1 ? 1 : 0;
          for (size_t i = 0; i < n; ++i) {
            dst[2 * i] = pcm[0][i];
            dst[2 * i + 1] = pcm[right][i];
          }
          vorbis_synthesis_read(vd, static_cast<int>(n));
          return n;
        }
        ogg_packet op;
        const int got = ogg_stream_packetout(&os_, &op);
        if (got > 0) {
          if (vorbis_synthesis(&current_->block, &op) == 0) vorbis_synthesis_blockin(vd, &current_->block);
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
  static constexpr size_t kNone = ~size_t{0};
  // A packet that grows past this while its pages come is dropped: the decoder's packets are a few
  // kilobytes, and the pull holds no more than this of one.
  static constexpr long kLongestPacket = 1 << 20;

  // The next page of the pass into the decoder: one of the link's stream, or the first of the next
  // link, whose decoder is taken there; false at the end of the file.
  bool NextPage(size_t* budget) {
    ogg_page page;
    size_t offset = 0, stepped = 0;
    const bool got = walk_.Next(&page, &offset, &stepped);
    *budget -= std::min(*budget, stepped);
    if (!got) return false;
    // The link's own first page comes again where its sound begins on it.
    if (ogg_page_bos(&page) && offset != links_[link_].idPage) {
      const auto next = std::lower_bound(links_.begin(), links_.end(), offset,
                                         [](const ChainLink& l, size_t at) { return l.idPage < at; });
      if (next != links_.end() && next->idPage == offset && next != links_.begin()) {
        link_ = static_cast<size_t>(next - links_.begin());
        waiting_ = link_;
        current_ = nullptr;
      }
      return true;
    }
    if (ended_ || static_cast<uint32_t>(ogg_page_serialno(&page)) != links_[link_].serial) return true;
    ogg_stream_pagein(&os_, &page);
    if (ogg_page_eos(&page)) ended_ = true;
    if (os_.body_fill - os_.body_returned > kLongestPacket)
      ogg_stream_reset_serialno(&os_, static_cast<int>(links_[link_].serial));
    return true;
  }

  // The decoder of the later link the pass has reached, if the preparer has made it: taken without
  // waiting for it to be made. The decoder it follows goes back to the preparer to be freed, and the
  // next link's is asked for. A link whose headers
  // failed plays nothing: its pages are passed over up to the next link. From the page where its
  // sound begins: its headers' pages are not walked again.
  bool TakeLater() {
    if (!preparer_.joinable()) {
      // No preparer: the link plays nothing, its pages are passed over.
      current_ = nullptr;
      ended_ = true;
      waiting_ = kNone;
      return true;
    }
    std::unique_lock<std::mutex> lock(handMutex_);
    if (!ready_ || readyLink_ != waiting_ || (later_ && retired_)) {
      if (wanted_ != waiting_) WantLocked(waiting_);
      else handWake_.notify_one();
      return false;
    }
    if (later_) retired_ = std::move(later_);
    later_ = std::move(ready_);
    readyLink_ = kNone;
    WantLocked(waiting_ + 1);
    lock.unlock();
    current_ = later_->ready ? later_.get() : nullptr;
    ended_ = !current_;
    waiting_ = kNone;
    ogg_stream_reset_serialno(&os_, static_cast<int>(links_[link_].serial));
    walk_.Seek(links_[link_].audioPage);
    return true;
  }

  // Under the hand-over's lock: the later link the pass needs next (none past the last).
  void WantLocked(size_t index) {
    wanted_ = index < links_.size() ? index : kNone;
    SettleLocked();
    handWake_.notify_one();
  }
  bool OwedLocked() const { return !stop_ && wanted_ != kNone && !(ready_ && readyLink_ == wanted_); }
  // Counts the decoder the pass needs next in g_owed while it is not made.
  void SettleLocked() {
    if (OwedLocked() == owed_) return;
    owed_ = !owed_;
    g_owed += owed_ ? 1 : -1;
  }

  // The preparer: makes the decoder the pass needs next, and frees those the pass let go of. It holds
  // the hand-over's lock only to take a task and to hand its result over.
  void Prepare() {
    std::unique_lock<std::mutex> lock(handMutex_);
    for (;;) {
      handWake_.wait(lock, [&] { return stop_ || retired_ || OwedLocked(); });
      if (stop_) return;
      std::unique_ptr<Decoder> done = std::move(retired_);
      std::unique_ptr<Decoder> stale;
      const size_t index = OwedLocked() ? wanted_ : kNone;
      if (index != kNone) {
        stale = std::move(ready_);
        readyLink_ = kNone;
      }
      lock.unlock();
      done.reset();
      stale.reset();
      std::unique_ptr<Decoder> made = index != kNone ? MakeDecoder(bytes_, dataEnd_, links_[index]) : nullptr;
      lock.lock();
      if (made && wanted_ == index && !ready_) {
        ready_ = std::move(made);
        readyLink_ = index;
        SettleLocked();
      } else if (made) {
        lock.unlock();
        made.reset();  // asked for no more
        lock.lock();
      }
    }
  }

  const std::vector<uint8_t> bytes_;
  const std::vector<ChainLink> links_;  // by the offset of their first page
  const size_t dataEnd_;
  PageWalk walk_;
  ogg_stream_state os_;
  const std::unique_ptr<Decoder> first_;  // the first link's, made at the open, for every pass
  std::unique_ptr<Decoder> later_;        // the later link's that plays, or played last
  Decoder* current_ = nullptr;            // the decoder of the link being decoded; null for none
  size_t link_ = 0;
  size_t waiting_ = kNone;  // the later link reached whose decoder is not taken yet
  bool ended_ = false;      // the link's last page has come: its later pages are passed over

  // The hand-over between the pull and the preparer.
  std::mutex handMutex_;
  std::condition_variable handWake_;
  size_t wanted_ = kNone;              // the later link whose decoder the pass needs next
  std::unique_ptr<Decoder> ready_;     // made by the preparer, for readyLink_
  size_t readyLink_ = kNone;
  std::unique_ptr<Decoder> retired_;   // let go of by the pass, for the preparer to free
  bool stop_ = false;
  bool owed_ = false;                  // counted in g_owed
  std::thread preparer_;
};

class Vox final : public IVox, public audio::Source {
 public:
  Vox() : rate_(audio::Rate()) {
    ++g_live;
    audio::AddSource(this);
  }

  // The file is read, its pages walked and its first link's decoder made here (a chained file's
  // preparer started), on the calling thread and outside the lock that the pull takes: the pull only
  // swaps to the stream that results.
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
      std::vector<ChainLink> links = FindLinks(bytes, &dataEnd);
      if (!links.empty()) {
        opened = std::make_unique<Stream>(std::move(bytes), std::move(links), dataEnd, file);
        if (!opened->Playable()) opened.reset();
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
  // is bounded (kBytesPerPull); the rest of such a pull is silent, and the next goes on. So is the rest
  // of a pull that reaches a later link whose decoder the preparer has not made yet.
  void Mix(float* out, int frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_) return;
    size_t budget = kBytesPerPull;
    for (int i = 0; i < frames; ++i) {
      size_t a = static_cast<size_t>(pos_);
      // Past the last frame of a link whose rate the next one does not share (known before, or found
      // as this frame is looked for), the next link's first frame sounds here, at its own rate: the
      // two follow one another without a gap, whatever the step of the old rate.
      bool have = false;
      for (;;) {
        if (a >= segmentEnd_) {
          pos_ = static_cast<double>(segmentEnd_);
          a = segmentEnd_;
          segmentEnd_ = kNoEnd;
          segmentRate_ = stream_->Rate();
          step_ = static_cast<double>(segmentRate_) / rate_;
        }
        have = Have(a, &budget);
        if (have || a < segmentEnd_) break;
      }
      if (!have) {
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
      return false;  // the budget of this pull is spent, or the next link's decoder is not made yet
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
int HeadersReadOnThisThread() { return t_headersRead; }
int DecodersOwed() { return g_owed.load(); }
}  // namespace vox
