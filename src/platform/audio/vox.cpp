#include "platform/audio/vox.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/fs/path.h"

namespace {

std::atomic<int> g_live{0};

// The file's bytes, read by the decoder through these callbacks.
struct Memory {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

size_t ReadMem(void* dst, size_t size, size_t count, void* src) {
  auto* m = static_cast<Memory*>(src);
  const size_t want = size * count;
  const size_t n = std::min(want, m->bytes.size() - m->pos);
  std::memcpy(dst, m->bytes.data() + m->pos, n);
  m->pos += n;
  return size ? n / size : 0;
}

// An Ogg file starts with the header of a page that begins a stream: "OggS", version 0 and the
// first-page flag. Which streams it holds the decoder tells.
constexpr size_t kPageHeaderBytes = 27;

bool IsOggStart(const std::vector<uint8_t>& head) {
  return head.size() >= kPageHeaderBytes && std::memcmp(head.data(), "OggS", 4) == 0 && head[4] == 0 &&
         (head[5] & 0x02) != 0;
}

class Vox final : public IVox, public audio::Source {
 public:
  Vox() : rate_(audio::Rate()) {
    ++g_live;
    audio::AddSource(this);
  }

  BOOL Open(const char* file) override {
    Memory mem;
    int error = ENOENT;  // why nothing was read, for the caller
    // A file whose first page header is not an Ogg file's is read no further than that header.
    const auto whole = [](const std::vector<uint8_t>& head, uint64_t size) { return IsOggStart(head) ? size : 0; };
    if (file && *file) {
      const bool read = ReadGameFile(file, PathOrigin::Data, &mem.bytes, kMaxOggFileBytes, kPageHeaderBytes, whole);
      error = read ? 0 : errno;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    CloseLocked();
    if (error) {
      errno = error;
      return FALSE;
    }
    mem_ = std::move(mem);
    if (!OpenStreamLocked()) {
      errno = EINVAL;
      return FALSE;
    }
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels < 1 || info->rate <= 0) {
      ov_clear(&file_);
      errno = EINVAL;
      return FALSE;
    }
    open_ = true;
    step_ = static_cast<double>(info->rate) / rate_;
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
    if (!open_ || !RewindLocked()) return FALSE;
    loopsLeft_ = loops;
    count_ = 0;
    start_ = 0;
    pos_ = 0;
    passFrames_ = 0;
    ended_ = false;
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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      CloseLocked();
    }
    --g_live;
    delete this;
  }

  void Mix(float* out, int frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_) return;
    for (int i = 0; i < frames; ++i) {
      const size_t a = static_cast<size_t>(pos_);
      if (!Have(a + 1) && !Have(a)) {
        playing_ = false;
        return;
      }
      const float* fa = Frame(a);
      const float* fb = Have(a + 1) ? Frame(a + 1) : fa;
      const float t = static_cast<float>(pos_ - static_cast<double>(a));
      out[2 * i] += (fa[0] + (fb[0] - fa[0]) * t) * volume_;
      out[2 * i + 1] += (fa[1] + (fb[1] - fa[1]) * t) * volume_;
      pos_ += step_;
    }
  }

 private:
  static constexpr size_t kCapacity = 8192;  // decoded frames held

  const float* Frame(size_t index) const { return buffer_ + 2 * (index - start_); }

  // Whether the decoded frame `index` is there, decoding ahead as needed. A stream that ends starts
  // again while loops remain; a pass that gives no frame at all ends the music, so that an empty
  // file never spins.
  bool Have(size_t index) {
    if (index < start_ + count_) return index >= start_;
    if (ended_) return false;
    const size_t keep = static_cast<size_t>(pos_) > start_ ? static_cast<size_t>(pos_) - start_ : 0;
    if (keep > 0 && count_ + 1024 > kCapacity) {
      const size_t drop = std::min(keep, count_);
      std::memmove(buffer_, buffer_ + 2 * drop, sizeof(float) * 2 * (count_ - drop));
      start_ += drop;
      count_ -= drop;
    }
    for (int attempts = 0; attempts < 64 && index >= start_ + count_; ++attempts) {
      if (count_ + 1024 > kCapacity) return false;
      float** pcm = nullptr;
      int bitstream = 0;
      atStart_ = false;
      const long n = ov_read_float(&file_, &pcm, 1024, &bitstream);
      if (n == OV_HOLE) continue;  // a gap in the stream: go on after it
      if (n < 0) {
        ended_ = true;
        return false;
      }
      if (n == 0) {
        if (loopsLeft_ > 0 && passFrames_ > 0) {
          if (loopsLeft_ != 0x7fffffff) --loopsLeft_;
          passFrames_ = 0;
          if (!RewindLocked()) {
            ended_ = true;
            return false;
          }
          continue;
        }
        ended_ = true;
        return false;
      }
      // The channels of the link read: a chained file's links may differ.
      const vorbis_info* info = ov_info(&file_, -1);
      const int right = info && info->channels > 1 ? 1 : 0;
      float* dst = buffer_ + 2 * count_;
      for (long i = 0; i < n; ++i) {
        dst[2 * i] = pcm[0][i];
        dst[2 * i + 1] = pcm[right][i];
      }
      count_ += static_cast<size_t>(n);
      passFrames_ += static_cast<size_t>(n);
    }
    return index >= start_ && index < start_ + count_;
  }

  // Opens the held bytes as a stream read from its start on, never searched. A seekable open would
  // look for the last page of each link backwards from the file's end, in time that grows with the
  // square of any bytes after the last page and with the number of links; playing needs only the
  // first link's headers, and another pass opens the stream again.
  bool OpenStreamLocked() {
    static const ov_callbacks kStream = {ReadMem, nullptr, nullptr, nullptr};
    mem_.pos = 0;
    atStart_ = true;
    return ov_open_callbacks(&mem_, &file_, nullptr, 0, kStream) == 0;
  }

  // Back to the stream's start, opening it again unless nothing has been decoded since it opened.
  bool RewindLocked() {
    if (atStart_) return true;
    ov_clear(&file_);
    open_ = OpenStreamLocked();
    return open_;
  }

  void CloseLocked() {
    if (open_) ov_clear(&file_);
    open_ = false;
    playing_ = false;
  }

  const int rate_;
  std::mutex mutex_;
  Memory mem_;
  OggVorbis_File file_{};
  bool open_ = false;
  bool playing_ = false;
  bool ended_ = false;
  bool atStart_ = false;  // nothing decoded since the stream opened
  double step_ = 1.0;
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
