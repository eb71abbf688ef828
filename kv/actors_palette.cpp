// The show's palette state and the fader that writes it.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "kv/actors.h"
#include "kv/palette.h"

sColor ShowPalette[256];
bool PaletteDirty;
uint8_t LevelTable[256];

namespace {

// Brightness by palette index at program start: the two grey ramps count 0 to 15, and every
// other entry shades as white.
struct sLevelsAtStart {
  uint8_t levels[256];
  constexpr sLevelsAtStart() : levels{} {
    for (int i = 0; i < 256; i++) levels[i] = 16;
    for (int i = 0; i < 16; i++) levels[i] = levels[32 + i] = uint8_t(i);
  }
};
constexpr sLevelsAtStart kLevelsAtStart;

// Changes smaller than this are not worth a new palette.
constexpr float kFaderStep = 0.02f;

struct sLevelTableInit {
  sLevelTableInit() { std::memcpy(LevelTable, kLevelsAtStart.levels, sizeof LevelTable); }
} levelTableInit;

}  // namespace

void ResetShowPalette() {
  std::memset(ShowPalette, 0, sizeof ShowPalette);
  PaletteDirty = false;
  std::memcpy(LevelTable, kLevelsAtStart.levels, sizeof LevelTable);
}

namespace {

// Toward zero to an int, then its low byte, as the machine always converted to a byte.
uint8_t ToByte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(v)); }

float Mix(uint8_t from, float to, float amount) { return from + (to - from) * amount; }

}  // namespace

void sFaderActor::Draw(sDisplay* display, float time) {
  if (!(std::fabs(factor - applied) > kFaderStep)) return;
  const float span = last - first;
  for (int32_t i = static_cast<int32_t>(first); i < static_cast<int32_t>(last + 1); i++) {
    const float g = (float(i) - first) / span;
    sColor& out = ShowPalette[i];
    out.r = ToByte(Mix(fadeColor.r, Mix(colorA.r, colorB.r, g), factor));
    out.g = ToByte(Mix(fadeColor.g, Mix(colorA.g, colorB.g, g), factor));
    out.b = ToByte(Mix(fadeColor.b, Mix(colorA.b, colorB.b, g), factor));
    LevelTable[i] = static_cast<uint8_t>(out.r * 16 / 255);
  }
  PaletteDirty = true;
  applied = factor;
}
