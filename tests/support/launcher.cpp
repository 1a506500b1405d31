// The tests' launcher of a child program (support/process.h): starts the program as a child of its
// own and, once it has ended, tells the test the most memory it held and how it ended. The system keeps
// that peak for an ended child, counting what the child held before it started the program: here the
// launcher's megabyte, where a child of the test would count the test's memory. It uses the C library
// only and is built without the sanitizers, so that it stays that small.
//
//   test_launcher TEST_PID FILE ARG0 ARG...
//
// Descriptor 3 is a socket to the test, which gets "pid N" once the program is started, "ended" once
// it has ended, and after the test's word (any byte, or the socket closed) "end STATUS PEAK_KB" (a
// peak of 0 when the program could not be started). Until that word the ended program is not
// collected, so that its pid names no other process while the test may still send it signals.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kChannel = 3;
constexpr int kExecCheck = 4;  // the launcher's end of a pipe that the program's start closes

// Reads one byte, or the end: false only for an error other than an interruption.
bool ReadByte(int fd, char* c, ssize_t* got) {
  do *got = read(fd, c, 1);
  while (*got < 0 && errno == EINTR);
  return *got >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  // The launcher ends with the test (its program with it, below): a test that failed half-way
  // leaves nothing behind.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(atol(argv[1]))) return 125;
  if (fcntl(kChannel, F_SETFD, FD_CLOEXEC) != 0) return 125;
  int check[2];
  if (pipe2(check, O_CLOEXEC) != 0) return 125;
  const pid_t self = getpid();
  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != self) _exit(127);
    execv(argv[2], argv + 3);
    const int error = errno;
    dprintf(2, "test_launcher: cannot start %s: %s\n", argv[2], strerror(error));
    [[maybe_unused]] const ssize_t told = write(check[1], &error, sizeof error);
    _exit(127);
  }
  close(check[1]);
  // The launcher keeps no descriptor of the test's (a pipe's write end that the test waits to see
  // closed) beyond standard error: only the program holds them.
  if (check[0] != kExecCheck) {
    dup2(check[0], kExecCheck);
    close(check[0]);
  }
  close_range(kExecCheck + 1, ~0u, 0);
  close(0);
  close(1);
  dprintf(kChannel, "pid %d\n", static_cast<int>(child));
  // The pipe ends without a byte once the program has started.
  char c;
  ssize_t got = 0;
  const bool started = ReadByte(kExecCheck, &c, &got) && got == 0;
  close(kExecCheck);

  siginfo_t info;
  while (waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0)
    if (errno != EINTR) return 125;
  dprintf(kChannel, "ended\n");
  ReadByte(kChannel, &c, &got);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 125;
  dprintf(kChannel, "end %d %ld\n", status, started ? usage.ru_maxrss : 0L);
  return 0;
}
