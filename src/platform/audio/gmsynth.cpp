#include "platform/audio/gmsynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/mixer.h"

namespace gmsynth {
namespace {

void Quiet(int, const char*, void*) {}

// The synthesizer library is opened by the SoundFont's loader, off the start-up's path: it and the
// libraries it pulls in take longer to map and start than the rest of the program's, and a run that
// plays no music never needs it. Its functions are called only once a synthesizer exists.
#define GMSYNTH_FUNCTIONS(X)                                                                                   \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setstr)            \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)                     \
  X(fluid_synth_noteon) X(fluid_synth_noteoff) X(fluid_synth_key_pressure) X(fluid_synth_cc)                  \
  X(fluid_synth_program_change) X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend)                     \
  X(fluid_synth_sysex) X(fluid_synth_all_notes_off) X(fluid_synth_write_float) X(fluid_set_log_function)      \
  X(new_fluid_player) X(delete_fluid_player) X(fluid_player_add_mem) X(fluid_player_set_loop)                 \
  X(fluid_player_play) X(fluid_player_stop) X(fluid_player_get_status) X(fluid_player_get_current_tick)

struct Library {
#define GMSYNTH_POINTER(name) decltype(&::name) name = nullptr;
  GMSYNTH_FUNCTIONS(GMSYNTH_POINTER)
#undef GMSYNTH_POINTER
};

Library g_library;
void* g_libraryHandle = nullptr;
bool g_libraryTried = false;

// Opens the library and finds its functions, once; false when it or one of them is missing. Called by
// the loader thread only; the synthesizer it makes is published under the mixer lock afterwards.
bool OpenLibrary() {
  if (g_libraryTried) return g_libraryHandle != nullptr;
  g_libraryTried = true;
  void* handle = nullptr;
  for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so"})
    if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  if (!handle) return false;
  Library found;
#define GMSYNTH_FIND(name) \
  if (!(found.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)))) return false;
  GMSYNTH_FUNCTIONS(GMSYNTH_FIND)
#undef GMSYNTH_FIND
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    found.fluid_set_log_function(level, Quiet, nullptr);
  g_library = found;
  g_libraryHandle = handle;
  return true;
}

const Library& Fl() { return g_library; }

// Starts the load that Open asked for, unless the loader is busy: the next pull tries again.
void StartDeferredFromPull();

class Synth final : public MidiSink, public audio::Source {
 public:
  void ShortMessage(uint64_t, uint32_t m, uintptr_t) override {
    fluid_synth_t* s = synth;
    if (!s) return;
    const int ch = m & 0x0F, d1 = (m >> 8) & 0x7F, d2 = (m >> 16) & 0x7F;
    switch (m & 0xF0) {
      case 0x80: Fl().fluid_synth_noteoff(s, ch, d1); break;
      case 0x90: Fl().fluid_synth_noteon(s, ch, d1, d2); break;
      case 0xA0: Fl().fluid_synth_key_pressure(s, ch, d1, d2); break;
      case 0xB0: Fl().fluid_synth_cc(s, ch, d1, d2); break;
      case 0xC0: Fl().fluid_synth_program_change(s, ch, d1); break;
      case 0xD0: Fl().fluid_synth_channel_pressure(s, ch, d1); break;
      case 0xE0: Fl().fluid_synth_pitch_bend(s, ch, d1 | (d2 << 7)); break;
      default: break;
    }
  }
  void SysEx(uint64_t, const uint8_t* bytes, size_t length, uintptr_t) override {
    if (!synth || length < 2) return;
    // The synthesizer takes the message without its F0 and its final F7.
    size_t n = length - 1;
    if (bytes[length - 1] == 0xF7) --n;
    Fl().fluid_synth_sysex(synth, reinterpret_cast<const char*>(bytes + 1), static_cast<int>(n), nullptr, nullptr, nullptr, 0);
  }
  void AllNotesOff() override {
    if (synth) Fl().fluid_synth_all_notes_off(synth, -1);
  }

  void Mix(float* out, int frames) override {
    // While the SoundFont loads, the stream device's events wait in their queue rather than fall silent.
    // The first pull that would sound starts the load.
    if (loading) {
      StartDeferredFromPull();
      return;
    }
    int pos = 0;
    while (pos < frames) {
      int n = frames - pos;
      if (auto* seq = sequencer.load()) n = std::max(1, std::min(n, seq(n)));
      if (synth) {
        Fl().fluid_synth_write_float(synth, n, left, 0, 1, right, 0, 1);
        const float g = gain.load(std::memory_order_relaxed);
        float* dst = out + 2 * pos;
        for (int i = 0; i < n; ++i) {
          dst[2 * i] += left[i] * g;
          dst[2 * i + 1] += right[i] * g;
        }
      }
      pos += n;
    }
  }

  fluid_settings_t* settings = nullptr;
  // Null while no SoundFont is loaded; set by the loader thread while a stream may be stopping.
  std::atomic<fluid_synth_t*> synth{nullptr};
  fluid_player_t* player = nullptr;
  bool paused = false;
  bool tried = false;
  bool loading = false;  // the SoundFont is waited for: its load is asked for or under way
  // A tune asked for while loading: played once the SoundFont is in.
  bool tunePending = false;
  bool tuneLoop = false;
  std::shared_ptr<const std::vector<uint8_t>> tune;
  bool sourceAdded = false;
  std::atomic<float> gain{1.0f};
  std::atomic<int (*)(int)> sequencer{nullptr};
  float left[audio::kMaxSlice];
  float right[audio::kMaxSlice];
};

Synth& G() {
  static Synth* s = new Synth;  // the audio thread may outlive static destruction
  return *s;
}

bool g_soundFontSet = false;
std::string g_soundFont;

std::string FindSoundFont() {
  if (g_soundFontSet) return g_soundFont;
  static const char* const kCandidates[] = {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",  // small: the large sets would break the memory goal
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
  };
  for (const char* c : kCandidates) {
    if (FILE* f = std::fopen(c, "rb")) {
      std::fclose(f);
      return c;
    }
  }
  return "";
}

void DeletePlayerLocked(Synth& g) {
  g.tunePending = false;
  g.tune.reset();
  if (!g.player) return;
  Fl().fluid_player_stop(g.player);
  Fl().delete_fluid_player(g.player);
  g.player = nullptr;
  if (g.synth) Fl().fluid_synth_all_notes_off(g.synth, -1);
}

bool StartPlayerLocked(Synth& g, const std::vector<uint8_t>& smf, bool loop) {
  g.player = Fl().new_fluid_player(g.synth);
  if (!g.player) return false;
  if (Fl().fluid_player_add_mem(g.player, smf.data(), smf.size()) != FLUID_OK) {
    Fl().delete_fluid_player(g.player);
    g.player = nullptr;
    return false;
  }
  Fl().fluid_player_set_loop(g.player, loop ? -1 : 1);
  Fl().fluid_player_play(g.player);
  g.paused = false;
  return true;
}

// Reads the SoundFont outside the mixer lock, so neither the caller nor the audio thread waits for it.
void LoadSoundFont(std::string path, int rate) {
  Synth& g = G();
  // The library reads the samples in an OpenMP team whose idle workers spin for a while afterwards,
  // taking processor time from the start-up; off its path, one thread reads them alone.
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  if (OpenLibrary()) {
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(g_libraryHandle, "omp_set_num_threads"))) set(1);
    settings = Fl().new_fluid_settings();
    Fl().fluid_settings_setnum(settings, "synth.sample-rate", rate);
    Fl().fluid_settings_setstr(settings, "player.timing-source", "sample");
    Fl().fluid_settings_setint(settings, "synth.cpu-cores", 1);
    Fl().fluid_settings_setnum(settings, "synth.gain", 0.5);  // the default 0.2 leaves General MIDI tunes faint
    synth = Fl().new_fluid_synth(settings);
    if (!synth || Fl().fluid_synth_sfload(synth, path.c_str(), 1) == FLUID_FAILED) {
      if (synth) Fl().delete_fluid_synth(synth);
      Fl().delete_fluid_settings(settings);
      settings = nullptr;
      synth = nullptr;
    }
  }
  auto lock = audio::LockMixer();
  g.loading = false;
  g.settings = settings;
  g.synth = synth;
  if (g.tunePending) {
    g.tunePending = false;
    const std::shared_ptr<const std::vector<uint8_t>> tune = std::move(g.tune);
    if (synth) StartPlayerLocked(g, *tune, g.tuneLoop);
  }
}

// The loader thread. Only waiting for the load joins it (FinishLoading, Close): a device that closes
// does not wait for the file, which goes on loading for the next open, and a process may end while
// it loads. Never destroyed: the thread may outlive static destruction.
struct LoaderThread {
  std::mutex mutex;  // the thread object and the load asked for
  std::thread thread;
  // A load that Open asked for and no use has started yet: a run that plays no music never reads
  // the file.
  bool deferred = false;
  std::string path;
  int rate = 0;
  std::atomic<bool> ended{false};  // the load has returned: a join waits for no more than its exit
};

// The loader's niceness: below every other thread of the game.
constexpr int kLoaderNice = 10;

LoaderThread& Loader() {
  static auto* l = new LoaderThread;
  return *l;
}

void LoadAndMark(std::string path, int rate) {
  // The load starts as the sound device first asks for sound, while the game starts: it takes the
  // processor time the game leaves, so that the first frames are not held up by the music.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoaderNice);
  LoadSoundFont(std::move(path), rate);
  Loader().ended.store(true);
}

// At the end of the process a loader that has ended is joined and one still reading is let go, so
// that the process neither waits for it nor ends with a finished thread nobody joined.
struct LoaderAtExit {
  ~LoaderAtExit() {
    LoaderThread& l = Loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.thread.joinable()) return;
    if (l.ended.load()) l.thread.join();
    else l.thread.detach();
  }
} g_loaderAtExit;

// Starts the load that Open asked for; the caller holds the loader's mutex.
void StartDeferredLocked(LoaderThread& l) {
  if (!l.deferred) return;
  l.deferred = false;
  // An earlier loader left unjoined has passed its last use of the mixer lock (it is not loading).
  if (l.thread.joinable()) l.thread.join();
  l.ended.store(false);
  l.thread = std::thread(LoadAndMark, std::move(l.path), l.rate);
}

void StartDeferredFromPull() {
  LoaderThread& l = Loader();
  std::unique_lock<std::mutex> loaderLock(l.mutex, std::try_to_lock);
  if (loaderLock) StartDeferredLocked(l);
}

}  // namespace

void EnsureSource() {
  Synth& g = G();
  auto lock = audio::LockMixer();
  if (g.sourceAdded) return;
  g.sourceAdded = true;
  lock.unlock();
  audio::AddSource(&g);
}

bool Open() {
  Synth& g = G();
  const int rate = audio::Rate();
  EnsureSource();
  LoaderThread& l = Loader();
  std::lock_guard<std::mutex> loaderLock(l.mutex);
  auto lock = audio::LockMixer();
  if (g.synth || g.loading) return true;
  if (g.tried) return false;
  g.tried = true;
  const std::string path = FindSoundFont();
  if (path.empty()) return false;
  g.loading = true;
  l.deferred = true;
  l.path = path;
  l.rate = rate;
  return true;
}

void FinishLoading() {
  LoaderThread& l = Loader();
  std::lock_guard<std::mutex> loaderLock(l.mutex);
  StartDeferredLocked(l);
  if (l.thread.joinable()) l.thread.join();
}

MidiSink* Sink() {
  Synth& g = G();
  auto lock = audio::LockMixer();
  return g.synth || g.loading ? &g : nullptr;
}

void SetGain(float gain) { G().gain.store(gain); }

bool PlayerStart(const std::vector<uint8_t>& smf, bool loop) {
  return PlayerStart(std::make_shared<const std::vector<uint8_t>>(smf), loop);
}

bool PlayerStart(std::shared_ptr<const std::vector<uint8_t>> smf, bool loop) {
  Synth& g = G();
  auto lock = audio::LockMixer();
  DeletePlayerLocked(g);
  if (!smf) return false;
  if (g.loading) {
    g.tune = std::move(smf);
    g.tuneLoop = loop;
    g.tunePending = true;
    g.paused = false;
    return true;
  }
  if (!g.synth) return false;
  return StartPlayerLocked(g, *smf, loop);
}

void PlayerPause() {
  Synth& g = G();
  auto lock = audio::LockMixer();
  if (g.tunePending) {  // paused before its first note: nothing is left to resume
    DeletePlayerLocked(g);
    g.paused = true;
    return;
  }
  if (!g.player) return;
  Fl().fluid_player_stop(g.player);
  g.paused = true;
  if (g.synth) Fl().fluid_synth_all_notes_off(g.synth, -1);
}

void PlayerStop() {
  Synth& g = G();
  auto lock = audio::LockMixer();
  DeletePlayerLocked(g);
}

void PlayerStatus(bool* playing, int* tick) {
  Synth& g = G();
  auto lock = audio::LockMixer();
  // A player that has started counts as playing until it is paused or has played to its end.
  *playing = g.tunePending || (g.player && !g.paused && Fl().fluid_player_get_status(g.player) != FLUID_PLAYER_DONE);
  *tick = g.player ? Fl().fluid_player_get_current_tick(g.player) : 0;
}

void SetSequencer(int (*advance)(int)) { G().sequencer.store(advance); }

void SetSoundFontForTest(const char* path) {
  g_soundFontSet = path != nullptr;
  g_soundFont = path ? path : "";
}

void Close() {
  {
    // A load that never started is dropped, not made.
    LoaderThread& l = Loader();
    std::lock_guard<std::mutex> loaderLock(l.mutex);
    if (l.deferred) {
      l.deferred = false;
      auto lock = audio::LockMixer();
      G().loading = false;
    }
  }
  FinishLoading();
  Synth& g = G();
  auto lock = audio::LockMixer();
  DeletePlayerLocked(g);
  if (g.synth) Fl().delete_fluid_synth(g.synth);
  if (g.settings) Fl().delete_fluid_settings(g.settings);
  g.synth = nullptr;
  g.settings = nullptr;
  g.tried = false;
  g.gain = 1.0f;
}

}  // namespace gmsynth
