/*
 * Emulates the DirectSound interfaces on top of the mixer. DirectSoundCreate makes a Device, which
 * registers itself as a mixer source. CreateSoundBuffer makes either a primary buffer, which only
 * records a format, or a secondary voice that owns a shared Pcm; DuplicateSoundBuffer adds voices
 * over the same Pcm. The mixer pulls through Device::Mix, which, under the device mutex, adds each
 * playing voice into the output with linear interpolation at a 32.32 fixed-point position. Buffers
 * call their device when released, so they must be released before it.
 */
#include "platform/audio/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/audio/mixer.h"

namespace {

// Guards g_primaryFormat, which SetFormat writes and LastPrimaryFormat reads from any thread.
std::mutex g_formatMutex;
WAVEFORMATEX g_primaryFormat{};
// Counted up in Device::Add and down in Device::Remove; primary buffers are never counted.
std::atomic<int> g_liveBuffers{0};

// The PCM of one sound as the file holds it, shared by duplicates: each voice converts what it plays
// to the mixer's stereo float frames as it goes, so that a sound takes the memory of its file whatever
// its rate.
struct Pcm {
  std::vector<uint8_t> bytes;  // written between Lock and Unlock, before the sound plays
  WAVEFORMATEX format{};
  // For example, a 22050 Hz sound on a 44100 Hz mixer gets step 2^31, half a source frame per
  // mixer frame.
  uint64_t step = 0;  // source frames per mixer frame, 32.32 fixed point
  // The format checks guarantee nBlockAlign is 1, 2 or 4, so this never divides by zero. A primary
  // buffer has no Pcm.
  size_t Frames() const { return bytes.size() / format.nBlockAlign; }
};

class Device;

class Buffer final : public IDirectSoundBuffer {
 public:
  Buffer(Device* device, std::shared_ptr<Pcm> pcm, bool primary);
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* b1, void** p2, DWORD* b2, DWORD flags) override;
  HRESULT Unlock(void* p1, DWORD b1, void* p2, DWORD b2) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT Stop() override;
  HRESULT SetCurrentPosition(DWORD bytes) override;
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT GetVolume(LONG* volume) override;
  HRESULT GetStatus(DWORD* status) override;
  ULONG Release() override;

  // Mixer side, under the device lock.
  void MixInto(float* out, int frames);

  Device* device_;
  std::shared_ptr<Pcm> pcm_;
  bool primary_;
  // The high 32 bits hold the frame and the low 32 bits the fraction: 2.5 frames is (2 << 32) |
  // 0x80000000.
  uint64_t pos_ = 0;  // source frame, 32.32 fixed point
  bool playing_ = false;
  bool looping_ = false;
  LONG volume_ = 0;
  float gain_ = 1.0f;
};

class Device final : public IDirectSound, public audio::Source {
 public:
  Device() : rate(audio::Rate()) { audio::AddSource(this); }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void*) override;
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* source, IDirectSoundBuffer** out) override;
  // Leaves the mixer before deleting itself, so a pull never reaches a freed source.
  ULONG Release() override {
    audio::RemoveSource(this);
    delete this;
    return 0;
  }
  // Adds into out without clearing it, so sources sum.
  void Mix(float* out, int frames) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (Buffer* b : voices)
      if (b->playing_) b->MixInto(out, frames);
  }
  Buffer* Add(Buffer* b) {
    std::lock_guard<std::mutex> lock(mutex);
    voices.push_back(b);
    ++g_liveBuffers;
    return b;
  }
  // Takes the device lock, so a running Mix never touches a voice after it is freed.
  void Remove(Buffer* b) {
    std::lock_guard<std::mutex> lock(mutex);
    voices.erase(std::remove(voices.begin(), voices.end(), b), voices.end());
    --g_liveBuffers;
  }

  const int rate;    // the mixer's rate, taken once (the mixer is never asked under the lock below)
  std::mutex mutex;  // guards every voice's state
  std::vector<Buffer*> voices;
};


// Mono data feeds both output channels from channel 0. 8-bit samples are unsigned around 128 (0
// gives -1.0, 128 gives 0); 16-bit samples are little-endian signed.
float SampleAt(const uint8_t* frame, const WAVEFORMATEX& f, int channel) {
  if (f.nChannels == 1) channel = 0;
  if (f.wBitsPerSample == 8) return (static_cast<int>(frame[channel]) - 128) / 128.0f;
  const uint8_t* p = frame + 2 * channel;
  return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
}

Buffer::Buffer(Device* device, std::shared_ptr<Pcm> pcm, bool primary)
    : device_(device), pcm_(std::move(pcm)), primary_(primary) {}

// Only a primary buffer takes a format; it is stored for LastPrimaryFormat and never affects
// mixing.
HRESULT Buffer::SetFormat(const WAVEFORMATEX* format) {
  if (!primary_ || !format) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(g_formatMutex);
  g_primaryFormat = *format;
  return DS_OK;
}

// Hands out a pointer straight into the Pcm bytes, with no second region. The range test
// subtracts, so offset + bytes cannot overflow.
HRESULT Buffer::Lock(DWORD offset, DWORD bytes, void** p1, DWORD* b1, void** p2, DWORD* b2, DWORD flags) {
  if (primary_ || !p1 || !b1) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(device_->mutex);
  std::vector<uint8_t>& data = pcm_->bytes;
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = static_cast<DWORD>(data.size());
  }
  if (offset > data.size() || bytes > data.size() - offset) return DSERR_INVALIDPARAM;
  *p1 = data.data() + offset;
  *b1 = bytes;
  if (p2) *p2 = nullptr;
  if (b2) *b2 = 0;
  return DS_OK;
}

// Has nothing to do, since Lock's pointer already writes into the Pcm.
HRESULT Buffer::Unlock(void*, DWORD, void*, DWORD) { return primary_ ? DSERR_INVALIDCALL : DS_OK; }

// Does not rewind. A sound that ended stands at its end, so playing it again stops at once unless
// SetCurrentPosition(0) comes first.
HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
  if (primary_) return DS_OK;
  std::lock_guard<std::mutex> lock(device_->mutex);
  playing_ = true;
  looping_ = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT Buffer::Stop() {
  std::lock_guard<std::mutex> lock(device_->mutex);
  playing_ = false;
  return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD bytes) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(device_->mutex);
  // Rounds the byte offset down to a whole frame, clamps it to the sound's length and drops any
  // fraction.
  pos_ = static_cast<uint64_t>(std::min<size_t>(bytes / pcm_->format.nBlockAlign, pcm_->Frames())) << 32;
  return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(device_->mutex);
  // Reports whole frames only, and the same value for play and write.
  const DWORD bytes = static_cast<DWORD>((pos_ >> 32) * pcm_->format.nBlockAlign);
  if (play) *play = bytes;
  if (write) *write = bytes;
  return DS_OK;
}

// Works out the gain here once, so MixInto only multiplies.
HRESULT Buffer::SetVolume(LONG volume) {
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex);
  volume_ = volume;
  gain_ = dsound::GainOf(volume);
  return DS_OK;
}

HRESULT Buffer::GetVolume(LONG* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex);
  *volume = volume_;
  return DS_OK;
}

// Looping is reported only while the voice plays.
HRESULT Buffer::GetStatus(DWORD* status) {
  if (!status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(device_->mutex);
  *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

// Primary buffers were never added to the device's voices, so only secondary ones are removed.
ULONG Buffer::Release() {
  if (!primary_) device_->Remove(this);
  delete this;
  return 0;
}

// Each mixer frame lies between two source frames, on the straight line between them (the rates
// being equal, on a source frame); the last frame leads to itself.
void Buffer::MixInto(float* out, int frames) {
  const Pcm& pcm = *pcm_;
  const WAVEFORMATEX& f = pcm.format;
  const size_t total = pcm.Frames();
  const uint64_t end = static_cast<uint64_t>(total) << 32;
  const uint8_t* bytes = pcm.bytes.data();
  // Set to total, which no frame index in range equals, so the first mixed frame always loads its
  // pair.
  size_t pair = total;  // the source frame whose pair va, vb hold
  float va[2] = {}, vb[2] = {};
  for (int i = 0; i < frames; ++i) {
    if (pos_ >= end) {
      // An empty looping sound would otherwise wrap to 0 on every frame, so it stops as well.
      if (!looping_ || total == 0) {
        // A step longer than a frame can pass the end: a sound that ended stands at its end.
        pos_ = end;
        playing_ = false;
        return;
      }
      pos_ = 0;
    }
    const size_t a = static_cast<size_t>(pos_ >> 32);
    if (a != pair) {
      pair = a;
      // Clamped so that the last frame pairs with itself.
      const size_t b = std::min(a + 1, total - 1);
      for (int c = 0; c < 2; ++c) {
        va[c] = SampleAt(bytes + a * f.nBlockAlign, f, c);
        vb[c] = SampleAt(bytes + b * f.nBlockAlign, f, c);
      }
    }
    // The fraction in [0, 1): at 2.5 frames, va is frame 2, vb is frame 3 and t is 0.5, giving
    // their midpoint.
    const float t = static_cast<float>(pos_ & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    // At zero gain the add is skipped but the position still advances, so a muted voice keeps
    // time.
    if (gain_ > 0.0f)
      for (int c = 0; c < 2; ++c) out[2 * i + c] += (va[c] + (vb[c] - va[c]) * t) * gain_;
    pos_ += pcm.step;
  }
}

HRESULT Device::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void*) {
  if (!desc || !out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    *out = new Buffer(this, nullptr, true);
    return DS_OK;
  }
  if (!desc->lpwfxFormat || RefusedFormatField(*desc->lpwfxFormat) != SoundFormatFault::None) return DSERR_BADFORMAT;
  // The buffer must hold at least one frame, and its size has a fixed upper bound.
  if (desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign || desc->dwBufferBytes > 0x0FFFFFFF)
    return DSERR_INVALIDPARAM;
  auto pcm = std::make_shared<Pcm>();
  pcm->format = *desc->lpwfxFormat;
  // Rounded up: a voice never plays a frame past the end of the sound that the exact step would not.
  const uint64_t mixRate = static_cast<uint64_t>(rate);
  pcm->step = ((static_cast<uint64_t>(pcm->format.nSamplesPerSec) << 32) + mixRate - 1) / mixRate;
  try {
    // A failed allocation adds nothing and returns DSERR_OUTOFMEMORY.
    pcm->bytes.assign(desc->dwBufferBytes, 0);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  *out = Add(new Buffer(this, std::move(pcm), false));
  return DS_OK;
}

// The source must be a buffer made here, since it is cast directly. The duplicate shares the PCM
// and copies the volume, but starts stopped, at frame 0 and not looping.
HRESULT Device::DuplicateSoundBuffer(IDirectSoundBuffer* source, IDirectSoundBuffer** out) {
  if (!source || !out) return DSERR_INVALIDPARAM;
  auto* src = static_cast<Buffer*>(source);
  if (src->primary_) return DSERR_INVALIDCALL;
  auto* dup = new Buffer(this, src->pcm_, false);
  {
    std::lock_guard<std::mutex> lock(mutex);
    dup->volume_ = src->volume_;
    dup->gain_ = src->gain_;
  }
  *out = Add(dup);
  return DS_OK;
}

}  // namespace

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
  if (!callback) return DSERR_INVALIDPARAM;
  // A false return from the callback ends the enumeration after the default entry.
  if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
  if (audio::Available()) {
    // Static, so the pointer given to the callback stays valid after the call.
    static GUID device{0x4f7a2c10, 0x5b1e, 0x4c3d, {0x8a, 0x01, 0x2f, 0x6e, 0x10, 0x33, 0x54, 0x01}};
    callback(&device, "Audio output", "mixer", context);
  }
  return DS_OK;
}

// Tests the fields in a fixed order and reports the first one that fails.
SoundFormatFault RefusedFormatField(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return SoundFormatFault::Tag;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return SoundFormatFault::Bits;
  if (f.nChannels != 1 && f.nChannels != 2) return SoundFormatFault::Channels;
  if (f.nSamplesPerSec < kMinSoundRate || f.nSamplesPerSec > kMaxSoundRate) return SoundFormatFault::Rate;
  // For example, 16-bit stereo needs a block of 2 * 16 / 8 = 4 bytes.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return SoundFormatFault::BlockAlign;
  return SoundFormatFault::None;
}

HRESULT DirectSoundCreate(const GUID*, IDirectSound** out, void*) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (!audio::Available()) return DSERR_NODRIVER;
  *out = new Device;
  return DS_OK;
}

namespace dsound {
WAVEFORMATEX LastPrimaryFormat() {
  std::lock_guard<std::mutex> lock(g_formatMutex);
  return g_primaryFormat;
}
int LiveBufferCount() { return g_liveBuffers.load(); }
// For example, -2000 gives 0.1, -6000 gives 0.001 and 0 gives 1.
float GainOf(LONG millibels) {
  if (millibels <= DSBVOLUME_MIN) return 0.0f;
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}
}  // namespace dsound
