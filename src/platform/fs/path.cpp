#include "platform/fs/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  bool refused = false;      // a path from data that leads out of the game folder, or a drive's
  bool beneath = false;      // inside the game folder: opened beneath it, relative to it
  bool linked = false;       // a link on the way, the last name included
  bool outside = false;      // a link on the way leads out of the game folder
  std::string folderLink;    // the game path of the link among the folders (before the last name) that
                             // refuses the path: the first that leads outside, else the first
  bool folderLinkOutside = false;
  std::string writeLink;     // the same among all the links on the way, the last name included
  bool writeLinkOutside = false;
  std::string readLink;      // the game path of the first link on the way that a read does not pass
  int readLinkError = 0;     // why its place could not be reached: EXDEV when it leads out of the folder
  bool readLinkAbsolute = false;  // it names an absolute path
};

enum class Link { None, Inside, Outside };

// A name on a resolved path: whether it is a link, and for one whose place cannot be reached beneath
// the game folder, why (the open's errno) and whether it names an absolute path.
struct LinkSeen {
  Link kind = Link::None;
  int error = 0;
  bool absolute = false;
};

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
  out.refused = true;
  if (gamePath.size() >= 2 && gamePath[1] == ':') return out;  // drive letters do not exist here
  if (absolute && origin == PathOrigin::Data) return out;
  // An absolute path into the game folder names a game file like any other.
  std::vector<std::string> parts;
  if (absolute && BelowGameFolder(gamePath, &parts)) absolute = false;
  else parts = SplitGamePath(gamePath);
  std::vector<std::string> hostParts, gameParts;
  std::vector<LinkSeen> links;  // of hostParts
  std::vector<cFd> folders;    // the folder each of hostParts names, where it is one
  const cFd root(absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
  const auto at = [&] { return !folders.empty() ? folders.back().Get() : absolute ? root.Get() : AT_FDCWD; };
  // Links matter inside the game folder only: a path the program names outside it is its own.
  const auto inFolder = [&] { return !absolute && (hostParts.empty() || hostParts.front() != ".."); };
  for (const std::string& p : parts) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (origin == PathOrigin::Data) return out;  // refused
      if (!hostParts.empty() && hostParts.back() != "..") {
        hostParts.pop_back();
        gameParts.pop_back();
        links.pop_back();
        folders.pop_back();
      } else if (!absolute) {
        folders.emplace_back(::openat(at(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        hostParts.push_back("..");
        gameParts.push_back("..");
        links.emplace_back();
      }
      continue;
    }
    gameParts.push_back(p);
    // Past a link that leads out of the game folder nothing is looked at or listed: the path is
    // refused, and its names are only converted.
    if (std::any_of(links.begin(), links.end(), [](const LinkSeen& l) { return l.kind == Link::Outside; })) {
      hostParts.push_back(Cp932ToUtf8(p));
      links.emplace_back();
      folders.emplace_back();
      continue;
    }
    bool link = false;
    const int folder = at();
    hostParts.push_back(MatchComponent(folder, p, &link));
    const char* name = hostParts.back().c_str();
    if (!link) {
      links.emplace_back();
      folders.emplace_back(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (!inFolder()) {
      links.emplace_back();
      folders.emplace_back(::openat(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    } else {
      std::string sofar;
      for (auto& h : hostParts) sofar = Join(sofar, h);
      cFd to(OpenBeneath(sofar, O_PATH, Links::Inside));
      LinkSeen& seen = links.emplace_back();
      seen.kind = to.Ok() ? Link::Inside : Link::Outside;
      if (!to.Ok()) {
        seen.error = errno;
        char target[2];
        seen.absolute =
            seen.error == EXDEV && ::readlinkat(folder, name, target, sizeof target) > 0 && target[0] == '/';
      }
      folders.push_back(std::move(to));
    }
  }
  out.refused = false;
  out.beneath = inFolder();
  out.host = absolute ? "/" : "";
  for (auto& h : hostParts) out.host = Join(out.host, h);
  if (out.host.empty()) out.host.push_back('.');  // (an assignment here trips a false overflow warning at -O3)
  std::string gameSoFar;
  for (size_t i = 0; i < links.size(); ++i) {
    gameSoFar += (i ? "\\" : "") + gameParts[i];
    const LinkSeen& seen = links[i];
    if (seen.kind == Link::None) continue;
    const bool leadsOut = seen.kind == Link::Outside;
    if (leadsOut && !out.outside) {
      out.readLink = gameSoFar;
      out.readLinkError = seen.error;
      out.readLinkAbsolute = seen.absolute;
    }
    out.linked = true;
    out.outside = out.outside || leadsOut;
    if (out.writeLink.empty() || (!out.writeLinkOutside && leadsOut)) {
      out.writeLink = gameSoFar;
      out.writeLinkOutside = leadsOut;
      if (i + 1 < links.size()) {
        out.folderLink = gameSoFar;
        out.folderLinkOutside = leadsOut;
      }
    }
  }
  return out;
}

// The words of the failures below (ASCII, as the messages that give them).
constexpr const char* kLeadsOut = "the path leads out of the game folder";
constexpr const char* kLinkPutOnTheWayOut = "a symbolic link on its way leads out of the game folder";
constexpr const char* kLinkPutOnTheWay = "a symbolic link stands on its way, and nothing is written through one";

// Why a resolved path is refused before anything is opened (a read of it when `write` is false).
std::string Refusal(const HostPath& p, bool write) {
  if (p.refused) return kLeadsOut;
  if (p.host.empty()) return std::strerror(ENOENT);
  if (write) return SymbolicLinkRefusal(p.writeLink, p.writeLinkOutside);
  // A link whose place is missing, or one of a loop, says what its open met.
  if (p.readLinkError != EXDEV) return std::strerror(p.readLinkError ? p.readLinkError : ENOENT);
  return SymbolicLinkRefusal(p.readLink, true, p.readLinkAbsolute);
}

// Opens a resolved path: beneath the game folder when it lies inside it, a read passing only links
// that stay inside and a write none; by its name when the program names a place elsewhere (a host
// path's write never following a link at its last name). A refused path fails with ENOENT, as does
// an open that a link put on the way since refuses: such a path names no file of the game. `why`,
// when given, takes why an open failed, as it met it.
int OpenPlace(const HostPath& p, PathOrigin origin, int flags, bool write, unsigned mode = 0,
              std::string* why = nullptr) {
  if (p.host.empty() || (write ? p.linked : p.outside)) {
    if (why) *why = Refusal(p, write);
    errno = ENOENT;
    return -1;
  }
  const int fd =
      !p.beneath
          ? ::open(p.host.c_str(), flags | O_CLOEXEC | (write && origin == PathOrigin::Host ? O_NOFOLLOW : 0), mode)
          : OpenBeneath(p.host, flags, write ? Links::None : Links::Inside, mode);
  if (fd >= 0) return fd;
  const int error = errno;
  const bool linkMet = p.beneath && (error == EXDEV || error == ELOOP);
  if (why) {
    if (!linkMet) *why = std::strerror(error);
    else if (write) *why = kLinkPutOnTheWay;
    else *why = error == EXDEV ? kLinkPutOnTheWayOut : std::strerror(error);  // ELOOP: a loop of links
  }
  errno = linkMet ? ENOENT : error;
  return -1;
}

// The folder that holds a resolved path's last name, opened as writes go, and that name.
int OpenPlaceFolder(const HostPath& p, PathOrigin origin, int flags, std::string* name, std::string* why = nullptr) {
  if (p.host.empty() || !p.folderLink.empty()) {
    if (why) *why = p.host.empty() ? Refusal(p, true) : SymbolicLinkRefusal(p.folderLink, p.folderLinkOutside);
    errno = ENOENT;
    return -1;
  }
  HostPath folder = p;
  folder.linked = false;
  const size_t slash = p.host.rfind('/');
  *name = slash == std::string::npos ? p.host : p.host.substr(slash + 1);
  folder.host = slash == std::string::npos ? "." : slash == 0 ? "/" : p.host.substr(0, slash);
  return OpenPlace(folder, origin, flags | O_DIRECTORY, true, 0, why);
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

std::string GamePathFolderLinkRefusal(const std::string& gamePath, PathOrigin origin) {
  const HostPath p = Resolve(gamePath, origin);
  return p.folderLink.empty() ? std::string() : SymbolicLinkRefusal(p.folderLink, p.folderLinkOutside);
}

std::string ResolveHostPath(const std::string& gamePath, PathOrigin origin) {
  // A link inside the game folder is followed only when where it leads stays inside.
  HostPath p = Resolve(gamePath, origin);
  return p.outside ? std::string() : p.host;
}

namespace {

thread_local GameFileOutcome t_lastRead, t_lastWrite;

// Begins the record of an open or a rename of a game path, which succeeds unless told otherwise.
GameFileOutcome& Record(bool write, const std::string& gamePath) {
  GameFileOutcome& met = write ? t_lastWrite : t_lastRead;
  met.path = gamePath;
  met.why.clear();
  return met;
}

// A failure recorded with why; errno is kept as the failure left it.
void Failed(GameFileOutcome& met, std::string why) {
  const int error = errno;
  met.why = std::move(why);
  errno = error;
}

// What stands in a file's place that is no regular file, for the failure's message.
std::string NotRegular(mode_t mode) {
  const char* what = "something";
  if (S_ISDIR(mode)) what = "a folder";
  else if (S_ISFIFO(mode)) what = "a named pipe";
  else if (S_ISCHR(mode) || S_ISBLK(mode)) what = "a device";
  else if (S_ISSOCK(mode)) what = "a socket";
  return std::string(what) + ", not a regular file";
}

std::string TooLarge(uint64_t maxBytes) {
  constexpr uint64_t kMB = uint64_t{1} << 20;
  char most[48];
  if (maxBytes % kMB == 0) std::snprintf(most, sizeof most, "%llu MB", static_cast<unsigned long long>(maxBytes / kMB));
  else std::snprintf(most, sizeof most, "%llu bytes", static_cast<unsigned long long>(maxBytes));
  return std::string("larger than the ") + most + " a file of its kind may hold";
}

}  // namespace

std::string SymbolicLinkRefusal(const std::string& link, bool outside, bool absolute) {
  if (absolute)
    return link + " is a symbolic link to an absolute path, which counts as leading out of the game folder: only "
                  "a relative link to a place inside it is followed";
  return link + (outside ? " is a symbolic link that leads out of the game folder"
                         : " is a symbolic link, which saves are never written through");
}

const GameFileOutcome& LastGameFileRead() { return t_lastRead; }
const GameFileOutcome& LastGameFileWrite() { return t_lastWrite; }

void NoteGameFileReadRefused(const std::string& gamePath, std::string why) {
  Record(false, gamePath).why = std::move(why);
}

FILE* OpenGameFile(const std::string& gamePath, const char* mode, PathOrigin origin) {
  const bool write = std::strpbrk(mode, "wa+") != nullptr;
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = update ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  else if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  else if (mode[0] == 'r') flags = update ? O_RDWR : O_RDONLY;
  else return nullptr;
  gamefs::RunTestStepHook(gamefs::TestStep::Open, gamePath);
  GameFileOutcome& met = Record(write, gamePath);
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
    Failed(met, NotRegular(st.st_mode));
    return nullptr;
  }
  std::string why;
  cFd fd(OpenPlace(p, origin, flags | O_NONBLOCK, write, 0666, &why));
  if (!fd.Ok()) {
    Failed(met, why);
    return nullptr;
  }
  // What the name stands for may have changed since it was looked at.
  if (::fstat(fd.Get(), &st) != 0) {
    Failed(met, std::strerror(errno));
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = ENODEV;
    Failed(met, NotRegular(st.st_mode));
    return nullptr;
  }
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  FILE* fp = ::fdopen(fd.Get(), mode);
  if (!fp) {
    Failed(met, std::strerror(errno));
    return nullptr;
  }
  (void)fd.Release();
  return fp;
}

FILE* OpenGameFileToRead(const std::string& gamePath, PathOrigin origin, uint64_t maxBytes) {
  FILE* fp = OpenGameFile(gamePath, "rb", origin);
  struct stat st;
  if (fp && (::fstat(::fileno(fp), &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes)) {
    std::fclose(fp);
    errno = EFBIG;
    Failed(t_lastRead, TooLarge(maxBytes));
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
      Failed(t_lastRead, TooLarge(maxBytes));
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

bool GamePathIsFile(const std::string& gamePath, PathOrigin origin, std::string* why) {
  const HostPath p = Resolve(gamePath, origin);
  std::string failure;
  const cFd fd(OpenPlace(p, origin, O_PATH, false, 0, &failure));
  struct stat st;
  if (fd.Ok() && ::fstat(fd.Get(), &st) != 0) failure = std::strerror(errno);
  else if (fd.Ok() && !S_ISREG(st.st_mode)) failure = NotRegular(st.st_mode);
  if (why) *why = failure;
  return failure.empty();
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

namespace {
std::atomic<int> g_nFolderSyncFailure{0};
}  // namespace

void FailFolderSyncForTest(int error) { g_nFolderSyncFailure.store(error); }

bool RenameGameFile(const std::string& from, const std::string& to, int* syncError) {
  if (syncError) *syncError = 0;
  GameFileOutcome& met = Record(true, to);
  const HostPath a = Resolve(from, PathOrigin::Program), b = Resolve(to, PathOrigin::Program);
  if (a.linked || b.linked) {
    errno = ENOENT;  // as a refused path's open fails
    Failed(met, Refusal(b.linked ? b : a, true));
    return false;
  }
  std::string fromName, toName, why;
  const cFd fromFolder(OpenPlaceFolder(a, PathOrigin::Program, O_PATH, &fromName, &why));
  // The folder that takes the new name is flushed through this descriptor, so it is opened for reading.
  const cFd toFolder(fromFolder.Ok() ? OpenPlaceFolder(b, PathOrigin::Program, O_RDONLY, &toName, &why) : -1);
  if (!toFolder.Ok()) {
    Failed(met, why);
    return false;
  }
  if (::renameat(fromFolder.Get(), fromName.c_str(), toFolder.Get(), toName.c_str()) != 0) {
    Failed(met, std::strerror(errno));
    return false;
  }
  // The file has its new name: a folder that cannot be flushed is said apart, not as a failed rename.
  int syncFailure = g_nFolderSyncFailure.load();
  if (syncFailure == 0 && ::fsync(toFolder.Get()) != 0) syncFailure = errno;
  if (syncError) *syncError = syncFailure;
  return true;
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
