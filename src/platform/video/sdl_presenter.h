// Shows finished frames in an SDL window: frames come from any thread and are shown by the thread
// that opened the window (the main thread), through a streaming texture scaled to the window (zoom
// in a window, or the whole desktop in full screen, keeping the picture's proportions), or where
// the window shows them unscaled through the window's own surface.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/video/presenter.h"

namespace video {

// The calls below that wait on the display's answer are waits on another program (winapp.h): the
// connection's setup (StartSdlVideo), a window made (Open), a window shown, put in full screen or
// placed, and a picture shown (Pump, PumpOverlay, the picture shown after a wait).

// Starts SDL's video (SDL_InitSubSystem) on a display that can be reached. False, with the reason in
// SDL_GetError and `noDisplay` set when there is no display: none named, none that answers, one that
// refuses the connection (then `refused` is set too), or only a driver that draws into memory, which
// SDL falls back to (unless one is asked for by name). No display library is asked for a display it
// cannot reach, and what the X library says of a refusal is kept off standard error (which each of
// them would write there); the server is asked its reason only after the start failed.
bool StartSdlVideo(bool* noDisplay = nullptr, bool* refused = nullptr);
// After a StartSdlVideo for a question about the display asked before the window opens: SDL's video
// stays started, on the same connection, for the next window's Open to take over, rather than being
// stopped and started again (a connection to the display, its input method and its compose table
// made twice). The window's Close stops it.
void KeepSdlVideoForWindow();

class SdlPresenter : public Presenter {
 public:
  SdlPresenter();
  ~SdlPresenter() override;

  // Opens a `width` x `height` picture at `zoomPercent` in a new window; the calling thread becomes
  // the one that must call Pump and Close. The title is UTF-8. False, with the reason in SDL_GetError,
  // when no window can be shown: also when SDL found no display and fell back to a driver that draws
  // into memory only, unless that driver was asked for by name.
  bool Open(const std::string& titleUtf8, int width, int height, int zoomPercent);
  // After an Open that failed: whether it was for want of a display (then no box can show either).
  bool FoundNoDisplay() const { return noDisplay_; }
  // And whether the display there refused the connection.
  bool DisplayRefused() const { return refused_; }
  void Close();
  bool IsOpen() const;

  // Any thread: the newest frame and the latest window changes are kept for the next Pump, and an
  // event of WakeEventType is posted so that a loop waiting for SDL events wakes up.
  void Present(Frame frame) override;
  // The picture is converted once, into the window's own surface while the window thread waits
  // between pumps and the window shows it unscaled, else into the spare texture (or, in another size
  // than the window's picture, the waiting frame's storage): no storage is made per frame.
  void PresentPixels(const PixelBuffer& pixels, const PALETTEENTRY* palette) override;
  void SetFullScreen(bool on) override;
  void SetMinimized(bool on) override;
  void SetCursorVisible(bool on) override;
  // The window opens hidden, as a new window does, until the program shows it.
  void SetVisible(bool on) override;
  // The opening thread: whether the window is shown now.
  bool IsShown() const;
  void SetZoom(int percent);
  // Any thread: the window's client area on the desktop (top-left and size), applied by the next
  // Pump while the window is not full screen; the size sets the zoom.
  void SetWindowRect(int x, int y, int width, int height);
  // The opening thread: whether the window shows full screen now.
  bool IsFullScreen() const;
  // The opening thread, for a move the display reports: true when it is a window manager's first
  // placing of the newly shown window's frame, whose top-left it put at the place asked for for the
  // picture (the picture then lies the frame's edges off it); the window is put back there and the
  // move is no move of the user's. Any other move is the user's, however soon it comes.
  bool SettleMove(int x, int y);
  // Any thread: the window's title (UTF-8), applied by the next Pump.
  void SetTitle(const std::string& titleUtf8);
  uint32_t WakeEventType() const;
  // Any thread: posts the event of WakeEventType (once until the next Pump) and ends WaitForEvents.
  void Wake();
  // The opening thread: waits until SDL or the display has an event for the window or a frame, a
  // window change or a Wake came, at most `ms` milliseconds. Events stay for the next poll; a picture
  // that came into the window's surface meanwhile is shown at once.
  void WaitForEvents(int ms);

  // The opening thread, when the display says that the window's picture was lost (uncovered, shown
  // again): the next Pump draws the last frame again, though no new one came (the game may be paused
  // while another window has the focus).
  void Exposed();
  // The opening thread: applies the window changes and shows the waiting frame, or the last one
  // again when the window was exposed. True when a new frame was shown.
  bool Pump();
  uint64_t FramesShown() const;

  // The opening thread, while a dialog shows: the last frame shown stays, with `draw` drawing over it
  // through the window's renderer (an SDL_Renderer*, in the picture's coordinates); frames that
  // arrive meanwhile wait for the next Pump.
  void PumpOverlay(const std::function<void(void* renderer)>& draw);
  // The SDL_Window* and SDL_Renderer* of the open window, for the dialog layer.
  void* NativeWindow() const;
  void* NativeRenderer() const;

  // For checks: while on, every frame shown is also read back from the window at the window's size.
  void SetCapture(bool on);
  Frame LastCapture() const;

 private:
  void ShowTexture(const std::function<void(void*)>* overlay, bool capture);
  // Reads the window's picture into LastCapture.
  void Capture();
  // Before the wait between pumps: lends the window's surface to the pictures where it shows them
  // one pixel a pixel. After it: takes the surface back and shows the picture that came into it.
  void LendSurface();
  void ShowLentSurface();
  // Hands the window's surface, which holds the last frame, to the display; false when SDL refuses.
  bool ShowSurface(bool capture);
  // Pictures go through the waiting frame from now on, not through the spare texture.
  void DropSpare();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool noDisplay_ = false;
  bool refused_ = false;
};

}  // namespace video
