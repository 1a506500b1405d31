#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/text/cp932.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/time/clock.h"
#include "support/eventually.h"

namespace {

TEST(Messages, PostsFromAnyThreadReachTheOwnersQueueInOrder) {
  HWND w = CreateWindowStandIn("Tessaly");
  std::thread t([w] {
    EXPECT_EQ(PostMessage(w, WM_USER + 3, 1, 2), TRUE);
    EXPECT_EQ(PostMessage(w, WM_CLOSE, 0, 0), TRUE);
  });
  t.join();
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, w, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));  // filtered look
  EXPECT_EQ(m.message, WM_CLOSE);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(PeekMessage(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(FindWindowStandIn("Tessaly"), w);
  DestroyWindowStandIn(w);
  EXPECT_EQ(PostMessage(w, WM_CLOSE, 0, 0), FALSE);
  EXPECT_EQ(PostMessage(nullptr, WM_CLOSE, 0, 0), FALSE);
  EXPECT_FALSE(IsWindow(w));
}

TEST(Messages, ThreadMessagesAndWaiting) {
  std::atomic<DWORD> target{0};  // the thread's id, once its queue exists
  std::thread t([&] {
    EnsureThreadQueue();
    target = GetCurrentThreadId();
    MSG m;
    while (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) WaitMessageTimeout(1000);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.hwnd, nullptr);
    ReleaseThreadQueue();
  });
  // The post fails until the thread has made its queue.
  ASSERT_TRUE(Eventually([&] { return PostThreadMessage(target, WM_QUIT, 0, 0) == TRUE; }));
  t.join();
  EXPECT_NE(target, GetCurrentThreadId());
  EXPECT_EQ(PostThreadMessage(target, WM_QUIT, 0, 0), FALSE);  // its queue is gone
}

TEST(MessageBoxes, HeadlessBoxesAreRecordedAndAnsweredFromTheScript) {
  msgbox::Reset();
  msgbox::PushAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "終了しますか？", "確認", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDYES);  // script empty: first button
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), IDOK);
  auto r = msgbox::TakeRecords();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text, "終了しますか？");
  EXPECT_EQ(r[0].caption, "確認");
  EXPECT_EQ(r[0].type, MB_YESNO);
}

TEST(MessageBoxes, AQuestionThatCannotBeShownIsAnsweredNo) {
  // No display to show a box on: the box goes to standard error and nothing is done on its account.
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  msgbox::SetHeadless(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "restart?", "二重起動", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), IDOK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("restart?"), std::string::npos);
  msgbox::SetHeadless(true);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

// A box's long lines are wrapped to the window's width: at a path separator or blank where one
// leaves the line at least half full, else at the width, never inside a two-byte character.
TEST(MessageBoxes, LongLinesAreWrappedToTheWindow) {
  // The width of a line in columns (a two-byte character takes two), each line of the text.
  const auto widths = [](const std::string& text) {
    std::vector<int> out{0};
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        out.push_back(0);
      } else if (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
        out.back() += 2;
        ++i;
      } else {
        ++out.back();
      }
    }
    return out;
  };
  const auto unwrapped = [](std::string text, const std::string& original) {
    // Breaks were only added: removing those the original lacks gives it back.
    std::string out;
    size_t j = 0;
    for (char c : text) {
      if (c == '\n' && (j >= original.size() || original[j] != '\n')) continue;
      out += c;
      ++j;
    }
    return out;
  };
  const std::string path = "/home/player/games/" + std::string(40, 'd') + "/user_data/rpl4/Caves__2026__12_08__19_51.rpl4_914";
  const struct {
    const char* what;
    std::string text;
    int columns;
    std::string expect;  // empty: only the widths and the bytes are checked
  } cases[] = {
      {"short text unchanged", "終了しますか？\n", 72, "終了しますか？\n"},
      {"at a backslash", "aaaa\\bbbb\\cc", 10, "aaaa\\bbbb\\\ncc"},
      {"at the width when no separator is half way", "a\\bcdefghijkl", 6, "a\\bcde\nfghijk\nl"},
      {"two-byte characters stay whole", "ああああ", 5, "ああ\nああ"},
      {"a backslash trail byte is no separator", "表表表表表表", 5, "表表\n表表\n表表"},
      {"existing breaks kept", "abc\nabcdef", 4, "abc\nabcd\nef"},
      {"the failed save's path", path + " の保存に失敗しました！", 72, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = msgbox::WrapText(c.text, c.columns);
    if (!c.expect.empty()) {
      EXPECT_EQ(out, c.expect);
    }
    for (int w : widths(out)) EXPECT_LE(w, c.columns) << out;
    EXPECT_EQ(unwrapped(out, c.text), c.text);
  }
}

}  // namespace

namespace {

std::atomic<int> g_served{0};
LRESULT CountingProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  g_served.fetch_add(1);
  return static_cast<LRESULT>(msg + wParam);
}

}  // namespace

TEST(SendMessages, ServedByTheOwnerDirectlyOrFromAnotherThread) {
  g_served = 0;
  HWND w = CreateWindowStandIn("SendTarget");
  LRESULT r = 0;
  EXPECT_FALSE(TrySendMessage(w, WM_USER, 1, 0, &r));  // no procedure yet
  SetWindowProcStandIn(w, &CountingProc);
  EXPECT_EQ(SendMessage(w, WM_USER, 2, 0), static_cast<LRESULT>(WM_USER + 2));  // on the owner: at once
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    LRESULT res = 0;
    EXPECT_TRUE(TrySendMessage(w, WM_USER, 5, 0, &res));
    EXPECT_EQ(res, static_cast<LRESULT>(WM_USER + 5));
    sent = true;
  });
  while (!sent) WaitMessageTimeout(10);  // the owner serves while it waits
  sender.join();
  EXPECT_EQ(g_served.load(), 2);
  DestroyWindowStandIn(w);
  EXPECT_FALSE(TrySendMessage(w, WM_USER, 1, 0, &r));
}

TEST(SendMessages, ShutDownReleasesAWaitingSenderAndFailsNewSends) {
  HWND w = CreateWindowStandIn("SendTarget");
  SetWindowProcStandIn(w, &CountingProc);
  std::atomic<int> result{-1};
  std::thread sender([&] { result = TrySendMessage(w, WM_USER, 0, 0, nullptr); });
  SleepUntilMessage(60000);  // the send has arrived; the owner never serves it
  BeginShutdownStandIn();
  sender.join();
  EXPECT_EQ(result.load(), FALSE);
  std::thread late([&] { result = TrySendMessage(w, WM_USER, 0, 0, nullptr); });
  late.join();
  EXPECT_EQ(result.load(), FALSE);
  ResetShutdownStandIn();
  DestroyWindowStandIn(w);
}

namespace {

std::atomic<bool> g_senderReturned{false};
std::atomic<bool> g_returnedFirst{false};
std::string g_readAfter;

// The owner ends the program from inside the call it serves, and goes on in it until the sender has
// returned.
LRESULT EndingProc(HWND, UINT, WPARAM, LPARAM lParam) {
  BeginShutdownStandIn();
  g_returnedFirst = Eventually([] { return g_senderReturned.load(); });
  g_readAfter = *reinterpret_cast<const std::string*>(lParam);
  return 7;
}

}  // namespace

// Shut-down releases a sender whose call the owner is serving: the owner may be ending the program
// from inside that call and never come back to it. The procedure still runs after the sender has
// returned and dropped its hold on what the message points at: the call's record holds it, and takes
// the procedure's late result.
TEST(SendMessages, ShutDownReleasesASenderWhoseCallIsBeingServed) {
  HWND w = CreateWindowStandIn("SendTarget");
  SetWindowProcStandIn(w, &EndingProc);
  g_senderReturned = false;
  std::atomic<int> result{-1};
  std::thread sender([&] {
    auto text = std::make_shared<std::string>("what the message points at");
    result = TrySendMessage(w, WM_USER, 0, reinterpret_cast<LPARAM>(text.get()), nullptr, text);
    text.reset();
    g_senderReturned = true;
  });
  while (!g_senderReturned) WaitMessageTimeout(10);  // the owner serves while it waits
  sender.join();
  EXPECT_EQ(result.load(), FALSE);
  EXPECT_TRUE(g_returnedFirst) << "the sender waited for the call that the owner ends the program in";
  EXPECT_EQ(g_readAfter, "what the message points at");
  ResetShutdownStandIn();
  DestroyWindowStandIn(w);
}

// A loop that peeks and then sleeps serves a message as soon as it arrives, not at the end of its
// sleep; a message it has already looked at does not shorten its next sleep.
TEST(Messages, ASleepEndsWhenAMessageArrivesNotForOneAlreadySeen) {
  constexpr DWORD kLongSleep = 20000;
  std::atomic<HWND> w{nullptr};
  std::atomic<bool> gotPost{false};
  std::thread owner([&] {
    HWND own = CreateWindowStandIn("SleepTarget");
    SetWindowProcStandIn(own, &CountingProc);
    w = own;
    MSG m;
    for (;;) {
      const bool got = PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
      if (got && m.message == WM_QUIT) break;
      if (got && m.message == WM_USER && m.wParam == 2) gotPost = true;
      Sleep(kLongSleep);
    }
    DestroyWindowStandIn(own);
    ReleaseThreadQueue();
  });
  ASSERT_TRUE(Eventually([&] { return w.load() != nullptr; }));
  const DWORD start = timeGetTime();
  EXPECT_EQ(SendMessage(w, WM_USER, 1, 0), static_cast<LRESULT>(WM_USER + 1));  // a send ends the sleep
  // The peek that serves the send can take this post at once, before any sleep: only once the owner
  // has it is the next post sure to find the owner about to sleep or asleep.
  EXPECT_TRUE(PostMessage(w, WM_USER, 2, 0));
  EXPECT_TRUE(Eventually([&] { return gotPost.load(); }));
  EXPECT_TRUE(PostMessage(w, WM_QUIT, 0, 0));  // a post ends the sleep
  owner.join();
  EXPECT_LT(timeGetTime() - start, kLongSleep / 2);

  // A message that is waiting and already looked at leaves a sleep its full length.
  HWND mine = CreateWindowStandIn("SleepTarget");
  ASSERT_TRUE(PostMessage(mine, WM_USER, 0, 0));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  const DWORD before = timeGetTime();
  Sleep(40);
  EXPECT_GE(timeGetTime() - before, 40u);
  DestroyWindowStandIn(mine);
}

namespace {

// What a thread waits for besides its queue, as the window thread waits for the display: here a flag,
// set by the wake, which a message that arrives runs on the thread that posts or sends it.
struct OtherWait {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
  int waits = 0;
};
OtherWait g_other;

void WaitForOther() {
  std::unique_lock<std::mutex> lock(g_other.mutex);
  ++g_other.waits;
  g_other.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_other.woken; });
  g_other.woken = false;
}

void WakeOther() {
  {
    std::lock_guard<std::mutex> lock(g_other.mutex);
    g_other.woken = true;
  }
  g_other.cv.notify_all();
}

}  // namespace

// A thread that waits for more than its queue is woken by a message posted or a send made to it, and
// does not wait at all while a message is waiting.
TEST(Messages, AWaitForMoreThanTheQueueEndsForAPostOrASend) {
  std::atomic<HWND> w{nullptr};
  std::thread owner([&] {
    HWND own = CreateWindowStandIn("WaitTarget");
    SetWindowProcStandIn(own, &CountingProc);
    w = own;
    MSG m;
    for (;;) {
      if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) break;
        continue;
      }
      WaitForMessageOr(&WaitForOther, &WakeOther);
    }
    DestroyWindowStandIn(own);
    ReleaseThreadQueue();
  });
  ASSERT_TRUE(Eventually([&] { return w.load() != nullptr; }));
  const DWORD start = timeGetTime();
  EXPECT_EQ(SendMessage(w, WM_USER, 1, 0), static_cast<LRESULT>(WM_USER + 1));  // served from the wait
  EXPECT_TRUE(PostMessage(w, WM_QUIT, 0, 0));
  owner.join();
  EXPECT_LT(timeGetTime() - start, 10000u);

  HWND mine = CreateWindowStandIn("WaitTarget");
  ASSERT_TRUE(PostMessage(mine, WM_USER, 0, 0));
  const int waits = g_other.waits;
  WaitForMessageOr(&WaitForOther, &WakeOther);
  EXPECT_EQ(g_other.waits, waits);
  MSG m;
  EXPECT_TRUE(PeekMessage(&m, mine, 0, 0, PM_REMOVE));
  DestroyWindowStandIn(mine);
}
