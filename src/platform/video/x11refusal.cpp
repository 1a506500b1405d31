#include "platform/video/x11refusal.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace x11refusal {

std::string Refusal(const char* display) {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return "";
  using Connection = void*;
  const auto connect = reinterpret_cast<Connection (*)(const char*, int*)>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<int (*)(Connection)>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<void (*)(Connection)>(dlsym(xcb, "xcb_disconnect"));
  // The library writes a refusal's reason straight to standard error: meanwhile that is a file in
  // memory, read back afterwards. A server that cannot be reached writes nothing there.
  const int kept = connect && hasError && disconnect ? dup(STDERR_FILENO) : -1;
  const int capture = kept >= 0 ? memfd_create("x11 refusal", MFD_CLOEXEC) : -1;
  std::string said;
  if (capture >= 0) {
    std::fflush(stderr);
    dup2(capture, STDERR_FILENO);
    Connection c = connect(display, nullptr);
    constexpr int kConnectionError = 1;  // XCB_CONN_ERROR: the stream failed, or the server refused
    const bool failed = hasError(c) == kConnectionError;
    disconnect(c);
    dup2(kept, STDERR_FILENO);
    char buf[512];
    const ssize_t n = failed ? pread(capture, buf, sizeof buf, 0) : 0;
    if (n > 0) said.assign(buf, static_cast<size_t>(n));
    close(capture);
  }
  if (kept >= 0) close(kept);
  dlclose(xcb);
  // One line: the server's words, their line breaks as spaces, without the blanks around them.
  for (char& ch : said)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  const size_t first = said.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return said.substr(first, said.find_last_not_of(' ') - first + 1);
}

}  // namespace x11refusal
