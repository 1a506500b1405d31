#include "platform/fs/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>

namespace gamefs {

namespace {

// The game folder is the current folder.
constexpr int kGameFolder = AT_FDCWD;
// As many links as the kernel follows in one lookup.
constexpr int kMaxLinksFollowed = 40;

std::atomic<bool> g_bWalkOnly{false};
std::atomic<void (*)(const std::string&)> g_TestStepHooks[static_cast<int>(TestStep::Count)] = {};
std::atomic<bool> g_bNoOpenat2{false};  // the system said it has none

// The names of a host path or a link's target, without the empty ones and ".".
std::deque<std::string> WalkNames(const std::string& path) {
  std::deque<std::string> names;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    std::string name = path.substr(at, slash - at);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    at = slash + 1;
  }
  return names;
}

bool ReadLinkAt(int folder, const std::string& name, std::string* target) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(folder, name.c_str(), buf, sizeof buf);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return false;
  target->assign(buf, static_cast<size_t>(n));
  return true;
}

// OpenBeneath without openat2: each folder is opened from the one before with O_NOFOLLOW, so that
// none can be a link when it is entered; a link met on the way is read and its target walked in its
// place, ".." going back to the folder entered before, never above the game folder.
int WalkBeneath(const std::string& host, int flags, Links links, unsigned mode) {
  std::vector<cFd> entered;
  const auto at = [&] { return entered.empty() ? kGameFolder : entered.back().Get(); };
  std::deque<std::string> todo = WalkNames(host);
  const bool keepLastLink = (flags & O_NOFOLLOW) != 0;
  int followed = 0, retried = 0;
  for (;;) {
    if (todo.empty()) return ::openat(at(), ".", flags | O_CLOEXEC, mode);
    const std::string name = std::move(todo.front());
    todo.pop_front();
    if (name == "..") {
      if (entered.empty()) {
        errno = EXDEV;
        return -1;
      }
      entered.pop_back();
      continue;
    }
    const bool last = todo.empty();
    const int fd = last ? ::openat(at(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                        : ::openat(at(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool linkOpened = fd >= 0;
    if (linkOpened) {
      // O_PATH with O_NOFOLLOW opens a link itself.
      struct stat st;
      const bool link = last && (flags & O_PATH) && !keepLastLink && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
      if (!link) {
        if (last) return fd;
        entered.emplace_back(fd);
        continue;
      }
      ::close(fd);
      RunTestStepHook(TestStep::LinkRead, name);
    } else if ((errno != ELOOP && errno != ENOTDIR) || (last && keepLastLink)) {
      return -1;
    }
    const int error = errno;
    std::string target;
    if (!ReadLinkAt(at(), name, &target)) {
      if (!linkOpened) {
        errno = error;  // no link: a file among the folders
        return -1;
      }
      // The link just opened is gone, or something else took its name since: the step is taken again,
      // on what the name stands for now (a name that keeps changing is given up as missing).
      if (++retried > kMaxLinksFollowed) {
        errno = ENOENT;
        return -1;
      }
      todo.push_front(name);
      continue;
    }
    if (links == Links::None || ++followed > kMaxLinksFollowed) {
      errno = ELOOP;
      return -1;
    }
    if (target.empty() || target[0] == '/') {
      errno = target.empty() ? ENOENT : EXDEV;
      return -1;
    }
    std::deque<std::string> more = WalkNames(target);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
}

}  // namespace

void cFd::Reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int OpenBeneath(const std::string& host, int flags, Links links, unsigned mode) {
  if (!g_bWalkOnly.load(std::memory_order_relaxed) && !g_bNoOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (links == Links::None ? RESOLVE_NO_SYMLINKS : 0);
    // A rename anywhere on the system while a ".." is looked up makes the kernel ask for another try.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const long fd = ::syscall(SYS_openat2, kGameFolder, host.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EAGAIN) continue;
      // No openat2 in this kernel, or a sandbox's filter that refuses it: the walk does its work.
      if (errno == ENOSYS) g_bNoOpenat2.store(true, std::memory_order_relaxed);
      if (errno != ENOSYS && errno != EPERM) return -1;
      break;
    }
  }
  return WalkBeneath(host, flags, links, mode);
}

bool ReadFolderNames(int folder, std::vector<std::string>* names) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(d);
  errno = error;
  return error == 0;
}

void WalkBeneathForTest(bool on) { g_bWalkOnly.store(on); }

void SetTestStepHook(TestStep step, void (*hook)(const std::string& name)) {
  g_TestStepHooks[static_cast<int>(step)].store(hook);
}

void RunTestStepHook(TestStep step, const std::string& name) {
  if (void (*hook)(const std::string&) = g_TestStepHooks[static_cast<int>(step)].load(std::memory_order_relaxed))
    hook(name);
}

}  // namespace gamefs
