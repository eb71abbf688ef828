// The SDL host's video service: the front surface on the screen. A display mode takes the
// whole desktop (the exclusive full-screen mode of old) with the picture scaled up and its
// aspect kept, sharp by default (host_sdl_scale.h; VARNELLE_SCALE chooses); VARNELLE_WINDOWED
// asks for a window of the mode's size instead. 8-bit frames go through their palette, the
// others are handed to SDL as they are. Frames are paced to the display's refresh, whether or
// not the renderer waits for the vertical blank itself.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/sdl/host_sdl_internal.h"
#include "platform/host/sdl/host_sdl_scale.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFallbackRefresh = 60;  // Hz, when the display does not say

// Owned by the window thread.
SDL_Renderer* Renderer;
SDL_Texture* Texture;
int TextureWidth, TextureHeight;
Uint32 TextureFormat;
std::vector<uint32_t> Expanded;  // an 8-bit frame through its palette
eSdlScale Scale = eSdlScale::kSharp;
SDL_Texture* Enlarged;  // the frame enlarged by a whole factor, for sharp scaling
int EnlargedWidth, EnlargedHeight;
std::atomic<int> RefreshRate{kFallbackRefresh};  // read by the thread that shows frames

// Owned by the thread that shows frames.
Clock::time_point NextFrameDue;

bool Windowed() {
  const char* value = std::getenv("VARNELLE_WINDOWED");
  return value && *value && *value != '0';
}

bool MakeRenderer() {
  if (Renderer) return true;
  SDL_Window* window = SdlWindow();
  if (!window) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  Renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!Renderer) Renderer = SDL_CreateRenderer(window, -1, 0);
  if (!Renderer) return false;
  bool known;
  const char* choice = std::getenv("VARNELLE_SCALE");
  Scale = SdlScaleChoice(choice, &known);
  if (!known)
    std::fprintf(stderr,
                 "varnelle: VARNELLE_SCALE=%s is not sharp, integer or nearest; it scales "
                 "sharp\n",
                 choice);
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop) == 0 &&
      desktop.refresh_rate > 0)
    RefreshRate = desktop.refresh_rate;
  return true;
}

// The SDL pixel format that stores a frame's pixels as they are; 8-bit frames are expanded.
Uint32 FormatOf(const sHostFrame& frame) {
  switch (frame.bitsPerPixel) {
    case 8: return SDL_PIXELFORMAT_RGB888;
    case 16: return frame.redMask == 0x7C00 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // bytes blue, green, red
  }
  return SDL_PIXELFORMAT_RGB888;
}

// The enlarged copy for sharp scaling, made anew when its size changes; null where the
// renderer has no render targets (then the frame is smoothed all the way).
SDL_Texture* EnlargedTexture(int width, int height) {
  if (Enlarged && EnlargedWidth == width && EnlargedHeight == height) return Enlarged;
  if (Enlarged) SDL_DestroyTexture(Enlarged);
  Enlarged = nullptr;
  if (!SDL_RenderTargetSupported(Renderer)) return nullptr;
  Enlarged =
      SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!Enlarged) return nullptr;
  SDL_SetTextureScaleMode(Enlarged, SDL_ScaleModeLinear);
  EnlargedWidth = width;
  EnlargedHeight = height;
  return Enlarged;
}

void Present() {
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  int outputWidth = 0, outputHeight = 0;
  if (Texture && SDL_GetRendererOutputSize(Renderer, &outputWidth, &outputHeight) == 0) {
    const sSdlScaleLayout layout =
        SdlScaleLayout(Scale, TextureWidth, TextureHeight, outputWidth, outputHeight);
    const SDL_Rect to = {layout.x, layout.y, layout.width, layout.height};
    SDL_Texture* enlarged =
        layout.smooth && layout.prescale > 1
            ? EnlargedTexture(TextureWidth * layout.prescale, TextureHeight * layout.prescale)
            : nullptr;
    if (enlarged && SDL_SetRenderTarget(Renderer, enlarged) == 0) {
      SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
      SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
      SDL_SetRenderTarget(Renderer, nullptr);
      SDL_RenderCopy(Renderer, enlarged, nullptr, &to);
    } else {
      SDL_SetTextureScaleMode(Texture, layout.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      SDL_RenderCopy(Renderer, Texture, nullptr, &to);
    }
  }
  SDL_RenderPresent(Renderer);
}

struct sModeJob {
  int32_t width, height, bitsPerPixel;
};

void SwitchMode(void* argument) {
  const sModeJob& mode = *static_cast<sModeJob*>(argument);
  SDL_Window* window = SdlWindow();
  if (!window || !MakeRenderer()) return;
  if (mode.bitsPerPixel == 0) {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_TRUE);
    return;
  }
  if (Windowed()) {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, mode.width, mode.height);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    // Covering the desktop first makes the picture fill it even where no window manager grants
    // the full-screen request (a bare X server).
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &desktop) == 0) {
      SDL_SetWindowBordered(window, SDL_FALSE);
      SDL_SetWindowPosition(window, desktop.x, desktop.y);
      SDL_SetWindowSize(window, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void ShowOnWindowThread(void* argument) {
  const sHostFrame& frame = *static_cast<const sHostFrame*>(argument);
  if (!MakeRenderer()) return;
  const Uint32 format = FormatOf(frame);
  if (!Texture || TextureWidth != frame.width || TextureHeight != frame.height ||
      TextureFormat != format) {
    if (Texture) SDL_DestroyTexture(Texture);
    Texture =
        SDL_CreateTexture(Renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    TextureWidth = frame.width;
    TextureHeight = frame.height;
    TextureFormat = format;
    if (!Texture) return;
  }
  if (frame.bitsPerPixel == 8) {
    uint32_t colors[256];
    for (int i = 0; i < 256; i++) {
      const uint8_t* entry = frame.palette + 4 * i;
      colors[i] = uint32_t(entry[0]) << 16 | uint32_t(entry[1]) << 8 | entry[2];
    }
    Expanded.resize(size_t(frame.width) * frame.height);
    for (int y = 0; y < frame.height; y++) {
      const uint8_t* in = frame.pixels + size_t(y) * frame.pitch;
      uint32_t* out = Expanded.data() + size_t(y) * frame.width;
      for (int x = 0; x < frame.width; x++) out[x] = colors[in[x]];
    }
    SDL_UpdateTexture(Texture, nullptr, Expanded.data(), frame.width * 4);
  } else {
    SDL_UpdateTexture(Texture, nullptr, frame.pixels, frame.pitch);
  }
  Present();
}

}  // namespace

void HostSetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
  sModeJob mode = {width, height, bitsPerPixel};
  SdlRunOnWindowThread(SwitchMode, &mode);
}

void HostShowFrame(const sHostFrame& frame) {
  sHostFrame copy = frame;
  SdlRunOnWindowThread(ShowOnWindowThread, &copy);
  // No faster than the display refreshes, even where presenting does not wait for it; a show
  // without a screen keeps the same pace.
  const int refreshRate = RefreshRate;
  const auto period = std::chrono::microseconds(1000000 / (refreshRate > 0 ? refreshRate : 60));
  const Clock::time_point now = Clock::now();
  if (NextFrameDue > now) {
    std::this_thread::sleep_until(NextFrameDue);
    NextFrameDue += period;
  } else {
    NextFrameDue = now + period;
  }
}

void SdlVideoEvent(const SDL_Event& event) {
  if (!Renderer) return;
  if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
    // The texture's contents are gone; the next frame brings new ones.
    if (event.type == SDL_RENDER_DEVICE_RESET) {
      if (Texture) SDL_DestroyTexture(Texture);
      if (Enlarged) SDL_DestroyTexture(Enlarged);
      Texture = Enlarged = nullptr;
    }
    return;
  }
  if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                        event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
    Present();
}
