// The open and start of an Ogg tune, as the music player does them on the window's thread when a
// scene asks for its music: Open (the file read whole, its pages walked once to find its links, the
// first link's headers read and its decoder made; for a chained tune, the thread that makes the later
// links' decoders started, and the tune opened before let go of, its thread joined) and Play (the
// first link's decoder restarted, the second link's asked for). Goal: any tune within the 64 MB
// limit opens in a small part of a second beyond the read of its file, whatever follows its last page
// and however many links it chains.
//   BM_OggOpenTrailingZeros/N   a short clip followed by zeros up to N MB (a download padded out)
//   BM_OggOpenChainedLinks/N    N copies of the clip chained, each a link with its own serial number
//   BM_OggFileRead/N            the floor: the read of the trailing-zeros file into memory alone, as
//                               Open reads it
// The clip is made with sox, which the setup script installs.
// Measured on a shared 8-core machine under a load of about 2 (wall time). An open that searched the
// file backwards from its end took 7.7 s for TrailingZeros/63 and 214 ms for ChainedLinks/1000.
//                        open      the file's read alone
//   TrailingZeros/0      0.26 ms
//   TrailingZeros/16     5.4 ms    2.2 ms
//   TrailingZeros/63     201 ms    203 ms (fresh pages, on this machine: the read is the open)
//   ChainedLinks/1000    4.0 ms
//   ChainedLinks/4000    17 ms
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/vox.h"
#include "platform/fs/path.h"

namespace {

std::vector<uint8_t> ReadFile(const char* name) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(name, "rb")) {
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(name, "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A 50 ms stereo clip at 22050 Hz, about 4 KB; empty without sox.
std::vector<uint8_t> Clip() {
  const auto dir = std::filesystem::temp_directory_path() / "ogg-open-bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  audio::Configure(audio::Backend::Null, 44100);
  if (std::system("sox -n -r 22050 -c 2 clip.ogg synth 0.05 sine 440 vol 0.5 2>/dev/null") != 0) return {};
  return ReadFile("clip.ogg");
}

// The page checksum of the Ogg format (polynomial 0x04c11db7, no reflection).
uint32_t PageCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t{p[i]} << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// The clip with every page given the serial number `serial`.
std::vector<uint8_t> WithSerial(std::vector<uint8_t> clip, uint32_t serial) {
  for (size_t at = 0; at + 27 <= clip.size();) {
    uint8_t* page = clip.data() + at;
    size_t len = 27 + page[26];
    for (int s = 0; s < page[26]; ++s) len += page[27 + s];
    for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
    for (int i = 0; i < 4; ++i) page[22 + i] = 0;
    const uint32_t crc = PageCrc(page, len);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += len;
  }
  return clip;
}

void OpenAndPlay(benchmark::State& state, const std::vector<uint8_t>& file) {
  WriteFile("tune.ogg", file);
  IVox* vox = CreateVox();
  for (auto _ : state) {
    vox->Prepare();
    if (!vox->Open("tune.ogg") || !vox->Play(0x7fffffff)) {
      state.SkipWithError("the tune did not open");
      break;
    }
    vox->Stop();
  }
  vox->Destroy();
  state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}

void BM_OggOpenTrailingZeros(benchmark::State& state) {
  std::vector<uint8_t> file = Clip();
  if (file.empty()) return state.SkipWithError("sox missing");
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  if (bytes > file.size()) file.resize(bytes, 0);
  OpenAndPlay(state, file);
}
BENCHMARK(BM_OggOpenTrailingZeros)->Arg(0)->Arg(16)->Arg(32)->Arg(63)->Unit(benchmark::kMillisecond);

void BM_OggFileRead(benchmark::State& state) {
  std::vector<uint8_t> file = Clip();
  if (file.empty()) return state.SkipWithError("sox missing");
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  if (bytes > file.size()) file.resize(bytes, 0);
  WriteFile("tune.ogg", file);
  const auto whole = [](const std::vector<uint8_t>&, uint64_t size) { return size; };
  for (auto _ : state) {
    std::vector<uint8_t> held;
    if (!ReadGameFile("tune.ogg", PathOrigin::Data, &held, kMaxOggFileBytes, 27, whole)) {
      state.SkipWithError("the file was not read");
      break;
    }
    benchmark::DoNotOptimize(held.data());
  }
}
BENCHMARK(BM_OggFileRead)->Arg(16)->Arg(63)->Unit(benchmark::kMillisecond);

void BM_OggOpenChainedLinks(benchmark::State& state) {
  const std::vector<uint8_t> clip = Clip();
  if (clip.empty()) return state.SkipWithError("sox missing");
  std::vector<uint8_t> file;
  for (int64_t i = 0; i < state.range(0); ++i) {
    const std::vector<uint8_t> link = WithSerial(clip, static_cast<uint32_t>(1000 + i));
    file.insert(file.end(), link.begin(), link.end());
  }
  OpenAndPlay(state, file);
}
BENCHMARK(BM_OggOpenChainedLinks)->Arg(1)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
