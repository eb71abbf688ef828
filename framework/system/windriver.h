// sWinDriver, the display driver over DirectDraw and Direct3D, and the process-wide state that
// goes with it. The application sees it only as an sDisplay (framework/display.h).
//
//   windriver.cpp          construction with the mode plan, KindOfFormat, the destructor
//   windriver_mode.cpp     SetDisplayMode: flip chain, Z-buffer, 3D device, pointer surfaces;
//                          the lock of the back buffer (LockBack, UnlockBack)
//   windriver_frame.cpp    BeginFrame, Flip, the palette, the pointer, the clip, LockBitmap
//   windriver_draw.cpp     PutPixel, HLine, VLine, Line, FillRect, FrameRect
//   windriver_images.cpp   PrepareImages, UploadImages, FreeImages, DrawImage, DrawMono
//   windriver_bitmap.cpp   DrawBitmap: the processor blit with its conversions and the blend
//   windriver_3d.cpp       Begin3D, End3D, vertices, render mode, texture, colour, strips, fans
//
// The lock discipline: the back buffer is locked for direct pixel access and unlocked for the
// blitter. Operations that write pixels themselves call LockBack, those that use the blitter
// or flip call UnlockBack; a lock therefore lasts across consecutive software drawing and ends
// at the next blit, at Flip, and when text goes to the debugger (DebugOut).
#pragma once

#include <atomic>

#include "framework/display.h"
#include "framework/system/graphics.h"
#include "platform/pixel_formats.h"

class sWinDriver;

// The live display driver; DebugOut ends its lock before writing, on whatever thread it runs.
extern std::atomic<sWinDriver*> ActiveDisplay;
// The palette object attached to the primary surface.
extern LPDIRECTDRAWPALETTE DisplayPalette;

// The texture formats the 3D device offers, by bitmap kind.
struct sTextureFormat {
  bool offered;
  DDPIXELFORMAT format;
};
extern sTextureFormat TextureFormats[kKindCount];

// The bitmap kind of a display mode's pixel format, or -1 (after a debug line) for none. A
// screen's alpha bits are not read: 555 is k1555, 32-bit RGB k8888.
int32_t KindOfFormat(const DDPIXELFORMAT& format);
// The format has the layout of the direct-colour kind: its bits and colour masks, and its alpha
// mask too when withAlpha is set.
bool FormatHoldsKind(const DDPIXELFORMAT& format, int32_t kind, bool withAlpha);

class sWinDriver final : public sDisplay {
 public:
  static constexpr int32_t kPointerSize = 16;
  static constexpr int32_t kSaveSlots = 3;  // one saved background per buffer of the chain

  // Lists and plans the modes, registers the driver under kind 0 and becomes ActiveDisplay.
  sWinDriver();
  ~sWinDriver() override;

  void SetDisplayMode(sDisplayMode& mode) override;
  void SetPalette(const sColor* colors) override;
  void PrepareImages(const sDisplayMode& mode) override;
  void UploadImages() override;
  void Reserved(int32_t a, int32_t b) override;
  void FreeImages() override;
  void BeginFrame(sBitmap* target) override;
  void Flip() override;
  void Begin3D(const sRect* area) override;
  void End3D() override;
  void LockBitmap(sBitmap& out) override;
  void UnlockBitmap() override;
  int32_t GetBufferIndex() override;
  void SetPointer(bool visible, int32_t x, int32_t y) override;
  void SetClip(const sRect* clip) override;
  void ClearClip() override;
  void PutPixel(uint32_t value, int32_t x, int32_t y) override;
  int32_t HLine(uint32_t value, int32_t x0, int32_t x1, int32_t y) override;
  int32_t VLine(uint32_t value, int32_t x, int32_t y0, int32_t y1) override;
  void Line(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  using sDisplay::FillRect;
  int32_t FillRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  using sDisplay::FrameRect;
  void FrameRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  int32_t DrawImage(sImage& image, sBlitRect& blit) override;
  void DrawMono(sImage& image, sBlitRect& blit, uint32_t value) override;
  void DrawMonoOpaque(sImage& image, sBlitRect& blit, uint32_t foreground,
                      uint32_t background) override;
  void DrawBitmap(sBitmap& bitmap, sBlitRect& blit) override;
  sVertex* SetVertexCount(int32_t count) override;
  sVertex* GetVertices(int32_t count) override;
  void SetRenderMode(uint32_t mode) override;
  void SetTexture(sImage* image) override;
  void SetColor(int32_t r, int32_t g, int32_t b, int32_t a) override;
  void SetColor(const sColor& color) override;
  void DrawStrip(int32_t count) override;
  void DrawFan(int32_t count) override;

  // The lock of the back buffer; after LockBack, `locked` tells whether it worked.
  void LockBack();
  void UnlockBack();

  int32_t videoMemory;  // what the mode plan assumes
  LPDIRECTDRAWSURFACE primary;
  LPDIRECTDRAWSURFACE back;
  LPDIRECTDRAWSURFACE zSurface;
  DDSURFACEDESC lockDesc;  // pitch and address of the last lock of back
  bool locked;
  DDBLTFX fillFx;
  int32_t bufferIndex;  // the buffer of the chain now being drawn, 0 to backBuffers
  bool palettePending;
  sColor palette[256];
  bool pointerVisible;
  int32_t pointerX, pointerY;
  LPDIRECTDRAWSURFACE pointerSurface;
  LPDIRECTDRAWSURFACE saveSurfaces[kSaveSlots];
  sRect saveRects[kSaveSlots];
  bool saved[kSaveSlots];
  sVertex* vertices;
  int32_t vertexCount;
  sColor color;
  uint32_t texture;
  uint32_t renderMode;
  bool clipping;
  sRect clip;
  // The buffer of the chain now being drawn, counting every buffer the chain really has: the
  // saved pointer backgrounds are kept by it, since a mode with backBuffers 0 still flips two.
  int32_t saveIndex;
  // Where a bitmap handed out by a failed LockBitmap points: drawing into it is thrown away.
  uint8_t* scratch;
  int32_t scratchBytes;

 private:
  void CreatePointer();
  void ReleasePointer();
  void DrawPointer();
  void RestorePointer();
  int32_t ChainLength() const;
  int32_t ColorFill(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void UploadImage(sImage& image);
  void DrawMonoBits(sImage& image, sBlitRect& blit, bool opaque, uint32_t foreground,
                    uint32_t background);
  void Draw(D3DPRIMITIVETYPE type, int32_t count);  // DrawStrip and DrawFan
  // The clip of a processor blit: the clip rectangle when one is in force, and the screen and
  // the source always, so that no blit writes outside the one or reads outside the other.
  bool ClipProcessorBlit(sBlitRect& blit, int32_t sourceWidth, int32_t sourceHeight);
};
