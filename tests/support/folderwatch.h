// Watching a folder that the program must leave alone: what happens in it and its sub-folders (each
// open, read, listing, write, new name and removal), and what it holds.
// Header only.
#pragma once
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// What happens in a folder and its sub-folders while it is watched, as "<what> <name>" (the folder's
// own listing as "<what> .").
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The folders are found before the watch begins, which would see their listing.
    std::vector<std::filesystem::path> folders{root};
    for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(root))
      if (e.is_directory()) folders.push_back(e.path());
    for (const std::filesystem::path& folder : folders) {
      const int wd = inotify_add_watch(fd_, folder.c_str(), IN_ALL_EVENTS);
      if (wd >= 0) folders_[wd] = folder == root ? "" : std::filesystem::relative(folder, root).string() + "/";
    }
  }
  ~FolderWatch() { close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool Watching() const { return fd_ >= 0 && !folders_.empty(); }
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[16384];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        const std::string name = folders_[e->wd] + (e->len ? e->name : ".");
        for (const auto& [bit, what] : kKinds)
          if (e->mask & bit) out.push_back(what + " " + name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return out;
  }

 private:
  static inline const std::map<uint32_t, std::string> kKinds = {
      {IN_OPEN, "open"},     {IN_ACCESS, "read"},          {IN_MODIFY, "write"},      {IN_ATTRIB, "attrib"},
      {IN_CREATE, "create"}, {IN_DELETE, "delete"},        {IN_MOVED_FROM, "moved"},  {IN_MOVED_TO, "moved-in"},
      {IN_CLOSE_WRITE, "closed-written"}, {IN_Q_OVERFLOW, "overflow"}};
  int fd_;
  std::map<int, std::string> folders_;
};

// A folder's files and their bytes, by path inside it ("<folder>" for a folder).
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(root)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[std::filesystem::relative(e.path(), root).string()] =
        e.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "<folder>";
  }
  return out;
}
