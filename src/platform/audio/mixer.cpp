#include "platform/audio/mixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/winapp.h"

namespace audio {
namespace {

struct State {
  std::mutex mutex;  // held by the pull and by every change to the source list
  Source* sources[32] = {};
  int sourceCount = 0;
  Backend backend = Backend::Sdl;
  int configuredRate = 44100;
  int rate = 0;  // 0: not open
  SDL_AudioDeviceID sdlDevice = 0;
  // SDL's audio is started, with a device or without: a start that opened none is kept until the
  // device is closed, since stopping it waits for the sound library's device watcher, some 100 ms of
  // the program's start-up on a machine without sound.
  bool sdlStarted = false;
  bool absent = false;
  bool fellBack = false;  // the SDL device could not open: nothing pulls the mixer
  std::atomic<uint64_t> pulls{0};
  float scratch[kMaxSlice * 2];
};

State& S() {
  static State* s = new State;  // lives to the end of the process: the audio thread may outlive statics
  return *s;
}

// Renders under the lock that the caller holds.
void RenderLocked(State& s, float* out, int frames) {
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  for (int i = 0; i < s.sourceCount; ++i) s.sources[i]->Mix(out, frames);
}

void Render(float* out, int frames) {
  State& s = S();
  s.pulls.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(s.mutex);
  while (frames > 0) {
    const int n = std::min(frames, kMaxSlice);
    RenderLocked(s, out, n);
    out += 2 * n;
    frames -= n;
  }
}

void SdlCallback(void*, Uint8* stream, int len) { Render(reinterpret_cast<float*>(stream), len / 8); }

// The sound library's own error printing goes quiet: a machine without a sound card gets a screen of
// its configuration errors on every start. What the player cannot open it says itself, in one line.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Quiets the library and tells whether it knows a sound card.
bool QuietAlsaErrors() {
  static bool done = false, card = false;
  if (done) return card;
  done = true;
  // The same library SDL loads; kept loaded for the handler's sake.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return card;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&IgnoreAlsaError);
  int first = -1;
  if (auto next = reinterpret_cast<int (*)(int*)>(dlsym(alsa, "snd_card_next"))) card = next(&first) == 0 && first >= 0;
  return card;
}

// The drivers SDL is to try when none is named (SDL_AUDIODRIVER): where ALSA knows no card, those
// SDL would try before ALSA (the sound servers), and not ALSA. SDL takes ALSA whenever its library
// loads and stops there, though it can open nothing without a card, and leaves its watcher for new
// cards running (a wake every 100 ms and a look at every card every five seconds, for the whole game).
// Empty: SDL's own choice.
std::string DriversToTry(bool alsaHasCard) {
  const char* named = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (alsaHasCard || (named && *named)) return "";
  std::string list;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* driver = SDL_GetAudioDriver(i);
    if (!driver) continue;
    if (!std::strcmp(driver, "alsa")) return list.empty() ? "none" : list;
    if (!list.empty()) list += ',';
    list += driver;
  }
  return "";  // no ALSA driver in this SDL: its own choice
}

// What the calls of SDL's audio that wait on its answer wait on (its start, a device's open and
// close): a sound server that takes the connection and never answers holds them for ever.
constexpr char kSoundServer[] = "the sound server";

// Starts SDL's audio, on the drivers of DriversToTry.
bool StartSdlAudio() {
  const std::string drivers = DriversToTry(QuietAlsaErrors());
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
  bool started;
  {
    WaitOnAnotherProgram wait(kSoundServer);
    started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, "");
  return started;
}

void SayNoSound(const char* reason) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "sound: no sound device could be opened (%s): the game plays without sound\n",
               reason && *reason ? reason : "no reason given");
}

void OpenLocked(State& s) {
  if (s.rate) return;
  s.pulls = 0;
  s.fellBack = false;
  if (s.backend == Backend::Sdl && StartSdlAudio()) {
    s.sdlStarted = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    {
      WaitOnAnotherProgram wait(kSoundServer);
      s.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (s.sdlDevice) {
      s.rate = have.freq;
      return;
    }
    SayNoSound(SDL_GetError());
  } else if (s.backend == Backend::Sdl) {
    SayNoSound((SDL_GetError() + std::string(QuietAlsaErrors() ? "" : "; no sound card")).c_str());
  }
  s.fellBack = s.backend == Backend::Sdl;
  s.rate = s.configuredRate;
}

void StartSdl(State& s) {
  if (s.sdlDevice) SDL_PauseAudioDevice(s.sdlDevice, 0);
}

void CloseDevice(State& s) {
  WaitOnAnotherProgram wait(kSoundServer);
  if (s.sdlDevice) SDL_CloseAudioDevice(s.sdlDevice);  // waits for a running callback
  if (s.sdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.sdlDevice = 0;
  s.sdlStarted = false;
  s.rate = 0;
}

}  // namespace

void Configure(Backend backend, int rate) {
  State& s = S();
  CloseDevice(s);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.backend = backend;
  s.configuredRate = rate;
}

int Rate() {
  State& s = S();
  int rate;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.rate) return s.rate;
    OpenLocked(s);
    rate = s.rate;
  }
  StartSdl(s);
  return rate;
}

bool Available() {
  if (S().absent) return false;
  const bool open = Rate() > 0;
  std::lock_guard<std::mutex> lock(S().mutex);
  return open && !S().fellBack;
}

bool PullsByItself() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().sdlDevice != 0;
}

void SetAbsent(bool absent) { S().absent = absent; }

void Shutdown() { CloseDevice(S()); }

void AddSource(Source* source) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int i = 0; i < s.sourceCount; ++i)
    if (s.sources[i] == source) return;
  if (s.sourceCount < static_cast<int>(std::size(s.sources))) s.sources[s.sourceCount++] = source;
}

void RemoveSource(Source* source) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int i = 0; i < s.sourceCount; ++i) {
    if (s.sources[i] == source) {
      std::copy(s.sources + i + 1, s.sources + s.sourceCount, s.sources + i);
      --s.sourceCount;
      return;
    }
  }
}

std::unique_lock<std::mutex> LockMixer() { return std::unique_lock<std::mutex>(S().mutex); }

void Pull(float* out, int frames) { Render(out, frames); }

void PullS16(int16_t* out, int frames) {
  State& s = S();
  s.pulls.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(s.mutex);
  while (frames > 0) {
    const int n = std::min(frames, kMaxSlice);
    RenderLocked(s, s.scratch, n);
    for (int i = 0; i < 2 * n; ++i) {
      const float v = std::nearbyint(s.scratch[i] * 32768.0f);
      out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    out += 2 * n;
    frames -= n;
  }
}

uint64_t PullCount() { return S().pulls.load(std::memory_order_relaxed); }

}  // namespace audio
