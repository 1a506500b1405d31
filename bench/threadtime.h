// The calling thread's processor time, for cases that time two sides in turn within one iteration.
#pragma once
#include <time.h>

#include <cstdint>

// The thread's processor time in nanoseconds.
inline int64_t ThreadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
