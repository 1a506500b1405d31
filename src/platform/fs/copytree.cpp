#include "platform/fs/copytree.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/fs/beneath.h"
#include "platform/fs/path.h"
#include "platform/text/cp932.h"

using gamefs::cFd;

namespace {

std::atomic<int> g_nFailAfterFiles{-1};
std::atomic<bool> g_bNoReplaceRefused{false};  // as on a file system that refuses RENAME_NOREPLACE

// Copies folder to folder through open descriptors: each entry is looked at and opened inside the
// folder that holds it, without following a link, so that nothing swapped in the source or the copy
// while it runs leads anywhere else. The host paths are only for messages.
class cTreeCopier {
 public:
  std::string m_strError;

  bool CopyDir(int src, int dst, mode_t mode, const std::string& srcPath, const std::string& dstPath) {
    std::vector<std::string> names;
    if (!gamefs::ReadFolderNames(src, &names)) return Fail("readdir", srcPath);
    for (const std::string& name : names) {
      const std::string s = srcPath + "/" + name, d = dstPath + "/" + name;
      struct stat st;
      if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail("stat", s);
      if (S_ISDIR(st.st_mode)) {
        if (::mkdirat(dst, name.c_str(), 0700) != 0) return Fail("mkdir", d);
        const cFd from(::openat(src, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from.Ok()) return Fail("open", s);
        const cFd to(::openat(dst, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to.Ok()) return Fail("open", d);
        if (!CopyDir(from.Get(), to.Get(), st.st_mode, s, d)) return false;
      } else if (S_ISREG(st.st_mode)) {
        if (!CopyFile(src, dst, name, st.st_mode, s, d)) return false;
      } else if (S_ISLNK(st.st_mode)) {
        if (!CopyLink(src, dst, name, s, d)) return false;
      } else {
        return Special(s);
      }
    }
    // The folder's own permissions come last, so a read-only folder can still be filled.
    if (::fchmod(dst, mode & 07777) != 0) return Fail("chmod", dstPath);
    return true;
  }

 private:
  bool Fail(const char* what, const std::string& path) {
    m_strError = std::string(what) + " " + path + ": " + std::strerror(errno);
    return false;
  }
  bool Special(const std::string& path) {
    m_strError = "cannot copy special file " + path;
    return false;
  }

  bool CopyFile(int src, int dst, const std::string& name, mode_t mode, const std::string& s, const std::string& d) {
    int limit = g_nFailAfterFiles.load();
    if (limit >= 0 && m_nFiles >= limit) {
      m_strError = "copy stopped for a test before " + s;
      return false;
    }
    // Opened without waiting, and read only when it is still a regular file.
    const cFd in(::openat(src, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.Ok()) return Fail("open", s);
    struct stat st;
    if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Special(s);
    cFd out(::openat(dst, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
    if (!out.Ok()) return Fail("create", d);
    bool ok = Pump(in.Get(), out.Get(), s, d);
    if (::close(out.Release()) != 0 && ok) ok = Fail("close", d);
    if (ok) ++m_nFiles;
    return ok;
  }

  bool Pump(int in, int out, const std::string& src, const std::string& dst) {
    std::vector<char> buf(1 << 16);
    for (;;) {
      ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail("read", src);
      if (n == 0) return true;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return Fail("write", dst);
        done += w;
      }
    }
  }

  bool CopyLink(int src, int dst, const std::string& name, const std::string& s, const std::string& d) {
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = ::readlinkat(src, name.c_str(), target.data(), PATH_MAX);
    if (n < 0) return Fail("readlink", s);
    target[static_cast<size_t>(n)] = '\0';
    if (::symlinkat(target.data(), dst, name.c_str()) != 0) return Fail("symlink", d);
    return true;
  }

  int m_nFiles = 0;
};

// Removes the entry `name` of a folder with everything inside it, without following links.
void RemoveTree(int folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::fchmodat(folder, name.c_str(), 0700, 0);  // a copied read-only folder must be emptied too
    const cFd d(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (d.Ok()) gamefs::ReadFolderNames(d.Get(), &names);
    for (const std::string& n : names) RemoveTree(d.Get(), n);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  } else {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the folder `inner` is the folder `outer` or lies inside it, going up from it by "..".
bool WithinFolder(int inner, int outer) {
  struct stat o, cur;
  if (::fstat(outer, &o) != 0) return false;
  cFd at(::openat(inner, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (at.Ok() && ::fstat(at.Get(), &cur) == 0) {
    if (SameFile(cur, o)) return true;
    cFd up(::openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (!up.Ok() || ::fstat(up.Get(), &above) != 0 || SameFile(above, cur)) return false;  // the root
    at = std::move(up);
  }
  return false;
}

// Makes a new folder named `stem` and six random letters inside `folder`, as mkdtemp does.
bool MakeTempFolder(int folder, const std::string& stem, std::string* name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = stem;
    for (int i = 0; i < 6; ++i) name->push_back(kLetters[random() % (sizeof kLetters - 1)]);
    if (::mkdirat(folder, name->c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

std::string ParentOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// Gives the finished copy its name, never in place of anything that took the name since it was looked
// at (a plain rename replaces an empty folder): EEXIST then. A file system that does not take the flag
// (EINVAL, or a system without the call) gets the plain rename after a last look.
bool RenameNoReplace(int folder, const std::string& from, const std::string& to) {
  if (!g_bNoReplaceRefused.load()) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  struct stat st;
  if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = Utf8ToCp932(text);
  return false;
}

}  // namespace

namespace copytree {
void FailAfterFilesForTest(int files) { g_nFailAfterFiles.store(files); }
void RefuseNoReplaceForTest(bool on) { g_bNoReplaceRefused.store(on); }
}  // namespace copytree

bool CopyGameDirectory(const std::string& from, const std::string& to, std::string* error) {
  // The source is read as reads go (through links that stay inside the game folder); the copy is made
  // as writes go, inside the folder that holds its name, opened without passing any link.
  std::string srcHost, dstHost, base;
  const cFd src(gamefs::OpenGamePath(from, PathOrigin::Program, O_RDONLY | O_DIRECTORY, false, &srcHost));
  const cFd parent(gamefs::OpenGamePathFolder(to, PathOrigin::Program, O_PATH, &base, &dstHost));
  if (srcHost.empty() || dstHost.empty()) return SetError(error, "refused path");
  struct stat st;
  if (!src.Ok() || ::fstat(src.Get(), &st) != 0) return SetError(error, "no folder " + srcHost);
  if (!parent.Ok()) return SetError(error, "no folder " + ParentOf(dstHost));
  struct stat dstSt;
  if (::fstatat(parent.Get(), base.c_str(), &dstSt, AT_SYMLINK_NOFOLLOW) == 0)
    return SetError(error, "already exists: " + dstHost);
  // A destination inside the source would copy itself without end.
  if (WithinFolder(parent.Get(), src.Get())) return SetError(error, "destination inside the source: " + dstHost);

  std::string temp;
  if (!MakeTempFolder(parent.Get(), "." + base + ".copy-", &temp))
    return SetError(error, "mkdtemp " + ParentOf(dstHost) + "/." + base + ".copy-XXXXXX: " + std::strerror(errno));
  const std::string tempHost = (ParentOf(dstHost) == "/" ? std::string() : ParentOf(dstHost)) + "/" + temp;

  cTreeCopier copier;
  const cFd copy(::openat(parent.Get(), temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  bool ok = copy.Ok() ? copier.CopyDir(src.Get(), copy.Get(), st.st_mode, srcHost, tempHost)
                      : (copier.m_strError = "open " + tempHost + ": " + std::strerror(errno), false);
  if (ok) gamefs::RunTestStepHook(gamefs::TestStep::CopyInPlace, tempHost);
  if (ok && !RenameNoReplace(parent.Get(), temp, base)) {
    copier.m_strError = (errno == EEXIST ? "already exists: " + dstHost
                                         : "rename " + tempHost + " to " + dstHost + ": " + std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    RemoveTree(parent.Get(), temp);
    return SetError(error, copier.m_strError);
  }
  return true;
}
