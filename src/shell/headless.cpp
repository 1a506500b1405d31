#include "shell/headless.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <sstream>

#include "core/mainwnd.h"
#include "platform/audio/gmsynth.h"
#include "platform/audio/mixer.h"
#include "platform/text/cp932.h"
#include "platform/time/clock.h"
#include "platform/video/presenter.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/sdlpump.h"
#include "scenes/app.h"
#include "scenes/menucursor.h"
#include "scenes/scene.h"
#include "shell/winmain.h"

namespace {

// Counts the presented frames, tells of each when asked, and asks the main window to close once the
// limit is reached; frames past the limit are not shown. In a window it passes the frames on to the
// window's presenter.
class CountingPresenter : public video::Presenter {
 public:
  CountingPresenter(int limit, bool print, std::shared_ptr<video::Presenter> window = nullptr,
                    FrameClock* clock = nullptr)
      : limit_(limit), print_(print), window_(std::move(window)), clock_(clock) {}
  void Present(video::Frame frame) override {
    const int n = Count();
    if (n == 0) return;
    if (window_) window_->Present(std::move(frame));
    CloseAtLimit(n);
  }
  // Without a window nobody looks at the picture: it is not converted.
  void PresentPixels(const video::PixelBuffer& pixels, const PALETTEENTRY* palette) override {
    const int n = Count();
    if (n == 0) return;
    if (window_) window_->PresentPixels(pixels, palette);
    CloseAtLimit(n);
  }
  void SetFullScreen(bool on) override {
    if (window_) window_->SetFullScreen(on);
  }
  void SetMinimized(bool on) override {
    if (window_) window_->SetMinimized(on);
  }
  void SetCursorVisible(bool on) override {
    if (window_) window_->SetCursorVisible(on);
  }
  void SetVisible(bool on) override {
    if (window_) window_->SetVisible(on);
  }

 private:
  // Counts a frame and tells of it; 0 for a frame past the limit, which is not shown: a frame drawn
  // while the close is taken.
  int Count() {
    const int n = ++count_;
    if (clock_) clock_->FrameShown(cApp::m_nFps);
    if (limit_ > 0 && n > limit_) return 0;
    if (print_) {
      // Frames shown before the first scene exists (the loading picture of start-up) have scene -1.
      const cScene* current = cApp::SceneOf(cApp::m_nScene);
      if (current) PrintCursorMove(current);
      std::printf("frame %d scene %d state %d\n", n, current ? cApp::m_nScene : -1, current ? current->m_nState : -1);
      std::fflush(stdout);
    }
    return n;
  }
  // The menus' cursor where it moved, or where a scene's first frame shows it, so that a test can
  // choose a menu entry without overshooting it.
  void PrintCursorMove(const cScene* scene) {
    const cMenuCursorState& at = *g_MenuCursor.m_pCur;
    if (scene == cursorScene_ && at.m_nColumn == cursorColumn_ && at.m_nRow == cursorRow_) return;
    cursorScene_ = scene;
    cursorColumn_ = at.m_nColumn;
    cursorRow_ = at.m_nRow;
    std::printf("cursor %d %d\n", at.m_nColumn, at.m_nRow);
  }
  void CloseAtLimit(int n) const {
    if (n == limit_) PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
  }

  const int limit_;
  const bool print_;
  const std::shared_ptr<video::Presenter> window_;
  FrameClock* const clock_;  // moved by each frame; none: the machine's time
  std::atomic<int> count_{0};
  // The cursor last told (on the thread that presents frames).
  const cScene* cursorScene_ = nullptr;
  int cursorColumn_ = 0, cursorRow_ = 0;
};

// Under --print-frames: each modal loop as it opens and ends.
void PrintModal(bool open, const char* kind, int id) {
  std::printf("modal %s %s %d\n", open ? "open" : "end", kind, id);
  std::fflush(stdout);
}

int g_frameLimit = 0;
bool g_printFrames = false;

// In a window the frames are counted on their way to the window.
bool OpenCountedWindow(HWND hwnd, int width, int height) {
  if (!OpenSdlMainWindow(hwnd, width, height)) return false;
  video::SetPresenter(std::make_shared<CountingPresenter>(g_frameLimit, g_printFrames, video::CurrentPresenter()));
  return true;
}

std::unique_ptr<FrameClock> g_frameClock;
std::unique_ptr<KeyScriptPlayer> g_keyScript;
std::set<int> g_held;
bool g_started = false;

// The keys of a poll replace those of the one before.
void PollHook(int poll) {
  for (int vk : g_held) SetKeyStateStandIn(vk, false);
  const int scene = cApp::m_nScene;
  const cScene* current = cApp::SceneOf(scene);
  g_held = g_keyScript->KeysAt(poll, current ? scene : -1, current ? current->m_nState : -1);
  for (int vk : g_held) SetKeyStateStandIn(vk, true);
}

bool ParseCount(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0 || v > 100000000) return false;
  out = static_cast<int>(v);
  return true;
}

bool ReadTextFile(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

std::set<int> KeyScriptPlayer::KeysAt(int poll, int scene, int state) {
  // At most one section begins at a poll, so that two sections of one scene follow each other.
  if (section_ + 1 < script_.sections.size() && poll != begunAt_) {
    const KeyScript::Section& next = script_.sections[section_ + 1];
    if (next.scene == scene && (next.state < 0 || next.state == state)) {
      ++section_;
      base_ = begunAt_ = poll;
    }
  }
  std::set<int> keys;
  if (section_ >= script_.sections.size()) return keys;
  const int at = poll - base_;
  for (const KeyScript::Hold& hold : script_.sections[section_].holds)
    if (at >= hold.from && (hold.to == KeyScript::kUntilNextSection || at <= hold.to))
      keys.insert(hold.keys.begin(), hold.keys.end());
  return keys;
}

namespace {

// "N", "N-M" or "N-": the polls of a hold line; the first section counts from 1, the others from 0.
bool ParsePolls(const std::string& text, int first, KeyScript::Hold& hold) {
  const char* p = text.c_str();
  char* end = nullptr;
  const long from = std::strtol(p, &end, 10);
  if (end == p || from < first || from > 100000000 || !std::isdigit(static_cast<unsigned char>(*p))) return false;
  hold.from = hold.to = static_cast<int>(from);
  if (*end == '\0') return true;
  if (*end != '-') return false;
  p = end + 1;
  if (*p == '\0') {
    hold.to = KeyScript::kUntilNextSection;
    return true;
  }
  const long to = std::strtol(p, &end, 10);
  if (end == p || *end != '\0' || to < from || to > 100000000 || !std::isdigit(static_cast<unsigned char>(*p))) return false;
  hold.to = static_cast<int>(to);
  return true;
}

}  // namespace

bool ParseKeyScript(const std::string& text, KeyScript& script) {
  script.sections.assign(1, KeyScript::Section{});
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string head;
    if (!(fields >> head) || head[0] == '#') continue;  // a blank line or a comment
    if (head[0] == '@') {
      KeyScript::Section section;
      std::istringstream anchor(head.substr(1) + " " + std::string(std::istreambuf_iterator<char>(fields), {}));
      if (!(anchor >> section.scene) || section.scene < 0) return false;
      if (!(anchor >> section.state)) {
        if (!anchor.eof()) return false;
        section.state = -1;
      } else if (section.state < 0 || !(anchor >> std::ws).eof()) {
        return false;
      }
      script.sections.push_back(std::move(section));
      continue;
    }
    KeyScript::Hold hold;
    if (!ParsePolls(head, script.sections.size() == 1 ? 1 : 0, hold)) return false;
    int vk = 0;
    while (fields >> vk) {
      if (vk <= 0 || vk > 255) return false;
      hold.keys.insert(vk);
    }
    if (!fields.eof()) return false;  // something that is not a number
    script.sections.back().holds.push_back(std::move(hold));
  }
  return true;
}

bool ParseHeadlessSwitches(int argc, char** argv, HeadlessSwitches& out, std::string& stage) {
  std::vector<std::string> stages;
  bool switches = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!switches || std::strncmp(arg, "--", 2) != 0) {
      stages.emplace_back(arg);
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      switches = false;
      continue;
    }
    bool ok = true;
    if (std::strcmp(arg, "--headless") == 0) {
      out.headless = true;
    } else if (std::strncmp(arg, "--frames=", 9) == 0) {
      ok = ParseCount(arg + 9, out.frameLimit);
    } else if (std::strcmp(arg, "--help") == 0) {
      out.help = true;
    } else if (std::strcmp(arg, "--test-play") == 0) {
      out.testPlay = true;
    } else if (std::strcmp(arg, "--frame-clock") == 0) {
      out.frameClock = true;
    } else if (std::strcmp(arg, "--print-frames") == 0) {
      out.printFrames = true;
    } else if (std::strncmp(arg, "--soundfont=", 12) == 0) {
      out.soundFont = arg + 12;
      ok = !out.soundFont.empty();
    } else if (std::strncmp(arg, "--keys=", 7) == 0) {
      std::string text;
      ok = ReadTextFile(arg + 7, text) && ParseKeyScript(text, out.keys);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "player: bad switch %s\n", arg);
      return false;
    }
  }
  if (out.help) return true;
  // In a window the frames follow the display's pace.
  if (out.frameClock && !out.headless) {
    std::fputs("player: --frame-clock needs --headless\n", stderr);
    return false;
  }
  // A stage is played only by a test play; anything more would be dropped without a word.
  if (stages.size() > 1) {
    std::fprintf(stderr, "player: one stage at a time (%s, then %s)\n", stages[0].c_str(), stages[1].c_str());
    return false;
  }
  if (!stages.empty() && !out.testPlay) {
    std::fprintf(stderr, "player: %s: a stage is played with --test-play STAGE\n", stages[0].c_str());
    return false;
  }
  if (stages.empty() && out.testPlay) {
    std::fputs("player: --test-play needs the stage to play\n", stderr);
    return false;
  }
  stage = stages.empty() ? std::string() : stages[0];
  return true;
}

void StartHeadlessRun(const HeadlessSwitches& s) {
  if (s.printFrames) msgbox::SetModalNotice(&PrintModal);
  if (s.headless) {
    msgbox::SetHeadless(true);
    audio::Configure(audio::Backend::Null, 22050);
    SetMainWindowOpener([](HWND, int, int) { return true; }, nullptr, nullptr);
  }
  if (s.headless && s.frameClock) g_frameClock = std::make_unique<FrameClock>(1000);
  if (s.headless) {
    // Nobody looks at a headless run's frames: they are counted, never converted or kept.
    video::SetPresenter(std::make_shared<CountingPresenter>(s.frameLimit, s.printFrames, nullptr, g_frameClock.get()));
  } else if (s.frameLimit > 0 || s.printFrames) {
    g_frameLimit = s.frameLimit;
    g_printFrames = s.printFrames;
    SetMainWindowOpener(&OpenCountedWindow, &CloseSdlMainWindow, &PumpSdlMainWindow, &WaitSdlMainWindow);
  }
  if (!s.soundFont.empty()) gmsynth::SetSoundFontForTest(s.soundFont.c_str());
  if (!s.keys.Empty()) {
    g_keyScript = std::make_unique<KeyScriptPlayer>(s.keys);
    SetInputPollHook(&PollHook);
  }
  g_started = s.headless;
}

void EndHeadlessRun() {
  if (!g_started) return;
  g_started = false;
  // The boxes' texts are the game's (code page 932); the terminal reads UTF-8.
  for (const MessageBoxRecord& box : msgbox::TakeRecords())
    std::fprintf(stderr, "box: %s: %s\n", Cp932ToUtf8(box.caption).c_str(), Cp932ToUtf8(box.text).c_str());
}

bool RunWithoutWindow() { return g_started; }
