// A main window of a test's own on a thread of its own, as the game's window thread: it serves the
// sends made to it while it waits, hands each message posted to it to a function on its thread, and
// ends when stopped.
#pragma once
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "platform/win/messages.h"

class WindowThread {
 public:
  WindowThread(const char* className, WNDPROC proc, std::function<void(const MSG&)> posted = {})
      : posted_(std::move(posted)) {
    std::promise<HWND> made;
    thread_ = std::thread([this, className, proc, &made] {
      HWND h = CreateWindowStandIn(className);
      SetWindowProcStandIn(h, proc);
      made.set_value(h);
      for (;;) {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
          if (posted_) posted_(m);
        // Looked at once the queue is empty and before the wait: a stop whose message the loop above
        // took is seen here, and one that comes later ends the wait.
        if (stop_) break;
        WaitMessageTimeout(~0u);  // serves sends while it waits
      }
      DestroyWindowStandIn(h);
    });
    window_ = made.get_future().get();
  }
  ~WindowThread() { Stop(); }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  HWND Window() const { return window_; }
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    PostMessage(window_, WM_APP, 0, 0);
    thread_.join();
  }

 private:
  std::function<void(const MSG&)> posted_;
  std::atomic<bool> stop_{false};
  HWND window_ = nullptr;
  std::thread thread_;
};
