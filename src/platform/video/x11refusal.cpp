#include "platform/video/x11refusal.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace x11refusal {

namespace {
std::atomic<int> g_kept{-1};  // standard error as given, while it is held
}  // namespace

int StandardErrorAsGiven() {
  const int kept = g_kept.load();
  return kept >= 0 ? kept : STDERR_FILENO;
}

HeldStderr::HeldStderr(bool hold) {
  if (!hold) return;
  kept_ = dup(STDERR_FILENO);
  capture_ = kept_ >= 0 ? memfd_create("held stderr", MFD_CLOEXEC) : -1;
  if (capture_ < 0) return;
  std::fflush(stderr);
  dup2(capture_, STDERR_FILENO);
  g_kept.store(kept_);
}

HeldStderr::~HeldStderr() { End(); }

std::string HeldStderr::End() {
  std::string said;
  if (capture_ >= 0) {
    std::fflush(stderr);
    g_kept.store(-1);
    dup2(kept_, STDERR_FILENO);
    struct stat st{};
    if (fstat(capture_, &st) == 0 && st.st_size > 0) {
      said.resize(static_cast<size_t>(st.st_size));
      const ssize_t n = pread(capture_, said.data(), said.size(), 0);
      said.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    close(capture_);
    capture_ = -1;
  }
  if (kept_ >= 0) close(kept_);
  kept_ = -1;
  return said;
}

std::string Refusal(const char* display) {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return "";
  using Connection = void*;
  const auto connect = reinterpret_cast<Connection (*)(const char*, int*)>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<int (*)(Connection)>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<void (*)(Connection)>(dlsym(xcb, "xcb_disconnect"));
  // The library writes a refusal's reason straight to standard error, where it is held. A server that
  // cannot be reached writes nothing there.
  std::string said;
  if (connect && hasError && disconnect) {
    HeldStderr held(true);
    Connection c = connect(display, nullptr);
    constexpr int kConnectionError = 1;  // XCB_CONN_ERROR: the stream failed, or the server refused
    const bool failed = hasError(c) == kConnectionError;
    disconnect(c);
    said = held.End();
    if (!failed) said.clear();
  }
  dlclose(xcb);
  // One line: the server's words, their line breaks as spaces, without the blanks around them.
  for (char& ch : said)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  const size_t first = said.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return said.substr(first, said.find_last_not_of(' ') - first + 1);
}

}  // namespace x11refusal
