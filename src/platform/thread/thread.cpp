#include "platform/thread/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win/messages.h"

namespace {

// What a thread and the holders of its handle share.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable cv;
  DWORD id = 0;
  bool started = false;
  bool ended = false;
  int suspendCount = 0;
  bool parked = false;  // waiting at a safe point until resumed
  int blocking = 0;     // depth of blocking waits the thread is in
  bool abandoned = false;
};

// The thread itself, shared by its handles: the last handle closed lets go of it.
struct ThreadCore {
  std::shared_ptr<ThreadState> state;
  std::thread thread;

  ~ThreadCore() {
    if (!thread.joinable()) return;  // no thread was made
    bool ended;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      ended = state->ended;
    }
    if (ended) {
      thread.join();  // it has only its last steps left
    } else {
      thread.detach();
    }
  }
};

thread_local ThreadState* t_self = nullptr;
std::atomic<int> g_abandoned{0};
std::atomic<DWORD> g_parkLimitMs{1000};
std::atomic<DWORD> g_endWaitMs{10000};
std::atomic<void (*)(const char*)> g_failureHandler{nullptr};

// An exception left a thread's procedure: the handler is told, or standard error.
void ThreadFailed(const char* what) {
  if (auto handler = g_failureHandler.load()) {
    try {
      handler(what);
      return;
    } catch (...) {
      // the handler failed too: the line below says it
    }
  }
  std::fprintf(stderr, "player: a thread ended on an error it did not catch: %s\n",
               what ? what : "an exception of unknown type");
  std::fflush(stderr);
}

// Runs the thread's procedure; an exception that leaves it ends it here, told.
void RunProc(ThreadProc proc, void* arg) {
  try {
    proc(arg);
  } catch (const std::exception& e) {
    ThreadFailed(e.what());
  } catch (...) {
    ThreadFailed(nullptr);
  }
}

// Parks the calling thread while it is suspended. The lock is held on entry and on return.
void ParkWhileSuspended(ThreadState& s, std::unique_lock<std::mutex>& lock) {
  while (s.suspendCount > 0) {
    s.parked = true;
    s.cv.notify_all();
    s.cv.wait(lock);
  }
  s.parked = false;
}

void SafePoint() {
  if (!t_self) return;
  std::unique_lock<std::mutex> lock(t_self->mutex);
  ParkWhileSuspended(*t_self, lock);
}

void Blocking(bool entering) {
  if (!t_self) return;
  std::unique_lock<std::mutex> lock(t_self->mutex);
  if (entering) {
    ++t_self->blocking;
    t_self->cv.notify_all();
  } else {
    --t_self->blocking;
    ParkWhileSuspended(*t_self, lock);
  }
}

}  // namespace

struct ThreadObject {
  std::shared_ptr<ThreadCore> core;
  ThreadState& State() const { return *core->state; }
};

HTHREAD BeginThread(ThreadProc proc, void* arg, DWORD* threadId) {
  if (!proc) return nullptr;
  SetSafePointHook(&SafePoint);
  SetBlockingHook(&Blocking);
  auto h = std::make_unique<ThreadObject>();
  h->core = std::make_shared<ThreadCore>();
  h->core->state = std::make_shared<ThreadState>();
  std::shared_ptr<ThreadState> state = h->core->state;
  try {
    h->core->thread = std::thread([state, proc, arg] {
      t_self = state.get();
      EnsureThreadQueue();
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->id = GetCurrentThreadId();
        state->started = true;
      }
      state->cv.notify_all();
      RunProc(proc, arg);
      ReleaseThreadQueue();
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
      }
      state->cv.notify_all();
      t_self = nullptr;
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  state->cv.wait(lock, [&] { return state->started; });
  if (threadId) *threadId = state->id;
  return h.release();
}

void SetThreadFailureHandler(void (*handler)(const char* what)) { g_failureHandler.store(handler); }

BOOL DuplicateHandle(HTHREAD source, HTHREAD* target) {
  if (target) *target = nullptr;
  if (!source || !target) return FALSE;
  *target = new ThreadObject{source->core};
  return TRUE;
}

DWORD WaitForSingleObject(HTHREAD thread, DWORD timeoutMs) {
  if (!thread) return WAIT_OBJECT_0;
  ThreadState& s = thread->State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (timeoutMs == INFINITE) {
    s.cv.wait(lock, [&] { return s.ended; });
  } else if (timeoutMs > 0) {
    s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.ended; });
  }
  return s.ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HTHREAD thread) {
  if (!thread) return FALSE;
  delete thread;
  return TRUE;
}

DWORD SuspendThread(HTHREAD thread) {
  if (!thread) return static_cast<DWORD>(-1);
  ThreadState& s = thread->State();
  std::unique_lock<std::mutex> lock(s.mutex);
  DWORD previous = static_cast<DWORD>(s.suspendCount);
  ++s.suspendCount;
  if (t_self == &s) return previous;  // parks at its own next safe point
  auto parked = [&] { return s.parked || s.blocking > 0 || s.ended; };
  if (!s.cv.wait_for(lock, std::chrono::milliseconds(g_parkLimitMs.load()), parked)) {
    --s.suspendCount;
    return static_cast<DWORD>(-1);
  }
  return previous;
}

DWORD ResumeThread(HTHREAD thread) {
  if (!thread) return static_cast<DWORD>(-1);
  ThreadState& s = thread->State();
  std::lock_guard<std::mutex> lock(s.mutex);
  DWORD previous = static_cast<DWORD>(s.suspendCount);
  if (s.suspendCount > 0 && --s.suspendCount == 0) s.cv.notify_all();
  return previous;
}

void AbandonThread(HTHREAD thread) {
  if (!thread) return;
  // A thread still running is waited for until it ends, at work or in a blocking call: one left to run
  // would go on using what shut-down releases after this (the window, surfaces, sounds). A call that
  // waits for the thread giving up on it gives up itself once shut-down has begun. Only a thread that
  // does not end within the limit is left to run and counted.
  ThreadState& s = thread->State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.cv.wait_for(lock, std::chrono::milliseconds(g_endWaitMs.load()), [&] { return s.ended; })) return;
  if (!s.abandoned) g_abandoned.fetch_add(1);
  s.abandoned = true;
}

int AbandonedThreadCount() { return g_abandoned.load(); }

void SetThreadParkLimit(DWORD ms) { g_parkLimitMs.store(ms); }

void SetThreadEndWaitLimit(DWORD ms) { g_endWaitMs.store(ms); }

DWORD ThreadSuspendCount(HTHREAD thread) {
  if (!thread) return 0;
  std::lock_guard<std::mutex> lock(thread->State().mutex);
  return static_cast<DWORD>(thread->State().suspendCount);
}

bool ThreadParked(HTHREAD thread) {
  if (!thread) return false;
  std::lock_guard<std::mutex> lock(thread->State().mutex);
  return thread->State().parked;
}
