#include "platform/audio/gmsynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/mixer.h"
#include "platform/audio/threads.h"

namespace gmsynth {
namespace {

void Quiet(int, const char*, void*) {}

// The synthesizer library is opened by the SoundFont's loader, off the start-up's path: it and the
// libraries it pulls in take longer to map and start than the rest of the program's, and a run that
// plays no music never needs it. A tune that starts while a sound device pulls opens it on the
// thread that asks for the tune, which loads the tune there (TunePlayer). Its functions are called
// only once the library is open.
#define GMSYNTH_FUNCTIONS(X)                                                                                   \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setstr)            \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)                     \
  X(fluid_synth_noteon) X(fluid_synth_noteoff) X(fluid_synth_key_pressure) X(fluid_synth_cc)                  \
  X(fluid_synth_program_change) X(fluid_synth_channel_pressure) X(fluid_synth_pitch_bend)                     \
  X(fluid_synth_sysex) X(fluid_synth_all_notes_off) X(fluid_synth_write_float) X(fluid_set_log_function)      \
  X(fluid_synth_system_reset) X(fluid_synth_handle_midi_event) X(fluid_midi_event_get_type)                   \
  X(new_fluid_player) X(delete_fluid_player) X(fluid_player_add_mem) X(fluid_player_set_loop)                 \
  X(fluid_player_play) X(fluid_player_stop) X(fluid_player_get_status) X(fluid_player_get_current_tick)       \
  X(fluid_player_set_playback_callback) X(fluid_player_set_tick_callback) X(fluid_player_seek)

struct Library {
#define GMSYNTH_POINTER(name) decltype(&::name) name = nullptr;
  GMSYNTH_FUNCTIONS(GMSYNTH_POINTER)
#undef GMSYNTH_POINTER
};

Library g_library;
std::mutex g_libraryMutex;  // the open: the loader thread and a thread that starts a tune may both ask
std::atomic<void*> g_libraryHandle{nullptr};
bool g_libraryTried = false;

// Opens the library and finds its functions, once; false when it or one of them is missing. What
// it finds is published through the mutex to the thread that asked, and through the mixer lock (a
// synthesizer or a tune is published under it afterwards) to the audio thread.
bool OpenLibrary() {
  std::lock_guard<std::mutex> lock(g_libraryMutex);
  if (g_libraryTried) return g_libraryHandle.load() != nullptr;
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

// A tune loaded into the synthesizer library's file player, ready to play. The file player reads
// (parses) a tune when its clock first runs, so each tune's player runs on a clock of its own: a
// synthesizer without a SoundFont, which sounds nothing, whose rendering is the player's clock. The
// thread that starts the tune runs that clock over the tune's first tick, where the player reads the
// tune whole (or refuses it), before the tune reaches the audio thread; the audio thread then runs
// the clock and the synthesizer that sounds side by side, and the player's events go to the latter.
//
// The player is given the tune in a form of its own (ToPlayerForm), which begins with a tick of its
// own (a marker the player reads and sends nothing for, then the default tempo), so that reading the
// tune sends none of its events; once read, the player is put at that tick, where the tune's own
// first events wait. A tune that loops is played once by the player and put back at that tick by its
// tick callback as a pass ends: the player's own loop would read the file again for every pass,
// inside the pull, and retry without end a file it could not read. The form's end of track lies far
// past the tune's end, so that the player never ends a looping tune before the callback puts it back.
struct TunePlayer {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* clock = nullptr;
  fluid_player_t* player = nullptr;
  int endTick = 0;    // the player's tick where a pass ends (and the next begins, looping)
  bool loop = false;
  bool ended = false;  // played once to its end
  uint64_t passPull = ~uint64_t{0};  // the pull in which the last pass began
};

// Once the pull no longer has the tune: by the thread that made it or took it out, outside the mixer
// lock (the player's events and tracks are freed here).
void DestroyTune(TunePlayer* t) {
  if (!t) return;
  if (t->player) Fl().delete_fluid_player(t->player);
  if (t->clock) Fl().delete_fluid_synth(t->clock);
  if (t->settings) Fl().delete_fluid_settings(t->settings);
  delete t;
}

struct TuneDeleter {
  void operator()(TunePlayer* t) const { DestroyTune(t); }
};
using TunePtr = std::unique_ptr<TunePlayer, TuneDeleter>;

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

  // Runs under the mixer lock: renders what is due, reading no file and making nothing.
  void Mix(float* out, int frames) override {
    // While the SoundFont loads, the stream device's events wait in their queue rather than fall silent,
    // and a tune keeps its start.
    if (loading) return;
    TunePlayer* playing = synth && tune && !paused ? tune.get() : nullptr;
    int pos = 0;
    while (pos < frames) {
      int n = frames - pos;
      if (auto* seq = sequencer.load()) n = std::max(1, std::min(n, seq(n)));
      if (playing) {
        // The tune's clock runs over the frames first, a block at most, so that its events take
        // effect in the block they fall in.
        n = std::min(n, kClockBlock);
        Fl().fluid_synth_write_float(playing->clock, n, left, 0, 1, right, 0, 1);
      }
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

  // The synthesizer's block: the file player's clock ticks once a block.
  static constexpr int kClockBlock = 64;

  fluid_settings_t* settings = nullptr;
  // Null while no SoundFont is loaded; set by the loader thread while a stream may be stopping.
  std::atomic<fluid_synth_t*> synth{nullptr};
  TunePtr tune;  // the tune of the soft-synth path, loaded
  bool paused = false;
  bool tried = false;
  bool loading = false;  // the SoundFont is waited for: its load is asked for or under way
  // A tune asked for before the library could load it (no device pulls, nothing has loaded it yet):
  // loaded by the SoundFont's loader, then played.
  bool tunePending = false;
  bool tuneLoop = false;
  std::shared_ptr<const std::vector<uint8_t>> pendingTune;
  uint64_t tuneChanges = 0;  // counts every start, pause and stop of a tune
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

// The player's events go to the synthesizer that sounds: the channel messages and exclusive ones
// (the player keeps the tempo itself; texts are nothing to sound). On the audio thread, under the
// mixer lock.
int SendToSynth(void*, fluid_midi_event_t* event) {
  fluid_synth_t* s = G().synth;
  const int type = Fl().fluid_midi_event_get_type(event);
  if (!s || type < 0x80 || (type > 0xF0)) return FLUID_OK;
  return Fl().fluid_synth_handle_midi_event(s, event);
}

// The tick that begins each pass of the player's form: the tune's tick 0.
constexpr int kFirstTick = 1;

// As a looping tune's pass ends, the player goes back to the pass's first tick, and the synthesizer
// is reset as the player's own loop resets it between passes. At most one pass begins in a pull, so
// that a tune shorter than a pull costs the pull no more than one pass. On the audio thread.
int OnTick(void* data, int tick) {
  auto* t = static_cast<TunePlayer*>(data);
  if (tick < t->endTick) return FLUID_OK;
  if (!t->loop) {
    t->ended = true;  // the player's clock runs on through the tail, sending nothing
    return FLUID_OK;
  }
  const uint64_t pull = audio::PullCount();
  if (t->passPull == pull) return FLUID_OK;
  t->passPull = pull;
  if (fluid_synth_t* s = G().synth) Fl().fluid_synth_system_reset(s);
  return Fl().fluid_player_seek(t->player, kFirstTick);
}

// The player's form of a tune: its lead (a marker, an empty sequencer-specific meta event that the
// player reads and sends nothing for, then the default tempo a tick later, as the player sets it
// when it reads a tune afresh), and its tail (a marker where the tune ends, then the end of track
// far after it: the player counts ticks in an int, so a looping tune is at most kLongestLoop ticks).
constexpr uint8_t kLead[] = {0x00, 0xFF, 0x7F, 0x00, 0x01, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
constexpr uint8_t kTail[] = {0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00};
constexpr uint8_t kEnd[] = {0xFF, 0x2F, 0x00};
constexpr size_t kHeader = 22;
constexpr int64_t kTailTicks = 0x0FFFFFFF;  // the delta of the tail's end of track
constexpr int64_t kLongestLoop = int64_t{1} << 30;
static_assert(sizeof kLead + sizeof kTail - sizeof kEnd == kPlayerFormGrowth);
static_assert(kFirstTick + kLongestTune + kTailTicks == INT32_MAX);

// Walks the events of a one-track image from `from` to its end of track, which must be its last
// bytes; false when the bytes are not such an image. `ticks` gets the time of the end of track.
bool WalkTrack(const std::vector<uint8_t>& b, size_t from, int64_t* ticks) {
  if (b.size() < kHeader + 4 || std::memcmp(b.data(), "MThd\0\0\0\6", 8) != 0 || b[8] != 0 || b[9] > 1 ||
      b[10] != 0 || b[11] != 1 || std::memcmp(b.data() + 14, "MTrk", 4) != 0)
    return false;
  const size_t length = (size_t{b[18]} << 24) | (size_t{b[19]} << 16) | (size_t{b[20]} << 8) | b[21];
  if (length != b.size() - kHeader || from > b.size()) return false;
  const size_t end = b.size();
  const auto varLen = [&](size_t& p, uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 4 && p < end; ++i) {
      const uint8_t c = b[p++];
      *v = (*v << 7) | (c & 0x7F);
      if (!(c & 0x80)) return true;
    }
    return false;
  };
  int64_t time = 0;
  for (size_t p = from;;) {
    uint32_t delta = 0, n = 0;
    if (!varLen(p, &delta) || p >= end) return false;
    time += delta;
    const uint8_t status = b[p++];
    if (status == 0xFF) {
      if (p >= end) return false;
      const uint8_t type = b[p++];
      if (!varLen(p, &n) || n > end - p) return false;
      p += n;
      if (type == 0x2F) {
        *ticks = time;
        return p == end;
      }
    } else if (status == 0xF0) {
      if (!varLen(p, &n) || n > end - p) return false;
      p += n;
    } else if (status >= 0x80 && status < 0xF0) {
      p += (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
      if (p > end) return false;
    } else {
      return false;
    }
  }
}

// The length in ticks of a tune in the player's form (its pass, from the tick after the lead's
// marker to the tail's); -1 for bytes of another form.
int64_t FormTicks(const std::vector<uint8_t>& form) {
  int64_t ticks = 0;
  if (form.size() < kHeader + sizeof kLead + sizeof kTail ||
      std::memcmp(form.data() + kHeader, kLead, sizeof kLead) != 0 ||
      std::memcmp(form.data() + form.size() - sizeof kTail, kTail, sizeof kTail) != 0 ||
      !WalkTrack(form, kHeader, &ticks))
    return -1;
  return ticks - kTailTicks - kFirstTick;
}

// Loads a tune of the player's form into a player of its own at the output's rate, outside the mixer
// lock; null when the file player refuses it (or the bytes are of another form, or the tune is longer
// than kLongestTune). A tune of no length is played once: looped, its passes would follow one another
// without time passing; so is one too long for the player's count of ticks.
TunePtr MakeTune(const std::vector<uint8_t>& form, bool loop, int rate) {
  const int64_t ticks = FormTicks(form);
  if (ticks < 0 || ticks > kLongestTune) return nullptr;
  loop = loop && ticks > 0 && ticks < kLongestLoop;
  TunePtr t(new TunePlayer);
  t->settings = Fl().new_fluid_settings();
  if (!t->settings) return nullptr;
  Fl().fluid_settings_setnum(t->settings, "synth.sample-rate", rate);
  Fl().fluid_settings_setstr(t->settings, "player.timing-source", "sample");
  Fl().fluid_settings_setint(t->settings, "synth.cpu-cores", 1);
  Fl().fluid_settings_setint(t->settings, "synth.polyphony", 1);
  Fl().fluid_settings_setint(t->settings, "synth.reverb.active", 0);
  Fl().fluid_settings_setint(t->settings, "synth.chorus.active", 0);
  t->clock = Fl().new_fluid_synth(t->settings);
  if (!t->clock || !(t->player = Fl().new_fluid_player(t->clock))) return nullptr;
  t->endTick = static_cast<int>(std::min(ticks, kLongestLoop)) + kFirstTick;
  t->loop = loop;
  Fl().fluid_player_set_playback_callback(t->player, SendToSynth, nullptr);
  Fl().fluid_player_set_tick_callback(t->player, OnTick, t.get());
  if (Fl().fluid_player_add_mem(t->player, form.data(), form.size()) != FLUID_OK) return nullptr;
  Fl().fluid_player_set_loop(t->player, 1);
  Fl().fluid_player_play(t->player);
  // The clock's first block: the player reads the tune, or gives it up.
  float left[Synth::kClockBlock], right[Synth::kClockBlock];
  Fl().fluid_synth_write_float(t->clock, Synth::kClockBlock, left, 0, 1, right, 0, 1);
  if (Fl().fluid_player_get_status(t->player) != FLUID_PLAYER_PLAYING) return nullptr;
  if (Fl().fluid_player_seek(t->player, kFirstTick) != FLUID_OK) return nullptr;
  return t;
}

// Takes the tune out of the pull and turns its notes off; the caller destroys it once it has let go
// of the mixer lock.
TunePtr TakeTuneLocked(Synth& g) {
  ++g.tuneChanges;
  g.tunePending = false;
  g.pendingTune.reset();
  TunePtr t = std::move(g.tune);
  if (t && g.synth) Fl().fluid_synth_all_notes_off(g.synth, -1);
  return t;
}

// Whether a tune is loaded when it starts, on the thread that starts it: once the library is open, and
// whenever a sound device pulls by itself (the thread then opens the library). Without a device that
// pulls (headless runs, tests that pull by hand), a tune started before any load waits for the
// SoundFont's loader, which loads it.
bool LoadsTuneNow() { return g_libraryHandle.load() || (audio::PullsByItself() && OpenLibrary()); }

// Reads the SoundFont outside the mixer lock, so neither the caller nor the audio thread waits for it.
void LoadSoundFont(std::string path, int rate) {
  Synth& g = G();
  // The library reads the samples in an OpenMP team whose idle workers spin for a while afterwards,
  // taking processor time from the start-up; off its path, one thread reads them alone.
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  if (OpenLibrary()) {
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(g_libraryHandle.load(), "omp_set_num_threads"))) set(1);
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
  // A tune asked for before the library was open is loaded here, off the audio thread, and sounds
  // with the SoundFont; one the file player refuses is dropped.
  TunePtr made, retired;
  std::shared_ptr<const std::vector<uint8_t>> pending;
  bool loop = false;
  uint64_t changes = 0;
  {
    auto lock = audio::LockMixer();
    if (g.tunePending) pending = g.pendingTune;
    loop = g.tuneLoop;
    changes = g.tuneChanges;
  }
  if (pending && synth) made = MakeTune(*pending, loop, rate);
  auto lock = audio::LockMixer();
  g.loading = false;
  g.settings = settings;
  g.synth = synth;
  if (!synth) {
    retired = TakeTuneLocked(g);  // no tune sounds without a SoundFont
  } else if (g.tunePending && g.tuneChanges == changes) {
    g.tunePending = false;
    g.pendingTune.reset();
    g.tune = std::move(made);
  }
  lock.unlock();
}

// The loader thread. Only waiting for the load joins it (FinishLoading, Close): a device that closes
// does not wait for the file, which goes on loading for the next open, and a process may end while
// it loads. Never destroyed: the thread may outlive static destruction.
struct LoaderThread {
  std::mutex mutex;  // the thread object and the load asked for
  std::thread thread;
  // A load that Open asked for without a device that pulls by itself, left until it is waited for
  // (FinishLoading): a headless run never reads the file.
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
  // The load starts as the sound device opens, while the game starts: it takes the processor time
  // the game leaves, so that the first frames are not held up by the music. The library is opened
  // first, at the game's own priority: the thread that starts the first tune may be waiting for it.
  OpenLibrary();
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

// Starts the load that Open asked for; the caller holds the loader's mutex. False when no loader
// thread could be made: the synthesizer is then without a SoundFont, as after a failed load, and a
// tune asked for meanwhile is dropped.
bool StartDeferredLocked(LoaderThread& l) {
  if (!l.deferred) return true;
  l.deferred = false;
  // An earlier loader left unjoined has passed its last use of the mixer lock (it is not loading).
  if (l.thread.joinable()) l.thread.join();
  l.ended.store(false);
  std::string notice = "SoundFont " + l.path + ": no thread could be made to load it: MIDI music is silent";
  if (audio::StartThread(&l.thread, [path = std::move(l.path), rate = l.rate] { LoadAndMark(path, rate); },
                         std::move(notice)))
    return true;
  l.ended.store(true);
  Synth& g = G();
  TunePtr retired;
  auto lock = audio::LockMixer();
  g.loading = false;
  retired = TakeTuneLocked(g);
  lock.unlock();
  return false;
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
  std::lock_guard<std::mutex> loaderLock(l.mutex);  // one open at a time
  {
    auto lock = audio::LockMixer();
    if (g.synth || g.loading) return true;
    if (g.tried) return false;
    g.tried = true;
  }
  // The SoundFont's file is looked for outside the mixer lock: the pull waits for no file.
  const std::string path = FindSoundFont();
  if (path.empty()) return false;
  {
    auto lock = audio::LockMixer();
    g.loading = true;
    l.deferred = true;
    l.path = path;
    l.rate = rate;
  }
  // Where a device pulls by itself the load starts here, on the thread that opens, while the game goes
  // on; without one it waits until it is waited for.
  return !audio::PullsByItself() || StartDeferredLocked(l);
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

bool ToPlayerForm(std::vector<uint8_t>* image) {
  int64_t ticks = 0;
  if (!WalkTrack(*image, kHeader, &ticks)) return false;
  std::vector<uint8_t>& b = *image;
  b[9] = 0;
  // The tail in place of the end of track, after its delta; the lead before the first event.
  b.resize(b.size() - sizeof kEnd);
  b.insert(b.end(), std::begin(kTail), std::end(kTail));
  b.insert(b.begin() + kHeader, std::begin(kLead), std::end(kLead));
  const size_t track = b.size() - kHeader;
  for (int i = 0; i < 4; ++i) b[18 + i] = static_cast<uint8_t>(track >> (24 - 8 * i));
  return true;
}

bool PlayerStart(const std::vector<uint8_t>& form, bool loop) {
  return PlayerStart(std::make_shared<const std::vector<uint8_t>>(form), loop);
}

bool PlayerStart(std::shared_ptr<const std::vector<uint8_t>> smf, bool loop) {
  Synth& g = G();
  bool open = false;
  {
    TunePtr retired;  // the tune that played stops first, and goes once the lock is let go
    auto lock = audio::LockMixer();
    retired = TakeTuneLocked(g);
    open = smf && (g.synth || g.loading);
    lock.unlock();
  }
  if (!open) return false;
  const bool now = LoadsTuneNow();
  TunePtr made, replaced;
  if (now && !(made = MakeTune(*smf, loop, audio::Rate()))) return false;
  auto lock = audio::LockMixer();
  replaced = TakeTuneLocked(g);  // a start from another thread meanwhile: this one wins
  if (!g.synth && !g.loading) return false;  // the SoundFont's load failed meanwhile
  g.paused = false;
  if (now) {
    g.tune = std::move(made);
  } else {
    g.pendingTune = std::move(smf);
    g.tuneLoop = loop;
    g.tunePending = true;
  }
  return true;
}

void PlayerPause() {
  Synth& g = G();
  auto lock = audio::LockMixer();
  g.paused = true;
  ++g.tuneChanges;
  if (g.tunePending) {  // paused before its first note: nothing is left to resume
    g.tunePending = false;
    g.pendingTune.reset();
    return;
  }
  if (!g.tune) return;
  Fl().fluid_player_stop(g.tune->player);
  if (g.synth) Fl().fluid_synth_all_notes_off(g.synth, -1);
}

void PlayerStop() {
  Synth& g = G();
  TunePtr retired;
  auto lock = audio::LockMixer();
  retired = TakeTuneLocked(g);
  lock.unlock();
}

void PlayerStatus(bool* playing, int* tick) {
  Synth& g = G();
  auto lock = audio::LockMixer();
  // A tune that has started counts as playing until it is paused or has played to its end. Its tick
  // is the tune's own (the player's copy starts a tick earlier).
  fluid_player_t* player = g.tune ? g.tune->player : nullptr;
  *playing = g.tunePending ||
             (player && !g.paused && !g.tune->ended && Fl().fluid_player_get_status(player) != FLUID_PLAYER_DONE);
  *tick = player ? std::max(0, Fl().fluid_player_get_current_tick(player) - kFirstTick) : 0;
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
  TunePtr retired;
  auto lock = audio::LockMixer();
  retired = TakeTuneLocked(g);
  g.paused = false;
  if (g.synth) Fl().delete_fluid_synth(g.synth);
  if (g.settings) Fl().delete_fluid_settings(g.settings);
  g.synth = nullptr;
  g.settings = nullptr;
  g.tried = false;
  g.gain = 1.0f;
}

}  // namespace gmsynth
