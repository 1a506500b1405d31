#include "platform/audio/threads.h"

#include <mutex>
#include <system_error>
#include <utility>

namespace audio {
namespace {

// Lines not taken yet: a few, however often threads fail while nobody takes them.
constexpr size_t kMostNotices = 16;
std::mutex g_mutex;
std::vector<std::string> g_notices;

}  // namespace

bool StartThread(std::thread* thread, std::function<void()> body, std::string notice) {
  try {
    *thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_notices.size() < kMostNotices) g_notices.push_back(std::move(notice));
    return false;
  }
}

std::vector<std::string> TakeNotices() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_notices, {});
}

}  // namespace audio
