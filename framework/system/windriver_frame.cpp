// The frame cycle: BeginFrame and Flip with the palette and the software pointer, the clip
// rectangle, and the back buffer handed out as a bitmap.
#include <cstring>

#include "framework/system/errors.h"
#include "framework/system/windriver.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineTarget = 1355;
constexpr int32_t kLineNoPrimary = 1362;

}  // namespace

void sWinDriver::BeginFrame(sBitmap* target) {
  if (target) AssertFailed(kLineTarget, "system");  // only the screen can be drawn to
  clipping = false;
  RestorePointer();
}

void sWinDriver::Flip() {
  if (!primary) AssertFailed(kLineNoPrimary, "system");
  UnlockBack();
  DrawPointer();
  primary->Flip(nullptr, DDFLIP_WAIT);

  // A palette object holds its colours for good: every change makes a new one. It shows with
  // the frame just flipped.
  if (palettePending && currentMode.kind == kIndex8) {
    PALETTEENTRY entries[256];
    for (int32_t i = 0; i < 256; i++) entries[i] = {palette[i].r, palette[i].g, palette[i].b, 0};
    if (DisplayPalette) DisplayPalette->Release();
    DisplayPalette = nullptr;
    if (SUCCEEDED(DirectDraw2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries,
                                             &DisplayPalette, nullptr)))
      primary->SetPalette(DisplayPalette);
    palettePending = false;
  }

  bufferIndex = (bufferIndex + 1) % (currentMode.backBuffers + 1);
  saveIndex = (saveIndex + 1) % ChainLength();

  // The lock waits until the new back buffer is off the screen: the frame rate follows the
  // display's refresh.
  LockBack();
  if (!locked) return;
  UnlockBack();
}

int32_t sWinDriver::ChainLength() const {
  return (currentMode.backBuffers > 0 ? currentMode.backBuffers : 1) + 1;
}

void sWinDriver::SetPalette(const sColor* colors) {
  std::memcpy(palette, colors, sizeof palette);
  palettePending = true;
}

int32_t sWinDriver::GetBufferIndex() { return bufferIndex; }

void sWinDriver::SetPointer(bool visible, int32_t x, int32_t y) {
  pointerVisible = visible;
  pointerX = x;
  pointerY = y;
}

void sWinDriver::DrawPointer() {
  if (!pointerVisible || !pointerSurface) return;
  const int32_t i = saveIndex;
  sRect& area = saveRects[i];
  area = {pointerX, pointerY, Min(pointerX + kPointerSize, currentMode.width),
          Min(pointerY + kPointerSize, currentMode.height)};
  if (area.x1 <= area.x0 || area.y1 <= area.y0) return;
  RECT under = {area.x0, area.y0, area.x1, area.y1};
  saveSurfaces[i]->BltFast(0, 0, back, &under, DDBLTFAST_WAIT);
  RECT image = {0, 0, area.x1 - area.x0, area.y1 - area.y0};
  back->BltFast(DWORD(area.x0), DWORD(area.y0), pointerSurface, &image,
                DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
  saved[i] = true;
}

// Takes the pointer out of the buffer it was drawn into, now that this buffer comes round again.
void sWinDriver::RestorePointer() {
  const int32_t i = saveIndex;
  if (!saved[i]) return;
  UnlockBack();
  const sRect& area = saveRects[i];
  RECT image = {0, 0, area.x1 - area.x0, area.y1 - area.y0};
  back->BltFast(DWORD(area.x0), DWORD(area.y0), saveSurfaces[i], &image, DDBLTFAST_WAIT);
  saved[i] = false;
}

void sWinDriver::SetClip(const sRect* rect) {
  clipping = true;
  clip = rect ? *rect : sRect{0, 0, currentMode.width, currentMode.height};
}

void sWinDriver::ClearClip() { clipping = false; }

// When the lock fails the bitmap describes a scratch buffer of the screen's size instead of
// whatever the last lock left behind, so a caller that draws anyway draws into nothing.
void sWinDriver::LockBitmap(sBitmap& out) {
  LockBack();
  out.Wrap(currentMode.width, currentMode.height, currentMode.kind, currentMode.bitsPerPixel, 1);
  if (locked) {
    out.SetLevel(lockDesc.lPitch, lockDesc.lpSurface, 0);
  } else {
    const int32_t pitch = (currentMode.width * currentMode.bitsPerPixel + 7) / 8;
    const int32_t bytes = pitch * currentMode.height;
    if (bytes > scratchBytes) {
      delete[] scratch;
      scratch = new uint8_t[size_t(bytes)];
      scratchBytes = bytes;
    }
    out.SetLevel(pitch, scratch, 0);
  }
  out.SetPalette(256, palette);
}

void sWinDriver::UnlockBitmap() { UnlockBack(); }

void sWinDriver::Reserved(int32_t a, int32_t b) {}
