// Standard MIDI File reader: reads a format-0 or format-1 file whole and merges its tracks into one
// in-memory format-0 image (running status expanded, one end of track at the very end), which the
// MIDI stream player and the synthesizer's file player play. For that file player it also refuses
// what the player would refuse the whole tune for (ParseForFilePlayer): a time division in SMPTE
// frames, a system message other than F0 (an exclusive message; an escape, F7, too), a meta event of
// a kind the player reads with another length than its own, and a tune longer than the player counts
// (gmsynth::kLongestTune ticks). The stream player takes all of these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Variable-length quantities: 7 bits a byte, most significant group first.
// Bytes written (1-4); 0, with nothing written, for a value above 0x0FFFFFFF.
int WriteVarLen(uint8_t* out, uint32_t value);
// Bytes read (1-4); 0 when a fourth byte still has its continuation bit, or when the quantity runs
// past the `avail` bytes that remain.
int ReadVarLen(const uint8_t* bytes, uint32_t* value, size_t avail = 4);

class cMidiFile {
 public:
  // Size of the image's header: "MThd", its length, format, track count, time division, "MTrk" and
  // the track length.
  static constexpr size_t kImageHeader = 22;
  // The most events a file may hold (ends of track left out); one with more is refused. The
  // synthesizer keeps some 50 bytes for each event of the tune it plays, so that a file of the size
  // limit made of two-byte events would take 100 MB there; this many take 6 MB, and the longest
  // real tunes hold far fewer.
  static constexpr size_t kMaxEvents = size_t{1} << 17;

  explicit cMidiFile(const char* file);
  virtual ~cMidiFile();
  cMidiFile(const cMidiFile&) = delete;
  cMidiFile& operator=(const cMidiFile&) = delete;

  // Reads and converts the file; the image stays empty on any failure (reported).
  void Load(const char* file);
  // Checks the header of a file image and merges its tracks; empty when refused (reported).
  std::vector<uint8_t> Parse(const uint8_t* bytes, size_t size);
  // As Parse, for the synthesizer's file player: refused (reported, under the name `file`) also for
  // what that player would refuse the whole tune for.
  static std::vector<uint8_t> ParseForFilePlayer(const char* file, const uint8_t* bytes, size_t size);

  bool HasImage() const { return !m_vImage.empty(); }
  const std::vector<uint8_t>& Image() const { return m_vImage; }
  const std::string& FileName() const { return m_strFile; }

 protected:
  cMidiFile() = default;

  std::vector<uint8_t> m_vImage;  // the merged format-0 image; empty when the file is unusable
  std::string m_strFile;          // the file name, used in every message
  bool m_bFilePlayer = false;     // read for the synthesizer's file player (ParseForFilePlayer)

 private:
  // A reading position in one track of the file, and the event last read there.
  struct Track {
    size_t start = 0;  // the track's first event
    size_t pos = 0;
    int64_t time = 0;   // absolute time in ticks
    uint8_t running = 0;
    bool ended = false;  // its end of track was read
    uint8_t status = 0;  // the event last read: its status, delta bytes and the bytes after its status
    int deltaBytes = 0;
    size_t data = 0;
    size_t length = 0;
  };
  // Reads the next event of a track; false (reported) when the track cannot be read safely.
  bool NextEvent(const uint8_t* bytes, size_t size, Track& track);
  // Finds and reads every track through, keeping where each starts, with the count of their events
  // (ends of track left out), a bound on the image's size and the latest end of track; false
  // (reported) when the tracks cannot be read safely.
  bool ReadTracks(const uint8_t* bytes, size_t size, std::vector<Track>& tracks, size_t* events, size_t* bound,
                  int64_t* maxTime);
  // Reads the tracks again side by side and writes their events in the order of time.
  std::vector<uint8_t> WriteImage(const uint8_t* bytes, size_t size, std::vector<Track>& tracks, size_t bound,
                                  int64_t maxTime);
  std::vector<uint8_t> MergeTracks(const uint8_t* bytes, size_t size);
  void Refuse(const char* reason);
  // Reports what is wrong with the start of a file, when something is; true then.
  bool RefuseHeader(const uint8_t* bytes, size_t size);
};
