/*
 * Loads the synthesizer library from the executable's folder and looks up its exports by name into
 * a global table. Each wrapper calls through that table and does nothing, or returns kMissing,
 * when its export was not found. cSoftSynth plays through one process-wide wrapper object: Open
 * loads the library and opens the device, Play adds a file to a list slot and starts it, and Stop
 * saves where a playing tune was before pausing or stopping it. SoftSynthClose undoes the load, so
 * a later Open loads the library afresh.
 */
#include "sound/softsynth.h"

#include <cerrno>
#include <cwchar>
#include <string>

#include "core/log.h"
#include "core/paths.h"
#include "sound/bgmslots.h"
#include "sound/midifile.h"

namespace {

// Kept in the same order as Fn below, because entry i is looked up by name to fill
// g_pFunctions[i]; the static_assert checks only that the counts agree, not the order.
const char* const kFunctionNames[] = {
    "GGS4OpenDevice",        "GGS4CloseDevice",       "GGS4AddDlsW",         "GGS4AddDlsA",
    "GGS4Play",              "GGS4Stop",              "GGS4Pause",           "GGS4Restart",
    "GGS4SetMasterTempo",    "GGS4SetMasterVolume",   "GGS4SetMasterPitch",  "GGS4GetPlayerStatus",
    "GGS4AddListFromFileW",  "GGS4AddListFromFileA",  "GGS4AddListFromMemory", "GGS4DeleteListItem",
    "GGS4ClearList",         "GGS4EnumList",          "GGS4GetSmfInformation",
};
enum Fn {
  kOpenDevice, kCloseDevice, kAddDlsW, kAddDlsA, kPlay, kStop, kPause, kRestart, kSetMasterTempo,
  kSetMasterVolume, kSetMasterPitch, kGetPlayerStatus, kAddListFromFileW, kAddListFromFileA,
  kAddListFromMemory, kDeleteListItem, kClearList, kEnumList, kGetSmfInformation, kFunctionCount
};
static_assert(std::size(kFunctionNames) == kFunctionCount);

HMODULE g_hSoftSynth = nullptr;
// Indexed by Fn; an entry stays null when the library lacks that export, and every entry is
// cleared again on close.
FARPROC g_pFunctions[kFunctionCount] = {};
cSoftSynthLib* g_pInstance = nullptr;

// Casts the stored FARPROC to the signature the caller names, so each wrapper must name its
// export's real signature; the result is null when the export was not found.
template <class F>
F Fetch(Fn fn) {
  return reinterpret_cast<F>(g_pFunctions[fn]);
}

// The library keeps a file for playing only when the program's own reader accepts it for the
// library's file player.
std::vector<uint8_t> CheckMidiFile(const char* file, const std::vector<uint8_t>& bytes) {
  return cMidiFile::ParseForFilePlayer(file, bytes.data(), bytes.size());
}

}  // namespace

// kMissing stands for an absent export, which lets Play tell a missing function apart from a
// nonzero result from the library itself.
int cSoftSynthLib::GGS4OpenDevice(int device, int window) {
  auto f = Fetch<int (*)(int, int)>(kOpenDevice);
  return f ? f(device, window) : kMissing;
}
void cSoftSynthLib::GGS4CloseDevice() {
  if (auto f = Fetch<void (*)()>(kCloseDevice)) f();
}
int cSoftSynthLib::GGS4Play(int options, int listNumber, int a, int b, int c) {
  auto f = Fetch<int (*)(int, int, int, int, int)>(kPlay);
  return f ? f(options, listNumber, a, b, c) : kMissing;
}
void cSoftSynthLib::GGS4Stop(int fade) {
  if (auto f = Fetch<void (*)(int)>(kStop)) f(fade);
}
void cSoftSynthLib::GGS4Pause() {
  if (auto f = Fetch<void (*)()>(kPause)) f();
}
void cSoftSynthLib::GGS4SetMasterVolume(int volume) {
  if (auto f = Fetch<void (*)(int)>(kSetMasterVolume)) f(volume);
}
void cSoftSynthLib::GGS4GetPlayerStatus(GGS4PLAYERSTATUS* status, int size) {
  if (auto f = Fetch<void (*)(GGS4PLAYERSTATUS*, int)>(kGetPlayerStatus)) f(status, size);
}
int cSoftSynthLib::GGS4AddListFromFileA(const char* file, int options, int listNumber) {
  auto f = Fetch<int (*)(const char*, int, int)>(kAddListFromFileA);
  return f ? f(file, options, listNumber) : kMissing;
}

int SoftSynthLoad() {
  if (g_hSoftSynth) return 0;
  wchar_t exe[4096];
  if (GetModuleFileNameW(nullptr, exe, 4096) == 0) return 1;
  std::wstring folder(exe);
  const size_t cut = folder.find_last_of(L"/\\");
  folder = cut == std::wstring::npos ? L"" : folder.substr(0, cut + 1);
  wchar_t path[4096];
  std::swprintf(path, 4096, L"%ls%ls%ls", L"", folder.c_str(), L"GuruGuruSMF4.dll");
  g_hSoftSynth = LoadLibraryW(path);
  if (!g_hSoftSynth) return 1;
  // Every name is looked up even when some fail; the ones not found stay null, and their wrappers
  // then do nothing.
  for (int i = 0; i < kFunctionCount; ++i) g_pFunctions[i] = GetProcAddress(g_hSoftSynth, kFunctionNames[i]);
  ggs4::SetFileCheck(CheckMidiFile);
  return 0;
}

cSoftSynthLib* SoftSynthInstance() {
  if (!g_pInstance) g_pInstance = new cSoftSynthLib;
  return g_pInstance;
}

void SoftSynthClose() {
  // SoftSynthInstance creates the object if none exists, so closing always has one to call
  // through; with the library unloaded, the close export is null and the call does nothing.
  SoftSynthInstance()->GGS4CloseDevice();
  delete g_pInstance;
  g_pInstance = nullptr;
  if (g_hSoftSynth) FreeLibrary(g_hSoftSynth);
  g_hSoftSynth = nullptr;
  // Cleared so that wrapper calls made after the library is freed find null instead of calling
  // into unloaded code.
  for (FARPROC& f : g_pFunctions) f = nullptr;
}

bool cSoftSynth::Open(int directMusic) {
  if (SoftSynthLoad() != 0) return false;
  if (SoftSynthInstance()->GGS4OpenDevice(directMusic ? -1100 : -1, 0) != 0) {
    SoftSynthClose();  // unloaded, so that a later open loads it afresh
    return false;
  }
  *this = cSoftSynth{};
  return true;
}

bool cSoftSynth::Play(int slot, BgmMidiSlot* entry, int loop, int volume) {
  // Pausing first lets Stop save the slot, tick and volume of a tune that is still playing.
  Stop(1);
  std::string ext;
  if (!entry || !PathGetExt(ext, entry->szFile) || ext != "mid") return false;
  cSoftSynthLib* lib = SoftSynthInstance();
  // Cleared so that only an EFBIG set during this add is reported as an oversized file.
  errno = 0;
  if (lib->GGS4AddListFromFileA(entry->szFile.c_str(), 0, slot) != 0) {
    if (errno == EFBIG) ReportFileTooLarge(entry->szFile.c_str(), kMaxMidiFileBytes);
    return false;
  }
  // Turns volume into a master volume: 100 gives -127 - (-127) = 0 and 0 gives -127. For 50, the
  // cast truncates -63.5 toward zero, giving -127 - (-63) = -64.
  m_nMasterVolume = -127 - static_cast<int>(volume * -1.27);
  lib->GGS4SetMasterVolume(m_nMasterVolume);
  if (const int played = lib->GGS4Play(loop ? 1 : 0, slot, 0, 0, 0); played != 0) {
    // The synthesizer reads the tune as it starts: one it refuses is said as the reader says its
    // refusals, and the game plays on without it.
    if (played != cSoftSynthLib::kMissing)
      ReportLogEcho("Midi %s Init シンセサイザーが読み込めません", entry->szFile.c_str());
    return false;
  }
  m_nSlot = slot;
  return true;
}

void cSoftSynth::Stop(int pause) {
  cSoftSynthLib* lib = SoftSynthInstance();
  // Zeroed so that, when the status export is missing, State stays 0 and none of the saved values
  // is overwritten.
  GGS4PLAYERSTATUS status{};
  lib->GGS4GetPlayerStatus(&status, sizeof status);
  if (status.State == 1) {
    m_nLastSlot = m_nSlot;
    m_nLastPosition = status.Tick;
    m_nLastVolume = m_nMasterVolume;
  }
  if (pause)
    lib->GGS4Pause();
  else
    lib->GGS4Stop(0);
}
