/*
 * Emulates the GGS4 music calls over gmsynth's file player. GGS4AddListFromFileA reads a MIDI
 * file, optionally passes it through a registered check, converts it to the player's form and
 * files it under a list number. GGS4Play takes the filed image and starts the player. g_list is
 * guarded by g_synthMutex, and images are shared pointers, so the player keeps its image even if
 * the entry is deleted or replaced. Several calls accept their arguments and do nothing, returning
 * 0.
 */
#include "platform/audio/ggs4.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/gmsynth.h"
#include "platform/fs/path.h"

namespace {
constexpr int kSynthFailed = 1;
std::mutex g_synthMutex;
std::map<int, std::shared_ptr<const std::vector<uint8_t>>> g_list;  // shared with the file player
// An optional check that can report on a file and return the image to keep.
std::atomic<ggs4::FileCheck> g_check{nullptr};
// Master gain in [0, 1], set by GGS4SetMasterVolume and applied on each play.
std::atomic<float> g_gain{1.0f};
bool g_open = false;
}  // namespace

// Its arguments are unused. It returns 0 on success and kSynthFailed when the synthesizer does not
// open.
int GGS4OpenDevice(int, int) {
  if (!gmsynth::Open()) return kSynthFailed;
  std::lock_guard<std::mutex> lock(g_synthMutex);
  g_open = true;
  return 0;
}

// Stops the player before emptying the list and marking the device closed.
void GGS4CloseDevice() {
  gmsynth::PlayerStop();
  std::lock_guard<std::mutex> lock(g_synthMutex);
  g_list.clear();
  g_open = false;
}

int GGS4AddDlsW(const wchar_t*) { return 0; }
int GGS4AddDlsA(const char*) { return 0; }

// Fails when the device is closed or the number has no image. The image is taken under the lock,
// and the player is called after the lock is released.
int GGS4Play(int options, int listNumber, int, int, int) {
  std::shared_ptr<const std::vector<uint8_t>> image;
  {
    std::lock_guard<std::mutex> lock(g_synthMutex);
    auto it = g_list.find(listNumber);
    if (!g_open || it == g_list.end()) return kSynthFailed;
    image = it->second;
  }
  gmsynth::SetSequencer(nullptr);
  gmsynth::SetGain(g_gain.load());
  return gmsynth::PlayerStart(std::move(image), (options & 1) != 0) ? 0 : kSynthFailed;
}

void GGS4Stop(int) { gmsynth::PlayerStop(); }
void GGS4Pause() { gmsynth::PlayerPause(); }
void GGS4Restart() {}
void GGS4SetMasterTempo(float) {}

// Maps -127..0 linearly onto 0..1: -127 gives 0, -64 gives about 0.496 and 0 gives 1. Values
// outside the range are clamped first.
void GGS4SetMasterVolume(int volume) {
  volume = std::clamp(volume, -127, 0);
  g_gain.store((volume + 127) / 127.0f);
  gmsynth::SetGain(g_gain.load());
}

void GGS4SetMasterPitch(int) {}

// A null pointer or a size smaller than the structure leaves the caller's memory untouched.
void GGS4GetPlayerStatus(GGS4PLAYERSTATUS* status, int size) {
  if (!status || size < static_cast<int>(sizeof(GGS4PLAYERSTATUS))) return;
  bool playing = false;
  int tick = 0;
  gmsynth::PlayerStatus(&playing, &tick);
  *status = GGS4PLAYERSTATUS{playing ? 1 : 0, 0, tick, 0, 0};
}

int GGS4AddListFromFileW(const wchar_t*, int, int) { return 0; }

// Any failure returns kSynthFailed and leaves the list unchanged. On success, the image replaces
// any earlier one filed under the same number.
int GGS4AddListFromFileA(const char* file, int, int listNumber) {
  if (!file) return kSynthFailed;
  std::vector<uint8_t> bytes;
  const ggs4::FileCheck check = g_check.load();
  if (!ReadGameFile(file, PathOrigin::Data, &bytes, kMaxMidiFileBytes, kSmfHeaderBytes, SmfBytesToRead)) {
    // The registered reader says what is wrong with a start it would refuse, as of any file.
    if (errno == EINVAL && check) {
      check(file, bytes);
      errno = EINVAL;
    }
    return kSynthFailed;
  }
  std::vector<uint8_t> image;
  if (check)
    image = check(file, bytes);
  else
    image = std::move(bytes);
  // Kept in the file player's form, made in the image's own buffer.
  if (image.empty() || !gmsynth::ToPlayerForm(&image)) return kSynthFailed;
  auto kept = std::make_shared<const std::vector<uint8_t>>(std::move(image));
  std::lock_guard<std::mutex> lock(g_synthMutex);
  g_list[listNumber] = std::move(kept);
  return 0;
}

int GGS4AddListFromMemory(int, const void*, int, int) { return 0; }

void GGS4DeleteListItem(int listNumber) {
  std::lock_guard<std::mutex> lock(g_synthMutex);
  g_list.erase(listNumber);
}

void GGS4ClearList() {
  std::lock_guard<std::mutex> lock(g_synthMutex);
  g_list.clear();
}

int GGS4EnumList(int*, int) { return 0; }
int GGS4GetSmfInformation(void*, int, int) { return 0; }

// Checks an "MThd" chunk whose big-endian length is 6, a format of 0 or 1, and an "MTrk" chunk
// starting right after it at byte 14.
SmfHeaderFault CheckSmfHeader(const uint8_t* bytes, size_t size) {
  const auto tagAt = [&](size_t pos, const char* tag) {
    return size >= pos + 4 && std::memcmp(bytes + pos, tag, 4) == 0;
  };
  if (!tagAt(0, "MThd")) return SmfHeaderFault::kNoChunk;
  if (size < 8 || (uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 8 | bytes[7]) != 6)
    return SmfHeaderFault::kHeaderLength;
  // Data too short to hold the format reads as 0xFFFF and is reported as kFormat.
  const unsigned format = size >= 10 ? (bytes[8] << 8 | bytes[9]) : 0xFFFF;
  if (format == 2) return SmfHeaderFault::kFormat2;
  if (format > 2) return SmfHeaderFault::kFormat;
  if (!tagAt(14, "MTrk")) return SmfHeaderFault::kNoChunk;
  return SmfHeaderFault::kNone;
}

// Returns the whole file size when the header passes and 0 when it does not.
uint64_t SmfBytesToRead(const std::vector<uint8_t>& head, uint64_t fileSize) {
  return CheckSmfHeader(head.data(), head.size()) == SmfHeaderFault::kNone ? fileSize : 0;
}

namespace ggs4 {
void SetFileCheck(FileCheck check) { g_check.store(check); }
float MasterGain() { return g_gain.load(); }
}  // namespace ggs4
