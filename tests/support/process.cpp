/*
 * Runs a test's child through the launcher and follows it over a socket. The constructor spawns
 * the launcher with signals at their defaults, standard input from /dev/null, output and error in
 * files and its end of a socket pair as descriptor 3, then reads the "pid N" line. Running, Wait
 * and WaitFor read more lines until "ended" appears. Collect then sends one byte, which lets the
 * launcher reap the program, reads the "end STATUS PEAK" line and reaps the launcher. Pid stays
 * valid until Collect has run.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
  // Each search restarts one byte past the last match, so overlaps count: "aa" stands twice in
  // "aaa". An empty part counts text.size() + 1 times.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

double NowSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  // When PATH is unset the search falls back to /usr/bin:/bin, and empty entries are skipped.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

Process::Process(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& env, const std::string& outBase)
    : out_(outBase + ".out"), err_(outBase + ".err") {
  int ends[2];
  // Without a socket the Process is done at once with pid -1, so Wait returns -1.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    done_ = true;
    return;
  }
  channel_ = ends[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The launcher's end of the socket as its descriptor 3 (kept open over the start, also where it
  // is 3 already).
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Every signal is reset to its default and none is blocked, whatever the test ignores or blocks.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string program = FindProgram(args[0]), parent = std::to_string(getpid());
  // The launcher's argv is its own path, the test's pid, the file to run, and then args, so
  // args[0] becomes the program's argv[0]. A name not found is passed as it stands, and the
  // launcher's failed execv ends the program with 127.
  std::vector<char*> argv{const_cast<char*>(TEST_LAUNCHER), const_cast<char*>(parent.c_str()),
                          const_cast<char*>(program.empty() ? args[0].c_str() : program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (posix_spawn(&launcher_, TEST_LAUNCHER, &actions, &attributes, argv.data(), envp.data()) != 0) launcher_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The test keeps no copy of the launcher's end, so a launcher that dies makes the channel read
  // as ended instead of blocking.
  close(ends[1]);
  // The program's pid, which the launcher says first.
  while (launcher_ > 0 && heard_.find('\n') == std::string::npos && Listen(-1)) {
  }
  if (heard_.rfind("pid ", 0) == 0) pid_ = std::atoi(heard_.c_str() + 4);
  if (pid_ <= 0) Collect();
}

Process::Process(Process&& other) noexcept
    : out_(std::move(other.out_)), err_(std::move(other.err_)), pid_(other.pid_), launcher_(other.launcher_),
      channel_(other.channel_), heard_(std::move(other.heard_)), done_(other.done_), status_(other.status_),
      peakKb_(other.peakKb_) {
  // A moved-from Process is marked done, so its destructor neither kills nor closes anything.
  other.pid_ = other.launcher_ = other.channel_ = -1;
  other.done_ = true;
}

Process::~Process() {
  if (pid_ > 0 && !done_) {
    // Wait after the kill lets the launcher reap the program and report it.
    kill(pid_, SIGKILL);
    Wait();
  }
  if (channel_ >= 0) close(channel_);
}

bool Process::Listen(int ms) {
  pollfd p{channel_, POLLIN, 0};
  const int ready = poll(&p, 1, ms);
  // An interrupted poll counts as still open; any other poll error counts as the end.
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[256];
  const ssize_t got = read(channel_, buffer, sizeof buffer);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  heard_.append(buffer, static_cast<size_t>(got));
  // A read of zero bytes means the launcher closed the socket.
  return got > 0;
}

void Process::Collect() {
  if (done_) return;
  done_ = true;
  if (channel_ >= 0) {
    // Any byte is the launcher's cue to collect the program. MSG_NOSIGNAL turns a send to a
    // launcher that is already gone into an error instead of a SIGPIPE.
    [[maybe_unused]] const ssize_t sent = send(channel_, "c", 1, MSG_NOSIGNAL);
    // Reading stops only once the end line is complete, which is when the text ends in a newline.
    while (heard_.find("\nend ") == std::string::npos || heard_.back() != '\n') {
      if (!Listen(-1)) break;
    }
    close(channel_);
    channel_ = -1;
  }
  int launcherStatus = 0;
  if (launcher_ > 0) waitpid(launcher_, &launcherStatus, 0);
  const size_t end = heard_.find("\nend ");
  long peak = 0;
  // For "pid 42\nended\nend 0 3120\n" this gives the raw wait status 0 and a peak of 3120 KB.
  if (end != std::string::npos && std::sscanf(heard_.c_str() + end, "\nend %d %ld", &status_, &peak) == 2) {
    peakKb_ = peak;
  } else {
    // The launcher ended without saying how the program did (it could not start, or was killed).
    status_ = launcherStatus;
    // With pid set to -1, Wait returns -1 and Signal returns 0.
    pid_ = -1;
  }
}

bool Process::Running() {
  if (done_) return false;
  // A channel that has ended means the launcher is gone; either way the program is collected.
  if (!Listen(0) || heard_.find("\nended\n") != std::string::npos) {
    Collect();
    return false;
  }
  return true;
}

int Process::Wait() {
  while (!done_ && heard_.find("\nended\n") == std::string::npos && Listen(-1)) {
  }
  Collect();
  if (pid_ <= 0) return -1;
  // status_ is the program's raw status from the launcher's wait4, so it is decoded here.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool Process::WaitFor(int seconds) {
  const double end = NowSeconds() + seconds;
  while (Running()) {
    const double left = end - NowSeconds();
    if (left <= 0) return false;
    // The wait is capped at 20 ms per round. The +1 keeps a remainder below a millisecond from
    // becoming a zero-timeout spin.
    Listen(static_cast<int>(std::min(left, 0.02) * 1000) + 1);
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
    // One more look after the end catches output written just before the program ended.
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

#if defined(__SANITIZE_THREAD__)
const char kNoFileMayGrow[] = "ulimit -f 0 && export TMPDIR=/nonexistent && ";
#else
const char kNoFileMayGrow[] = "ulimit -f 0 && ";
#endif

std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& runtime) {
  // PATH is fixed rather than the test's own, and the sanitizers' option variables are passed
  // through only when the test has them set.
  std::vector<std::string> env{"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (!runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtime);
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}
