#include "core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/exitstatus.h"
#include "core/mainwnd.h"
#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"

namespace {

// Entries and boxes are at most 1023 bytes of text.
constexpr size_t kEntryMax = 1023;

std::mutex g_reportMutex;
std::mutex g_debugMutex;
std::string g_szReportLogPath;
PathOrigin g_ReportLogOrigin = PathOrigin::Program;
bool g_bReportLostTold = false;  // under g_reportMutex
int g_bDebugLogOn = 0;
std::string g_szDebugLogPath;
bool g_bDebugLogStarted = false;
std::mutex g_boxMutex;
ErrorBoxGraphics g_BoxGraphics;

// Writes one entry with Windows line ends, as the text-mode files of the logs hold them.
void WriteEntry(FILE* f, const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  out += "\r\n";
  std::fwrite(out.data(), 1, out.size(), f);
}

// A run log that stops taking entries (a full disk, a file-size limit, a removed file) is told of
// once on standard error, so that an empty log is not taken for a quiet run.
void TellReportLost(int error) {
  if (g_bReportLostTold) return;
  g_bReportLostTold = true;
  const std::string path =
      g_ReportLogOrigin == PathOrigin::Host ? g_szReportLogPath : Cp932ToUtf8(g_szReportLogPath);
  std::fprintf(stderr, "player: the run log %s cannot be written (%s): its entries are lost\n", path.c_str(),
               error ? std::strerror(error) : "unknown error");
  std::fflush(stderr);
}

// Appends one entry to the report log; false when the log does not exist, cannot be opened or does
// not take the entry.
// The report log opened for update at its end, by the path and the rules it was made with (a host
// path is neither split at a backslash nor followed through a link). The caller holds g_reportMutex.
FILE* OpenReportAtEnd() {
  if (g_szReportLogPath.empty()) return nullptr;
  FILE* f = OpenGameFile(g_szReportLogPath, "rb+", g_ReportLogOrigin);
  if (f) std::fseek(f, 0, SEEK_END);
  return f;
}

bool AppendReport(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_reportMutex);
  if (g_szReportLogPath.empty()) return false;
  errno = 0;
  FILE* f = OpenReportAtEnd();
  if (!f) {
    TellReportLost(errno);
    return false;
  }
  WriteEntry(f, text);
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  const int error = errno;
  if (std::fclose(f) != 0 || !written) {
    TellReportLost(written ? errno : error);
    return false;
  }
  return true;
}

std::string FormatEntry(const char* format, va_list args) { return SjisCut(StrVPrintf(format, args), kEntryMax); }

}  // namespace

int ReportLogInit(const char* path, PathOrigin origin) {
  std::lock_guard<std::mutex> lock(g_reportMutex);
  FILE* f = OpenGameFile(path ? path : "", "wb", origin);
  if (!f) return 0;
  std::fclose(f);
  g_szReportLogPath = path;
  g_ReportLogOrigin = origin;
  g_bReportLostTold = false;
  return 1;
}

int ReportLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrVPrintf(format, args);
  va_end(args);
  return AppendReport(text) ? 1 : 0;
}

int ReportLogEcho(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatEntry(format, args);
  va_end(args);
  if (!AppendReport(text)) return 0;
  DebugLog(text.c_str());
  return 1;
}

int ReportLogBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatEntry(format, args);
  va_end(args);
  // The entry is on disk before the box waits; the box shows even when the log is gone: the player
  // is told of the failure whether or not the log could keep it.
  bool logged = AppendReport(text);
  if (logged) DebugLog(text.c_str());
  ErrorBox(text.c_str());
  return logged ? 1 : 0;
}

int ReportFileTooLarge(const char* path, uint64_t maxBytes) {
  constexpr uint64_t kMB = uint64_t{1} << 20;
  const std::string most = maxBytes % kMB == 0 ? StrPrintf("%llu MB", static_cast<unsigned long long>(maxBytes / kMB))
                                                : StrPrintf("%llu バイト", static_cast<unsigned long long>(maxBytes));
  return ReportLog("%s はファイルが大きすぎるため読み込めません（%s まで）", path ? path : "", most.c_str());
}

void DebugLogInit(int enable, const char* path) {
  std::lock_guard<std::mutex> lock(g_debugMutex);
  g_bDebugLogOn = enable;
  g_szDebugLogPath = path ? path : "";
}

int DebugLog(const char* text) {
  std::lock_guard<std::mutex> lock(g_debugMutex);
  if (!g_bDebugLogOn) return 0;
  FILE* f;
  if (!g_bDebugLogStarted) {
    f = OpenGameFile(g_szDebugLogPath, "wb");
    g_bDebugLogStarted = true;
  } else {
    f = OpenGameFile(g_szDebugLogPath, "ab");
  }
  if (!f) return 0;
  WriteEntry(f, text ? text : "");
  std::fclose(f);
  return 1;
}

int DebugLogText(const char* text) { return DebugLog(text); }

int DebugLogF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrVPrintf(format, args);
  va_end(args);
  return DebugLog(text.c_str());
}

int DebugLogFatal(HWND window, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrVPrintf(format, args);
  va_end(args);
  int r = DebugLog(text.c_str());
  // The debug log is off in a normal run: the terminal is told why the program closes.
  TellFailure(Cp932ToUtf8(text).c_str());
  MarkRunFailed();
  PostMessage(window, WM_CLOSE, 0, 0);
  return r;
}

void SetErrorBoxGraphics(const ErrorBoxGraphics& graphics) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_BoxGraphics = graphics;
}

int ErrorMessageBox(const char* text, const char* caption, UINT type) {
  // The terminal that started the program is told as well, in its own encoding: a box may be closed
  // unread, or shown where nobody looks.
  TellFailure(Cp932ToUtf8(text ? text : "").c_str());
  HWND owner = GetActiveWindow();
  ErrorBoxGraphics graphics;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    graphics = g_BoxGraphics;
  }
  if (graphics.takesBoxes && graphics.showBox && graphics.takesBoxes()) return graphics.showBox(text, caption, type);
  return MessageBoxA(owner, text, caption, type);
}

int ErrorBox(const char* text) { return ErrorMessageBox(text, "エラー", MB_OK); }

int ErrorBoxF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatEntry(format, args);
  va_end(args);
  return ErrorBox(text.c_str());
}

int DebugErrorBoxF(const char* format, ...) {
  if (!DebugLogIsOn()) return 0;
  va_list args;
  va_start(args, format);
  std::string text = FormatEntry(format, args);
  va_end(args);
  return ErrorBox(text.c_str());
}

void OutOfMemoryExit() {
  ErrorBox("メモリが不足しています！");
  CloseAfterFailure();
}

FILE* OpenReportLog() {
  std::lock_guard<std::mutex> lock(g_reportMutex);
  return OpenReportAtEnd();
}

const std::string& ReportLogPath() { return g_szReportLogPath; }

bool DebugLogIsOn() {
  std::lock_guard<std::mutex> lock(g_debugMutex);
  return g_bDebugLogOn != 0;
}

void ResetLogsForTest() {
  {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_szReportLogPath.clear();
    g_ReportLogOrigin = PathOrigin::Program;
    g_bReportLostTold = false;
  }
  std::lock_guard<std::mutex> lock(g_debugMutex);
  g_bDebugLogOn = 0;
  g_szDebugLogPath.clear();
  g_bDebugLogStarted = false;
}
