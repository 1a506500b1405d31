// The threads that the music players start beside the pull: a chained Ogg tune's preparer and the
// SoundFont's loader. A thread the system cannot make (a process at its limit of threads) is a tune
// that plays without it: its start keeps a line for the run log, which the music manager writes, and
// the caller goes on without the thread.
#pragma once
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace audio {

// Runs `body` on a new thread held in *thread; false, with `notice` kept for the run log, when no
// thread could be made.
bool StartThread(std::thread* thread, std::function<void()> body, std::string notice);
// The lines kept since the last call, oldest first (the oldest few when many were kept).
std::vector<std::string> TakeNotices();

}  // namespace audio
