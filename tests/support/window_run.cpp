#include "support/window_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The place of the last line that begins with `head` at or past `from`; npos for none.
size_t LastLine(const std::string& out, const std::string& head, size_t from) {
  for (size_t at = out.rfind(head); at != std::string::npos && at >= from;
       at = at == 0 ? std::string::npos : out.rfind(head, at - 1))
    if (at == 0 || out[at - 1] == '\n') return at;
  return std::string::npos;
}

// Waits until the run has shown `frames` frames in a row without a move of the menus' cursor.
bool WaitForCursorStill(Process& run, int frames) {
  for (int moves = 0; moves < 100; ++moves) {
    const size_t mark = run.Out().size();
    if (!WaitForFramesPast(run, LastFrame(run) + frames, 60)) return false;
    if (LastLine(run.Out(), "cursor ", mark) == std::string::npos) return true;
  }
  return false;
}

// "scene <id> state <state>" of the last frame the run has shown; "" before the first.
std::string SceneState(const Process& run) {
  const std::string out = run.Out();
  const size_t at = LastLine(out, "frame ", 0);
  if (at == std::string::npos) return "";
  const size_t scene = out.find(" scene ", at), end = out.find('\n', at);
  return scene < end && end != std::string::npos ? out.substr(scene + 1, end - scene - 1) : "";
}

}  // namespace

int LastFrame(const Process& run) {
  const std::string out = run.Out();
  const size_t at = LastLine(out, "frame ", 0);
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
}

bool WaitForFramesPast(Process& run, int frame, int seconds) {
  const double end = NowSeconds() + seconds;
  while (NowSeconds() < end && run.Running()) {
    if (LastFrame(run) > frame) return true;
    usleep(20 * 1000);
  }
  return LastFrame(run) > frame;
}

int CursorRow(const Process& run, size_t from) {
  const std::string out = run.Out();
  const size_t at = LastLine(out, "cursor ", from);
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  std::strtol(out.c_str() + at + 7, &end, 10);  // the column
  return static_cast<int>(std::strtol(end, nullptr, 10));
}

size_t WaitForModal(Process& run, const std::string& event, const std::string& kind, size_t from, int seconds) {
  const std::string line = "modal " + event + " " + kind + " ";
  for (size_t at = run.WaitForOutputFrom(line, from, seconds); at != std::string::npos;
       at = run.WaitForOutputFrom(line, at + 1, seconds)) {
    if (at != 0 && run.Out()[at - 1] != '\n') continue;  // inside another line
    const size_t lineEnd = run.WaitForOutputFrom("\n", at, seconds);
    return lineEnd == std::string::npos ? lineEnd : lineEnd + 1;
  }
  return std::string::npos;
}

bool MoveMenuCursor(const VirtualDisplay& display, Process& run, int row, int rows) {
  for (int keys = 0; keys < 3 * rows + 6; ++keys) {
    // A game that does not have the keyboard may be paused: the first key wakes it.
    if (keys > 0 && !WaitForCursorStill(run, 10)) return false;
    const int now = CursorRow(run);
    if (now < 0) return false;
    if (now == row && keys > 0) return true;
    if (now == row) continue;
    const int down = ((row - now) % rows + rows) % rows;
    if (!display.HoldKey(down <= rows - down ? "Down" : "Up")) return false;
  }
  return false;
}

bool ChooseMenuEntry(const VirtualDisplay& display, Process& run, int row, int rows) {
  if (!MoveMenuCursor(display, run, row, rows)) return false;
  // Z takes the entry once the menu has read it: while the menu goes on as it was, in the same scene
  // and state with the cursor on the entry (a hold that fell between two reads of the keys), it is
  // held again.
  const std::string menu = SceneState(run);
  for (int tries = 0; tries < 5; ++tries) {
    const size_t mark = run.Out().size();
    const int frame = LastFrame(run);
    if (!display.HoldKey("z")) return false;
    // Taken once the scene, its state or the cursor has changed, or a loop of its own has opened (a
    // box or a dialog, which stops the game's frames), or the run has ended; not yet taken once the
    // menu has gone on for a second as it was. Frames that stop for a minute took it too.
    for (const double end = NowSeconds() + 60;; usleep(20 * 1000)) {
      if (!run.Running() || NowSeconds() >= end || LastLine(run.Out(), "modal open ", mark) != std::string::npos)
        return true;
      if (SceneState(run) != menu || CursorRow(run) != row) return true;
      if (LastFrame(run) > frame + 60) break;
    }
  }
  return false;
}

Process StartPlayerOn(const VirtualDisplay& display, const std::string& folder, const std::string& home,
                      const std::string& runtime, const std::string& outBase, const std::vector<std::string>& env,
                      const std::vector<std::string>& args) {
  mkdir(runtime.c_str(), 0700);
  std::vector<std::string> all = ChildEnvironment(home, runtime);
  all.push_back("DISPLAY=" + display.Name());
  all.insert(all.end(), env.begin(), env.end());
  std::vector<std::string> argv{PLAYER_PROGRAM, "--print-frames"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Process(argv, folder, all, outBase);
}

Process WindowTest::StartPlayer(const std::vector<std::string>& more) {
  return StartPlayerOn(display_, dir_, dir_, dir_ + "/run", dir_ + "/player" + std::to_string(++starts_), more);
}

WindowTest::Place WindowTest::Where(unsigned long window) const {
  Place p;
  display_.Geometry(window, &p.x, &p.y, &p.width, &p.height);
  return p;
}

bool WindowTest::WaitForWindowTo(unsigned long window, const std::function<bool(const Place&)>& wanted) const {
  for (const double end = NowSeconds() + 30; NowSeconds() < end; usleep(50 * 1000))
    if (wanted(Where(window))) return true;
  return false;
}

bool WindowTest::WaitForSize(unsigned long window, int width, int height) const {
  return WaitForWindowTo(window, [&](const Place& p) { return p.width == width && p.height == height; });
}

bool WindowTest::WaitForPlace(unsigned long window, int x, int y) const {
  return WaitForWindowTo(window, [&](const Place& p) { return p.x == x && p.y == y; });
}

void WindowTest::Focus(unsigned long window) const {
  display_.Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
}

size_t WindowTest::OpenMenuAt(Process& player, int x, int y) const {
  if (!player.WaitForOutput("scene 0 state 1\n", 120)) return std::string::npos;
  const size_t from = player.Out().size();
  if (display_.Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "3"}) != 0)
    return std::string::npos;
  return WaitForModal(player, "open", "menu", from);
}

bool WindowTest::KeysInMenu(Process& player, size_t opened, const std::vector<std::string>& keys) const {
  return opened != std::string::npos && display_.Keys(keys) &&
         WaitForModal(player, "end", "menu", opened) != std::string::npos;
}
