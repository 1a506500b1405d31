/*
 * Plays sound effects through DirectSound. DS_Init checks that a device exists, then creates the
 * device object and the primary buffer and sets its format. DS_LoadWave reads an uncompressed PCM
 * wave file through mmio. DS_CreateBuffer fills a static buffer from it, and DS_LoadSound
 * duplicates that buffer so one effect can overlap itself, with DS_Play rotating over the copies.
 * Most calls return at once while g_lpDS is null, with loads reporting success, so the game runs
 * silent without a device. DS_LoadSounds records the runtime vector whose sounds DS_Release frees
 * before it releases the device.
 */
#include "sound/effects.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <string>

#include "core/log.h"
#include "platform/audio/mmio.h"

IDirectSound* g_lpDS = nullptr;
// Set by DS_EnumCallback when enumeration finds at least one real device.
bool g_bDSDevice = false;
std::vector<DSSOUNDDATA> g_vSound;
std::vector<DSSOUNDSRC> g_vSoundSrc;

namespace {
IDirectSoundBuffer* g_lpPrimary = nullptr;
HWND g_hDSWindow = nullptr;
// The vectors last passed to DS_LoadSounds; DS_Release frees only the sounds in this runtime
// vector.
std::vector<DSSOUNDDATA>* g_pRuntime = nullptr;
std::vector<DSSOUNDSRC>* g_pSources = nullptr;

// A null sound or an out-of-range index gives nullptr, so volume calls on a bad index do nothing.
IDirectSoundBuffer* BufferAt(DSSOUNDDATA* sound, int index) {
  if (!sound || index < 0 || index >= static_cast<int>(sound->vBuffer.size())) return nullptr;
  return sound->vBuffer[index];
}
}  // namespace

BOOL DS_EnumCallback(GUID* guid, const char* description, const char*, void*) {
  // The default entry comes with a null GUID and does not count as a device.
  if (guid && description) g_bDSDevice = true;
  // Returning TRUE keeps the enumeration going over every device.
  return TRUE;
}

bool DS_Init(HWND window, int samplesPerSec, int bitsPerSample, int channels) {
  // Reset first, so a repeated Init reflects only this enumeration.
  g_bDSDevice = false;
  DirectSoundEnumerateA(DS_EnumCallback, nullptr);
  if (!g_bDSDevice) return false;
  if (FAILED(DirectSoundCreate(nullptr, &g_lpDS, nullptr))) {
    g_lpDS = nullptr;
    DebugLog("DIRECTSOUNDCREATE_ERR!");
    return false;
  }
  if (FAILED(g_lpDS->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
    DebugLog("SETCOOPERATIVELEVEL_ERR!");
    return false;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  if (FAILED(g_lpDS->CreateSoundBuffer(&desc, &g_lpPrimary, nullptr))) {
    g_lpPrimary = nullptr;
    DebugLog("CREATESOUNDBUFFER_ERR!");
    return false;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
  format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
  // Bytes per frame and per second: 2 channels of 16 bits give 4 bytes, and at 44100 Hz that gives
  // 176400 bytes per second.
  format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  g_lpPrimary->SetFormat(&format);  // the result is not checked
  g_hDSWindow = window;
  // Cleared, so DS_Release frees nothing until DS_LoadSounds names a runtime vector again.
  g_pRuntime = nullptr;
  g_pSources = nullptr;
  return true;
}

bool DS_LoadWave(const char* file, DSWAVE* out) {
  // Without a device a load counts as done, so callers carry on silently.
  if (!g_lpDS) return true;
  // A file refused is told in one line of the report log, which says why where it is known.
  const char* const kFailed = "%s の読み込みに失敗しました！";
  HMMIO h = mmioOpenA(file, nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!h) {
    // A file refused for size reports the limit; every other open failure gets the plain line.
    if (errno == EFBIG)
      ReportFileTooLarge(file, kMaxMmioFileBytes);
    else
      ReportLogEcho(kFailed, file);
    return false;
  }
  // Logs the given line with the file name, closes the handle and always gives false.
  auto refuse = [&](const char* format) {
    ReportLogEcho(format, file);
    mmioClose(h, 0);
    return false;
  };
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
    return refuse("%s の読み込みに失敗しました…不正なファイルです。");
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return refuse(kFailed);
  // A plain 16-byte PCM header has no extra-size field: the zeroed format counts it as 0.
  out->format = WAVEFORMATEX{};
  bool accepted = false;
  // Fewer than 14 bytes cannot hold the fixed fields. At most sizeof(WAVEFORMATEX) is read: a
  // 16-byte header leaves cbSize 0 and is taken, while a longer header whose cbSize is non-zero is
  // refused.
  if (chunk.cksize >= 14) {
    const LONG want = static_cast<LONG>(std::min<DWORD>(chunk.cksize, sizeof(WAVEFORMATEX)));
    accepted = mmioRead(h, reinterpret_cast<char*>(&out->format), want) == want && out->format.cbSize == 0;
  }
  if (!accepted)
    return refuse(
        "%s の読み込みに失敗しました…。対応していない形式か、不正なwavファイルです。"
        "本ソフトではWave拡張フォーマットが無効かつ非圧縮のPCM形式のみ再生できます。");
  // Steps back out of the fmt chunk, so the data chunk is searched within the RIFF chunk again.
  mmioAscend(h, &chunk, 0);
  chunk = MMCKINFO{};
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || chunk.cksize == 0) return refuse(kFailed);
  // A "data" chunk that claims more than the file holds gives the whole frames the file has: the
  // allocation follows the file, never the claim.
  const LONG fileSize = mmioSeek(h, 0, SEEK_END_MMIO);
  mmioSeek(h, static_cast<LONG>(chunk.dwDataOffset), SEEK_SET_MMIO);
  // Example: a claim of 100000 bytes at offset 44 in a 50002-byte file gives 49958 bytes, and a
  // block of 4 trims that to 49956.
  size_t size = std::min<size_t>(chunk.cksize, static_cast<size_t>(fileSize) - chunk.dwDataOffset);
  if (out->format.nBlockAlign > 0) size -= size % out->format.nBlockAlign;
  if (size == 0) return refuse(kFailed);
  // An allocation that fails is refused like any unreadable file instead of throwing.
  try {
    out->data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return refuse(kFailed);
  }
  mmioRead(h, reinterpret_cast<char*>(out->data.data()), static_cast<LONG>(size));
  mmioClose(h, 0);
  return true;
}

void DS_FreeWave(DSWAVE* wave) {
  if (!wave) return;
  wave->data.clear();
  // shrink_to_fit gives the memory back instead of only emptying the vector.
  wave->data.shrink_to_fit();
}

namespace {

// Why the device refused a sound's format, in words a user can act on.
std::string FormatRefusalText(const WAVEFORMATEX& f) {
  const unsigned tag = f.wFormatTag, bits = f.wBitsPerSample, channels = f.nChannels, rate = f.nSamplesPerSec;
  // SoundFormatFault::None falls through to the general text after the switch.
  switch (RefusedFormatField(f)) {
    case SoundFormatFault::Tag:
      return StrPrintf("形式 %u は非圧縮の PCM (1) ではありません", tag);
    case SoundFormatFault::Bits:
      return StrPrintf("%u ビットのサンプルには対応していません (8 か 16 ビット)", bits);
    case SoundFormatFault::Channels:
      return StrPrintf("%u チャンネルには対応していません (1 か 2 チャンネル)", channels);
    case SoundFormatFault::Rate:
      return StrPrintf("サンプリングレート %u Hz には対応していません (%u～%u Hz)", rate, kMinSoundRate, kMaxSoundRate);
    case SoundFormatFault::BlockAlign:
      // The expected size is channels times bits over 8: 2 channels of 16 bits give 4.
      return StrPrintf("ブロックサイズ %u バイトが形式に合いません (%u バイトのはず)", static_cast<unsigned>(f.nBlockAlign),
                       channels * bits / 8);
    case SoundFormatFault::None:
      break;
  }
  return "音声バッファを作れませんでした";
}

}  // namespace

bool DS_CreateBuffer(IDirectSoundBuffer** out, const char* file) {
  if (!g_lpDS) return true;
  DSWAVE wave;
  if (!DS_LoadWave(file, &wave)) return false;  // which has told why
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // A static buffer holds the whole sound; volume, pan and frequency can be set per buffer.
  desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                 DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = static_cast<DWORD>(wave.data.size());
  desc.lpwfxFormat = &wave.format;
  if (FAILED(g_lpDS->CreateSoundBuffer(&desc, out, nullptr))) {
    *out = nullptr;
    DebugLogF("%s生成失敗！", file);
    // The game plays on without the sound: the run log says which file and why.
    ReportLog("%s を再生できません: %s", file, FormatRefusalText(wave.format).c_str());
    return false;
  }
  void* p = nullptr;
  DWORD bytes = 0;
  // At most the locked size is copied; if the lock fails, the buffer exists unfilled and true is
  // still returned.
  if (SUCCEEDED((*out)->Lock(0, 0, &p, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
    std::copy(wave.data.begin(), wave.data.begin() + std::min<size_t>(bytes, wave.data.size()), static_cast<uint8_t*>(p));
    (*out)->Unlock(p, bytes, nullptr, 0);
  }
  DS_FreeWave(&wave);
  return true;
}

bool DS_DuplicateBuffer(IDirectSoundBuffer** out, IDirectSoundBuffer* source) {
  if (!g_lpDS) return true;
  // DuplicateSoundBuffer gives a new play position over the source's audio memory.
  if (FAILED(g_lpDS->DuplicateSoundBuffer(source, out))) {
    *out = nullptr;
    return false;
  }
  return true;
}

bool DS_LoadSound(DSSOUNDDATA* sound, const char* file, int count, int volume) {
  if (!g_lpDS) return true;
  *sound = DSSOUNDDATA{};
  // A count below 1 still makes one buffer.
  count = std::max(count, 1);
  std::vector<IDirectSoundBuffer*> buffers(static_cast<size_t>(count), nullptr);
  if (!DS_CreateBuffer(&buffers[0], file)) return false;
  for (int i = 1; i < count; ++i) {
    if (!DS_DuplicateBuffer(&buffers[i], buffers[0])) {
      DebugLogF("%sのメモリ共用バッファの生成失敗！", file);
      // The buffers made so far are released: a half-made sound stays unloaded.
      for (int j = i - 1; j >= 0; --j) buffers[j]->Release();
      return false;
    }
  }
  sound->vBuffer = std::move(buffers);
  sound->nCount = count;
  sound->strFile = file;
  // A volume of 0 keeps each buffer at its creation volume; any other value is set absolutely on
  // every copy.
  if (volume != 0)
    for (int i = 0; i < count; ++i) DS_SetVolume(sound, i, volume, 0);
  return true;
}

int DS_LoadSounds(std::vector<DSSOUNDDATA>& runtime, std::vector<DSSOUNDSRC>& sources, int volume) {
  if (!g_lpDS) return 1;
  g_pRuntime = &runtime;
  g_pSources = &sources;
  const size_t n = std::min(runtime.size(), sources.size());
  for (size_t i = 0; i < n; ++i) {
    // Entries already loaded are skipped, so calling again loads only what is missing; the result
    // is 1 even when a load fails.
    if (!runtime[i].vBuffer.empty()) continue;
    const DSSOUNDSRC& src = sources[i];
    // A non-zero volume here overrides each source's own volume.
    DS_LoadSound(&runtime[i], src.strFile.c_str(), src.nCount, volume != 0 ? volume : src.nVolume);
  }
  return 1;
}

void DS_Play(DSSOUNDDATA* sound, DWORD flags) {
  if (!g_lpDS || !sound || sound->vBuffer.empty()) return;
  // The game thread and the window thread may play one sound at once: the buffer is taken and the
  // turn passed on in one step, so two plays never take the same buffer or lose a turn.
  const int32_t count = std::min<int32_t>(sound->nCount, static_cast<int32_t>(sound->vBuffer.size()));
  std::atomic_ref<int32_t> next(sound->nNext);
  int32_t seen = next.load(), taken = 0;
  do {
    // A stale or out-of-range value restarts at 0. With 3 copies, nNext 0 takes copy 0 and stores
    // 1, 1 takes 1 and stores 2, and 2 takes 2 and stores 0.
    taken = seen < 0 || seen >= count ? 0 : seen;
  } while (!next.compare_exchange_weak(seen, taken + 1 >= count ? 0 : taken + 1));
  IDirectSoundBuffer* b = sound->vBuffer[taken];
  if (!b) return;
  // Stopping and rewinding lets a copy still sounding restart; a fourth play among 3 copies cuts
  // off the oldest.
  b->Stop();
  b->SetCurrentPosition(0);
  b->Play(0, 0, flags);
}

void DS_PlayCursorSound(const uint16_t* dir, int axes, int soundIndex) {
  if (!g_lpDS || !dir || soundIndex < 0 || soundIndex >= static_cast<int>(g_vSound.size())) return;
  DSSOUNDDATA* sound = &g_vSound[soundIndex];
  // Axis bit 1 checks direction bits 1 and 2, and axis bit 2 checks bits 4 and 8; when both match,
  // two copies play.
  if ((axes & 1) && (*dir & (1 | 2))) DS_Play(sound, 0);
  if ((axes & 2) && (*dir & (4 | 8))) DS_Play(sound, 0);
}

int DS_GetVolume(DSSOUNDDATA* sound, int buffer) {
  if (!g_lpDS) return 0;
  IDirectSoundBuffer* b = BufferAt(sound, buffer);
  LONG v = 0;
  if (b) b->GetVolume(&v);
  return v;
}

int DS_SetVolume(DSSOUNDDATA* sound, int buffer, int volume, char relative) {
  if (!g_lpDS) return 0;
  IDirectSoundBuffer* b = BufferAt(sound, buffer);
  if (!b) return 0;
  // relative == 1 adds to the current volume. Example: -500 plus -10000 gives -10500, which is
  // clamped to DSBVOLUME_MIN.
  if (relative == 1) volume += DS_GetVolume(sound, buffer);
  volume = std::clamp(volume, static_cast<int>(DSBVOLUME_MIN), static_cast<int>(DSBVOLUME_MAX));
  b->SetVolume(volume);
  return volume;
}

void DS_ReleaseSound(DSSOUNDDATA* sound) {
  if (!g_lpDS || !sound || sound->vBuffer.empty()) return;
  // The duplicates are released, last first, before buffer 0 that they were made from.
  for (size_t i = sound->vBuffer.size(); i-- > 1;)
    if (sound->vBuffer[i]) sound->vBuffer[i]->Release();
  if (sound->vBuffer[0]) sound->vBuffer[0]->Release();
  sound->vBuffer.clear();
  sound->nCount = 0;
  // Stored atomically, as DS_Play reads it, so the next load's plays start at copy 0.
  std::atomic_ref<int32_t>(sound->nNext).store(0);
}

void DS_Release() {
  if (!g_lpDS) return;
  // Sounds loaded with DS_LoadSound outside the registered runtime vector are not released here.
  if (g_pRuntime)
    for (DSSOUNDDATA& s : *g_pRuntime) DS_ReleaseSound(&s);
  if (g_lpPrimary) {
    g_lpPrimary->Release();
    g_lpPrimary = nullptr;
  }
  // The device goes last, after every buffer made from it.
  g_lpDS->Release();
  g_lpDS = nullptr;
  g_pRuntime = nullptr;
  g_pSources = nullptr;
  g_hDSWindow = nullptr;
}
