#include "platform/fs/path.h"

#include <dirent.h>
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

#include "platform/text/cp932.h"
#include "platform/video/pixels.h"

namespace {

bool IsSeparator(const std::string& s, size_t i) { return s[i] == '\\' || s[i] == '/'; }

bool Exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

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

// Finds the host name of one component inside the folder `base` ("" is the current folder); *link
// tells whether the entry found is a symbolic link.
std::string MatchComponent(const std::string& base, const std::string& sjisName, bool* link) {
  auto entry = [&](const std::string& name) {
    struct stat st;
    if (::lstat(Join(base, name).c_str(), &st) != 0) return false;
    *link = S_ISLNK(st.st_mode);
    return true;
  };
  *link = false;
  std::string utf8 = Cp932ToUtf8(sjisName);
  if (entry(utf8)) return utf8;
  if (entry(sjisName)) return sjisName;  // a folder unpacked without re-encoding
  std::string want = Lower(utf8);
  std::string found;
  if (DIR* d = ::opendir(base.empty() ? "." : base.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (Lower(n) == want) {
        found = n;
        break;
      }
    }
    ::closedir(d);
  }
  if (found.empty()) return utf8;
  entry(found);
  return found;
}

// Whether a host path relative to the game folder, links followed, names a place inside it.
bool InsideGameFolder(const std::string& host) {
  char* real = ::realpath(host.c_str(), nullptr);
  char* root = ::realpath(".", nullptr);
  bool inside = false;
  if (real && root) {
    const std::string r = real, folder = root;
    inside = r == folder || (r.size() > folder.size() && r.compare(0, folder.size(), folder) == 0 &&
                             (folder == "/" || r[folder.size()] == '/'));
  }
  std::free(real);
  std::free(root);
  return inside;
}

// A host path, and the symbolic links inside the game folder that lie on its way.
struct HostPath {
  std::string host;
  bool linked = false;       // a link on the way, the last name included
  bool outside = false;      // a link on the way leads out of the game folder
  std::string folderLink;    // the game path of the link among the folders (before the last name) that
                             // refuses the path: the first that leads outside, else the first
  bool folderLinkOutside = false;
};

enum class Link { None, Inside, Outside };

HostPath Resolve(const std::string& fullPath, PathOrigin origin) {
  // A path ends at its first zero byte, as the system's calls would read it: what follows would
  // otherwise pass the checks below and be cut off only when the file is opened.
  const std::string gamePath = fullPath.substr(0, fullPath.find('\0'));
  HostPath out;
  if (gamePath.empty()) return out;
  if (origin == PathOrigin::Host) {
    out.host = gamePath;
    return out;
  }
  bool absolute = IsSeparator(gamePath, 0);
  if (gamePath.size() >= 2 && gamePath[1] == ':') return out;  // drive letters do not exist here
  if (absolute && origin == PathOrigin::Data) return out;
  std::vector<std::string> parts = SplitGamePath(gamePath);
  std::vector<std::string> hostParts, gameParts;
  std::vector<Link> links;  // of hostParts
  std::string base = absolute ? "/" : "";
  // Links matter inside the game folder only: a path the program names outside it is its own.
  const auto inFolder = [&] { return !absolute && (hostParts.empty() || hostParts.front() != ".."); };
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (origin == PathOrigin::Data) return out;
      if (!hostParts.empty() && hostParts.back() != "..") {
        hostParts.pop_back();
        gameParts.pop_back();
        links.pop_back();
      } else if (!absolute) {
        hostParts.push_back("..");
        gameParts.push_back("..");
        links.push_back(Link::None);
      }
      continue;
    }
    std::string cur = base;
    for (auto& h : hostParts) cur = Join(cur, h);
    gameParts.push_back(p);
    // Past a link that leads out of the game folder nothing is looked at or listed: the path is
    // refused, and its names are only converted.
    if (std::find(links.begin(), links.end(), Link::Outside) != links.end()) {
      hostParts.push_back(Cp932ToUtf8(p));
      links.push_back(Link::None);
      continue;
    }
    bool link = false;
    hostParts.push_back(MatchComponent(cur, p, &link));
    links.push_back(!link || !inFolder()                       ? Link::None
                    : InsideGameFolder(Join(cur, hostParts.back())) ? Link::Inside
                                                                    : Link::Outside);
  }
  out.host = base;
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

// The host path to write through: a symbolic link inside the game folder is never followed for a
// write, so that a link cannot make the program create or change files elsewhere.
std::string ResolveWritePath(const std::string& gamePath, PathOrigin origin = PathOrigin::Program) {
  HostPath p = Resolve(gamePath, origin);
  return p.linked ? std::string() : p.host;
}

// Opens a host path as fopen opens it, but only a regular file, and without waiting: a named pipe
// would hold the open (or the first read) until another program came to its other end, and a device
// may never end. Anything else is not opened at all where it can be told beforehand (a folder fails
// with EISDIR, anything else with ENODEV), so that a device's own open does not run. `follow`: whether
// a link at the last name is followed.
FILE* OpenRegularFile(const std::string& host, const char* mode, bool follow) {
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = update ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  else if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  else if (mode[0] == 'r') flags = update ? O_RDWR : O_RDONLY;
  else return nullptr;
  struct stat st;
  const bool seen = (follow ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) == 0;
  if (seen && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return nullptr;
  }
  const int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), 0666);
  if (fd < 0) return nullptr;
  // What the name stands for may have changed since it was looked at.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENODEV;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = ::fdopen(fd, mode);
  if (!fp) ::close(fd);
  return fp;
}

}  // namespace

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
  std::string host = write ? ResolveWritePath(gamePath, origin) : ResolveHostPath(gamePath, origin);
  if (host.empty()) {
    errno = ENOENT;  // a refused path names no file of the game
    return nullptr;
  }
  if (write) {
    // A write past a file-size limit would end the program in the middle of a save.
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
  }
  return OpenRegularFile(host, mode, !(write && origin == PathOrigin::Host));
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
  std::string host = ResolveHostPath(gamePath);
  return !host.empty() && Exists(host);
}

bool GamePathIsFile(const std::string& gamePath, PathOrigin origin) {
  std::string host = ResolveHostPath(gamePath, origin);
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool GamePathIsDirectory(const std::string& gamePath) {
  std::string host = ResolveHostPath(gamePath);
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeGameDirectory(const std::string& gamePath) {
  std::string host = ResolveWritePath(gamePath);
  if (host.empty()) return false;
  return ::mkdir(host.c_str(), 0777) == 0 || GamePathIsDirectory(gamePath);
}

bool RemoveGameFile(const std::string& gamePath) {
  // A link as the last name is only a name in a folder of the game: removing it touches nothing else.
  const HostPath p = Resolve(gamePath, PathOrigin::Program);
  return !p.host.empty() && p.folderLink.empty() && std::remove(p.host.c_str()) == 0;
}

bool RenameGameFile(const std::string& from, const std::string& to) {
  std::string a = ResolveWritePath(from), b = ResolveWritePath(to);
  if (a.empty() || b.empty() || std::rename(a.c_str(), b.c_str()) != 0) return false;
  const size_t slash = b.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : b.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

cGameFolderListing::cGameFolderListing(const std::string& folder, PathOrigin origin) {
  if (!folder.empty()) {
    m_strHost = ResolveHostPath(folder, origin);
    if (m_strHost.empty()) return;
  }
  DIR* d = ::opendir(m_strHost.empty() ? "." : m_strHost.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    m_FirstByLower.emplace(Lower(n), n);
    m_Names.insert(std::move(n));
  }
  ::closedir(d);
}

bool cGameFolderListing::IsFileNamed(const std::string& hostName, bool* exists) const {
  struct stat st;
  const std::string host = Join(m_strHost, hostName);
  // An entry that is a link counts as the resolver would take it.
  const bool inFolder = m_strHost.empty() || (m_strHost[0] != '/' && m_strHost.compare(0, 2, "..") != 0);
  if (inFolder && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !InsideGameFolder(host)) {
    if (exists) *exists = true;
    return false;
  }
  const bool found = ::stat(host.c_str(), &st) == 0;
  if (exists) *exists = found;
  return found && S_ISREG(st.st_mode);
}

bool cGameFolderListing::IsFile(const std::string& name) const {
  // The resolver's order: the name converted, the name as it stands, then the first entry that
  // differs from the converted name only in case.
  const std::string utf8 = Cp932ToUtf8(name);
  bool exists = false;
  if (m_Names.count(utf8)) {
    const bool file = IsFileNamed(utf8, &exists);
    if (exists) return file;
  }
  if (m_Names.count(name)) {
    const bool file = IsFileNamed(name, &exists);
    if (exists) return file;
  }
  const auto match = m_FirstByLower.find(Lower(utf8));
  return match != m_FirstByLower.end() && IsFileNamed(match->second, nullptr);
}

std::vector<std::string> ListGameDirectory(const std::string& gamePath) {
  std::vector<std::string> names;
  const std::string host = gamePath.empty() ? "." : ResolveHostPath(gamePath);
  if (host.empty()) return names;
  if (DIR* d = ::opendir(host.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      names.push_back(Utf8ToCp932(n));
    }
    ::closedir(d);
  }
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
  std::string host = ResolveHostPath(gamePath);
  return !host.empty() && ::chdir(host.c_str()) == 0;
}

std::string HostPathRelativeToCurrent(const std::string& hostPath) {
  const std::string cwd = GetCurrentHostDirectory();
  if (cwd.empty() || hostPath.empty() || hostPath[0] != '/') return hostPath;
  const std::string prefix = cwd == "/" ? cwd : cwd + "/";
  if (hostPath.size() <= prefix.size() || hostPath.compare(0, prefix.size(), prefix) != 0) return hostPath;
  return hostPath.substr(prefix.size());
}
