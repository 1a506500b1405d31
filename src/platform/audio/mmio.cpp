/*
 * Reads RIFF files through a handle that holds a FILE, the file's size at open and its own read
 * position. Each read seeks to that position and is cut at the stored size. mmioDescend walks
 * chunk headers from the position, within the parent chunk's data when one is given, and leaves
 * the position at the found chunk's data. mmioAscend moves the position past that chunk's end and
 * pad byte.
 */
#include "platform/audio/mmio.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/path.h"

struct MmioFile {
  FILE* fp = nullptr;
  // When fstat fails at open, this is 0 and every read returns nothing.
  size_t size = 0;  // the file's size when it was opened; nothing past it is read
  size_t pos = 0;
};

namespace {
DWORD Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');

// Reads up to `bytes` at `pos` (fewer at the end of the file); the bytes read.
size_t ReadAt(HMMIO h, size_t pos, void* buffer, size_t bytes) {
  if (pos >= h->size) return 0;
  // The request is cut to the bytes left, so a read never goes past `size` even if the file has
  // grown.
  if (bytes > h->size - pos) bytes = h->size - pos;
  if (std::fseek(h->fp, static_cast<long>(pos), SEEK_SET) != 0) return 0;
  return std::fread(buffer, 1, bytes, h->fp);
}
}  // namespace

HMMIO mmioOpenA(const char* file, MMIOINFO*, DWORD) {
  // An empty or null name fails with ENOENT before the path resolver is asked.
  if (!file || !*file) {
    errno = ENOENT;
    return nullptr;
  }
  FILE* fp = OpenGameFileToRead(file, PathOrigin::Data, kMaxMmioFileBytes);
  if (!fp) return nullptr;
  struct stat st;
  auto* h = new MmioFile;
  h->fp = fp;
  h->size = ::fstat(::fileno(fp), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  return h;
}

UINT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags) {
  if (!h || !ck) return MMIOERR_CHUNKNOTFOUND;
  size_t end = h->size;
  if (parent) {
    // The search is bounded by the parent's data end or the file's end, whichever comes first.
    const size_t parentEnd = static_cast<size_t>(parent->dwDataOffset) + parent->cksize;
    if (parentEnd < end) end = parentEnd;
  }
  size_t pos = h->pos;
  while (pos < end && end - pos >= 8) {
    uint8_t p[12];
    // Twelve bytes are read when there is room, so that a RIFF chunk's form type can be compared.
    const size_t got = ReadAt(h, pos, p, end - pos >= 12 ? 12 : 8);
    if (got < 8) break;
    const FOURCC id = Le32(p);
    const DWORD ckSize = Le32(p + 4);
    const bool form = got >= 12;
    bool match;
    if (flags & MMIO_FINDRIFF)
      match = id == kRiff && form && Le32(p + 8) == ck->fccType;
    else if (flags & MMIO_FINDCHUNK)
      match = id == ck->ckid;
    else
      match = true;
    if (match) {
      ck->ckid = id;
      ck->cksize = ckSize;
      ck->dwDataOffset = static_cast<DWORD>(pos + 8);
      ck->dwFlags = 0;
      // For RIFF the position also skips the form type, landing on the first sub-chunk.
      h->pos = pos + 8;
      if (id == kRiff) {
        ck->fccType = form ? Le32(p + 8) : 0;
        h->pos += 4;
      }
      return MMSYSERR_NOERROR;
    }
    if ((flags & MMIO_FINDRIFF) && !parent) break;
    // This skips the header, the data and the pad byte, so a 5-byte chunk at 12 puts the next one
    // at 12+8+5+1 = 26.
    pos += 8 + static_cast<size_t>(ckSize) + (ckSize & 1);
  }
  return MMIOERR_CHUNKNOTFOUND;
}

UINT mmioAscend(HMMIO h, MMCKINFO* ck, UINT) {
  if (!h || !ck) return MMIOERR_CANNOTSEEK;
  const size_t end = static_cast<size_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
  // The position is clamped to the file's size, so a chunk that claims more than the file holds
  // ends at the file's end.
  h->pos = end < h->size ? end : h->size;
  return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO h, char* buffer, LONG bytes) {
  if (!h || !buffer || bytes < 0) return -1;
  const size_t n = ReadAt(h, h->pos, buffer, static_cast<size_t>(bytes));
  h->pos += n;
  return static_cast<LONG>(n);
}

LONG mmioSeek(HMMIO h, LONG offset, int origin) {
  if (!h) return -1;
  // Any origin other than SEEK_END_MMIO counts from the start. Seeking to exactly the size is
  // allowed.
  const long long base = origin == SEEK_END_MMIO ? static_cast<long long>(h->size) : 0;
  const long long target = base + offset;
  if (target < 0 || target > static_cast<long long>(h->size)) return -1;
  h->pos = static_cast<size_t>(target);
  return static_cast<LONG>(target);
}

UINT mmioClose(HMMIO h, UINT) {
  // A null handle is accepted and does nothing.
  if (h) std::fclose(h->fp);
  delete h;
  return MMSYSERR_NOERROR;
}
