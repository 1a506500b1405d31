// The wave reader (the RIFF chunk walk and the format and data chunks) and the sound buffer made from
// what it accepts: a file is refused, or gives whole frames that the file holds, never more; the sound
// holds a few times the file's bytes whatever its rate, and plays to its end.
#include <cstdint>
#include <vector>

#include "platform/audio/mixer.h"
#include "sound/effects.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static const bool ready = [] {
    audio::Configure(audio::Backend::Null, 22050);
    return MakeGameDirectory("wave") && DS_Init(nullptr, 22050, 8, 1);
  }();
  FUZZ_CHECK(ready);
  const char* const path = "wave\\fuzz.wav";
  FuzzWriteFile(path, data, size);
  DSWAVE wave;
  if (DS_LoadWave(path, &wave)) {
    FUZZ_CHECK(!wave.data.empty() && wave.data.size() <= size);
    if (wave.format.nBlockAlign > 0) FUZZ_CHECK(wave.data.size() % wave.format.nBlockAlign == 0);
    IDirectSoundBuffer* buffer = nullptr;
    // The file, its data chunk and the sound: three copies at most while it loads.
    FuzzWatchedLoad(size, [&] { return DS_CreateBuffer(&buffer, path) ? 1 : 0; }, 4);
    if (buffer) {
      // A stretch of its sound, at most a second at the output's rate; the play position stays
      // inside the data.
      buffer->Play(0, 0, 0);
      std::vector<float> out(2 * 2048);
      for (int i = 0; i < 10; ++i) audio::Pull(out.data(), 2048);
      DWORD play = 0;
      buffer->GetCurrentPosition(&play, nullptr);
      FUZZ_CHECK(play <= wave.data.size());
      buffer->Release();
    }
  }
  FuzzTakeMessages();
  return 0;
}
