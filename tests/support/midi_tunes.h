// MIDI tunes the tests of the reader and of the music share.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "gamefolder/media_writers.h"

// A one-track tune of `ticks` ticks (more than 96) at 96 a quarter: a piano note of a quarter at its
// start, then silence (program changes in deltas of at most 0x0FFFFFFF) up to its end of track.
inline std::vector<uint8_t> TuneOfTicks(int64_t ticks) {
  SmfWriter w(0, 96);
  w.Track().Program(0, 0, 0).NoteOn(0, 0, 60, 110).NoteOff(96, 0, 60);
  int64_t left = ticks - 96;
  for (; left > 0x0FFFFFFF; left -= 0x0FFFFFFF) w.Program(0x0FFFFFFF, 0, 0);
  return w.End(static_cast<uint32_t>(left)).Bytes();
}

// A one-track tune of four notes (a tempo, a program, a note) with `odd` (when there is one) after the first note, at 480
// ticks a quarter unless `division` says otherwise.
inline std::vector<uint8_t> TuneWith(std::vector<uint8_t> odd, uint16_t division = 480) {
  SmfWriter w(0, division);
  w.Track().Tempo(0, 500000).Program(0, 0, 0).NoteOn(0, 0, 60, 110).NoteOff(240, 0, 60);
  if (!odd.empty()) w.Ev(0, std::move(odd));
  for (int key : {64, 67, 72}) w.NoteOn(0, 0, key, 110).NoteOff(240, 0, key);
  return w.End().Bytes();
}
