/*
 * Plays background music by slot: each slot has an Ogg entry, a MIDI entry and a kind, and Play
 * sends it to the Ogg player or to MIDI, which goes through the software synth when it opens and
 * through a list of MIDI players otherwise. Before Init and after Release, calls do nothing, and
 * SetSlot and Play report success. Public calls take m_mutex, and the Locked and Try helpers
 * expect it to be held. Starting one kind stops the other.
 */
#include "sound/bgmplayer.h"

#include <string>

#include "core/log.h"
#include "core/paths.h"
#include "platform/audio/threads.h"

BgmOggSlot g_BgmOggSlots[kBgmSlots] = {
    {"bgm\\Title.ogg", 0}, {"bgm\\WorldMap.ogg", 0}, {"bgm\\Challenge.ogg", 0}, {"bgm\\Option.ogg", 0}, {"bgm\\Stage.ogg", 0},
};
BgmMidiSlot g_BgmMidiSlots[kBgmSlots] = {
    {"bgm\\Title.mid", 0, 100}, {"bgm\\WorldMap.mid", 0, 100}, {"bgm\\Challenge.mid", 0, 100},
    {"bgm\\Option.mid", 0, 100}, {"bgm\\Stage.mid", 0, 100},
};

cBgmPlayer g_Bgm;

namespace {
// What the players could not start beside the music (a thread the system would not make) goes to
// the run log once, after the call that met it.
void ReportPlayerNotices() {
  for (const std::string& line : audio::TakeNotices()) ReportLogEcho("%s", line.c_str());
}
}  // namespace

bool cBgmPlayer::Init(int players, BgmOggSlot* oggTable, BgmMidiSlot* midiTable, int slots, int directMusic) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bInit = 1;
  // When the synth opens, it plays all MIDI and the player list is left alone; otherwise the list
  // is emptied here, and CreatePlayersLocked grows it to the requested count.
  if (m_SoftSynth.Open(directMusic)) {
    m_bSoftSynth = 1;
  } else {
    m_bSoftSynth = 0;
    m_MidiPlayers.Resize(0);
  }
  // Without the Ogg library the manager is still set up whole: Ogg requests fail cleanly and MIDI
  // music keeps playing.
  const bool ogg = m_Ogg.Init();
  CreatePlayersLocked(players);
  m_pOggSlots = oggTable;
  m_pMidiSlots = midiTable;
  // Every slot starts as kOther; a negative slot count gives no slots, so SetSlot and Play then
  // refuse every index.
  m_vKinds.assign(static_cast<size_t>(slots > 0 ? slots : 0), kOther);
  ReportPlayerNotices();
  // Only the Ogg library's start decides the result; a synth that does not open is covered by the
  // MIDI players.
  return ogg;
}

void cBgmPlayer::CreatePlayers(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CreatePlayersLocked(count);
}

void cBgmPlayer::CreatePlayersLocked(int count) {
  if (!m_bInit) return;
  if (!m_bSoftSynth) m_MidiPlayers.Resize(count);
  m_Ogg.CreatePlayers(count);
}

int cBgmPlayer::SetSlot(int slot, const char* file, int volume) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bInit) return 1;
  if (slot < 0 || slot >= static_cast<int>(m_vKinds.size()) || !m_pOggSlots || !m_pMidiSlots) return 0;
  std::string name = file ? file : "";
  std::string ext;
  // A null name, or one without an extension, clears the slot in both tables with volume 0. An
  // unknown extension such as wav is stored in both tables as kOther. Either way 0 is returned.
  if (!PathGetExt(ext, name)) {
    name.clear();
    volume = 0;
  } else if (ext == "mid" || ext == "MID") {
    PathChangeExt(m_pMidiSlots[slot].szFile, name, "mid");
    m_vKinds[slot] = kMidi;
    m_pMidiSlots[slot].nVolume = volume;
    return 1;
  } else if (ext == "ogg" || ext == "OGG") {
    m_pOggSlots[slot].szFile = name;
    m_vKinds[slot] = kOgg;
    m_pOggSlots[slot].nVolume = volume;
    return 1;
  }
  m_pOggSlots[slot].szFile = name;
  m_pOggSlots[slot].nVolume = volume;
  m_pMidiSlots[slot].szFile = name;
  m_pMidiSlots[slot].nVolume = volume;
  m_vKinds[slot] = kOther;
  return 0;
}

void cBgmPlayer::StopMidi(int pause) {
  if (m_bSoftSynth)
    m_SoftSynth.Stop(pause);
  else
    m_MidiPlayers.StopAll(pause);
}

// MIDI is stopped only once the Ogg starts, so a failed Ogg leaves MIDI to the fallback or to the
// failure path.
bool cBgmPlayer::TryOgg(int player, int slot, int loop, int stopMidiPause) {
  if (!m_Ogg.Play(player, &m_pOggSlots[slot], loop, m_pOggSlots[slot].nVolume)) return false;
  StopMidi(stopMidiPause);
  return true;
}

bool cBgmPlayer::TryMidi(int player, int slot, int loop) {
  BgmMidiSlot* entry = &m_pMidiSlots[slot];
  const bool started = m_bSoftSynth ? m_SoftSynth.Play(player, entry, loop, entry->nVolume)
                                    : m_MidiPlayers.Play(player, entry, loop);
  if (!started) return false;
  m_Ogg.Stop();
  return true;
}

bool cBgmPlayer::Play(int player, int slot, int loop, int pause, int force) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A failed play sets m_nCurrent to -1, so asking again for that slot retries it.
  if (!m_bInit || (slot == m_nCurrent && !force)) return true;
  const bool played = PlayLocked(player, slot, loop, pause);
  ReportPlayerNotices();
  return played;
}

bool cBgmPlayer::PlayLocked(int player, int slot, int loop, int pause) {
  m_nCurrent = slot;
  const bool valid = slot >= 0 && slot < static_cast<int>(m_vKinds.size()) && m_pOggSlots && m_pMidiSlots;
  if (valid) {
    switch (m_vKinds[slot]) {
      case kOther:
        // An unknown kind tries Ogg first, with the caller's pause, then MIDI; a known kind tries
        // only its own player.
        if (TryOgg(player, slot, loop, pause) || TryMidi(player, slot, loop)) return true;
        break;
      case kOgg:
        if (TryOgg(player, slot, loop, 0)) return true;
        break;
      case kMidi:
        if (TryMidi(player, slot, loop)) return true;
        break;
    }
  }
  // On failure nothing is left sounding and no slot counts as current.
  m_nCurrent = -1;
  m_Ogg.Stop();
  StopMidi(0);
  return false;
}

void cBgmPlayer::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bInit) return;
  StopMidi(0);
  m_Ogg.Stop();
}

int cBgmPlayer::Release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReleaseLocked();
}

int cBgmPlayer::ReleaseLocked() {
  // Returns 0 when not initialised, so the destructor after an explicit Release does nothing.
  if (!m_bInit) return 0;
  m_Ogg.Release();
  if (m_bSoftSynth)
    SoftSynthClose();
  else
    m_MidiPlayers.Resize(0);
  m_bSoftSynth = 0;
  m_bInit = 0;
  return 1;
}
