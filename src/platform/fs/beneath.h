// Opens game files beneath the game folder's own descriptor, so that no folder on the way can be
// swapped for a symbolic link between a check and the open. For the path layer and the tree copy.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/path.h"

namespace gamefs {

// A descriptor that closes itself.
class cFd {
 public:
  cFd() = default;
  explicit cFd(int fd) : m_fd(fd) {}
  ~cFd() { Reset(); }
  cFd(cFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  cFd& operator=(cFd&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  cFd(const cFd&) = delete;
  cFd& operator=(const cFd&) = delete;

  int Get() const { return m_fd; }
  bool Ok() const { return m_fd >= 0; }
  void Reset();
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd = -1;
};

// Which symbolic links an open beneath the game folder passes: reads those that lead to a place
// inside it, writes none at all.
enum class Links { Inside, None };

// openat(2) of a host path relative to the game folder (the process's current folder, which the kernel
// holds as a folder, not by its name), resolved beneath it in one step: Linux's openat2 with
// RESOLVE_BENEATH (and RESOLVE_NO_SYMLINKS for Links::None), or, where the system has no openat2, a
// walk that opens each folder from the one before without following a link and follows a link itself
// only as far as `links` lets and never above the game folder. A path that would leave the game folder
// fails with EXDEV (an absolute link among them), one through a link that Links::None refuses with
// ELOOP. O_CLOEXEC is added; with O_NOFOLLOW a link at the last name is opened itself (with O_PATH) or
// refused, never followed.
int OpenBeneath(const std::string& host, int flags, Links links, unsigned mode = 0);

// The names inside an open folder (any descriptor of it, O_PATH too), without "." and "..", in
// listing order; false when it cannot be read to its end.
bool ReadFolderNames(int folder, std::vector<std::string>* names);

// The path layer's road for a game path (path.cpp): beneath the game folder for a path inside it, by
// its name for a path the program names elsewhere. A read passes only links that stay inside the game
// folder, a write none; a refused path fails with ENOENT. `host`, when given, takes the host path
// ("" for a refused one), for messages.
int OpenGamePath(const std::string& gamePath, PathOrigin origin, int flags, bool write, std::string* host = nullptr,
                 unsigned mode = 0);
// The folder that holds a game path's last name, opened as writes go (refused when a link stands among
// the folders on the way), and that last name (host bytes) for the *at calls, which never follow it.
int OpenGamePathFolder(const std::string& gamePath, PathOrigin origin, int flags, std::string* name,
                       std::string* host = nullptr);

// Test support: opens beneath the game folder by the walk alone, as on a system without openat2.
void WalkBeneathForTest(bool on);

// Test support: a call at a step of the file operations, where a test does what another program could
// do there at that moment (swap a link, make a folder), given the name the step is about.
enum class TestStep {
  Open,         // an open of a game file (OpenGameFile) begins, before its path is looked at: the game path
  LinkRead,     // the walk opened a link as the last name of its path, before it reads where it leads
  CopyInPlace,  // a tree copy is whole, before it takes its name: the copy's host path
  Count
};
void SetTestStepHook(TestStep step, void (*hook)(const std::string& name));
void RunTestStepHook(TestStep step, const std::string& name);

}  // namespace gamefs
