#include "platform/win/folderlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/winapp.h"

namespace {

struct MutexFile {
  int fd = -1;
  bool owned = false;
  dev_t dev = 0;
  ino_t ino = 0;
  int recordError = 0;  // why the holder's record could not be written when this handle took the lock
  const char* recordErrorAt = nullptr;  // the name in the folder where it could not
};

// The processes holding a whole-file lock on the file, from the kernel's own list of locks.
std::vector<pid_t> LockHolders(const MutexFile& m) {
  std::vector<pid_t> holders;
  std::ifstream locks("/proc/locks");
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(m.dev), minor(m.dev),
                static_cast<unsigned long long>(m.ino));
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; waiters are marked "->" and hold nothing.
    char kind[16] = {}, dev[64] = {};
    int pid = 0;
    if (line.find("->") != std::string::npos) continue;
    if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %d %63s", kind, &pid, dev) != 3) continue;
    if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(dev, want) == 0 && pid > 0) holders.push_back(pid);
  }
  return holders;
}

// The record a holder of the lock keeps inside the folder it has locked, so that any copy of this
// program, wherever it was installed, can be told from another program holding the lock: the holder's
// process id and the start time the kernel gives that process. It is believed only of a process that
// holds the lock now, started at that time and runs this program, so a stale, copied or planted record
// names nobody.
constexpr const char* kHolderRecord = ".player-lock-holder";
constexpr const char* kHolderRecordTemp = ".player-lock-holder.new";
constexpr size_t kHolderRecordMax = 128;

// The kernel's start time of the process, in clock ticks since boot; 0 when it has none.
unsigned long long ProcessStartTime(pid_t pid) {
  const std::vector<std::string> fields = ProcessStatFields(pid);
  constexpr size_t kStartTime = 22 - 3;  // the stat's 22nd field
  return fields.size() > kStartTime ? std::strtoull(fields[kStartTime].c_str(), nullptr, 10) : 0;
}

std::string HolderRecordText(pid_t pid) {
  char text[kHolderRecordMax];
  std::snprintf(text, sizeof text, "player lock holder\npid %d\nstart %llu\n", static_cast<int>(pid),
                ProcessStartTime(pid));
  return text;
}

// Makes the name free for a new file: what stands there is removed, a link as a link and an empty
// folder as a folder; a folder with anything in it stays. 0, or errno why the name is not free.
int FreeName(int folder, const char* name) {
  if (unlinkat(folder, name, 0) == 0 || errno == ENOENT) return 0;
  if (errno != EISDIR) return errno;
  return unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

// Written beside the record and renamed over whatever stands at its name: a link, a second name of
// another file or a pipe is replaced, never written through; an empty folder is removed first. 0 when
// the record stands at its name, else errno why it cannot (a folder with files in it, a read-only
// folder, a full disk), and the name where it could not in `at`.
int WriteHolderRecord(const MutexFile& m, const char** at) {
  *at = kHolderRecordTemp;
  if (const int err = FreeName(m.fd, kHolderRecordTemp)) return err;
  const int fd = openat(m.fd, kHolderRecordTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const std::string text = HolderRecordText(getpid());
  const ssize_t n = write(fd, text.data(), text.size());
  int err = n == static_cast<ssize_t>(text.size()) ? 0 : n < 0 ? errno : EIO;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && renameat(m.fd, kHolderRecordTemp, m.fd, kHolderRecord) != 0) {
    err = errno;
    *at = kHolderRecord;
    // A file is never renamed over a folder: an empty one goes, and the record takes its place.
    if (err == EISDIR && (err = FreeName(m.fd, kHolderRecord)) == 0 &&
        renameat(m.fd, kHolderRecordTemp, m.fd, kHolderRecord) != 0)
      err = errno;
  }
  if (err != 0) unlinkat(m.fd, kHolderRecordTemp, 0);
  return err;
}

void RemoveHolderRecord(const MutexFile& m) {
  // Only a regular file that is this process's record: while the lock is held nobody else writes one.
  const int fd = openat(m.fd, kHolderRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char buf[kHolderRecordMax];
  struct stat st{};
  const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, buf, sizeof buf) : -1;
  close(fd);
  if (n > 0 && std::string(buf, static_cast<size_t>(n)) == HolderRecordText(getpid())) unlinkat(m.fd, kHolderRecord, 0);
}

// Takes the lock when it is free (errno tells why not) and writes the holder's record.
bool TakeLock(MutexFile& m) {
  if (flock(m.fd, LOCK_EX | LOCK_NB) != 0) return false;
  m.owned = true;
  m.recordError = WriteHolderRecord(m, &m.recordErrorAt);
  return true;
}

// Whether two open files hold the same bytes.
bool SameBytes(int a, int b) {
  std::vector<char> x(1 << 16), y(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t n = pread(a, x.data(), x.size(), at);
    if (n < 0 || pread(b, y.data(), static_cast<size_t>(n), at) != n) return false;
    if (n == 0) return true;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    at += n;
  }
}

// Whether the process runs this program: its executable is the file this process runs, or a copy of
// that file byte for byte (the player installed in another place). A record can name any process
// that holds the folder's lock (flock(1), a backup tool, ...), and only a copy of this program takes
// the close request as one: to any other program it is a signal that ends it. The executable of a
// process of another user cannot be opened, so such a process is never taken for a copy.
bool RunsThisProgram(pid_t pid) {
  const int theirs = open(("/proc/" + std::to_string(pid) + "/exe").c_str(), O_RDONLY | O_CLOEXEC);
  const int ours = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat a{}, b{};
  const bool same = theirs >= 0 && ours >= 0 && fstat(theirs, &a) == 0 && fstat(ours, &b) == 0 &&
                    S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
                    ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) ||
                     (a.st_size == b.st_size && SameBytes(theirs, ours)));
  if (theirs >= 0) close(theirs);
  if (ours >= 0) close(ours);
  return same;
}

// The process that the folder's record names, when it holds the lock now, is the process that wrote
// the record and runs this program; 0 otherwise.
pid_t RecordedHolder(const MutexFile& m, const std::vector<pid_t>& holders) {
  const int fd = openat(m.fd, kHolderRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[kHolderRecordMax];
  struct stat st{};
  const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, buf, sizeof buf - 1) : -1;
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  int pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(buf, "player lock holder\npid %d\nstart %llu\n", &pid, &start) != 2 || pid <= 0 || start == 0)
    return 0;
  for (pid_t holder : holders)
    if (holder == pid && ProcessStartTime(pid) == start && RunsThisProgram(pid)) return pid;
  return 0;
}

}  // namespace

HANDLE CreateMutexA(void*, BOOL, const char*) {
  // The lock is taken on the game folder itself, opened as a folder: there is no file that could be
  // planted, linked or shared in its place, and two paths to one folder meet at one lock.
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* m = new MutexFile{fd, false, st.st_dev, st.st_ino};
  if (TakeLock(*m)) {
    SetLastError(0);
    return m;
  }
  if (errno == EWOULDBLOCK) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return m;
  }
  // The folder's file system takes no such lock (some network file systems): no lock can be had.
  const int saved = errno;
  close(fd);
  delete m;
  errno = saved;
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m || !m->owned) return FALSE;
  RemoveHolderRecord(*m);
  flock(m->fd, LOCK_UN);
  m->owned = false;
  return TRUE;
}

BOOL CloseMutexHandle(HANDLE mutex) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m) return FALSE;
  if (m->owned) RemoveHolderRecord(*m);
  close(m->fd);  // also lets go of a lock still held
  delete m;
  return TRUE;
}

DWORD MutexOwnerProcessId(HANDLE mutex) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m || m->owned) return 0;
  const pid_t pid = RecordedHolder(*m, LockHolders(*m));
  return pid != getpid() ? static_cast<DWORD>(pid) : 0;
}

const char* MutexRecordName() { return kHolderRecord; }

int MutexRecordError(HANDLE mutex) {
  const auto* m = static_cast<const MutexFile*>(mutex);
  return m && m->owned ? m->recordError : 0;
}

const char* MutexRecordErrorName(HANDLE mutex) {
  const auto* m = static_cast<const MutexFile*>(mutex);
  return m && m->owned && m->recordError ? m->recordErrorAt : kHolderRecord;
}

DWORD WaitForSingleObject(HANDLE mutex, DWORD timeoutMs) {
  auto* m = static_cast<MutexFile*>(mutex);
  if (!m) return WAIT_TIMEOUT;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (m->owned || TakeLock(*m)) return WAIT_OBJECT_0;
    if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= end) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BOOL CloseMutexOwner(HANDLE mutex, DWORD pid, DWORD waitMs) {
  if (!mutex || pid == 0) return FALSE;
  // The process is held by a descriptor, then asked again whether it is the copy that holds the
  // folder, and the request goes through that descriptor: it reaches the process found now, never one
  // that took the number after it ended. (A kernel without such descriptors gets the number.) A copy
  // that is gone or going by then cannot be asked, and lets go of the folder as one asked does.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (process >= 0 || errno == ENOSYS) {
    if (MutexOwnerProcessId(mutex) == pid) {
      if (process >= 0) syscall(SYS_pidfd_send_signal, process, CloseRequestSignal(), nullptr, 0);
      else kill(static_cast<pid_t>(pid), CloseRequestSignal());
    }
    if (process >= 0) close(process);
  }
  return WaitForSingleObject(mutex, waitMs) == WAIT_OBJECT_0;
}
