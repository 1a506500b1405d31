// The Ogg Vorbis player library ("Vox.dll") stood in for on libvorbis and libogg. Its one export makes
// a player object that the program drives through the slots of its method table only. A file is read,
// its pages walked and its first link's decoder made (its headers read; its comments are never read)
// when it opens; the pull then only decodes sound: a pass starts again from the first link's sound
// with that decoder restarted, and a chained file's links each play at their own rate and with their
// own channels. A chained file's later links have their decoders made by a thread of the tune's own,
// one link ahead of the pull, which takes each as its link begins and reads no header: where one is
// not made yet, the pull is silent from there and takes it at a later pull, without waiting. Where
// that thread cannot be made, the later links are passed over silent (said once, audio::TakeNotices).
// Each link's sound follows the one before without a gap, whatever their two rates.
#pragma once
#include "platform/win/types.h"

// The largest Ogg file opened. It is held in memory whole and decoded as it plays: 64 MB is over an
// hour of music at 128 kbit/s. A file is read whole only once its first page header is an Ogg file's.
constexpr uint64_t kMaxOggFileBytes = uint64_t{64} << 20;

class IVox {
 public:
  // 0: a game path; non-zero on success. A file larger than kMaxOggFileBytes is not read (errno
  // EFBIG); one that is no Ogg Vorbis file is refused with errno EINVAL, read no further than its
  // first page header where that is not an Ogg file's.
  virtual BOOL Open(const char* file) = 0;
  virtual void AfterPlay() = 0;             // 1
  virtual void Stop() = 0;                  // 2
  virtual void Prepare() = 0;               // 3: also resets the volume to 1.0
  virtual BOOL Play(int loops) = 0;         // 4: 0 once, 0x7fffffff endless
  virtual void Pause() = 0;                 // 5
  virtual void SetVolume(float volume) = 0; // 6: 0.0-1.0
  virtual float GetVolume() = 0;            // 7
  virtual BOOL IsPlaying() = 0;             // 8
  virtual void Destroy() = 0;               // 9

 protected:
  ~IVox() = default;
};

// A new player object, playing through the mixer; null when none can be made.
IVox* CreateVox();

namespace vox {
int LiveCount();
// The Vorbis headers read on the calling thread since it began (tests: the pull reads none).
int HeadersReadOnThisThread();
// The decoders of chained tunes' later links that the pull will take next and that are not made yet
// (tests and fuzzing wait for none between pulls, so that a link sounds as it comes).
int DecodersOwed();
}  // namespace vox
