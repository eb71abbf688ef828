// The display: sDisplay is the one interface through which the application sets a screen mode,
// registers its images, draws and shows a frame. The application finds it with
// GetDriver(kDriverDisplay, -1) and never names the concrete driver (sWinDriver, the DirectDraw
// and Direct3D driver in framework/system/windriver.h).
//
//   sDisplayMode   a screen mode: as offered (GetModeInfo) or as asked for (FindMode,
//                  SetDisplayMode)
//   sImage         a picture registered with the display: prepared into the display's pixel
//                  format once, then blitted (use 1) or used as a texture (use 2)
//   sVertex        a screen-space vertex of the 3D operations
//   KindDistance   the cost of showing one bitmap kind on a mode of another, for FindMode
//
// A frame: BeginFrame(nullptr); drawing through LockBitmap/UnlockBitmap, DrawBitmap, DrawImage,
// FillRect, HLine, VLine, ...; Flip. Before the first frame: FindMode, SetDisplayMode, AddImage
// for each image, PrepareImages with the mode, UploadImages; after the last, FreeImages.
// Coordinates are pixels of the back buffer, x to the right and y downwards; right and bottom
// edges are exclusive unless an operation says otherwise. A pixel value is a value in the kind
// of the current mode (ColorToIndex makes one).
#pragma once

#include <cstdint>

#include "framework/bitmap.h"
#include "framework/helpers.h"
#include "framework/system/registry.h"

struct IDirectDrawSurface;

struct sDisplayMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;  // KindBits of kind
  int32_t kind;
  int32_t refreshRate;    // Hz; 0 is the adapter's default
  int32_t backBuffers;    // wanted (request) or possible (mode list): 0 to 2
  int32_t backBuffers3D;  // back buffers that fit beside a Z-buffer (mode list)
  int32_t memoryLeft;     // video memory left once the planned surfaces are placed; in a request
                          // the least wanted
  bool zBuffer;           // a Z-buffer fits (mode list) or is wanted (request)
  bool direct3D;          // Direct3D is there (mode list) or wanted (request)

  // width x height of kind, two back buffers, nothing else; the demo asks for
  // Init(640, 480, kIndex8).
  void Init(int32_t width, int32_t height, int32_t kind);
};
static_assert(sizeof(sDisplayMode) == 36);

struct sImage {
  // Set by the caller.
  sBitmap* bitmap;  // null: PrepareImages loads it from fileName
  const char* fileName;
  int32_t callerTag;    // not read by the display
  int32_t use;          // 1: blit image (DrawImage); 2: texture (SetTexture)
  uint8_t callerFlagA;  // not read by the display
  uint8_t callerFlagB;
  // Filled by PrepareImages and UploadImages.
  int32_t width, height;
  int32_t levels;
  int32_t kind;  // of the surfaces: the mode's kind for a blit image, k0565 for a texture
  IDirectDrawSurface* systemSurface;
  IDirectDrawSurface* videoSurface;  // or the texture
  uint32_t textureHandle;
};

enum : int32_t { kImageBlit = 1, kImageTexture = 2 };

// A transformed and lit vertex, laid out as Direct3D wants it. The display writes only color.
struct sVertex {
  float x, y, z, rhw;
  uint32_t color;  // alpha in the top byte, then red, green, blue
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(sVertex) == 32);

// The render mode word of SetRenderMode: one value of each field, or'ed together. A field value
// not named here leaves that part of the device as it was.
enum : uint32_t {
  // Shading: odd values blend the vertex colours across a triangle (Gouraud); kShadeFlat paints
  // it in the SetColor colour. From 2 on the texture is drawn, alone (decal, even values) or
  // times the vertex colours (modulate, odd values); from 4 on it is filtered rather than taken
  // at the nearest texel.
  kShadeFlat = 0x000,
  kShadeGouraud = 0x001,
  kShadeDecal = 0x002,
  kShadeModulate = 0x003,
  kShadeDecalFiltered = 0x004,
  kShadeModulateFiltered = 0x005,
  kShadingMask = 0x00F,
  // Depth: 0x010 tests greater-or-equal (nearer is larger), 0x020 writes.
  kDepthOff = 0x000,
  kDepthTest = 0x010,
  kDepthWrite = 0x020,  // without the test: every pixel is drawn
  kDepthTestWrite = 0x030,
  kDepthMask = 0x0F0,
  // Blending with the back buffer.
  kBlendOpaque = 0x000,
  kBlendAlpha = 0x100,  // by the source alpha
  kBlendAdd = 0x200,
  kBlendMask = 0xF00,
};

// [requested kind][mode kind]
extern const uint8_t KindDistance[kKindCount][kKindCount];

class sDisplay : public sDriver {
 public:
  static constexpr int32_t kMaxImages = 256;

  sDisplay();
  ~sDisplay() override;

  // Slots 1 to 48, in this order.
  virtual int32_t GetKind();
  virtual int32_t GetModeCount();
  virtual sDisplayMode* GetModeInfo(int32_t index);  // no range check
  // The closest offered mode to the request, written back into it; false when none qualifies.
  virtual bool FindMode(sDisplayMode& request);
  virtual void SetDisplayMode(sDisplayMode& mode) = 0;
  virtual void GetMode(sDisplayMode& out);
  virtual void SetPalette(const sColor* colors) = 0;  // 256 entries
  virtual int32_t AddImage(sImage* image);            // the new image count
  virtual void RemoveImage(sImage* image);
  virtual int32_t GetImageCount();
  virtual sImage* GetImage(int32_t index);
  virtual void PrepareImages(const sDisplayMode& mode) = 0;
  virtual void UploadImages() = 0;
  // Slot 14 only holds its place: it takes two values and the DirectDraw driver does nothing
  // with them. Taking it out would move FreeImages and every slot after it, and the slot order
  // is the interface a display driver is built against. It stays, with the same arguments.
  virtual void Reserved(int32_t a, int32_t b) = 0;
  virtual void FreeImages() = 0;
  virtual uint32_t ColorToIndex(const sColor& color);
  virtual uint32_t ColorToIndex(int32_t r, int32_t g, int32_t b, int32_t a);
  virtual void IndexToColor(uint32_t value, sColor& out);
  virtual void BeginFrame(sBitmap* target) = 0;  // target must be null: the screen
  virtual void Flip() = 0;
  virtual void Begin3D(const sRect* area) = 0;  // null: the whole screen
  virtual void End3D() = 0;
  virtual void LockBitmap(sBitmap& out) = 0;
  virtual void UnlockBitmap() = 0;
  virtual int32_t GetBufferIndex() = 0;
  virtual void SetPointer(bool visible, int32_t x, int32_t y) = 0;
  virtual void SetClip(const sRect* clip) = 0;  // null: the whole screen
  virtual void ClearClip() = 0;
  virtual void PutPixel(uint32_t value, int32_t x, int32_t y) = 0;
  virtual int32_t HLine(uint32_t value, int32_t x0, int32_t x1, int32_t y) = 0;  // x1 inclusive
  virtual int32_t VLine(uint32_t value, int32_t x, int32_t y0, int32_t y1) = 0;  // y1 inclusive
  virtual void Line(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual int32_t FillRect(uint32_t value, const sRect& rect);
  virtual int32_t FillRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual void FrameRect(uint32_t value, const sRect& rect);
  virtual void FrameRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual int32_t DrawImage(sImage& image, sBlitRect& blit) = 0;
  virtual void DrawMono(sImage& image, sBlitRect& blit, uint32_t value) = 0;
  virtual void DrawMonoOpaque(sImage& image, sBlitRect& blit, uint32_t foreground,
                              uint32_t background) = 0;
  virtual void DrawBitmap(sBitmap& bitmap, sBlitRect& blit) = 0;
  virtual sVertex* SetVertexCount(int32_t count) = 0;
  virtual sVertex* GetVertices(int32_t count) = 0;
  virtual void SetRenderMode(uint32_t mode) = 0;  // kShade* | kDepth* | kBlend*
  virtual void SetTexture(sImage* image) = 0;
  virtual void SetColor(int32_t r, int32_t g, int32_t b, int32_t a) = 0;
  virtual void SetColor(const sColor& color) = 0;
  virtual void DrawStrip(int32_t count) = 0;
  virtual void DrawFan(int32_t count) = 0;

  sDisplayMode* modes;  // filled and owned by the concrete driver
  sDisplayMode currentMode;
  int32_t modeCount;
  int32_t kind;  // of the current mode
  sImage* images[kMaxImages];
  int32_t imageCount;
};
