// MIDI tunes the tests of the reader and of the music share.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "gamefolder/media_writers.h"

// A one-track tune of four notes (a tempo, a program, a note) with `odd` (when there is one) after the first note, at 480
// ticks a quarter unless `division` says otherwise.
inline std::vector<uint8_t> TuneWith(std::vector<uint8_t> odd, uint16_t division = 480) {
  SmfWriter w(0, division);
  w.Track().Tempo(0, 500000).Program(0, 0, 0).NoteOn(0, 0, 60, 110).NoteOff(240, 0, 60);
  if (!odd.empty()) w.Ev(0, std::move(odd));
  for (int key : {64, 67, 72}) w.NoteOn(0, 0, key, 110).NoteOff(240, 0, key);
  return w.End().Bytes();
}
