// Ogg Vorbis clips for the music tests, encoded with libvorbisenc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A clip of a sine on every channel.
struct OggSine {
  int rate = 44100;
  double seconds = 1.0;
  double freq = 441.0;
  double amplitude = 0.5;  // 0..1
  int channels = 2;
  // A comment of this many bytes in the comment header (as tags or an embedded picture make it).
  size_t commentBytes = 0;
  // A setup header of at least this many bytes: its codebooks, then bytes the decoder does not read
  // (a setup header of many large codebooks is as long).
  size_t setupBytes = 0;
  // The number of the logical stream: the links of a chained file (clips written one after the
  // other) each have their own.
  int serial = 1234;
};
std::vector<uint8_t> OggSineBytes(const OggSine& clip);
// A chained file: the clips one after the other (as sox's output joined by cat), each link with a
// serial number of its own.
std::vector<uint8_t> ChainedOggBytes(const std::vector<OggSine>& links);

// A 16-bit stereo Ogg Vorbis clip of a sine at the given amplitude (0..1).
std::vector<uint8_t> OggSineBytes(int rate, double seconds, double freq, double amplitude);
