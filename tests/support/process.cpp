#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

double NowSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

Process::Process(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& env, const std::string& outBase)
    : out_(outBase + ".out"), err_(outBase + ".err") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) done_ = true;
}

Process::Process(Process&& other) noexcept
    : out_(std::move(other.out_)), err_(std::move(other.err_)), pid_(other.pid_), done_(other.done_),
      status_(other.status_), peakKb_(other.peakKb_) {
  other.pid_ = -1;
  other.done_ = true;
}

Process::~Process() {
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

namespace {

// The most memory the process has held at once (its high-water mark, in KB); 0 once it has ended.
long HighWaterKb(pid_t pid) {
  const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\nVmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 7);
}

}  // namespace

bool Process::Running() {
  if (done_) return false;
  peakKb_ = std::max(peakKb_, HighWaterKb(pid_));
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    done_ = true;
    status_ = status;
    return false;
  }
  return true;
}

int Process::Wait() {
  if (!done_) {
    peakKb_ = std::max(peakKb_, HighWaterKb(pid_));
    waitpid(pid_, &status_, 0);
    done_ = true;
  }
  if (pid_ <= 0) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool Process::WaitFor(int seconds) {
  const double end = NowSeconds() + seconds;
  while (Running()) {
    if (NowSeconds() >= end) return false;
    usleep(20 * 1000);
  }
  return true;
}

int Process::Signal() const { return done_ && pid_ > 0 && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

std::string Process::Out() const { return ReadWholeFile(out_); }
std::string Process::Err() const { return ReadWholeFile(err_); }

bool Process::WaitForOutput(const std::string& text, int seconds) {
  return WaitForOutputFrom(text, 0, seconds) != std::string::npos;
}

size_t Process::WaitForOutputFrom(const std::string& text, size_t from, int seconds) {
  const double end = NowSeconds() + seconds;
  while (NowSeconds() < end) {
    const size_t at = Out().find(text, from);
    if (at != std::string::npos) return at;
    if (!Running()) return Out().find(text, from);
    usleep(20 * 1000);
  }
  return std::string::npos;
}

bool Process::WaitForError(const std::string& text, int seconds) {
  const double end = NowSeconds() + seconds;
  for (;;) {
    if (Err().find(text) != std::string::npos) return true;
    if (!Running()) return Err().find(text) != std::string::npos;
    if (NowSeconds() >= end) return false;
    usleep(20 * 1000);
  }
}

std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& runtime) {
  std::vector<std::string> env{"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (!runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtime);
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}
