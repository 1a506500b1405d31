// A program started by a test as a separate process, in a folder and environment of the test's own,
// its standard output and error kept in files: the player itself, or a tool beside it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A child runs as a shell would start it: every signal at its default and none blocked (the test
// process ignores some, such as SIGXFSZ once it has written a game file). It is started through the
// tests' launcher (support/launcher.cpp), which is its parent and tells the test how it ended and the
// most memory it held. A Process is started and ended on one thread: the launcher, and its program
// with it, end with the thread that started them.
class Process {
 public:
  // Starts `args[0]` (found on the test's PATH, as a shell finds it) in `folder` with exactly `env`;
  // the output goes to `outBase`.out and .err. A program that cannot be started ends at once with 127.
  Process(const std::vector<std::string>& args, const std::string& folder, const std::vector<std::string>& env,
          const std::string& outBase);
  ~Process();  // a process still running is killed: a test that failed half-way leaves nothing behind
  Process(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The program's own pid, for the signals a test sends it: it names the program until Running() or
  // Wait() has seen it end.
  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit code, or -1 for a process ended by a signal (then `Signal()` names it).
  int Wait();
  // Waits at most `seconds`; false when the process still runs then.
  bool WaitFor(int seconds);
  int Signal() const;
  // The most memory the program held at once (its peak resident size, in KB), as the system kept it
  // when the program ended, however short its run; 0 before Running() or Wait() has seen it end, and
  // for a program that could not be started. The launcher's megabyte, which the program's
  // process held before it started the program, counts too. (The system's figure for a child of the
  // test itself would count the memory of the test, which the child shared until it started the
  // program: the system keeps the peak across that start. A look at the program while it runs misses
  // a run that ends before the first look; tracing it to its end would keep the leak checker, which
  // traces the program's own threads as it ends, from running.)
  long PeakResidentKb() const { return peakKb_; }
  std::string Out() const;
  std::string Err() const;
  // Waits until the output holds the text; false after the seconds or when the process ended first.
  bool WaitForOutput(const std::string& text, int seconds);
  // Waits until the output holds the text at or past byte `from` of it (an offset that an earlier
  // wait returned): where it begins, or npos after the seconds or when the process ended first. A
  // test waits so for the next "modal open" of a run, not one that it has seen already (from
  // Out().size() taken before the step that opens it).
  size_t WaitForOutputFrom(const std::string& text, size_t from, int seconds);
  // Waits until standard error holds the text; false after the seconds or when the process ended
  // without it.
  bool WaitForError(const std::string& text, int seconds);

 private:
  // Reads what the launcher has said, waiting up to `ms` (-1: until it says more); false at its end.
  bool Listen(int ms);
  // Once the launcher has said that the program ended: lets it collect the program, then takes the
  // status and the peak.
  void Collect();

  std::string out_, err_;
  pid_t pid_ = -1;       // the program
  pid_t launcher_ = -1;  // its launcher, the test's child
  int channel_ = -1;     // the socket to the launcher
  std::string heard_;    // what the launcher has said
  bool done_ = false;
  int status_ = 0;
  long peakKb_ = 0;
};

// The environment a test's child gets: HOME (and XDG_RUNTIME_DIR when given) of the test's own, and
// the sanitizers' settings of this run.
std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& runtime = "");

// A shell command's start that lets no file of what it then runs grow (a file size limit of 0). The
// thread checker's runtime writes a scratch file of its own in TMPDIR as a program starts, before the
// program can ignore the limit's signal: under the checker the command is given a TMPDIR that cannot be
// written, and the runtime goes without that file.
extern const char kNoFileMayGrow[];

// The path of a program on the test's PATH; the name itself when it holds a slash, "" when it is not
// found.
std::string FindProgram(const std::string& name);

std::string ReadWholeFile(const std::string& path);
// How many times `part` stands in `text`, overlaps counted.
size_t CountOf(const std::string& text, const std::string& part);

// Seconds on the monotonic clock, for a test's waits (the standard clock header cannot be compiled
// to the game's code page).
double NowSeconds();
