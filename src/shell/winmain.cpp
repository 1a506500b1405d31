#include "shell/winmain.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/mainwnd.h"
#include "core/thread.h"

#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "platform/time/clock.h"
#include "platform/video/display.h"
#include "platform/video/window.h"
#include "platform/win/dialogs.h"
#include "platform/win/folderlock.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/sdlpump.h"
#include "scenes/app.h"
#include "shell/appdialogs.h"
#include "shell/appinit.h"
#include "shell/globals.h"
#include "shell/mainwnd.h"
#include "shell/runlogs.h"
#include "shell/sysreport.h"
#include "shell/terminal.h"
#include "stagedata/flow.h"

HINSTANCE g_hInstance = nullptr;

namespace {

constexpr const char* kClassName = "Tessaly";
constexpr const char* kMutexName = "ゲーム";

MainWindowOpener g_opener = &OpenSdlMainWindow;
void (*g_closer)() = &CloseSdlMainWindow;
void (*g_pump)() = &PumpSdlMainWindow;
void (*g_wait)() = &WaitSdlMainWindow;

void CloseMutex(HANDLE mutex) {
  ReleaseMutex(mutex);
  CloseMutexHandle(mutex);
}

// The game folder's lock while this run holds it: let go of by whichever way the run ends first.
std::atomic<HANDLE> g_folderLock{nullptr};

void HoldTheGameFolder(HANDLE mutex) {
  g_folderLock = mutex;
  // A display lost before the window's own handler is set, or after it is cleared, ends the process
  // too: the folder is let go of first.
  SetDisplayLostHandler(&LetGoOfTheGameFolder);
  SetEndWithoutCloseHandler(&LetGoOfTheGameFolder);
}

// A box before the main window exists: drawn as the game's boxes in a window of its own when the
// program shows its windows through SDL, else asked as any box.
int AskBeforeTheWindow(const char* text, const char* caption, UINT type) {
  return g_pump == &PumpSdlMainWindow ? MessageBoxInOwnWindow(text, caption, type)
                                      : MessageBoxA(nullptr, text, caption, type);
}

// A failure before the main window: standard error is told (UTF-8), and a box drawn as the game's
// says it too.
void TellBeforeTheWindow(const char* text, const char* caption) {
  TellFailure(Cp932ToUtf8(text).c_str());
  AskBeforeTheWindow(text, caption, MB_OK | MB_ICONERROR);
}

// How long a second start waits for the running copy to close; and, where the holder of the folder is
// not known as a copy (another program, or a copy that is ending), for the folder to come free.
constexpr DWORD kCloseWaitMs = 10000;
constexpr DWORD kEndingHolderWaitMs = 1000;
// How often the wait looks whether this start was asked to end meanwhile.
constexpr DWORD kWaitStepMs = 50;

// A second start: true to go on, false to end this copy. A run without a display has nobody to ask:
// it ends no other program and does not start.
bool SecondStart(HANDLE mutex) {
  DWORD pid = MutexOwnerProcessId(mutex);
  if (msgbox::IsHeadless()) {
    if (pid)
      std::fprintf(stderr, "player: this game folder is being played (process %u); a run without a display ends no other program: not started\n",
                   static_cast<unsigned>(pid));
    else
      std::fprintf(stderr, "player: this game folder's lock is held by another program; not started\n");
    CloseMutex(mutex);
    return false;
  }
  if (AskBeforeTheWindow(
                  "既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nWould you like to restart the game?",
                  "二重起動", MB_YESNO) != IDYES) {
    std::fprintf(stderr, "player: this game folder is being played and was left to it; not started\n");
    CloseMutex(mutex);
    return false;
  }
  // Only a copy of this program can be asked to close, as its close button would, and this start waits
  // for it to let go of the folder. The copy may have ended while the question was up (its user closed
  // it), or be ending, when it is no longer known as a copy: the folder is taken once it is free. The
  // folder is never played without its lock.
  // The wait ends early when this start is asked to end meanwhile (the session's signal, or a later
  // start's close request): it then says so and does not start.
  pid = MutexOwnerProcessId(mutex);
  const DWORD limit = pid ? kCloseWaitMs : kEndingHolderWaitMs;
  bool taken = pid ? CloseMutexOwner(mutex, pid, 0) : WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
  for (DWORD waited = 0; !taken && !SessionEndRequested() && waited < limit; waited += kWaitStepMs)
    taken = WaitForSingleObject(mutex, kWaitStepMs) == WAIT_OBJECT_0;
  if (!taken && SessionEndRequested()) {
    std::fprintf(stderr, "player: this start was asked to end while it waited for the game folder; not started\n");
    CloseMutex(mutex);
    return false;
  }
  if (!taken) {
    TellBeforeTheWindow(pid == 0 ? "このゲームフォルダは別のプログラムがロックしているため、起動できません。\n\n"
                                   "The game folder is locked by another program, which cannot be asked to close: not started."
                                 : "プログラムの終了に失敗しました。\n\n"
                                   "The running copy did not close: not started.",
                        "二重起動");
    CloseMutex(mutex);
    return false;
  }
  return true;
}

// A start that cannot go on: the reason in a box, which standard error (UTF-8) repeats.
void TellStartFailure(const std::string& text) { TellBeforeTheWindow(text.c_str(), "エラー"); }

void CenterOnScreen(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  video::DisplayMode desk = video::DesktopMode();
  video::SetWindowClient(hwnd, (desk.width - client.right) / 2, (desk.height - client.bottom) / 2, client.right,
                         client.bottom);
}

}  // namespace

std::string SingleInstanceName() { return kMutexName; }

void LetGoOfTheGameFolder() {
  if (HANDLE mutex = g_folderLock.exchange(nullptr)) CloseMutex(mutex);
}

void SetMainWindowOpener(MainWindowOpener opener, void (*closer)(), void (*pump)(), void (*wait)()) {
  g_opener = opener;
  g_closer = closer;
  g_pump = pump;
  g_wait = wait;
}

unsigned GameLoop(void*) {
  MSG msg;
  for (;;) {
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        DebugLog("GameLoop WM_QUIT!");
        return 1;
      }
      continue;  // the start-up's WM_APP
    }
    if (!g_bAppActive) {
      Sleep(1);
    } else if (!cApp::Frame()) {
      break;
    }
  }
  PostMessage(g_hMainWnd, WM_CLOSE, 0, 0);
  return 1;
}

int MessageLoop() {
  MSG msg{};
  for (;;) {
    RunWindowPumpHook();
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else if (g_wait) {
      // Only a message, an event of the window or a frame to show gives the thread work: it sleeps
      // until one comes.
      g_wait();
    } else if (!g_bAppActive || !g_pump) {
      WaitMessage();
    } else {
      Sleep(1);  // a pump that cannot tell what it waits for is run each millisecond
    }
  }
  return static_cast<int>(msg.wParam);
}

int WinMain(HINSTANCE instance, HINSTANCE, const char* cmdLine, int showCmd) {
  ResetShutdownStandIn();  // sends are served until this run's close
  ResetRunFailed();
  ReportUncaughtThreadErrors();

  // The folder's lock is the first thing a start takes: a start that does not get it writes nothing
  // in the folder (the running copy's run log is its own), and the work before it is kept small, so
  // that a start that comes at once after another finds it holding the folder. Listening comes first,
  // so that a later start always finds a copy it can ask to close.
  ListenForCloseRequests(nullptr);
  // A folder that holds no game is no game's to lock or to keep a run log in: nothing is written there.
  if (!FolderHoldsAGame()) {
    const std::string folder = GetCurrentGameDirectory();
    TellStartFailure(std::string(kNoDataText) + "\n\n" + (folder.empty() ? "The current folder" : folder) +
                     " holds no game (neither a data nor a default folder is here): start the player in a game's folder.");
    StopCloseRequests();
    return kStartFailed;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, SingleInstanceName().c_str());
  if (!mutex) {
    // Without the lock a second copy could play the same folder and write the same saves.
    const std::string reason = std::strerror(errno);
    TellStartFailure("ゲームフォルダをロックできません。同じフォルダで二つ同時に遊ばないように、起動を中止します。\n\n"
                     "The game folder cannot be locked against a second copy (" + reason + "): not started.");
    StopCloseRequests();
    return kStartRefused;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS && !SecondStart(mutex)) {
    StopCloseRequests();
    return kStartRefused;
  }
  if (const int recordError = MutexRecordError(mutex); recordError == ENOTEMPTY || recordError == EEXIST) {
    // A folder with files in it stands at the record's name, or at the name it is written under first,
    // planted there: a copy holding the folder without its record could not be asked to close by a
    // later start. So the folder cannot be locked against a second copy, and nothing is started.
    const std::string name = MutexRecordName();
    const std::string blocker = MutexRecordErrorName(mutex);
    const std::string reason = std::strerror(recordError);
    TellStartFailure("ゲームフォルダの " + blocker + " にファイルの入ったフォルダがあるため、" + name + " を書けません (" +
                     reason + ")。後から起動したプログラムがこのプログラムを閉じられないため、起動を中止します。\n\n"
                     "The game folder's record of the copy playing it (" + name + ") cannot be written: a folder with "
                     "files in it stands at " + blocker + " (" + reason +
                     "), and without the record a later start could not ask this copy to close: not started.");
    CloseMutex(mutex);
    StopCloseRequests();
    return kStartRefused;
  } else if (recordError) {
    // No room for it (a full disk, a limit on file sizes) or no right to write there: the game plays
    // on, as it does when its saves cannot be written, and says what a later start will not be able to do.
    const std::string english = std::string("the game folder's record of the copy playing it (") +
                                MutexRecordName() + ") cannot be written (" + std::strerror(recordError) +
                                "): a later start cannot ask this copy to close";
    const std::string japanese = std::string("ゲームフォルダに ") + MutexRecordName() + " を書けません (" +
                                 std::strerror(recordError) + ")。後から起動したプログラムはこのプログラムを閉じられません。";
    TellTerminal(japanese.c_str(), english.c_str());
  }
  HoldTheGameFolder(mutex);
  BuildGlobalTables();
  std::string failure;
  if (!StartRunLogs(&failure)) {
    TellStartFailure(failure);
    LetGoOfTheGameFolder();
    StopCloseRequests();
    return kStartFailed;
  }
  SystemReport();
  g_bEditorLaunched = showCmd == 5 ? 1 : 0;

  g_hInstance = instance;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &cMainWnd::StaticProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  if (!RegisterClassExA(&wc)) {
    LetGoOfTheGameFolder();
    StopCloseRequests();
    return kStartFailed;
  }
  HWND hwnd = CreateWindowExA(0, kClassName, "", static_cast<DWORD>(WS_POPUP), 100, 100, kMainClientWidth,
                              kMainClientHeight, nullptr, nullptr, instance, nullptr);
  if (hwnd && g_opener && !g_opener(hwnd, kMainClientWidth, kMainClientHeight)) {
    DestroyWindowStandIn(hwnd);
    hwnd = nullptr;
  }
  if (!hwnd) {
    // A window shown through SDL says why it failed, whichever opener (a frame counter, say) wraps it.
    const bool sdlWindow = g_pump == &PumpSdlMainWindow;
    const std::string reason = sdlWindow ? SdlMainWindowError() : std::string();
    if (sdlWindow && SdlMainWindowFoundNoDisplay()) {
      // Without a display no box can show: the terminal is told once, and the report keeps it.
      ReportLog("ウインドウが生成出来ません！ (%s)", Utf8ToCp932(reason).c_str());
      const std::string why = SdlMainWindowDisplayRefused() ? "ディスプレイが接続を拒否しました" : "ディスプレイがありません";
      TellFailure(TerminalText(("ウインドウが生成出来ません！" + why + " (" + Utf8ToCp932(reason) + ")").c_str(),
                               ("no window can be opened: " + reason).c_str())
                      .c_str());
    } else {
      ErrorBox(reason.empty() ? "ウインドウが生成出来ません！" : ("ウインドウが生成出来ません！\n" + Utf8ToCp932(reason)).c_str());
    }
    LetGoOfTheGameFolder();
    StopCloseRequests();
    return kStartFailed;
  }
  g_MainWnd.m_hWnd = hwnd;
  g_hMainWnd = hwnd;
  SetDisplayLostHandler(&EndAfterDisplayLoss);
  SetWindowPumpHook(g_pump);
  // Only a shown box must come from the window thread; a headless one is answered where it is asked.
  if (!msgbox::IsHeadless()) RouteMessageBoxesToMainWindow();
  InstallAppDialogs();
  CenterOnScreen(hwnd);
  ListenForCloseRequests(hwnd);
  if (g_bEditorLaunched) NotifyEditorStart();

  int code = 0;
  if (!AppInit(cmdLine, showCmd)) {
    // A start that failed has told why in its box or its logs; the exit status says so too.
    AppExit();
    if (g_bEditorLaunched) NotifyEditor(0);
    code = StartWasClosed() ? kExitOk : kStartFailed;
  } else {
    g_bAppRunning = 1;
    // A start that the close came into starts no game thread: the message loop takes the close.
    if (thGame.Start(&GameLoop, nullptr))
      while (!PostThreadMessage(thGame.ThreadId(), WM_APP, 0, 0)) Sleep(1);

    code = MessageLoop();
    AppExit();
    if (RunFailed()) code = kExitFailed;
  }
  msgbox::SetRouter(nullptr);
  SetDisplayLostHandler(&LetGoOfTheGameFolder);
  SetWindowPumpHook(nullptr);
  if (IsWindow(hwnd)) DestroyWindowStandIn(hwnd);
  dlg::DetachDisplay();
  if (g_closer) g_closer();
  StopCloseRequests();
  LetGoOfTheGameFolder();
  SetDisplayLostHandler(nullptr);
  return code;
}
