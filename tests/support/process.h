// A program started by a test as a separate process, in a folder and environment of the test's own,
// its standard output and error kept in files: the player itself, or a tool beside it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class Process {
 public:
  // Starts `args[0]` in `folder` with exactly `env`; the output goes to `outBase`.out and .err.
  Process(const std::vector<std::string>& args, const std::string& folder, const std::vector<std::string>& env,
          const std::string& outBase);
  ~Process();  // a process still running is killed: a test that failed half-way leaves nothing behind
  Process(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // The exit code, or -1 for a process ended by a signal (then `Signal()` names it).
  int Wait();
  // Waits at most `seconds`; false when the process still runs then.
  bool WaitFor(int seconds);
  int Signal() const;
  // The most memory the program held at once (its peak resident size, in KB), as last seen while it
  // ran: each Running() (and so each WaitFor) and Wait() looks. The system's figure for an ended child
  // would not do: it counts the memory the test held, which the child shared until it started the
  // program.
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
  std::string out_, err_;
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = 0;
  long peakKb_ = 0;
};

// The environment a test's child gets: HOME (and XDG_RUNTIME_DIR when given) of the test's own, and
// the sanitizers' settings of this run.
std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& runtime = "");

std::string ReadWholeFile(const std::string& path);
// How many times `part` stands in `text`, overlaps counted.
size_t CountOf(const std::string& text, const std::string& part);

// Seconds on the monotonic clock, for a test's waits (the standard clock header cannot be compiled
// to the game's code page).
double NowSeconds();
