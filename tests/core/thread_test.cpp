#include "core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/log.h"
#include "platform/time/clock.h"
#include "platform/win/messages.h"
#include "support/eventually.h"
#include "support/bytes.h"
#include "support/tempdir.h"

namespace {

// A frame loop: pumps its queue once per turn and returns when it takes WM_QUIT.
struct Loop {
  std::atomic<int> turns{0};
  std::atomic<bool> tookQuit{false};
};

unsigned LoopProc(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        loop->tookQuit = true;
        return 1;
      }
    }
    ++loop->turns;
    Sleep(1);
  }
}

// A bounded piece of work: ends by itself once released.
struct Work {
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
};

unsigned WorkProc(void* arg) {
  auto* work = static_cast<Work*>(arg);
  WaitUntilSet(work->release);
  work->done = true;
  return 0;
}

}  // namespace

TEST(Thread, SuspendedLoopStandsStillThenResumesAndExitsCleanly) {
  Loop loop;
  cThread t;
  ASSERT_EQ(t.Start(&LoopProc, &loop), 1);
  EXPECT_NE(t.ThreadId(), 0u);
  ASSERT_TRUE(Eventually([&] { return loop.turns > 2; }));

  ASSERT_TRUE(t.Suspend());
  int parkedAt = loop.turns;
  ASSERT_TRUE(Eventually([&] { return t.Parked(); }));
  EXPECT_EQ(loop.turns, parkedAt);

  ASSERT_TRUE(t.Resume());
  EXPECT_TRUE(Eventually([&] { return loop.turns > parkedAt + 2; }));

  // Suspended twice: Exit clears both suspensions, so the loop takes its quit message.
  ASSERT_TRUE(t.Suspend());
  ASSERT_TRUE(t.Suspend());
  const int abandoned = AbandonedThreadCount();
  t.Exit();
  EXPECT_TRUE(loop.tookQuit);
  EXPECT_EQ(AbandonedThreadCount(), abandoned);
  EXPECT_FALSE(t.Holds());
}

TEST(Thread, WaitReleasesAndTheObjectStartsAgain) {
  Work first;
  ASSERT_EQ(thLoad.Start(&WorkProc, &first), 1);
  const uint32_t firstId = thLoad.ThreadId();

  // While it runs the object will not take another thread.
  Work other;
  EXPECT_EQ(thLoad.Start(&WorkProc, &other), 0);
  EXPECT_EQ(thLoad.ThreadId(), firstId);

  first.release = true;
  thLoad.Wait();
  EXPECT_TRUE(first.done);
  EXPECT_FALSE(thLoad.Holds());

  Work second;
  second.release = true;
  ASSERT_EQ(thLoad.Start(&WorkProc, &second), 1);
  EXPECT_NE(thLoad.ThreadId(), firstId);
  // A thread that has ended but was not waited for is released by the next start.
  ASSERT_TRUE(Eventually([&] { return second.done.load(); }));
  // done is set just before the procedure returns: wait for the thread itself.
  ASSERT_TRUE(Eventually([&] { return thLoad.HasEnded(); }));
  Work third;
  third.release = true;
  ASSERT_EQ(thLoad.Start(&WorkProc, &third), 1);
  thLoad.Wait();
  EXPECT_TRUE(third.done);
}

TEST(Thread, CallsWithoutThreadDoNothing) {
  cThread t;
  EXPECT_TRUE(t.Suspend());
  EXPECT_TRUE(t.Resume());
  t.Wait();
  t.Exit();
  EXPECT_FALSE(t.Holds());
  EXPECT_EQ(t.ThreadId(), 0u);
  EXPECT_EQ(t.Start(nullptr, nullptr), 0);
}

using ThreadLogTest = TempDirTest;

TEST_F(ThreadLogTest, ExitOnEndedThreadLogsEachStepAndReleasesAtOnce) {
  DebugLogInit(1, "DI_Zaze.txt");
  Work work;
  work.release = true;
  cThread t;
  ASSERT_EQ(t.Start(&WorkProc, &work), 1);
  ASSERT_TRUE(Eventually([&] { return work.done.load(); }));
  ASSERT_TRUE(Eventually([&] { return t.HasEnded(); }));
  FakeClock clock(0);
  t.Exit();
  EXPECT_EQ(clock.Now(), 0u) << "no poll was needed";
  EXPECT_FALSE(t.Holds());
  std::vector<uint8_t> bytes = ReadFileBytes("DI_Zaze.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Exit A\r\nExit B\r\nExit C\r\nExit D\r\nExit E\r\n");
  ResetLogsForTest();
}

TEST(Thread, ExitAbandonsAThreadThatIgnoresTheQuitMessage) {
  Work stubborn;  // never reads its queue
  cThread t;
  ASSERT_EQ(t.Start(&WorkProc, &stubborn), 1);
  const int abandoned = AbandonedThreadCount();
  {
    FakeClock clock(0);
    t.Exit();
    EXPECT_EQ(clock.Now(), 200u) << "200 polls of 1 ms";
  }
  EXPECT_EQ(AbandonedThreadCount(), abandoned + 1);
  EXPECT_FALSE(t.Holds());
  EXPECT_FALSE(stubborn.done);
  // It was left running, not killed: it still ends by itself.
  stubborn.release = true;
  EXPECT_TRUE(Eventually([&] { return stubborn.done.load(); }));
}

// A thread that ends or waits for its own object (the display lost, noticed on the game thread, ends
// every game thread) neither waits for itself nor is abandoned: it is asked to quit, and its loop
// takes the message.
cThread g_self;
std::atomic<bool> g_selfCallsReturned{false};

unsigned EndsItselfProc(void* arg) {
  g_self.Wait();
  g_self.Exit();
  g_selfCallsReturned = true;
  return LoopProc(arg);
}

TEST(Thread, AThreadEndingItsOwnObjectIsAskedToQuitWithoutWaitingForItself) {
  Loop loop;
  const int abandoned = AbandonedThreadCount();
  ASSERT_EQ(g_self.Start(&EndsItselfProc, &loop), 1);
  ASSERT_TRUE(Eventually([&] { return loop.tookQuit.load(); }));
  EXPECT_TRUE(g_selfCallsReturned);
  EXPECT_EQ(loop.turns, 0) << "the quit message was waiting at its first look";
  g_self.Wait();
  EXPECT_FALSE(g_self.Holds());
  EXPECT_EQ(AbandonedThreadCount(), abandoned);
}

// Two threads end, wait for, start or suspend one thread object at once, round after round: the
// thread is released once, by one of them, and each call that needs the thread's end returns after
// it; the object then holds no thread and starts a new one.
TEST(Thread, TwoThreadsEndingOneThreadAtOnceReleaseItOnce) {
  enum Op { kExit, kWait, kStart, kSuspendResume };
  struct Case {
    const char* name;
    Op first, second;
  };
  const Case cases[] = {
      {"Exit against Exit", kExit, kExit},
      {"Exit against Wait", kExit, kWait},
      {"Wait against Wait", kWait, kWait},
      {"Start against Exit", kStart, kExit},
      {"Suspend and Resume against Exit", kSuspendResume, kExit},
  };
  constexpr int kRounds = 200;
  const int abandoned = AbandonedThreadCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < kRounds; ++round) {
      cThread t;
      // Waits alone end nothing: the loop then ends once both callers are under way.
      const bool waitsOnly = c.first == kWait && c.second == kWait;
      Loop loop;
      if (c.first != kStart) {
        ASSERT_EQ(t.Start(&LoopProc, &loop), 1);
      }
      std::atomic<bool> go{false};
      std::atomic<int> ready{0};
      std::atomic<bool> startedHere{false};
      auto run = [&](Op op) {
        ++ready;
        WaitUntilSet(go);
        switch (op) {
          case kExit: t.Exit(); break;
          case kWait: t.Wait(); break;
          case kStart: startedHere = t.Start(&LoopProc, &loop) == 1; break;
          case kSuspendResume:
            t.Suspend();
            t.Resume();
            break;
        }
      };
      std::thread a(run, c.first), b(run, c.second);
      EXPECT_TRUE(Eventually([&] { return ready.load() == 2; }));
      go = true;
      if (waitsOnly) PostThreadMessage(t.ThreadId(), WM_QUIT, 0, 0);
      a.join();
      b.join();
      // A thread started after the Exit had looked is still held: this Exit ends it.
      t.Exit();
      if (c.first != kStart || startedHere) {
        EXPECT_TRUE(loop.tookQuit) << "round " << round;
      }
      Work next;
      next.release = true;
      ASSERT_EQ(t.Start(&WorkProc, &next), 1) << "round " << round << ": the object still holds a thread";
      t.Wait();
      EXPECT_TRUE(next.done);
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(AbandonedThreadCount(), abandoned) << "every thread ended when asked";
}
