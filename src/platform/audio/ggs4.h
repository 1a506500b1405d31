// The software-synthesizer library ("GuruGuruSMF4.dll") stood in for on the General MIDI synthesizer.
// Files added to its play list are checked by a MIDI file reader that a higher layer registers; the
// player plays the checked image on FluidSynth's file player, timed by the pull's sample clock. The
// list keeps each image in that player's form (gmsynth::ToPlayerForm), and a tune the file player
// refuses as it starts fails GGS4Play.
// Return values: 0 for success.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GGS4PLAYERSTATUS {
  int32_t State;     // 1 while playing
  int32_t Reserved1;
  int32_t Tick;      // position in ticks
  int32_t Reserved2;
  int32_t Reserved3;
};

int GGS4OpenDevice(int device, int window);
void GGS4CloseDevice();
int GGS4AddDlsW(const wchar_t* file);
int GGS4AddDlsA(const char* file);
int GGS4Play(int options, int listNumber, int a, int b, int c);
void GGS4Stop(int fadeMs);
void GGS4Pause();
void GGS4Restart();
void GGS4SetMasterTempo(float tempo);
// -127 (silent) to 0 (full): the gain is (volume + 127) / 127.
void GGS4SetMasterVolume(int volume);
void GGS4SetMasterPitch(int pitch);
void GGS4GetPlayerStatus(GGS4PLAYERSTATUS* status, int size);
// The largest standard MIDI file read, here and by the player's own MIDI file reader: a file is read
// whole, and its tracks are merged into an image of at most one and a half times its size (a status
// byte written out for each event of two bytes). 4 MB is hours of music.
constexpr uint64_t kMaxMidiFileBytes = uint64_t{4} << 20;
// The start of a standard MIDI file that is played, here and by the player's own reader: "MThd", the
// header length 6, format 0 or 1, the track count, the time division and the first "MTrk". A file is
// read further only when its start is that.
constexpr size_t kSmfHeaderBytes = 18;
enum class SmfHeaderFault {
  kNone,          // the start of a file that may be played
  kNoChunk,       // no "MThd" at the start, or no "MTrk" after the header
  kHeaderLength,  // a header length other than 6
  kFormat2,
  kFormat,        // a format above 2
};
// What is wrong with the start of a file: its first kSmfHeaderBytes, or fewer in a shorter file.
SmfHeaderFault CheckSmfHeader(const uint8_t* bytes, size_t size);
// How far a MIDI file is read (a header check for ReadGameFile): whole when its start is that of a file
// that may be played, else no further than that start.
uint64_t SmfBytesToRead(const std::vector<uint8_t>& head, uint64_t fileSize);
int GGS4AddListFromFileW(const wchar_t* file, int options, int listNumber);
// Fails (errno EFBIG) for a file larger than kMaxMidiFileBytes, which is not read, and for one whose
// start is not a standard MIDI file's (errno EINVAL), read no further than that start.
int GGS4AddListFromFileA(const char* file, int options, int listNumber);
int GGS4AddListFromMemory(int listNumber, const void* data, int size, int options);
void GGS4DeleteListItem(int listNumber);
void GGS4ClearList();
int GGS4EnumList(int* numbers, int size);
int GGS4GetSmfInformation(void* info, int size, int listNumber);

namespace ggs4 {
// The check of a MIDI file before it is kept: its image to play, empty to refuse it. While none is
// registered, a file is kept as it stands when it is of the image's form.
typedef std::vector<uint8_t> (*FileCheck)(const char* file, const std::vector<uint8_t>& bytes);
void SetFileCheck(FileCheck check);
// The gain last set by the master volume.
float MasterGain();
}  // namespace ggs4
