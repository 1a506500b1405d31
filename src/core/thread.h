// The game's worker threads: the game thread, the two modal frame loops of the play scene and the
// stage reader. A thread procedure either ends by itself after a bounded piece of work, or pumps its
// own message queue at least once per loop and returns when it takes WM_QUIT.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/thread/thread.h"

// Any thread may call any operation, also at once with another thread on the same object: the
// thread is released once, by the first call that finds it ended (or abandoned) and still held, and
// each Wait or Exit returns after the end of the thread it found, whoever releases it.
class cThread {
 public:
  cThread() = default;
  ~cThread();  // ends a thread still held with Exit
  cThread(const cThread&) = delete;
  cThread& operator=(const cThread&) = delete;

  // Starts proc(arg) on a new thread. 1 when it runs; 0 when no thread could be made, when the
  // object still holds a thread that has not ended, or when the calling thread must end
  // (GameThreadMustEnd): a close that has begun to stop the threads finds either this thread or none.
  int Start(ThreadProc proc, void* arg);
  // Returns when the thread has ended, then releases it. At once without a thread, or on the thread
  // itself. Once `quitWhen` holds (looked at every millisecond), the thread is asked to quit at each
  // look.
  void Wait(bool (*quitWhen)() = nullptr);
  // Suspension: the thread parks at its next safe point. True without a thread or on success.
  bool Suspend();
  bool Resume();
  // Stops the thread: clears its suspension, posts WM_QUIT to it every millisecond until it has
  // ended, and releases it. A thread still running after 200 polls is abandoned, never killed. On the
  // thread itself, only posts WM_QUIT.
  void Exit();

  // The id of the thread last started (the target of posted messages); 0 before the first start.
  uint32_t ThreadId() const { return m_dwThreadId.load(); }
  // Whether a thread is held: started, and not yet released by Wait, Exit or the next Start.
  bool Holds() const;
  // Whether no thread is held or the one held has ended, waiting up to waitMs for its end.
  bool HasEnded(DWORD waitMs = 0) const;
  // Whether the thread held is parked at a safe point until it is resumed (for tests).
  bool Parked() const;

 private:
  // A handle of the caller's own to the thread held (null without one), with the start it belongs to.
  struct Held {
    HTHREAD handle = nullptr;
    uint64_t start = 0;
    uint32_t id = 0;
  };
  Held Hold() const;
  // Closes the caller's handle, and releases the thread held when it is still that start's.
  void Release(const Held& held);
  // Whether the thread held is the caller itself, which waits for no end of its own: its handle is
  // then closed.
  static bool HeldByCaller(const Held& held);
  // `call` on a handle of the caller's own to the thread held; `none` without one.
  template <class Call>
  bool OnHeld(bool none, Call call) const {
    const Held held = Hold();
    if (!held.handle) return none;
    const bool result = call(held.handle);
    CloseHandle(held.handle);
    return result;
  }

  mutable std::mutex m_mutex;
  std::atomic<uint32_t> m_dwThreadId{0};
  HTHREAD m_hThread = nullptr;  // the thread held; null when none is
  uint64_t m_nStarts = 0;       // starts so far: tells the thread held from a later one
};

// Whether the calling game thread is to give up what it waits for, and start no wait or request:
// the program is ending (shut-down has begun; or the session or a later start asked it to close, or
// another program destroyed its window: either closes it without a question), or this thread was asked
// to quit (a WM_QUIT waits in its queue; it stays there for the thread's own loop). Every wait of a
// game thread and every request it sends to the window thread ends on it: one that went on could hold
// the close, which waits for the game threads to end.
bool GameThreadMustEnd();
// Waits, a millisecond at a time, until `done` holds or the thread must end; whether `done` held.
bool WaitUnlessEnding(const std::function<bool()>& done);

// A thread of the program that ends on an exception it did not catch is said in the run log and on
// standard error, and the run ends as a failure ends it. Every cThread start sets this; the program
// sets it at its start for its other threads.
void ReportUncaughtThreadErrors();

extern cThread thGame;    // the game thread's frame loop
extern cThread thPause;   // the play scene's modal loop for messages, waits, pictures and the result
extern cThread thResult;  // the play scene's ranking loop
extern cThread thLoad;    // the background reader of a stage file
