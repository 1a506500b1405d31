#include "core/datafile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "platform/text/cp932.h"

static_assert(std::endian::native == std::endian::little, "data files are little-endian byte images");

int32_t g_nDataVersion = kDataVersion;
uint32_t g_nFileDataVersion = kDataVersion;
int32_t g_bDataFileTooNew = 0;
int32_t g_bStripCR = 1;

namespace {
bool g_bSaveLossTold = false;
bool g_bFolderSyncTold = false;
// Why the thread's last save failed, for the box that says it failed.
thread_local std::string t_saveFailure;

// A save that cannot be written: said once on standard error, with why (code page 932, said in UTF-8),
// as the next one would fail the same way; the save's own box says why each time.
void TellSaveLost(const std::string& path, const std::string& why) {
  NoteSaveFailure(why);
  if (g_bSaveLossTold) return;
  g_bSaveLossTold = true;
  std::fprintf(stderr, "player: the game's saves cannot be written (%s: %s): what this run saves is lost\n",
               Cp932ToUtf8(path).c_str(), Cp932ToUtf8(why).c_str());
  std::fflush(stderr);
}

// A save the system does not let be written.
void TellSaveLost(const std::string& path, int error) {
  TellSaveLost(path, error ? std::strerror(error) : "unknown error");
}

// A save in its place whose folder could not be flushed to the disk: the save is there, but its new
// name may not outlast a power cut. Said once on standard error, as a warning.
void TellFolderNotSynced(const std::string& path, int error) {
  if (g_bFolderSyncTold) return;
  g_bFolderSyncTold = true;
  std::fprintf(stderr,
               "player: warning: the folder of %s could not be flushed to the disk (%s): the save is in place, "
               "but may not outlast a power cut\n",
               Cp932ToUtf8(path).c_str(), std::strerror(error));
  std::fflush(stderr);
}
}  // namespace

void NoteSaveFailure(std::string why) { t_saveFailure = std::move(why); }

const std::string& SaveFailureReason() { return t_saveFailure; }

void DataFileInitGlobals() {
  g_nDataVersion = kDataVersion;
  g_nFileDataVersion = kDataVersion;
  g_bStripCR = 1;
  g_bDataFileTooNew = 0;
  g_bSaveLossTold = false;
  g_bFolderSyncTold = false;
}

cDataFile::~cDataFile() {
  if (m_fp) std::fclose(m_fp);
}

namespace {
// The head of every data file: its version and the count of members of the record that follows,
// which every version writes first. A version is believed only in a file that holds both: a shorter
// file was cut short or is none of its kind, whatever its first four bytes say.
constexpr uint64_t kHeaderBytes = 8;

// The version at the head of an open file, read from its start; false when the header is not whole.
bool ReadHeaderVersion(FILE* fp, uint32_t& version) {
  unsigned char head[kHeaderBytes];
  if (std::fread(head, 1, sizeof head, fp) != sizeof head) return false;
  std::memcpy(&version, head, sizeof version);
  return true;
}

constexpr size_t kReadBufferSize = 64 * 1024;
constexpr const char* kTempSuffix = ".tmp~";
// How many temporary names a write tries when earlier ones cannot be cleared.
constexpr int kTempNames = 8;
}  // namespace

bool cDataFile::FillBuffer() {
  if (m_vBuffer.empty()) m_vBuffer.resize(static_cast<size_t>(std::min<uint64_t>(kReadBufferSize, m_nSize + 1)));
  m_nBufferPos = 0;
  m_nBufferEnd = std::fread(m_vBuffer.data(), 1, m_vBuffer.size(), m_fp);
  return m_nBufferEnd > 0;
}

bool cDataFile::ReadBytes(void* data, size_t bytes) {
  if (m_bFailed || !m_bReading) return false;
  if (bytes > BytesLeft()) {
    m_bFailed = true;
    return false;
  }
  auto* out = static_cast<unsigned char*>(data);
  size_t left = bytes;
  while (left > 0) {
    if (m_nBufferPos == m_nBufferEnd) {
      // A long read past an empty buffer goes straight to its destination.
      if (left >= kReadBufferSize) {
        if (std::fread(out, 1, left, m_fp) != left) {
          m_bFailed = true;
          return false;
        }
        break;
      }
      if (!FillBuffer()) {
        m_bFailed = true;
        return false;
      }
    }
    const size_t n = std::min(left, m_nBufferEnd - m_nBufferPos);
    std::memcpy(out, m_vBuffer.data() + m_nBufferPos, n);
    m_nBufferPos += n;
    out += n;
    left -= n;
  }
  m_nPos += bytes;
  return true;
}

bool cDataFile::ReadCount(uint32_t& count, uint32_t minBytes) {
  if (!ReadValue(count)) return false;
  uint64_t most = minBytes ? BytesLeft() / minBytes : BytesLeft();
  if (count >= 0x80000000u || count > most) {
    m_bFailed = true;
    return false;
  }
  return true;
}

bool cDataFile::ReadString(std::string& text) {
  uint32_t len;
  if (!ReadValue(len)) return false;
  if (len <= 1) {  // 1 is the empty text; 0 is never written and reads as empty
    text.clear();
    return true;
  }
  if (len > BytesLeft()) {
    m_bFailed = true;
    return false;
  }
  std::string buf(len, '\0');
  if (!ReadBytes(buf.data(), len)) return false;
  buf.resize(std::strlen(buf.c_str()));
  text = std::move(buf);
  return true;
}

bool cDataFile::Skip(uint64_t bytes) {
  if (m_bFailed || bytes > BytesLeft()) {
    m_bFailed = true;
    return false;
  }
  return Seek(m_nPos + bytes);
}

bool cDataFile::Seek(uint64_t offset) {
  if (!m_bReading || offset > m_nSize || std::fseek(m_fp, static_cast<long>(offset), SEEK_SET) != 0) {
    m_bFailed = true;
    return false;
  }
  m_nBufferPos = m_nBufferEnd = 0;
  m_nPos = offset;
  return true;
}

void (*g_pDataFileWriteHook)() = nullptr;

namespace {
void WriteStep() {
  if (g_pDataFileWriteHook) g_pDataFileWriteHook();
}
}  // namespace

void cDataFile::WriteBytes(const void* data, size_t bytes) {
  if (m_bReading || m_bFailed || bytes == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, bytes, m_fp) != bytes) {
    m_bFailed = true;
    m_nWriteError = errno;
  }
  m_nPos += bytes;
  WriteStep();
}

void cDataFile::WriteString(std::string& text) {
  text.resize(std::strlen(text.c_str()));
  uint32_t len = static_cast<uint32_t>(text.size() + 1);
  WriteValue(len);
  if (len > 1) WriteBytes(text.c_str(), len);
}

namespace {

std::string PathOrErr(const char* path) { return (path && *path) ? path : "err"; }

}  // namespace

cDataFile* DataFileOpenRead(const char* path, uint64_t maxBytes, PathOrigin origin) {
  std::string p = PathOrErr(path);
  FILE* fp = OpenGameFileToRead(p, origin, maxBytes);
  // A file that cannot be opened tells nothing of its version; the flag must not speak of an
  // earlier file. Why it could not be opened is what its open met (LastGameFileRead).
  if (!fp) {
    if (errno == EFBIG) ReportFileTooLarge(p.c_str(), maxBytes);
    g_bDataFileTooNew = 0;
    return nullptr;
  }
  auto* f = new cDataFile;
  f->m_fp = fp;
  f->m_bReading = true;
  f->m_strPath = p;
  std::fseek(fp, 0, SEEK_END);
  long size = std::ftell(fp);
  std::fseek(fp, 0, SEEK_SET);
  f->m_nSize = size > 0 ? static_cast<uint64_t>(size) : 0;
  uint32_t version = 0;
  if (!f->ReadValue(version)) {
    // Too short to hold a version: damaged, not too new.
    g_bDataFileTooNew = 0;
    delete f;
    return nullptr;
  }
  g_nFileDataVersion = version;
  if (version > static_cast<uint32_t>(g_nDataVersion)) {
    // A newer program's file, unless the header is cut short: then it is damaged.
    g_bDataFileTooNew = f->m_nSize >= kHeaderBytes ? 1 : 0;
    if (g_bDataFileTooNew)
      NoteGameFileReadRefused(p, StrPrintf("made by a newer version (%u) than this player reads (%d)", version,
                                           g_nDataVersion));
    delete f;
    return nullptr;
  }
  g_bDataFileTooNew = 0;
  return f;
}

int DataFileReadVersion(const char* path, uint32_t& version, PathOrigin origin) {
  FILE* fp = OpenGameFile(PathOrErr(path), "rb", origin);
  if (!fp) return 0;
  uint32_t v = 0;
  const bool whole = ReadHeaderVersion(fp, v);
  std::fclose(fp);
  if (!whole) return 0;
  version = v;
  return 1;
}

std::string ReadFailureReason(const std::string& path) {
  const GameFileOutcome& met = LastGameFileRead();
  if (met.path != PathOrErr(path.c_str())) return "it could not be read";
  return met.why.empty() ? "the file is damaged or not of its kind" : met.why;
}

cDataFile* DataFileOpenWrite(const char* path, PathOrigin origin) {
  std::string p = PathOrErr(path);
  // Nothing is written through a link inside the game folder, above all one that leads out of it.
  if (const std::string link = GamePathFolderLinkRefusal(p, origin); !link.empty()) {
    TellSaveLost(p, link);
    return nullptr;
  }
  if (ResolveHostPath(p, origin).empty()) {
    // A path from data that leads out of the game folder: this save alone is refused.
    NoteSaveFailure("the path leads out of the game folder");
    return nullptr;
  }
  // A temporary left by an earlier write, a link among them, gives way to the new one. What cannot be
  // removed (a folder that holds files) is left, and the file is written under another temporary name
  // beside it, which a later clean-up still knows by its ending.
  std::string temp;
  for (int attempt = 0; attempt < kTempNames; ++attempt) {
    temp = attempt == 0 ? DataFileTempPath(p) : DataFileTempPath(p + "." + std::to_string(attempt));
    RemoveGameFile(temp);
    if (!GamePathExists(temp)) break;
  }
  // A folder on the way swapped for a link since the look above: the open says which it did not pass.
  FILE* fp = OpenGameFile(temp, "wb", origin);
  if (!fp) {
    TellSaveLost(p, LastGameFileWrite().why);
    return nullptr;
  }
  auto* f = new cDataFile;
  f->m_fp = fp;
  f->m_bReading = false;
  f->m_strPath = p;
  f->m_strTempPath = temp;
  uint32_t version = static_cast<uint32_t>(g_nDataVersion);
  f->WriteValue(version);
  return f;
}

int DataFileClose(cDataFile* file) {
  if (!file) return 0;
  bool ok = !file->m_bFailed;
  if (!file->m_bReading) {
    int error = file->m_nWriteError;
    auto failed = [&] {
      if (!error) error = errno;
      ok = false;
    };
    errno = 0;
    if (!SyncGameFile(file->m_fp)) failed();
    WriteStep();
    if (std::fclose(file->m_fp) != 0) failed();
    file->m_fp = nullptr;
    WriteStep();
    // A folder on the way swapped for a link since the open: the rename says which it did not pass.
    std::string renameFailure;
    int syncError = 0;
    if (ok && !RenameGameFile(file->m_strTempPath, file->m_strPath, &syncError)) {
      failed();
      renameFailure = LastGameFileWrite().why;
    }
    WriteStep();
    if (!ok) {
      RemoveGameFile(file->m_strTempPath);
      // Only a failure the system gave a reason for: a write hook of a test fails without one.
      if (!renameFailure.empty()) TellSaveLost(file->m_strPath, renameFailure);
      else if (error) TellSaveLost(file->m_strPath, error);
      else NoteSaveFailure("the write failed");
    } else if (syncError) {
      TellFolderNotSynced(file->m_strPath, syncError);
    }
  }
  delete file;
  return ok ? 1 : 0;
}

std::string DataFileTempPath(const std::string& path) { return path + kTempSuffix; }

void DataFileRemoveStaleTemps(const std::string& folder) {
  const std::string suffix = kTempSuffix;
  for (const std::string& name : ListGameDirectory(folder.empty() ? "." : folder)) {
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      RemoveGameFile(folder.empty() ? name : folder + "\\" + name);
  }
}
