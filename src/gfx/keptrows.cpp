#include "gfx/keptrows.h"

#include <cstring>

#include "gfx/globals.h"
#include "gfx/lock.h"
#include "platform/video/d3d9.h"

namespace {

// The rows below the kept ones that the drawing is shown to leave as they were.
constexpr int kWatchedRows = 44;
// The draws in a row with the same key before the drawing is kept: values that change from frame to
// frame are drawn, not kept and drawn again.
constexpr int kSteadyDraws = 4;

// Locks BackBuffer itself (not a virtual back buffer that stands in for it); false otherwise.
bool LockBackBuffer(cDDLock& lock) { return lock.Lock(&BackBuffer) && lock.m_lpSD == &BackBuffer && lock.m_pBits; }

size_t RowBytes(const cDDLock& lock) { return static_cast<size_t>(BackBuffer.nWidth) * lock.m_nBytesPerPixel; }

uint8_t* Row(const cDDLock& lock, int y) {
  return lock.m_pBits + static_cast<size_t>(y) * lock.m_nPitch * lock.m_nBytesPerPixel;
}

// Rows [0, rows) of the locked back buffer into `out`; from `in` into them.
void ReadRows(const cDDLock& lock, int rows, std::vector<uint8_t>& out) {
  const size_t bytes = RowBytes(lock);
  out.resize(bytes * rows);
  for (int y = 0; y < rows; ++y) std::memcpy(out.data() + bytes * y, Row(lock, y), bytes);
}
void WriteRows(const cDDLock& lock, const std::vector<uint8_t>& in) {
  const size_t bytes = RowBytes(lock);
  for (size_t y = 0; y < in.size() / bytes; ++y) std::memcpy(Row(lock, static_cast<int>(y)), in.data() + bytes * y, bytes);
}

// Whether rows [from, to) of `rows` (rows of `bytes` bytes) hold the byte `fill` only.
bool RowsFilled(const std::vector<uint8_t>& rows, size_t bytes, int from, int to, uint8_t fill) {
  const std::vector<uint8_t> row(bytes, fill);
  for (int y = from; y < to; ++y)
    if (std::memcmp(rows.data() + bytes * y, row.data(), bytes) != 0) return false;
  return true;
}

}  // namespace

void DDKeptRows::Draw(const std::string& key, const std::function<void()>& draw) {
  if (!lpDTCon) {
    draw();
    return;
  }
  const bool same = key == key_ && video::PictureChanges() == pictures_ && BackBuffer.nWidth == width_ &&
                    DDScreenBpp == bpp_;
  if (same && !kept_.empty() && CopyIn()) return;
  if (!same) {
    key_ = key;
    width_ = BackBuffer.nWidth;
    bpp_ = DDScreenBpp;
    steady_ = 0;
    kept_.clear();
  } else if (kept_.empty() && ++steady_ == kSteadyDraws && Keep(draw)) {
    return;
  }
  draw();
  pictures_ = video::PictureChanges();
}

bool DDKeptRows::Keep(const std::function<void()>& draw) {
  const int watched = rows_ + kWatchedRows;
  if (watched > BackBuffer.nHeight) return false;
  {
    cDDLock lock;
    if (!LockBackBuffer(lock)) return false;
    ReadRows(lock, watched, under_);
  }
  // The drawing over a background of every bit clear, then of every bit set.
  for (std::vector<uint8_t>* result : {&first_, &second_}) {
    {
      cDDLock lock;
      if (!LockBackBuffer(lock)) return false;
      for (int y = 0; y < watched; ++y) std::memset(Row(lock, y), result == &first_ ? 0x00 : 0xFF, RowBytes(lock));
    }
    draw();
    cDDLock lock;
    if (!LockBackBuffer(lock)) return false;
    ReadRows(lock, watched, *result);
  }
  cDDLock lock;
  if (!LockBackBuffer(lock)) return false;
  const size_t bytes = RowBytes(lock), keptBytes = bytes * rows_;
  const bool kept = std::memcmp(first_.data(), second_.data(), keptBytes) == 0 &&
                    RowsFilled(first_, bytes, rows_, watched, 0x00) && RowsFilled(second_, bytes, rows_, watched, 0xFF);
  if (kept) {
    std::memcpy(under_.data(), first_.data(), keptBytes);
    kept_.assign(first_.begin(), first_.begin() + static_cast<ptrdiff_t>(keptBytes));
    // What the drawing made of the pictures (a glyph drawn into a font's sheet the first time) stays.
    pictures_ = video::PictureChanges();
  }
  WriteRows(lock, under_);
  return kept;
}

bool DDKeptRows::CopyIn() const {
  cDDLock lock;
  if (!LockBackBuffer(lock)) return false;
  WriteRows(lock, kept_);
  return true;
}
