#include "platform/video/pixels.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace video {

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::P8: return 1;
    case PixelFormat::R5G6B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: return 2;
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8: return 4;
  }
  return 4;
}

ChannelMasks MasksOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::P8: return {0, 0, 0, 0};
    case PixelFormat::R5G6B5: return {0xF800, 0x07E0, 0x001F, 0};
    case PixelFormat::X1R5G5B5: return {0x7C00, 0x03E0, 0x001F, 0};
    case PixelFormat::A1R5G5B5: return {0x7C00, 0x03E0, 0x001F, 0x8000};
    case PixelFormat::X8R8G8B8: return {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    case PixelFormat::A8R8G8B8: return {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  }
  return {0, 0, 0, 0};
}

uint32_t PackArgb(PixelFormat format, uint32_t argb) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case PixelFormat::P8: return 0;
    case PixelFormat::R5G6B5: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PixelFormat::X1R5G5B5: return 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PixelFormat::A1R5G5B5: return (a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PixelFormat::X8R8G8B8: return 0xFF000000 | (argb & 0x00FFFFFF);
    case PixelFormat::A8R8G8B8: return argb;
  }
  return 0;
}

namespace {
inline uint32_t Widen5(uint32_t c) { return c << 3 | c >> 2; }
inline uint32_t Widen6(uint32_t c) { return c << 2 | c >> 4; }
}  // namespace

uint32_t UnpackArgb(PixelFormat format, uint32_t pixel, const PALETTEENTRY* palette) {
  switch (format) {
    case PixelFormat::P8: {
      if (!palette) return 0xFF000000;
      const PALETTEENTRY& e = palette[pixel & 0xFF];
      return 0xFF000000 | uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
    }
    case PixelFormat::R5G6B5:
      return 0xFF000000 | Widen5((pixel >> 11) & 31) << 16 | Widen6((pixel >> 5) & 63) << 8 | Widen5(pixel & 31);
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
      uint32_t a = (format == PixelFormat::X1R5G5B5 || (pixel & 0x8000)) ? 0xFF : 0;
      return a << 24 | Widen5((pixel >> 10) & 31) << 16 | Widen5((pixel >> 5) & 31) << 8 | Widen5(pixel & 31);
    }
    case PixelFormat::X8R8G8B8: return 0xFF000000 | (pixel & 0x00FFFFFF);
    case PixelFormat::A8R8G8B8: return pixel;
  }
  return 0;
}

namespace {

// From this size on a block is mapped from the system and given back to it when freed. The allocator
// would map it too at first, but after the first such block is freed it raises its threshold and
// serves later ones from its arenas, which keep freed pages resident: the surfaces of every scene
// played would stay in memory, and a reused block would have to be cleared by hand.
constexpr size_t kMappedBlock = 128 * 1024;
// A block of 1 MB or more starts on a huge page (2 MB), so that, written whole, it is mapped a huge page
// at a time: mapping 2 MB page by page costs milliseconds, a huge page well under one. A block under
// 2 MB (a 640 x 480 surface) reserves a whole huge page, so that it can have one; a larger one has whole
// huge pages and small pages for its tail.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeBlock = size_t(1) << 20;
// The memory that the blocks under 2 MB mapped whole hold past their end, at most: the surfaces of a
// start (about seven of 640 x 480) are mapped whole, those that a budget spent finds are mapped by
// small pages as they are written.
constexpr size_t kSpareBudget = size_t(8) << 20;
std::atomic<size_t> g_spareHeld{0};

// Takes the spare of a block under 2 MB from the budget; false when the budget cannot hold it.
bool TakeSpare(size_t spare) {
  size_t held = g_spareHeld.load();
  do {
    if (held + spare > kSpareBudget) return false;
  } while (!g_spareHeld.compare_exchange_weak(held, held + spare));
  return true;
}

size_t Reserved(size_t size) { return size >= kHugeBlock && size < kHugePage ? kHugePage : size; }

// Fresh zeroed pages from the system.
void* MapPages(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

uint8_t* Allocate(size_t size) {
  if (size >= kHugeBlock) {
    // Mapped with a huge page to spare, then trimmed to the aligned block.
    const size_t reserved = Reserved(size);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(MapPages(reserved + kHugePage));
    const uintptr_t aligned = (raw + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > raw) ::munmap(reinterpret_cast<void*>(raw), aligned - raw);
    const uintptr_t end = aligned + reserved, rawEnd = raw + reserved + kHugePage;
    if (rawEnd > end) ::munmap(reinterpret_cast<void*>(end), rawEnd - end);
    return reinterpret_cast<uint8_t*>(aligned);
  }
  if (size >= kMappedBlock) return static_cast<uint8_t*>(MapPages(size));
  auto* p = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!p) throw std::bad_alloc();
  return p;
}

void Free(uint8_t* data, size_t size, bool spareHeld) {
  if (!data) return;
  if (spareHeld) g_spareHeld -= Reserved(size) - size;
  if (size >= kMappedBlock) {
    ::munmap(data, Reserved(size));
  } else {
    std::free(data);
  }
}

}  // namespace

void PrefaultForWrite(void* begin, size_t bytes) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  // A few pages are not worth the call.
  constexpr size_t kWorthIt = 64 * 1024;
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  if (bytes < kWorthIt || to <= from) return;
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void ZeroedBytes::PrefaultForWrite(size_t offset, size_t bytes) {
  if (offset >= size_) return;
  bytes = std::min(bytes, size_ - offset);
  // Most of a large block is mapped whole (the rest is a small share of it); a block under 2 MB with the
  // rest of its huge page while the budget holds it. Whole huge pages are mapped as such (where the
  // system has them; else page by page).
  if (size_ >= kHugeBlock && bytes >= size_ / 2) {
    offset = 0;
    bytes = size_;
    if (Reserved(size_) > size_ && (spareHeld_ || TakeSpare(Reserved(size_) - size_))) {
      spareHeld_ = true;
      bytes = Reserved(size_);
    }
    const size_t huge = bytes & ~(kHugePage - 1);
    if (huge) ::madvise(data_, huge, MADV_HUGEPAGE);
  }
  video::PrefaultForWrite(data_ + offset, bytes);
}

ZeroedBytes::ZeroedBytes(size_t size) : size_(size) {
  if (size_ != 0) data_ = Allocate(size_);
}

ZeroedBytes::ZeroedBytes(const ZeroedBytes& other) : size_(other.size_) {
  if (size_ == 0) return;
  data_ = Allocate(size_);
  PrefaultForWrite(0, size_);
  std::memcpy(data_, other.data_, size_);
}

ZeroedBytes& ZeroedBytes::operator=(const ZeroedBytes& other) {
  if (this != &other) *this = ZeroedBytes(other);
  return *this;
}

ZeroedBytes::ZeroedBytes(ZeroedBytes&& other) noexcept
    : data_(other.data_), size_(other.size_), spareHeld_(other.spareHeld_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.spareHeld_ = false;
}

ZeroedBytes& ZeroedBytes::operator=(ZeroedBytes&& other) noexcept {
  if (this != &other) {
    Free(data_, size_, spareHeld_);
    data_ = other.data_;
    size_ = other.size_;
    spareHeld_ = other.spareHeld_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.spareHeld_ = false;
  }
  return *this;
}

ZeroedBytes::~ZeroedBytes() { Free(data_, size_, spareHeld_); }

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, int padBytes)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), format_(format) {
  int row = width_ * BytesPerPixel(format);
  pitch_ = ((row + 3) & ~3) + ((std::max(padBytes, 0) + 3) & ~3);
  bytes_ = ZeroedBytes(static_cast<size_t>(pitch_) * height_);
}

uint32_t PixelBuffer::Get(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel(format_);
  switch (BytesPerPixel(format_)) {
    case 1: return *p;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void PixelBuffer::Set(int x, int y, uint32_t pixel) {
  uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel(format_);
  switch (BytesPerPixel(format_)) {
    case 1: *p = static_cast<uint8_t>(pixel); break;
    case 2: {
      uint16_t v = static_cast<uint16_t>(pixel);
      std::memcpy(p, &v, 2);
      break;
    }
    default: std::memcpy(p, &pixel, 4); break;
  }
}

namespace {
template <class T>
void FillRows(PixelBuffer& b, int x0, int y0, int x1, int y1, uint32_t pixel) {
  T v = static_cast<T>(pixel);
  for (int y = y0; y < y1; ++y) {
    T* row = reinterpret_cast<T*>(b.Row(y)) + x0;
    std::fill(row, row + (x1 - x0), v);
  }
}

// 32-bit rows through the C library's wide-character fill, whose vector stores keep their speed
// wherever this code lands (the compiled loop of one 16-byte store ran at half speed when it crossed
// a 64-byte boundary). Whole rows of a buffer without padding are one fill.
template <>
void FillRows<uint32_t>(PixelBuffer& b, int x0, int y0, int x1, int y1, uint32_t pixel) {
  static_assert(sizeof(wchar_t) == sizeof(uint32_t), "a wide character is 32 bits");
  const wchar_t v = static_cast<wchar_t>(pixel);
  const size_t n = static_cast<size_t>(x1 - x0), pitch = static_cast<size_t>(b.Pitch());
  if (n * 4 == pitch) {
    std::wmemset(reinterpret_cast<wchar_t*>(b.Row(y0)), v, n * static_cast<size_t>(y1 - y0));
    return;
  }
  for (int y = y0; y < y1; ++y) std::wmemset(reinterpret_cast<wchar_t*>(b.Row(y)) + x0, v, n);
}
}  // namespace

void PixelBuffer::Fill(int x, int y, int w, int h, uint32_t pixel) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = static_cast<int>(std::min<int64_t>(int64_t(x) + w, width_));
  int y1 = static_cast<int>(std::min<int64_t>(int64_t(y) + h, height_));
  if (x0 >= x1 || y0 >= y1) return;
  // Only a buffer's first whole fill can meet unmapped pages; on mapped ones the call costs more than
  // the fill (a frame's clear).
  if (!mapped_ && x0 == 0 && x1 == width_) PrefaultRows(y0, y1);
  switch (BytesPerPixel(format_)) {
    case 1: FillRows<uint8_t>(*this, x0, y0, x1, y1, pixel); break;
    case 2: FillRows<uint16_t>(*this, x0, y0, x1, y1, pixel); break;
    default: FillRows<uint32_t>(*this, x0, y0, x1, y1, pixel); break;
  }
}

void PixelBuffer::Scramble() {
  uint32_t state = 0x9E3779B9u;
  uint8_t* bytes = bytes_.data();
  for (size_t i = 0; i < bytes_.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
}

namespace {

// One row of a keyed copy: source pixels outside [keyLow, keyHigh] are written. Kept free of branches
// so that the compiler can vectorise it.
template <class T>
[[gnu::always_inline]] inline void KeyedRow(T* __restrict out, const T* __restrict in, int n, uint32_t keyLow,
                                            uint32_t keyHigh) {
  const uint32_t range = keyHigh - keyLow;
  for (int k = 0; k < n; ++k) {
    uint32_t p = in[k];
    T keep = static_cast<T>(0) - static_cast<T>(p - keyLow > range);
    out[k] = static_cast<T>((static_cast<T>(p) & keep) | (out[k] & static_cast<T>(~keep)));
  }
}

// Rows of a keyed copy, `rows` rows of n pixels, each buffer's rows `pitch` bytes apart; the row loop
// lies inside, so that a small picture costs one call, with wider vectors where the machine has them.
template <class T>
VIDEO_WIDE_VECTORS void KeyedRows(uint8_t* out, int outPitch, const uint8_t* in, int inPitch, int n, int rows,
                                  uint32_t keyLow, uint32_t keyHigh) {
  for (int j = 0; j < rows; ++j, out += outPitch, in += inPitch)
    KeyedRow<T>(reinterpret_cast<T*>(out), reinterpret_cast<const T*>(in), n, keyLow, keyHigh);
}

// Rows of the copy: source row of each destination row that lies inside both buffers.
template <class T>
void CopyPixels(PixelBuffer& dst, const RECT& d, const PixelBuffer& src, const RECT& s, bool useKey, uint32_t keyLow,
                uint32_t keyHigh) {
  int w = d.right - d.left, h = d.bottom - d.top;
  int sw = s.right - s.left, sh = s.bottom - s.top;
  // Destination columns that land inside the destination and read a column inside the source.
  std::vector<int> columns;
  int k0 = std::max(0, -d.left), k1 = std::min(w, dst.Width() - d.left);
  if (k0 >= k1) return;
  bool sameWidth = sw == w;
  if (sameWidth) {
    k0 = std::max(k0, -s.left);
    k1 = std::min(k1, src.Width() - s.left);
    if (k0 >= k1) return;
  } else {
    columns.resize(static_cast<size_t>(k1 - k0));
    for (int k = k0; k < k1; ++k) columns[k - k0] = s.left + static_cast<int>(static_cast<int64_t>(k) * sw / w);
  }
  if (sameWidth && sh == h) {
    // Rows whose destination and source both lie inside, one after the other.
    int j0 = std::max({0, -d.top, -s.top}), j1 = std::min({h, dst.Height() - d.top, src.Height() - s.top});
    if (j0 >= j1) return;
    uint8_t* out = dst.Row(d.top + j0) + sizeof(T) * static_cast<size_t>(d.left + k0);
    const uint8_t* in = src.Row(s.top + j0) + sizeof(T) * static_cast<size_t>(s.left + k0);
    if (useKey) {
      KeyedRows<T>(out, dst.Pitch(), in, src.Pitch(), k1 - k0, j1 - j0, keyLow, keyHigh);
      return;
    }
    for (int j = j0; j < j1; ++j, out += dst.Pitch(), in += src.Pitch())
      std::memcpy(out, in, sizeof(T) * static_cast<size_t>(k1 - k0));
    return;
  }
  for (int j = 0; j < h; ++j) {
    int dy = d.top + j;
    int sy = s.top + static_cast<int>(static_cast<int64_t>(j) * sh / h);
    if (dy < 0 || dy >= dst.Height() || sy < 0 || sy >= src.Height()) continue;
    T* out = reinterpret_cast<T*>(dst.Row(dy)) + d.left;
    const T* in = reinterpret_cast<const T*>(src.Row(sy));
    if (sameWidth) {
      const T* from = in + s.left;
      if (!useKey) {
        std::memcpy(out + k0, from + k0, sizeof(T) * static_cast<size_t>(k1 - k0));
        continue;
      }
      KeyedRow<T>(out + k0, from + k0, k1 - k0, keyLow, keyHigh);
      continue;
    }
    for (int k = k0; k < k1; ++k) {
      int sx = columns[k - k0];
      if (sx < 0 || sx >= src.Width()) continue;
      uint32_t p = in[sx];
      if (useKey && p >= keyLow && p <= keyHigh) continue;
      out[k] = static_cast<T>(p);
    }
  }
}

}  // namespace

void CopyRect(PixelBuffer& dst, const RECT& d, const PixelBuffer& srcIn, const RECT& s, bool useKey,
              uint32_t keyLow, uint32_t keyHigh) {
  PixelBuffer copy;
  const PixelBuffer* src = &srcIn;
  if (src == &dst) {
    copy = srcIn;
    src = &copy;
  }
  int w = d.right - d.left, h = d.bottom - d.top;
  int sw = s.right - s.left, sh = s.bottom - s.top;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  switch (BytesPerPixel(dst.Format())) {
    case 1: CopyPixels<uint8_t>(dst, d, *src, s, useKey, keyLow, keyHigh); break;
    case 2: CopyPixels<uint16_t>(dst, d, *src, s, useKey, keyLow, keyHigh); break;
    default: CopyPixels<uint32_t>(dst, d, *src, s, useKey, keyLow, keyHigh); break;
  }
}

namespace {

// 32-bit rows need only their alpha set; a loop the compiler vectorises.
VIDEO_WIDE_VECTORS void OpaqueRows(uint32_t* out, size_t outPitch, const uint8_t* in, size_t inPitch, int width,
                                   int height) {
  auto* to = reinterpret_cast<uint8_t*>(out);
  for (int y = 0; y < height; ++y, in += inPitch, to += outPitch) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(in);
    uint32_t* dst = reinterpret_cast<uint32_t*>(to);
    for (int x = 0; x < width; ++x) dst[x] = row[x] | 0xFF000000u;
  }
}

// Narrower formats through a table of every value a pixel can hold.
template <class T, size_t N>
void TableRows(const uint32_t (&table)[N], uint32_t* out, size_t outPitch, const PixelBuffer& b) {
  auto* to = reinterpret_cast<uint8_t*>(out);
  for (int y = 0; y < b.Height(); ++y, to += outPitch) {
    const T* row = reinterpret_cast<const T*>(b.Row(y));
    uint32_t* dst = reinterpret_cast<uint32_t*>(to);
    for (int x = 0; x < b.Width(); ++x) dst[x] = table[row[x]];
  }
}

struct SixteenBitTable {
  uint32_t values[65536];
  explicit SixteenBitTable(PixelFormat format) {
    for (uint32_t v = 0; v < 65536; ++v) values[v] = 0xFF000000u | UnpackArgb(format, v);
  }
};

}  // namespace

void ToXrgb(const PixelBuffer& buffer, const PALETTEENTRY* palette, uint32_t* out, int outPitch) {
  const size_t pitch = static_cast<size_t>(outPitch);
  switch (buffer.Format()) {
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8:
      OpaqueRows(out, pitch, buffer.Bits(), static_cast<size_t>(buffer.Pitch()), buffer.Width(), buffer.Height());
      return;
    case PixelFormat::P8: {
      uint32_t table[256];
      for (uint32_t v = 0; v < 256; ++v) table[v] = UnpackArgb(PixelFormat::P8, v, palette);
      TableRows<uint8_t>(table, out, pitch, buffer);
      return;
    }
    case PixelFormat::R5G6B5: {
      static const SixteenBitTable table(PixelFormat::R5G6B5);
      TableRows<uint16_t>(table.values, out, pitch, buffer);
      return;
    }
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
      // The alpha bit is dropped on the way: both read as one table.
      static const SixteenBitTable table(PixelFormat::X1R5G5B5);
      TableRows<uint16_t>(table.values, out, pitch, buffer);
      return;
    }
  }
}

std::vector<uint32_t> ToXrgb(const PixelBuffer& buffer, const PALETTEENTRY* palette) {
  std::vector<uint32_t> out(static_cast<size_t>(buffer.Width()) * buffer.Height());
  if (!out.empty()) ToXrgb(buffer, palette, out.data(), buffer.Width() * 4);
  return out;
}

}  // namespace video
