// The least program that shows frames as the player does, for the player's start-up and processor
// time to be measured against: SDL2 alone, a 640 x 480 streaming texture written whole each frame
// and presented at 60 frames a second. Its switches are the player's for such runs:
//   --headless      SDL2's dummy video driver (no window), as the player's headless runs show nothing
//   --frames=N      ends after N frames (0: runs until closed)
//   --print-frames  a line per frame on standard output, in the player's form ("frame N scene 0
//                   state 0"), so that the scripts that read the player's lines read these too
// Both sides take the same route to the screen: SDL2's software renderer into the window's own
// framebuffer, without the OpenGL texture that SDL would otherwise put behind a software window.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kW = 640, kH = 480;
constexpr Uint64 kFramesPerSecond = 60;

}  // namespace

int main(int argc, char** argv) {
  bool headless = false, print = false;
  long frames = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--print-frames") == 0) {
      print = true;
    } else if (std::strncmp(argv[i], "--frames=", 9) == 0) {
      frames = std::strtol(argv[i] + 9, nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--headless] [--frames=N] [--print-frames]\n", argv[0]);
      return 2;
    }
  }
  if (headless) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kW, kH, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH) : nullptr;
  if (!texture) {
    std::fprintf(stderr, "SDL2: %s\n", SDL_GetError());
    return 1;
  }
  const Uint64 ticksPerSecond = SDL_GetPerformanceFrequency();
  const Uint64 start = SDL_GetPerformanceCounter();
  bool running = true;
  for (long n = 1; running && (frames <= 0 || n <= frames); ++n) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) running = false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      // A picture that changes each frame, written whole.
      for (int y = 0; y < kH; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
        const Uint32 shade = static_cast<Uint32>((y + n) & 0xff) * 0x010101u;
        for (int x = 0; x < kW; ++x) row[x] = shade ^ static_cast<Uint32>(x);
      }
      SDL_UnlockTexture(texture);
    }
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (print) {
      std::printf("frame %ld scene 0 state 0\n", n);
      std::fflush(stdout);
    }
    // Waits for the frame's place on the 60-a-second clock.
    const Uint64 due = start + static_cast<Uint64>(n) * ticksPerSecond / kFramesPerSecond;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now < due) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / ticksPerSecond));
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
