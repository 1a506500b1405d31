// Waits for something another thread does, without a fixed sleep.
#pragma once
#include <atomic>
#include <thread>

// The pause between two looks at what another thread does: a millisecond of the real clock, whatever
// clock the test has set. Unlike the stand-in's Sleep it is no safe point of the thread stand-in and
// moves no fake clock.
inline void PauseBetweenLooks() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Polls cond until it holds (true), with a pause between looks. The bound of a minute of the real
// clock (false) only turns a hang into a failure: a busy machine may hold a thread back for whole
// seconds.
template <class Cond>
bool Eventually(Cond cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    PauseBetweenLooks();
  }
  return true;
}

// Holds a thread, with a pause between looks, until another sets the flag: for a thread that the test
// always lets go, however long it takes to get there.
inline void WaitUntilSet(const std::atomic<bool>& flag) {
  while (!flag) PauseBetweenLooks();
}
