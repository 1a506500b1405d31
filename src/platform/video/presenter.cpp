/*
 * Holds one process-wide presenter behind a mutex, and turns pixel buffers into frames for it. If
 * no presenter has been set, a headless one is created on first use, so callers always get a
 * non-null presenter. The headless presenter keeps its last `keep_` frames, counts every present
 * and reuses the storage of its oldest frame.
 */
#include "platform/video/presenter.h"

namespace video {

namespace {
std::mutex g_presenterMutex;
std::shared_ptr<Presenter> g_presenter;
}  // namespace

void SetPresenter(std::shared_ptr<Presenter> presenter) {
  std::lock_guard<std::mutex> lock(g_presenterMutex);
  g_presenter = presenter ? std::move(presenter) : std::make_shared<HeadlessPresenter>();
}

std::shared_ptr<Presenter> CurrentPresenter() {
  std::lock_guard<std::mutex> lock(g_presenterMutex);
  if (!g_presenter) g_presenter = std::make_shared<HeadlessPresenter>();
  return g_presenter;
}

void ConvertInto(Frame& frame, const PixelBuffer& pixels, const PALETTEENTRY* palette) {
  frame.width = pixels.Width();
  frame.height = pixels.Height();
  // resize keeps the vector's existing capacity, so a frame that already held a picture this large
  // needs no new allocation. The rows are written width * 4 bytes apart, with no padding.
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  if (!frame.pixels.empty()) ToXrgb(pixels, palette, frame.pixels.data(), frame.width * 4);
}

void Presenter::PresentPixels(const PixelBuffer& pixels, const PALETTEENTRY* palette) {
  Frame frame;
  ConvertInto(frame, pixels, palette);
  Present(std::move(frame));
}

void HeadlessPresenter::PresentPixels(const PixelBuffer& pixels, const PALETTEENTRY* palette) {
  Frame frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once `keep_` frames are kept, the oldest is taken out under the lock and its storage is
    // reused. The conversion runs outside the lock, so other threads are not held up while it
    // runs. With keep 4, taking one leaves 3, and Present brings the count back to 4.
    if (frames_.size() >= keep_) {
      frame = std::move(frames_.front());
      frames_.pop_front();
    }
  }
  ConvertInto(frame, pixels, palette);
  Present(std::move(frame));
}

void HeadlessPresenter::Present(Frame frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(std::move(frame));
  while (frames_.size() > keep_) frames_.pop_front();
  ++count_;
}

void HeadlessPresenter::SetFullScreen(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  fullScreen_ = on;
}

void HeadlessPresenter::SetMinimized(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  minimized_ = on;
}

void HeadlessPresenter::SetCursorVisible(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  cursorVisible_ = on;
}

uint64_t HeadlessPresenter::PresentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

Frame HeadlessPresenter::LastFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made while the lock is held.
  return frames_.empty() ? Frame{} : frames_.back();
}

std::vector<Frame> HeadlessPresenter::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {frames_.begin(), frames_.end()};
}

bool HeadlessPresenter::FullScreen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fullScreen_;
}

bool HeadlessPresenter::Minimized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return minimized_;
}

bool HeadlessPresenter::CursorVisible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursorVisible_;
}

}  // namespace video
