// Registered images: prepared once into a system-memory surface of the display's format, copied
// to video memory (or made a texture), blitted with DrawImage, and freed after the show. Also
// the 1-bit blits DrawMono and DrawMonoOpaque.
#include <cstring>

#include "framework/system/errors.h"
#include "framework/system/windriver.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineNoFileName = 1654;
constexpr int32_t kLineNoTextureFormat = 1674;
constexpr int32_t kLineSystemSurface = 1710;
constexpr int32_t kLineTextureSurface = 1807;
constexpr int32_t kLineVideoSurface = 1794;
constexpr int32_t kLineUpload = 1867;
constexpr int32_t kLineNotMono = 2202;
constexpr int32_t kLineMonoOpaqueBits = 2420;
constexpr int32_t kLineMonoBits = 2312;

// Describes a surface for the image in the given kind of memory. A texture names its format, 565
// whatever the display mode; for other images no format is given, so DirectDraw uses that of the
// display.
DDSURFACEDESC ImageDesc(const sImage& image, DWORD memory) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = DWORD(image.width);
  desc.dwHeight = DWORD(image.height);
  if (image.use == kImageTexture) {
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat = TextureFormats[k0565].format;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | memory;
  } else {
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
  }
  return desc;
}

}  // namespace

// Works in two passes: the first settles size and kind of every image, the second creates and
// fills the system surfaces. The surface pointers are cleared without a release, so surfaces of an
// earlier preparation must have gone through FreeImages first.
void sWinDriver::PrepareImages(const sDisplayMode& mode) {
  const int32_t count = GetImageCount();
  for (int32_t i = 0; i < count; i++) {
    sImage& image = *GetImage(i);
    // A bitmap that is already there is used as it is, and needs no file name.
    if (!image.bitmap) {
      if (!image.fileName) AssertFailed(kLineNoFileName, "system");
      image.bitmap = new sBitmap;
      image.bitmap->Load(image.fileName);
    }
    image.width = image.bitmap->width;
    image.height = image.bitmap->height;
    image.levels = 1;
    if (image.use == kImageTexture) {
      image.kind = k0565;
      if (!TextureFormats[k0565].offered) AssertFailed(kLineNoTextureFormat, "system");
    } else {
      // Taking the display's kind here lets DrawImage blit later without any conversion.
      image.kind = mode.kind;
    }
    image.systemSurface = nullptr;
    image.videoSurface = nullptr;
    image.textureHandle = 0;
  }

  for (int32_t i = 0; i < count; i++) {
    sImage& image = *GetImage(i);
    DDSURFACEDESC desc = ImageDesc(image, DDSCAPS_SYSTEMMEMORY);
    if (FAILED(DirectDraw2->CreateSurface(&desc, &image.systemSurface, nullptr)))
      AssertFailed(kLineSystemSurface, "system");

    // Points at the image's own bitmap or at a temporary conversion. The original is never
    // replaced, since the 1-bit blits read their bits from it.
    const sBitmap* source = image.bitmap;
    sBitmap* converted = nullptr;
    if (image.bitmap->kind != image.kind) {
      converted = new sBitmap;
      converted->Create(image.width, image.height, image.kind, 1);
      const sBlitRect area = {0, 0, 0, 0, image.width, image.height};
      converted->ConvertFrom(*image.bitmap, area);
      source = converted;
    }
    DDSURFACEDESC lock = {};
    lock.dwSize = sizeof(lock);
    if (image.systemSurface->Lock(nullptr, &lock, 0, nullptr) == DD_OK) {
      // The two pitches can differ, so each row copies the smaller: with 128 bytes in the surface
      // and 100 in the bitmap, 100 are copied. Each side then advances by its own pitch.
      const size_t rowBytes = size_t(Min(lock.lPitch, source->pitch[0]));
      for (int32_t y = 0; y < image.height; y++)
        std::memcpy(static_cast<uint8_t*>(lock.lpSurface) + ptrdiff_t(y) * lock.lPitch,
                    source->data[0] + ptrdiff_t(y) * source->pitch[0], rowBytes);
      image.systemSurface->Unlock(lock.lpSurface);
    }
    delete converted;
  }
}

// Needs the system surfaces from PrepareImages. It can be called again: video surfaces that exist
// are kept and only their contents are copied anew.
void sWinDriver::UploadImages() {
  const int32_t count = GetImageCount();
  for (int32_t i = 0; i < count; i++) {
    sImage& image = *GetImage(i);
    if (!image.videoSurface) {
      if (image.use == kImageTexture) {
        // DDSCAPS_ALLOCONLOAD puts off the allocation of the texture's memory until Load in
        // UploadImage.
        DDSURFACEDESC desc = ImageDesc(image, DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD);
        if (FAILED(DirectDraw2->CreateSurface(&desc, &image.videoSurface, nullptr)))
          AssertFailed(kLineTextureSurface, "system");
      } else if (image.kind != kMono) {
        DDSURFACEDESC desc = ImageDesc(image, DDSCAPS_VIDEOMEMORY);
        if (FAILED(DirectDraw2->CreateSurface(&desc, &image.videoSurface, nullptr)))
          AssertFailed(kLineVideoSurface, "system");
      }
    }
    UploadImage(image);
  }
}

// Textures are loaded through their texture interfaces, which also yields the handle that
// SetTexture uses; other images are a plain copy from system to video memory.
void sWinDriver::UploadImage(sImage& image) {
  if (image.use == kImageTexture) {
    LPDIRECT3DTEXTURE2 from = nullptr, to = nullptr;
    image.systemSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&from));
    image.videoSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&to));
    if (from && to) {
      to->Load(from);
      to->GetHandle(Device3D, &image.textureHandle);
    }
    // QueryInterface added a reference to each; the surfaces themselves stay alive through the
    // image.
    ReleaseAndClear(from);
    ReleaseAndClear(to);
    return;
  }
  if (!image.videoSurface) return;
  RECT area = {0, 0, image.width, image.height};
  if (FAILED(image.videoSurface->BltFast(0, 0, image.systemSurface, &area, 0)))
    AssertFailed(kLineUpload, "system");
}

// The image owns its bitmap, even one that was supplied before PrepareImages, so it must have been
// allocated with new. Images with a file name are loaded again at the next PrepareImages.
void sWinDriver::FreeImages() {
  const int32_t count = GetImageCount();
  for (int32_t i = 0; i < count; i++) {
    sImage& image = *GetImage(i);
    ReleaseAndClear(image.videoSurface);
    ReleaseAndClear(image.systemSurface);
    if (image.bitmap) {
      image.bitmap->Free();
      delete image.bitmap;
      image.bitmap = nullptr;
    }
  }
}

// Trims the blit in place and returns false when nothing is left. The clip rectangle may itself
// reach past the screen, so the screen test follows it in every case.
bool sWinDriver::ClipProcessorBlit(sBlitRect& blit, int32_t sourceWidth, int32_t sourceHeight) {
  if (clipping && !ClipBlit(blit, clip, sourceWidth, sourceHeight)) return false;
  const sRect screen = {0, 0, currentMode.width, currentMode.height};
  if (!ClipBlit(blit, screen, sourceWidth, sourceHeight)) return false;
  return blit.width > 0 && blit.height > 0;
}

// The blit is trimmed in place, so the caller sees the clipped values afterwards. Without a clip
// rectangle it goes to BltFast as given, and the result is returned.
int32_t sWinDriver::DrawImage(sImage& image, sBlitRect& blit) {
  if (clipping && !ClipBlit(blit, clip, image.width, image.height)) return DD_OK;
  UnlockBack();
  if (image.videoSurface) {
    if (!back) return DDERR_INVALIDOBJECT;
    RECT area = {blit.srcX, blit.srcY, blit.srcX + blit.width, blit.srcY + blit.height};
    return back->BltFast(DWORD(blit.dstX), DWORD(blit.dstY), image.videoSurface, &area,
                         DDBLTFAST_WAIT);
  }
  // Without a video surface only a 1-bit bitmap can be drawn, by the processor.
  if (!image.bitmap || image.bitmap->kind != kMono) AssertFailed(kLineNotMono, "system");
  // Set bits come out as 0xFFFF and clear bits as 0, since the blit keeps the low 16 bits.
  DrawMonoOpaque(image, blit, 0xFFFFFFFFu, 0);
  return DD_OK;
}

// Clear bits leave the screen as it is.
void sWinDriver::DrawMono(sImage& image, sBlitRect& blit, uint32_t value) {
  DrawMonoBits(image, blit, false, value, 0);
}

void sWinDriver::DrawMonoOpaque(sImage& image, sBlitRect& blit, uint32_t foreground,
                                uint32_t background) {
  DrawMonoBits(image, blit, true, foreground, background);
}

// A byte of source bits at a time; the partial bytes at either end are masked, so a source
// that starts in the middle of a byte is drawn exactly.
void sWinDriver::DrawMonoBits(sImage& image, sBlitRect& blit, bool opaque, uint32_t foreground,
                              uint32_t background) {
  if (!image.bitmap) return;
  if (!ClipProcessorBlit(blit, image.width, image.height)) return;
  // Locked only after clipping, so a blit with nothing to draw leaves the lock state alone.
  LockBack();
  if (!locked) return;
  if (currentMode.bitsPerPixel != 16)
    AssertFailed(opaque ? kLineMonoOpaqueBits : kLineMonoBits, "system");

  const uint16_t set = uint16_t(foreground), clear = uint16_t(background);
  // Both are bit positions in the source row, last included. With srcX = 3 and width = 10 they are
  // 3 and 12, so bytes 0 and 1 are read with masks 0x1F and 0xF8, five pixels from each.
  const int32_t first = blit.srcX, last = blit.srcX + blit.width - 1;
  const sBitmap& bits = *image.bitmap;
  for (int32_t j = 0; j < blit.height; j++) {
    const uint8_t* in = bits.data[0] + ptrdiff_t(blit.srcY + j) * bits.pitch[0];
    // The pitch counts bytes and dstX counts pixels, so the row is found through a byte pointer
    // before the cast.
    uint16_t* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lockDesc.lpSurface) +
                                                ptrdiff_t(blit.dstY + j) * lockDesc.lPitch) +
                    blit.dstX;
    for (int32_t byte = first >> 3; byte <= last >> 3; byte++) {
      uint8_t mask = 0xFF;
      // Both masks apply when the span lies within one byte: bits 2 to 4 give 0x3F & 0xF8 = 0x38.
      if (byte == first >> 3) mask &= uint8_t(0xFF >> (first & 7));
      if (byte == last >> 3) mask &= uint8_t(0xFF << (7 - (last & 7)));
      const uint8_t pixels = in[byte];
      // Eight transparent pixels can be passed over at once; an opaque blit still has to write the
      // background.
      if (!opaque && !(pixels & mask)) continue;
      for (int32_t bit = 0; bit < 8; bit++) {
        // The highest bit of a byte is its leftmost pixel.
        const uint8_t b = uint8_t(0x80 >> bit);
        if (!(mask & b)) continue;
        // The offset from dstX: byte 1, bit 0 with first = 3 gives 5. Bits before first would come
        // out negative, but the mask has already skipped them.
        const int32_t x = byte * 8 + bit - first;
        if (pixels & b)
          out[x] = set;
        else if (opaque)
          out[x] = clear;
      }
    }
  }
}
