// The window's events of the display while a box or menu is open on the window thread: each is
// taken as the game loop's pump takes it (SDL's dummy video driver, events pushed as the display
// delivers them).
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/video/sdl_presenter.h"
#include "platform/video/window.h"
#include "platform/win/dialogs.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/sdlinput.h"
#include "platform/win/sdlpump.h"
#include "platform/win/winapp.h"

namespace {

// The messages of the window's own that reach its procedure.
struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

LRESULT Record(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOVE || msg == WM_SIZE || msg == WM_ACTIVATEAPP || msg == WM_CLOSE) g_seen.push_back({msg, wParam, lParam});
  return 0;
}

void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.msg << ", " << s.wParam << ", " << s.lParam << "}"; }

// A box or menu, once it has been drawn and has read the display's events, is cancelled as Esc
// cancels it (through the dialogs' own keys, so that no key of the display's comes between).
void CancelOnceOpen(bool open, const char*, int) {
  if (!open) return;
  dlg::KeyEvent(VK_ESCAPE, true);
  dlg::KeyEvent(VK_ESCAPE, false);
}

void PushWindowEvent(Uint8 event, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.data1 = data1;
  e.window.data2 = data2;
  SDL_PushEvent(&e);
}

// Where the window was placed before each event.
constexpr int kX = 100, kY = 120;

class ModalWindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg::ResetForTest();
    main_ = CreateWindowStandIn("ModalEventsMain");
    SetWindowProcStandIn(main_, &Record);
    ASSERT_TRUE(OpenSdlMainWindow(main_, 640, 480));
    ShowWindow(main_, SW_SHOWNORMAL);
    video::Frame frame;
    frame.width = 640;
    frame.height = 480;
    frame.pixels.assign(640 * 480, 0xFF204060);
    SdlMainPresenter()->Present(frame);
    dlg::AttachDisplay(true);
    msgbox::SetModalNotice(&CancelOnceOpen);
    HMENU menu = GetSystemMenu(main_, FALSE);
    MENUITEMINFOA entry{};
    entry.fMask = MIIM_ID | MIIM_TYPE;
    entry.fType = MFT_STRING;
    entry.wID = 1;
    entry.dwTypeData = const_cast<char*>("100%");
    InsertMenuItemA(menu, 0, TRUE, &entry);
  }
  void TearDown() override {
    msgbox::SetModalNotice(nullptr);
    GetSystemMenu(main_, TRUE);
    dlg::DetachDisplay();
    CloseSdlMainWindow();
    DestroyWindowStandIn(main_);
    ReleaseAllKeysStandIn();
    dlg::ResetForTest();
  }

  // What the window keeps of an event and does with it.
  struct Outcome {
    std::vector<Seen> messages;
    int x = 0, y = 0;        // its client area's place afterwards
    bool shownAgain = false;  // the next pump shows the last frame again (it was exposed)
    bool keyHeld = false;     // a key held before is still held
  };

  void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }

  // The event arrives while `open` runs (nothing: in the game loop), then the pump runs once.
  template <typename Open>
  Outcome Take(Uint8 event, int data1, int data2, Open open) {
    video::SetWindowClient(main_, kX, kY, 640, 480);
    PumpSdlMainWindow();
    PumpSdlMainWindow();
    Drain();
    KeyEventStandIn('Z', true);
    g_seen.clear();
    PushWindowEvent(event, data1, data2);
    open();
    const uint64_t before = SdlMainPresenter()->FramesShown();
    PumpSdlMainWindow();
    Outcome out;
    out.shownAgain = SdlMainPresenter()->FramesShown() > before;
    Drain();
    out.messages = g_seen;
    POINT at{0, 0};
    ClientToScreen(main_, &at);
    out.x = at.x;
    out.y = at.y;
    out.keyHeld = (GetAsyncKeyState('Z') & 0x8000) != 0;
    return out;
  }

  HWND main_ = nullptr;
};

TEST_F(ModalWindowEventsTest, AWindowEventDuringABoxOrMenuIsTakenAsTheGameLoopTakesIt) {
  const struct {
    const char* name;
    Uint8 event;
    int data1, data2;
    Outcome want;
  } cases[] = {
      {"moved", SDL_WINDOWEVENT_MOVED, 400, 300, {{{WM_MOVE, 0, MAKELPARAM(400, 300)}}, 400, 300, false, true}},
      {"size changed", SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 960, {{{WM_SIZE, 0, MAKELPARAM(1280, 960)}}, kX, kY, false, true}},
      {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, {{{WM_ACTIVATEAPP, 0, 0}}, kX, kY, false, false}},
      {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, {{{WM_ACTIVATEAPP, 1, 0}}, kX, kY, false, true}},
      {"exposed", SDL_WINDOWEVENT_EXPOSED, 0, 0, {{}, kX, kY, true, true}},
      // The game's window is asked once the box or menu has ended.
      {"close", SDL_WINDOWEVENT_CLOSE, 0, 0, {{{WM_CLOSE, 0, 0}}, kX, kY, false, true}},
  };
  HWND owner = main_;
  const std::vector<std::tuple<const char*, std::function<void()>>> loops = {
      {"game loop", [] {}},
      {"box", [owner] { EXPECT_EQ(DialogMessageBox(owner, "Quit?", "Question", MB_YESNO), IDNO); }},
      {"menu", [owner] {
         EXPECT_EQ(TrackPopupMenu(GetSystemMenu(owner, FALSE), TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 0);
       }},
  };
  for (const auto& c : cases) {
    for (const auto& [loop, open] : loops) {
      SCOPED_TRACE(std::string(c.name) + " in the " + loop);
      const Outcome got = Take(c.event, c.data1, c.data2, open);
      EXPECT_EQ(got.messages, c.want.messages);
      EXPECT_EQ(got.x, c.want.x);
      EXPECT_EQ(got.y, c.want.y);
      EXPECT_EQ(got.shownAgain, c.want.shownAgain);
      EXPECT_EQ(got.keyHeld, c.want.keyHeld);
    }
  }
}

// A window that shows for a box alone (hidden before and after it, as before the program shows its
// window) is not the game's window yet: a move of it is not the game's place.
TEST_F(ModalWindowEventsTest, AMoveOfAWindowShownForABoxAloneIsNotTheWindowsPlace) {
  ShowWindow(main_, SW_HIDE);
  const Outcome got = Take(SDL_WINDOWEVENT_MOVED, 400, 300, [&] {
    EXPECT_EQ(DialogMessageBox(main_, "Start?", "Start", MB_YESNO), IDNO);
  });
  for (const Seen& s : got.messages) EXPECT_NE(s.msg, WM_MOVE);
  EXPECT_EQ(got.x, kX);
  EXPECT_EQ(got.y, kY);
}

}  // namespace
