#include "platform/fs/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/fs/beneath.h"
#include "platform/text/cp932.h"
#include "platform/video/pixels.h"

using gamefs::cFd;
using gamefs::Links;
using gamefs::OpenBeneath;

namespace {

bool IsSeparator(const std::string& s, size_t i) { return s[i] == '\\' || s[i] == '/'; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base == "/") return "/" + name;
  return base + "/" + name;
}

// Finds the host name of one component inside the open folder `folder` (none: -1); *link tells
// whether the entry found is a symbolic link.
std::string MatchComponent(int folder, const std::string& sjisName, bool* link) {
  auto entry = [&](const std::string& name) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *link = S_ISLNK(st.st_mode);
    return true;
  };
  *link = false;
  std::string utf8 = Cp932ToUtf8(sjisName);
  if (entry(utf8)) return utf8;
  if (entry(sjisName)) return sjisName;  // a folder unpacked without re-encoding
  const std::string want = Lower(utf8);
  std::vector<std::string> names;
  gamefs::ReadFolderNames(folder, &names);
  const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == want; });
  if (found == names.end()) return utf8;
  entry(*found);
  return *found;
}

// The components (code page 932) of an absolute game path below the game folder, when the path
// names a place inside it: its components, "." and ".." taken as they read, begin with the game
// folder's own absolute path.
bool BelowGameFolder(const std::string& absolute, std::vector<std::string>* below) {
  const auto named = [](const std::string& path) {
    std::vector<std::string> parts;
    for (std::string& part : SplitGamePath(path)) {
      if (part.empty() || part == ".") continue;
      if (part != "..") parts.push_back(std::move(part));
      else if (!parts.empty()) parts.pop_back();
    }
    return parts;
  };
  const std::string game = GetCurrentGameDirectory();
  if (game.empty()) return false;
  const std::vector<std::string> base = named(game);
  std::vector<std::string> parts = named(absolute);
  if (parts.size() < base.size() || !std::equal(base.begin(), base.end(), parts.begin())) return false;
  below->assign(parts.begin() + static_cast<std::ptrdiff_t>(base.size()), parts.end());
  return true;
}

// A host path, and the symbolic links inside the game folder that lie on its way.
struct HostPath {
  std::string host;
  bool beneath = false;      // inside the game folder: opened beneath it, relative to it
  bool linked = false;       // a link on the way, the last name included
  bool outside = false;      // a link on the way leads out of the game folder
  std::string folderLink;    // the game path of the link among the folders (before the last name) that
                             // refuses the path: the first that leads outside, else the first
  bool folderLinkOutside = false;
};

enum class Link { None, Inside, Outside };

// Maps a game path to a host path, folder by folder on open folders: each name is matched in the
// folder reached so far, and each link inside the game folder is looked at beneath it. What it finds
// decides which name is opened; the open itself (beneath the game folder, OpenPlace) keeps a folder
// swapped since from leading anywhere else.
HostPath Resolve(const std::string& fullPath, PathOrigin origin) {
  // A path ends at its first zero byte, as the system's calls would read it: what follows would
  // otherwise pass the checks below and be cut off only when the file is opened.
  const std::string gamePath = fullPath.substr(0, fullPath.find('\0'));
  HostPath out;
  if (gamePath.empty()) return out;
  if (origin == PathOrigin::Host) {
    // The system's names as they stand; a relative one lies in the game folder unless it climbs out.
    out.host = gamePath;
    out.beneath = gamePath[0] != '/' && ("/" + gamePath + "/").find("/../") == std::string::npos;
    return out;
  }
  bool absolute = IsSeparator(gamePath, 0);
  if (gamePath.size() >= 2 && gamePath[1] == ':') return out;  // drive letters do not exist here
  if (absolute && origin == PathOrigin::Data) return out;
  // An absolute path into the game folder names a game file like any other.
  std::vector<std::string> parts;
  if (absolute && BelowGameFolder(gamePath, &parts)) absolute = false;
  else parts = SplitGamePath(gamePath);
  std::vector<std::string> hostParts, gameParts;
  std::vector<Link> links;     // of hostParts
  std::vector<cFd> folders;    // the folder each of hostParts names, where it is one
  const cFd root(absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
  const auto at = [&] { return !folders.empty() ? folders.back().Get() : absolute ? root.Get() : AT_FDCWD; };
  // Links matter inside the game folder only: a path the program names outside it is its own.
  const auto inFolder = [&] { return !absolute && (hostParts.empty() || hostParts.front() != ".."); };
  for (const std::string& p : parts) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (origin == PathOrigin::Data) return out;
      if (!hostParts.empty() && hostParts.back() != "..") {
        hostParts.pop_back();
        gameParts.pop_back();
        links.pop_back();
        folders.pop_back();
      } else if (!absolute) {
        folders.emplace_back(::openat(at(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        hostParts.push_back("..");
        gameParts.push_back("..");
        links.push_back(Link::None);
      }
      continue;
    }
    gameParts.push_back(p);
    // Past a link that leads out of the game folder nothing is looked at or listed: the path is
    // refused, and its names are only converted.
    if (std::find(links.begin(), links.end(), Link::Outside) != links.end()) {
      hostParts.push_back(Cp932ToUtf8(p));
      links.push_back(Link::None);
      folders.emplace_back();
      continue;
    }
    bool link = false;
    const int folder = at();
    hostParts.push_back(MatchComponent(folder, p, &link));
    const char* name = hostParts.back().c_str();
    if (!link) {
      links.push_back(Link::None);
      folders.emplace_back(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (!inFolder()) {
      links.push_back(Link::None);
      folders.emplace_back(::openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    } else {
      std::string sofar;
      for (auto& h : hostParts) sofar = Join(sofar, h);
      cFd to(OpenBeneath(sofar, O_PATH, Links::Inside));
      links.push_back(to.Ok() ? Link::Inside : Link::Outside);
      folders.push_back(std::move(to));
    }
  }
  out.beneath = inFolder();
  out.host = absolute ? "/" : "";
  for (auto& h : hostParts) out.host = Join(out.host, h);
  if (out.host.empty()) out.host.push_back('.');  // (an assignment here trips a false overflow warning at -O3)
  std::string gameSoFar;
  for (size_t i = 0; i < links.size(); ++i) {
    gameSoFar += (i ? "\\" : "") + gameParts[i];
    if (links[i] == Link::None) continue;
    out.linked = true;
    out.outside = out.outside || links[i] == Link::Outside;
    const bool refuses = out.folderLink.empty() || (!out.folderLinkOutside && links[i] == Link::Outside);
    if (i + 1 < links.size() && refuses) {
      out.folderLink = gameSoFar;
      out.folderLinkOutside = links[i] == Link::Outside;
    }
  }
  return out;
}

// Opens a resolved path: beneath the game folder when it lies inside it, a read passing only links
// that stay inside and a write none; by its name when the program names a place elsewhere (a host
// path's write never following a link at its last name). A refused path fails with ENOENT, as does
// an open that a link put on the way since refuses: such a path names no file of the game.
int OpenPlace(const HostPath& p, PathOrigin origin, int flags, bool write, unsigned mode = 0) {
  if (p.host.empty() || (write ? p.linked : p.outside)) {
    errno = ENOENT;
    return -1;
  }
  if (!p.beneath)
    return ::open(p.host.c_str(), flags | O_CLOEXEC | (write && origin == PathOrigin::Host ? O_NOFOLLOW : 0), mode);
  const int fd = OpenBeneath(p.host, flags, write ? Links::None : Links::Inside, mode);
  if (fd < 0 && (errno == EXDEV || errno == ELOOP)) errno = ENOENT;
  return fd;
}

// The folder that holds a resolved path's last name, opened as writes go, and that name.
int OpenPlaceFolder(const HostPath& p, PathOrigin origin, int flags, std::string* name) {
  if (p.host.empty() || !p.folderLink.empty()) {
    errno = ENOENT;
    return -1;
  }
  HostPath folder = p;
  folder.linked = false;
  const size_t slash = p.host.rfind('/');
  *name = slash == std::string::npos ? p.host : p.host.substr(slash + 1);
  folder.host = slash == std::string::npos ? "." : slash == 0 ? "/" : p.host.substr(0, slash);
  return OpenPlace(folder, origin, flags | O_DIRECTORY, true);
}

// A folder's game path resolved; "" is the game folder.
HostPath ResolveFolder(const std::string& folder, PathOrigin origin) {
  if (!folder.empty()) return Resolve(folder, origin);
  HostPath p;
  p.host = ".";
  p.beneath = true;
  return p;
}

// What a game path stands for, links followed as a read follows them.
bool StatGamePath(const std::string& gamePath, PathOrigin origin, struct stat* st) {
  const cFd fd(gamefs::OpenGamePath(gamePath, origin, O_PATH, false));
  return fd.Ok() && ::fstat(fd.Get(), st) == 0;
}

}  // namespace

namespace gamefs {

int OpenGamePath(const std::string& gamePath, PathOrigin origin, int flags, bool write, std::string* host,
                 unsigned mode) {
  const HostPath p = Resolve(gamePath, origin);
  if (host) *host = (write ? p.linked : p.outside) ? std::string() : p.host;
  return OpenPlace(p, origin, flags, write, mode);
}

int OpenGamePathFolder(const std::string& gamePath, PathOrigin origin, int flags, std::string* name,
                       std::string* host) {
  const HostPath p = Resolve(gamePath, origin);
  if (host) *host = p.folderLink.empty() ? p.host : std::string();
  return OpenPlaceFolder(p, origin, flags, name);
}

}  // namespace gamefs

std::vector<std::string> SplitGamePath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte before a byte that cannot end a character is a character of its own: the byte
    // after it, a slash among them, keeps its meaning.
    if (IsCp932LeadByte(c) && i + 1 < path.size() && IsCp932TrailByte(static_cast<unsigned char>(path[i + 1]))) {
      cur.push_back(path[i]);
      cur.push_back(path[i + 1]);
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur.push_back(path[i]);
  }
  parts.push_back(cur);
  return parts;
}

bool IsAbsoluteGamePath(const std::string& gamePath) {
  if (gamePath.empty()) return false;
  return gamePath[0] == '\\' || gamePath[0] == '/' || (gamePath.size() >= 2 && gamePath[1] == ':');
}

std::string GamePathFolderLink(const std::string& gamePath, PathOrigin origin, bool* outside) {
  const HostPath p = Resolve(gamePath, origin);
  if (outside) *outside = p.folderLinkOutside;
  return p.folderLink;
}

std::string ResolveHostPath(const std::string& gamePath, PathOrigin origin) {
  // A link inside the game folder is followed only when where it leads stays inside.
  HostPath p = Resolve(gamePath, origin);
  return p.outside ? std::string() : p.host;
}

FILE* OpenGameFile(const std::string& gamePath, const char* mode, PathOrigin origin) {
  const bool write = std::strpbrk(mode, "wa+") != nullptr;
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = update ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  else if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  else if (mode[0] == 'r') flags = update ? O_RDWR : O_RDONLY;
  else return nullptr;
  const HostPath p = Resolve(gamePath, origin);  // a refused path fails both opens below with ENOENT
  if (write) {
    // A write past a file-size limit would end the program in the middle of a save.
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
  }
  // Only a regular file is opened, and without waiting: a named pipe would hold the open (or the first
  // read) until another program came to its other end, and a device may never end. Anything else is
  // not opened at all where it can be told beforehand (a folder fails with EISDIR, anything else with
  // ENODEV), so that a device's own open does not run.
  struct stat st;
  if (const cFd look(OpenPlace(p, origin, O_PATH, write));
      look.Ok() && ::fstat(look.Get(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return nullptr;
  }
  cFd fd(OpenPlace(p, origin, flags | O_NONBLOCK, write, 0666));
  if (!fd.Ok()) return nullptr;
  // What the name stands for may have changed since it was looked at.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = ENODEV;
    return nullptr;
  }
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  FILE* fp = ::fdopen(fd.Get(), mode);
  if (fp) (void)fd.Release();
  return fp;
}

FILE* OpenGameFileToRead(const std::string& gamePath, PathOrigin origin, uint64_t maxBytes) {
  FILE* fp = OpenGameFile(gamePath, "rb", origin);
  struct stat st;
  if (fp && (::fstat(::fileno(fp), &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes)) {
    std::fclose(fp);
    errno = EFBIG;
    return nullptr;
  }
  return fp;
}

namespace {

// Reads on from where the file stands until `out` holds `wanted` bytes or the file ends: the part that
// the file's size tells at once into its place, then what the file grew by since, up to maxBytes.
bool ReadOn(FILE* f, uint64_t size, uint64_t wanted, uint64_t maxBytes, std::vector<uint8_t>* out) {
  const size_t at = out->size();
  if (wanted > at && size > at) {
    const size_t more = static_cast<size_t>(std::min(wanted, size) - at);
    out->reserve(at + more);
    video::PrefaultForWrite(out->data() + at, more);
    out->resize(at + more);
    out->resize(at + std::fread(out->data() + at, 1, more, f));
  }
  uint8_t block[65536];
  while (out->size() < wanted) {
    const size_t n = std::fread(block, 1, static_cast<size_t>(std::min<uint64_t>(sizeof block, wanted - out->size())),
                                f);
    if (n == 0) break;
    if (out->size() + n > maxBytes) {
      out->clear();
      errno = EFBIG;
      return false;
    }
    out->insert(out->end(), block, block + n);
  }
  return true;
}

}  // namespace

bool ReadGameFile(const std::string& gamePath, PathOrigin origin, std::vector<uint8_t>* out, uint64_t maxBytes,
                  size_t headerBytes, const GameFileHeaderCheck& check) {
  out->clear();
  std::unique_ptr<FILE, int (*)(FILE*)> f(OpenGameFileToRead(gamePath, origin, maxBytes), &std::fclose);
  if (!f) return false;
  struct stat st;
  const uint64_t size = ::fstat(::fileno(f.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (!ReadOn(f.get(), size, headerBytes, maxBytes, out)) return false;
  const uint64_t wanted = check(*out, size);
  if (wanted == 0) {
    errno = EINVAL;
    return false;
  }
  // A file that grows while it is read is read on, as far as its header said and its limit lets.
  return ReadOn(f.get(), size, wanted, maxBytes, out);
}

bool SyncGameFile(FILE* fp) {
  return fp && std::fflush(fp) == 0 && !std::ferror(fp) && ::fsync(::fileno(fp)) == 0;
}

bool GamePathExists(const std::string& gamePath) {
  struct stat st;
  return StatGamePath(gamePath, PathOrigin::Program, &st);
}

bool GamePathIsFile(const std::string& gamePath, PathOrigin origin) {
  struct stat st;
  return StatGamePath(gamePath, origin, &st) && S_ISREG(st.st_mode);
}

bool GamePathIsDirectory(const std::string& gamePath) {
  struct stat st;
  return StatGamePath(gamePath, PathOrigin::Program, &st) && S_ISDIR(st.st_mode);
}

// New folders, removals and renames go by the last name inside the folder that holds it, opened as
// writes go: the *at calls never follow that name, and no folder on the way can be a link.

bool MakeGameDirectory(const std::string& gamePath) {
  const HostPath p = Resolve(gamePath, PathOrigin::Program);
  std::string name;
  const cFd folder(p.linked ? -1 : OpenPlaceFolder(p, PathOrigin::Program, O_PATH, &name));
  struct stat st;
  return folder.Ok() && (::mkdirat(folder.Get(), name.c_str(), 0777) == 0 ||
                         (::fstatat(folder.Get(), name.c_str(), &st, p.beneath ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
                          S_ISDIR(st.st_mode)));
}

bool RemoveGameFile(const std::string& gamePath) {
  // A link as the last name is only a name in a folder of the game: removing it touches nothing else.
  std::string name;
  const cFd folder(gamefs::OpenGamePathFolder(gamePath, PathOrigin::Program, O_PATH, &name));
  return folder.Ok() && (::unlinkat(folder.Get(), name.c_str(), 0) == 0 ||
                         (errno == EISDIR && ::unlinkat(folder.Get(), name.c_str(), AT_REMOVEDIR) == 0));
}

bool RenameGameFile(const std::string& from, const std::string& to) {
  const HostPath a = Resolve(from, PathOrigin::Program), b = Resolve(to, PathOrigin::Program);
  if (a.linked || b.linked) {
    errno = ENOENT;  // as a refused path's open fails
    return false;
  }
  std::string fromName, toName;
  const cFd fromFolder(OpenPlaceFolder(a, PathOrigin::Program, O_PATH, &fromName));
  // The folder that takes the new name is flushed through this descriptor, so it is opened for reading.
  const cFd toFolder(fromFolder.Ok() ? OpenPlaceFolder(b, PathOrigin::Program, O_RDONLY, &toName) : -1);
  return toFolder.Ok() && ::renameat(fromFolder.Get(), fromName.c_str(), toFolder.Get(), toName.c_str()) == 0 &&
         ::fsync(toFolder.Get()) == 0;
}

cGameFolderListing::cGameFolderListing(const std::string& folder, PathOrigin origin) {
  const HostPath p = ResolveFolder(folder, origin);
  const cFd d(OpenPlace(p, origin, O_PATH | O_DIRECTORY, false));
  if (!d.Ok()) return;
  m_strHost = folder.empty() ? "" : p.host;
  m_bBeneath = p.beneath;
  std::vector<std::string> names;
  gamefs::ReadFolderNames(d.Get(), &names);
  for (std::string& n : names) {
    m_FirstByLower.emplace(Lower(n), n);
    m_Names.insert(std::move(n));
  }
}

bool cGameFolderListing::IsFileNamed(const std::string& hostName) const {
  // An entry that is a link counts as the resolver would take it.
  HostPath p;
  p.host = Join(m_strHost, hostName);
  p.beneath = m_bBeneath;
  const cFd fd(OpenPlace(p, PathOrigin::Program, O_PATH, false));
  struct stat st;
  return fd.Ok() && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool cGameFolderListing::IsFile(const std::string& name) const {
  // The resolver's order: the name converted, the name as it stands, then the first entry that
  // differs from the converted name only in case.
  const std::string utf8 = Cp932ToUtf8(name);
  if (m_Names.count(utf8)) return IsFileNamed(utf8);
  if (m_Names.count(name)) return IsFileNamed(name);
  const auto match = m_FirstByLower.find(Lower(utf8));
  return match != m_FirstByLower.end() && IsFileNamed(match->second);
}

std::vector<std::string> ListGameDirectory(const std::string& gamePath) {
  std::vector<std::string> names;
  const cFd d(OpenPlace(ResolveFolder(gamePath, PathOrigin::Program), PathOrigin::Program, O_PATH | O_DIRECTORY, false));
  if (!d.Ok()) return names;
  gamefs::ReadFolderNames(d.Get(), &names);
  for (std::string& n : names) n = Utf8ToCp932(n);
  return names;
}

std::string GetCurrentGameDirectory() {
  const std::string host = GetCurrentHostDirectory();
  const std::string game = Utf8ToCp932(host);
  // A name the code page cannot hold would come back as another name; a backslash in a name would
  // be taken for a separator.
  return Cp932ToUtf8(game) == host && host.find('\\') == std::string::npos ? game : std::string();
}

std::string GetCurrentHostDirectory() {
  char* cwd = ::getcwd(nullptr, 0);
  const std::string host = cwd ? cwd : "";
  std::free(cwd);
  return host;
}

bool SetCurrentGameDirectory(const std::string& gamePath) {
  const cFd d(gamefs::OpenGamePath(gamePath, PathOrigin::Program, O_PATH | O_DIRECTORY, false));
  return d.Ok() && ::fchdir(d.Get()) == 0;
}

std::string HostPathRelativeToCurrent(const std::string& hostPath) {
  const std::string cwd = GetCurrentHostDirectory();
  if (cwd.empty() || hostPath.empty() || hostPath[0] != '/') return hostPath;
  const std::string prefix = cwd == "/" ? cwd : cwd + "/";
  if (hostPath.size() <= prefix.size() || hostPath.compare(0, prefix.size(), prefix) != 0) return hostPath;
  return hostPath.substr(prefix.size());
}
