// The Ogg player's open of a file and its decoding: any bytes open or are refused; a file that opens
// plays a pass and starts again (one repeat) for a bounded number of mixed frames, and the player is
// destroyed clean. Between pulls the decoders of a chained file's later links are let be made, so
// that the pulls decode those links as they come.
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/vox.h"
#include "support.h"

namespace {
// Frames mixed per input: a second of the 22050 Hz output, in the mixer's pulls.
constexpr int kPullFrames = 1024;
constexpr int kPulls = 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static const bool ready = [] {
    audio::Configure(audio::Backend::Null, 22050);
    return MakeGameDirectory("bgm");
  }();
  FUZZ_CHECK(ready);
  const char* const path = "bgm\\fuzz.ogg";
  FuzzWriteFile(path, data, size);
  IVox* vox = CreateVox();
  FUZZ_CHECK(vox != nullptr);
  if (vox->Open(path)) {
    vox->Prepare();
    if (vox->Play(1)) {
      static std::vector<float> out(2 * kPullFrames);
      for (int i = 0; i < kPulls && vox->IsPlaying(); ++i) {
        while (vox::DecodersOwed() > 0) std::this_thread::yield();
        audio::Pull(out.data(), kPullFrames);
      }
    }
    vox->Stop();
  }
  vox->Destroy();
  FUZZ_CHECK(vox::LiveCount() == 0);
  FuzzTakeMessages();
  return 0;
}
