// The one General MIDI synthesizer of the program, on FluidSynth with a SoundFont from the system. It
// renders inside the mixer pull and serves both MIDI paths (the stream device and the soft-synth
// player), which never sound at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where MIDI events go: the synthesizer, or a recording sink in tests.
class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // sample: the sending stream's clock in frames; user: the user field of the buffer it came from.
  virtual void ShortMessage(uint64_t sample, uint32_t message, uintptr_t user) = 0;
  // A system-exclusive message with its F0 or F7 status byte first.
  virtual void SysEx(uint64_t sample, const uint8_t* bytes, size_t length, uintptr_t user) = 0;
  virtual void AllNotesOff() = 0;
};

namespace gmsynth {

// Makes the synthesizer ready to load the SoundFont once, on a thread of its own: started here, on the
// thread that opens, where a sound device pulls by itself, else when the load is waited for (without
// such a device, headless, it is never read). False when there is no SoundFont, its load has failed,
// or no thread could be made for it (said once, audio::TakeNotices). Until the load ends, the file
// player keeps the tune it is given and the stream device's events wait, so they sound from their
// start once it is in.
bool Open();
// Starts that load if need be, waits for it to end and joins its thread. Closing a device does not
// wait: the load goes on by itself and its synthesizer serves the next open; a process may end while
// it runs.
void FinishLoading();
// The synthesizer as a sink; null when it is not open or loading.
MidiSink* Sink();
// Output gain (1 at full volume).
void SetGain(float gain);

// The form in which the file player of the soft-synth path plays a tune: an image of the MIDI reader's
// form (one track, every status written out, one end of track at the end) with a tick of the player's
// own before it and its end of track far after it. ToPlayerForm makes it in place, without a new
// buffer where the image has kPlayerFormGrowth bytes of room; false for bytes of another form.
constexpr size_t kPlayerFormGrowth = 18;
bool ToPlayerForm(std::vector<uint8_t>* image);
// The longest tune the file player plays, in ticks: it counts ticks in an int, and the form puts its
// end of track a lead tick and 0x0FFFFFFF ticks of tail around the tune. A longer one it refuses.
constexpr int64_t kLongestTune = 0x7FFFFFFF - 1 - 0x0FFFFFFF;

// The file player, driven by the sample clock of the pull. The file player reads the tune whole on the
// calling thread, before the tune reaches the pull; false when it refuses it (or the bytes are not of
// the player's form), and the tune that played stops either way. Only without a device that pulls by
// itself, before the library was ever opened, the tune is kept as it is shared, not copied, and the
// SoundFont's loader reads it; a tune it refuses is dropped there. A looping tune loops inside the pull
// without being read again; one of no length plays once.
bool PlayerStart(std::shared_ptr<const std::vector<uint8_t>> form, bool loop);
bool PlayerStart(const std::vector<uint8_t>& form, bool loop);
void PlayerPause();
void PlayerStop();
// Whether the player is playing, and its position in ticks.
void PlayerStatus(bool* playing, int* tick);

// The sequencer of the stream device: called at each step of the pull with the frames left in it;
// sends the events that are due and returns how many frames may be rendered before the next one.
void SetSequencer(int (*advance)(int maxFrames));
// Makes sure the synthesizer's mixer source runs (also without a SoundFont, for the sequencer).
void EnsureSource();

// The SoundFont to load: null for the system's General MIDI sets (TimGM6mb first), "" for none.
// Takes effect at the next Open after Close (or at the first).
void SetSoundFontForTest(const char* path);
// Waits for a load in progress, then frees the synthesizer (for tests).
void Close();

}  // namespace gmsynth
