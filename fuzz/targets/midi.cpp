// The MIDI file reader, the stream packer and the synthesizer's file player: a file either is
// refused or merges into an image whose every event the packer puts into buffers of the player's
// size, each within its buffer, until the whole track is taken; and the reader, reading the file for
// the synthesizer's file player, refuses it or gives the same image, which the file player, given it
// as the soft-synth path gives it, loads too (the reader refuses what the player would refuse) and
// plays a few buffers of, looping, with every pull returning.
#include <cstdint>
#include <vector>

#include "platform/audio/gmsynth.h"
#include "platform/audio/mixer.h"
#include "sound/midiplayer.h"
#include "support.h"

namespace {

// Pulls of the 22050 Hz output per input: a few blocks of the player's clock each, and enough of
// them that a short tune loops.
constexpr int kPullFrames = 1024;
constexpr int kPulls = 4;

// The SoundFont is loaded once, before the first input (the fuzzer times each input, and a stream's
// close waits for that load).
bool LoadSynthesizer() {
  static const bool loaded = [] {
    audio::Configure(audio::Backend::Null, 22050);
    if (!gmsynth::Open()) return false;
    gmsynth::FinishLoading();
    return true;
  }();
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoadSynthesizer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  const bool synthesizer = LoadSynthesizer();
  static const bool folder = MakeGameDirectory("bgm");
  FUZZ_CHECK(folder);
  const char* const path = "bgm\\fuzz.mid";
  FuzzWriteFile(path, data, size);
  cMidiStream stream(path);
  // What the reader takes for the file player it takes for the stream player as well.
  std::vector<uint8_t> form = cMidiFile::ParseForFilePlayer(path, data, size);
  FuzzTakeMessages();
  FUZZ_CHECK(form.empty() || form == stream.Image());
  if (!stream.HasImage()) return 0;
  const std::vector<uint8_t>& image = stream.Image();
  FUZZ_CHECK(image.size() >= cMidiFile::kImageHeader);
  std::vector<char> buffer(cMidiStream::kBufferSize);
  MIDIHDR header{};
  header.lpData = buffer.data();
  header.dwBufferLength = cMidiStream::kBufferSize;
  size_t pos = cMidiFile::kImageHeader;
  // Each fill takes at least one event; an image holds fewer events than bytes.
  for (size_t fills = 0; pos < image.size(); ++fills) {
    FUZZ_CHECK(fills <= image.size());
    const size_t taken = stream.FillBuffer(pos, &header);
    FUZZ_CHECK(header.dwBytesRecorded <= header.dwBufferLength);
    if (taken == 0) break;
    pos += taken;
    FUZZ_CHECK(pos <= image.size());
  }
  FuzzTakeMessages();
  if (synthesizer && !form.empty()) {
    gmsynth::SetSequencer(nullptr);
    FUZZ_CHECK(gmsynth::ToPlayerForm(&form));
    FUZZ_CHECK(gmsynth::PlayerStart(form, true));
    static std::vector<float> out(2 * kPullFrames);
    for (int i = 0; i < kPulls; ++i) audio::Pull(out.data(), kPullFrames);
    gmsynth::PlayerStop();
  }
  return 0;
}
