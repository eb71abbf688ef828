// Images and bitmap blits: DrawBitmap with every pair of kinds and the blend, the 1-bit blits,
// clipping and trimming, and the life of a registered image.
#include <cstdio>
#include <cstring>

#include "driver_fixture.h"

namespace {

using Blit = DriverTest;

// A bitmap of the kind whose pixel (x, y) is value(x, y).
template <typename Value>
sBitmap* MakeBitmap(int32_t kind, int32_t width, int32_t height, Value value) {
  // The values go in raw, in the pixel format of the kind: an index for kIndex8, a packed word for
  // 16 bits. The caller deletes the bitmap unless it is given to a registered image, whose bitmap
  // FreeImages releases.
  auto* bitmap = new sBitmap;
  bitmap->Create(width, height, kind, 1);
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) bitmap->SetPixel(value(x, y), x, y, 0);
  return bitmap;
}

// Runs from 1 to 250 and is never 0, so a drawn pixel differs from a cleared one. A step right
// adds 1 and a step down adds 3, so a blit off by one column or row shows: Pattern(10, 0) is 11,
// Pattern(99, 9) is 127.
uint32_t Pattern(int32_t x, int32_t y) { return uint32_t(1 + (x + 3 * y) % 250); }

TEST_F(Blit, TheClipTrimsTheRectangleAndTheCallerSeesIt) {
  StartMode(640, 480, kIndex8);
  sBitmap* bitmap = MakeBitmap(kIndex8, 100, 100, Pattern);
  ClearBack();
  driver->SetClip(nullptr);  // the whole screen
  // Source x and y, destination x and y, width, height. Ten columns lie left of the screen, so the
  // source moves to 10 and the width falls to 90; rows from 480 on are cut, which leaves 10 of
  // 100. DrawBitmap writes the trimmed values back into the rectangle.
  sBlitRect blit = {0, 0, -10, 470, 100, 100};
  driver->DrawBitmap(*bitmap, blit);
  EXPECT_EQ(blit.srcX, 10);
  EXPECT_EQ(blit.srcY, 0);
  EXPECT_EQ(blit.dstX, 0);
  EXPECT_EQ(blit.dstY, 470);
  EXPECT_EQ(blit.width, 90);
  EXPECT_EQ(blit.height, 10);
  EXPECT_EQ(BackPixel(0, 470), Pattern(10, 0));
  EXPECT_EQ(BackPixel(89, 479), Pattern(99, 9));
  // The first column to the right and the row above must still be clear, so the trimmed size is
  // really the drawn size.
  EXPECT_EQ(BackPixel(90, 470), 0u);
  EXPECT_EQ(BackPixel(0, 469), 0u);
  delete bitmap;
}

TEST_F(Blit, WithoutAClipNothingIsWrittenOutsideTheScreenOrReadOutsideTheBitmap) {
  StartMode(640, 480, k0565);
  // One non-zero value throughout, as only the number of lit pixels counts here.
  sBitmap* bitmap = MakeBitmap(k0565, 20, 20, [](int32_t, int32_t) { return 0x0F0Fu; });
  struct sCase {
    sBlitRect blit;
    int32_t lit;
  };
  // Limits on the screen and on the bitmap both shrink the rectangle. In the first row 640 - 630
  // leaves 10 columns and 480 - 475 leaves 5 rows; in the third, 20 - 15 leaves 5 columns and 20 -
  // 10 leaves 10 rows. A source starting at -5 loses its first 5 columns of 10. The last lies
  // wholly off the screen and must draw nothing without failing.
  const sCase cases[] = {
      {{0, 0, 630, 475, 20, 20}, 10 * 5},  // past the right and bottom edges
      {{0, 0, -15, -18, 20, 20}, 5 * 2},   // past the left and top edges
      {{15, 10, 0, 0, 20, 20}, 5 * 10},    // past the bitmap
      {{-5, 0, 0, 0, 10, 1}, 5},           // before the bitmap
      {{0, 0, 700, 0, 20, 20}, 0},
  };
  for (const sCase& c : cases) {
    ClearBack();
    // A copy, because DrawBitmap changes its rectangle and the table is constant.
    sBlitRect blit = c.blit;
    driver->DrawBitmap(*bitmap, blit);
    EXPECT_EQ(LitPixels().size(), size_t(c.lit)) << c.blit.dstX << "," << c.blit.dstY;
  }
  delete bitmap;
}

TEST_F(Blit, An8BitImageOn565GoesThroughItsPaletteAndBlendsByAlpha) {
  StartMode(640, 480, k0565);
  // Pixel x has index x, so the four pixels show palette entries 0 to 3 in turn.
  sBitmap* bitmap = MakeBitmap(kIndex8, 4, 1, [](int32_t x, int32_t) { return uint32_t(x); });
  *bitmap->PaletteEntry(0) = {255, 255, 255, 0};    // transparent
  *bitmap->PaletteEntry(1) = {255, 255, 255, 255};  // opaque
  *bitmap->PaletteEntry(2) = {255, 0, 0, 128};      // half red
  *bitmap->PaletteEntry(3) = {0, 0, 0, 128};        // half black
  driver->FillRect(0x0000, 0, 0, 640, 480);
  // Only the pixel under entry 3 starts white; half black over black could not be told from no
  // drawing at all.
  driver->FillRect(0xFFFF, 3, 0, 4, 1);
  sBlitRect blit = {0, 0, 0, 0, 4, 1};
  driver->DrawBitmap(*bitmap, blit);
  EXPECT_EQ(BackPixel(0, 0), 0x0000u);
  EXPECT_EQ(BackPixel(1, 0), 0xFFFFu);
  EXPECT_EQ(BackPixel(2, 0), 0x7800u);  // red field 15: 127 of 255
  // White less half of itself: 248 - 124 = 124, 252 - 126 = 126.
  EXPECT_EQ(BackPixel(3, 0), uint32_t(((124 & 0xF8) << 8) | ((126 & 0xFC) << 3) | (124 >> 3)));
  delete bitmap;
}

TEST_F(Blit, An8BitImageOn1555BlendsInFiveBitsAndKeepsTheScreensAlphaBit) {
  // The 555 mode has to be in the machine's list before StartMode asks for it.
  Machine().screenModes.push_back({640, 480, kFormat555});
  StartMode(640, 480, k1555);
  sBitmap* bitmap = MakeBitmap(kIndex8, 3, 1, [](int32_t x, int32_t) { return uint32_t(x); });
  *bitmap->PaletteEntry(0) = {255, 255, 255, 0};
  *bitmap->PaletteEntry(1) = {255, 255, 255, 255};
  *bitmap->PaletteEntry(2) = {255, 0, 0, 128};
  // Black with the top bit set. That bit must survive in the three pixels, whether the image is
  // transparent, opaque or half there.
  driver->FillRect(0x8000, 0, 0, 640, 480);
  sBlitRect blit = {0, 0, 0, 0, 3, 1};
  driver->DrawBitmap(*bitmap, blit);
  EXPECT_EQ(BackPixel(0, 0), 0x8000u);
  EXPECT_EQ(BackPixel(1, 0), 0xFFFFu);
  // Half of the full 31 is 15, in the red field at bit 10; with the kept top bit the pixel is
  // 0xBC00.
  EXPECT_EQ(BackPixel(2, 0), 0x8000u | (15u << 10));
  delete bitmap;
}

TEST_F(Blit, An8BitImageOnAn8BitScreenIsCopiedAlphaAndAll) {
  StartMode(640, 480, kIndex8);
  sBitmap* bitmap = MakeBitmap(kIndex8, 3, 2, Pattern);
  // With alpha 0 a 16-bit screen would show nothing of the image. Here the indices must arrive
  // unchanged, since the palette plays no part in the copy.
  for (int32_t i = 0; i < 256; i++) bitmap->PaletteEntry(i)->a = 0;
  sBlitRect blit = {0, 0, 5, 5, 3, 2};
  driver->DrawBitmap(*bitmap, blit);
  for (int32_t y = 0; y < 2; y++)
    for (int32_t x = 0; x < 3; x++) EXPECT_EQ(BackPixel(5 + x, 5 + y), Pattern(x, y));
  delete bitmap;
}

TEST_F(Blit, SixteenBitBitmapsMoveBetween565And1555) {
  Machine().screenModes.push_back({640, 480, kFormat555});
  struct sCase {
    int32_t screen, bitmap;
    uint32_t in, out;
  };
  // Green is the field that changes size. Going to 1555 it loses its lowest bit, 63 to 31, and the
  // top bit stays 0: 0xFFFF gives 0x7FFF. Going to 565 it is doubled, 31 to 62, so white gives
  // 0xFFDF and not 0xFFFF, and the alpha bit is dropped.
  const sCase cases[] = {
      {k0565, k0565, 0xF81F, 0xF81F}, {k1555, k0565, 0xFFFF, 0x7FFF},
      {k1555, k0565, 0x07E0, 0x03E0}, {k0565, k1555, 0xFFFF, 0xFFDF},
      {k0565, k1555, 0x7C00, 0xF800},
  };
  Start();
  for (const sCase& c : cases) {
    // The mode changes from case to case on one running driver, without a restart.
    SetMode(640, 480, c.screen);
    sBitmap* bitmap = MakeBitmap(c.bitmap, 2, 1, [&](int32_t, int32_t) { return c.in; });
    sBlitRect blit = {0, 0, 1, 1, 2, 1};
    driver->DrawBitmap(*bitmap, blit);
    // The second of the two pixels, so a conversion that handled only the first would fail.
    EXPECT_EQ(BackPixel(2, 1), c.out) << std::hex << c.in;
    delete bitmap;
  }
}

TEST_F(Blit, PairsOutsideTheTableAreAssertions) {
  struct sCase {
    int32_t screen, bitmap;
  };
  // Screen first, bitmap second. The list has a bitmap deeper than its screen, equal formats that
  // still have no blit, and a 1-bit bitmap, which has its own calls.
  const sCase cases[] = {
      {kIndex8, k0888}, {k0565, k0888}, {k8888, k8888}, {kIndex8, k0565}, {k0565, kMono}};
  for (const sCase& c : cases) {
    // Each case ends in a fatal exit, so the next one begins with a fresh start and its own mode.
    Restart();
    SetMode(640, 480, c.screen);
    sBitmap* bitmap = MakeBitmap(c.bitmap, 4, 4, [](int32_t, int32_t) { return 1u; });
    sBlitRect blit = {0, 0, 0, 0, 4, 4};
    EXPECT_EQ(RunOnWorker([&] { driver->DrawBitmap(*bitmap, blit); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 2577, file system\n");
    delete bitmap;
  }
}

// Wraps a bitmap without registering it: the driver never prepares, uploads or frees the image,
// its surfaces stay null, and the caller still deletes the bitmap. Width and height are copied by
// hand, which PrepareImages does for a registered image. The bitmap need not be 1-bit.
sImage MonoImage(sBitmap* bitmap) {
  sImage image = {};
  image.bitmap = bitmap;
  image.use = kImageBlit;
  image.width = bitmap->width;
  image.height = bitmap->height;
  return image;
}

TEST_F(Blit, MonoBlitsDrawExactlyTheSetBitsFromAnyStartingColumn) {
  StartMode(640, 480, k0565);
  // Row 0: bit 4 of the first byte (column 3) and all of the second byte (columns 8 to 15).
  sBitmap* bits = new sBitmap;
  bits->Create(24, 2, kMono, 1);
  bits->Fill(0);
  // The highest bit is the leftmost column, so 0x10, bit 4, is column 7 - 4 = 3.
  bits->data[0][0] = 0x10;
  bits->data[0][1] = 0xFF;
  sImage image = MonoImage(bits);

  ClearBack();
  sBlitRect blit = {3, 0, 100, 50, 1, 1};
  // Only set bits are written; clear ones leave the screen as it is.
  driver->DrawMono(image, blit, 0x1234);
  EXPECT_EQ(LitPixels(), (Pixels{{100, 50}}));
  EXPECT_EQ(BackPixel(100, 50), 0x1234u);

  // Columns 3 to 12 opaque: set bits in the foreground, the others in the background.
  ClearBack();
  // Starts inside one byte and ends inside the next. Offset 0 is column 3, set; offsets 1 to 4 are
  // columns 4 to 7, clear; offsets 5 to 9 are columns 8 to 12, set.
  blit = {3, 0, 0, 0, 10, 1};
  driver->DrawMonoOpaque(image, blit, 0x1111, 0x2222);
  const uint32_t expected[10] = {0x1111, 0x2222, 0x2222, 0x2222, 0x2222,
                                 0x1111, 0x1111, 0x1111, 0x1111, 0x1111};
  for (int32_t i = 0; i < 10; i++) EXPECT_EQ(BackPixel(i, 0), expected[i]) << i;
  EXPECT_EQ(BackPixel(10, 0), 0u);

  // Without a video surface, DrawImage of a 1-bit image draws it opaque in all bits and 0.
  ClearBack();
  // A background other than 0 tells a clear bit drawn as 0 from a pixel that was not touched.
  driver->FillRect(0x5555, 0, 0, 640, 480);
  // Columns 8 to 15 are set and column 16 is clear, so offset 8 becomes 0 and offset 9 lies past
  // the width.
  blit = {8, 0, 0, 0, 9, 1};
  driver->DrawImage(image, blit);
  EXPECT_EQ(BackPixel(0, 0), 0xFFFFu);
  EXPECT_EQ(BackPixel(8, 0), 0x0000u);
  EXPECT_EQ(BackPixel(9, 0), 0x5555u);
  delete bits;
}

TEST_F(Blit, MonoBlitsNeedASixteenBitScreen) {
  sBitmap* bits = new sBitmap;
  bits->Create(8, 1, kMono, 1);
  sBitmap* colour = MakeBitmap(kIndex8, 4, 4, Pattern);
  sImage mono = MonoImage(bits), notUploaded = MonoImage(colour);
  struct sCase {
    // Lambdas without captures turn into plain function pointers, so driver and images come in as
    // arguments.
    void (*draw)(sWinDriver&, sImage& mono, sImage& colour);
    const char* message;
  };
  const sCase cases[] = {
      {[](sWinDriver& d, sImage& m, sImage&) {
         sBlitRect blit = {0, 0, 0, 0, 8, 1};
         d.DrawMono(m, blit, 1);
       },
       "Fatal:Assertion in line 2312, file system\n"},
      {[](sWinDriver& d, sImage& m, sImage&) {
         sBlitRect blit = {0, 0, 0, 0, 8, 1};
         d.DrawMonoOpaque(m, blit, 1, 0);
       },
       "Fatal:Assertion in line 2420, file system\n"},
      // A blit image that was never uploaded has no video surface; only 1-bit ones draw then.
      {[](sWinDriver& d, sImage&, sImage& c) {
         sBlitRect blit = {0, 0, 0, 0, 4, 4};
         d.DrawImage(c, blit);
       },
       "Fatal:Assertion in line 2202, file system\n"},
  };
  for (const sCase& c : cases) {
    // The two bitmaps outlive the restarts because they belong to this test and were never
    // registered.
    Restart();
    SetMode(640, 480, kIndex8);
    EXPECT_EQ(RunOnWorker([&] { c.draw(*driver, mono, notUploaded); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, c.message);
  }
  delete colour;
  delete bits;
}

// A bitmap file of a 2 x 2 8-bit picture with a 4-entry palette.
void WriteBitmapFile(const char* name) {
  const uint8_t file[] = {
      'B', 'M', 'A', 'P', 8,   3,   4,   0,  // tag, depth, palette and pixels
      0,   0,   0,   255, 10,  20,  30,  255, 40, 50, 60,
      255, 70,  80,  90,  255, 2,   0,   2,   0,  2,  0,  // width, height, bytes per row
      1,   2,   3,   1,   'b', 'm', 'a', 'p'};
  // Binary mode matters: in text mode Windows would write the byte 10 in the palette as two bytes
  // and shift the rest of the file.
  FILE* out = std::fopen(name, "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file, 1, sizeof file, out);
  std::fclose(out);
}

using Images = DriverTest;

TEST_F(Images, ArePreparedUploadedDrawnAndFreed) {
  StartMode(640, 480, kIndex8);
  char fileName[] = "display_test_picture.scl";
  WriteBitmapFile(fileName);
  // Has a file name and no bitmap; PrepareImages has to load the picture and fill in its size.
  sImage fromFile = {};
  fromFile.fileName = fileName;
  fromFile.use = kImageBlit;
  sImage given = {};
  given.bitmap = MakeBitmap(kIndex8, 30, 10, Pattern);
  given.use = kImageBlit;
  sImage converted = {};  // 565 pixels for an 8-bit screen: converted on the way
  converted.bitmap = MakeBitmap(k0565, 4, 4, [](int32_t, int32_t) { return 0xFFFFu; });
  converted.use = kImageBlit;
  for (sImage* image : {&fromFile, &given, &converted}) driver->AddImage(image);

  // Preparing makes the bitmap and the system memory surface; the video surface comes only with
  // UploadImages. The checks on both sides of the upload pin that split.
  driver->PrepareImages(driver->currentMode);
  ASSERT_NE(fromFile.bitmap, nullptr);
  EXPECT_EQ(fromFile.width, 2);
  EXPECT_EQ(given.kind, kIndex8);
  EXPECT_EQ(given.levels, 1);
  EXPECT_NE(given.systemSurface, nullptr);
  EXPECT_EQ(given.videoSurface, nullptr);
  driver->UploadImages();
  ASSERT_NE(given.videoSurface, nullptr);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  given.videoSurface->GetSurfaceDesc(&desc);
  EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);

  ClearBack();
  // A part from the middle of the image: the first pixel is Pattern(5, 2) = 12 and the last, 9
  // columns and 4 rows on, is Pattern(14, 6) = 33.
  sBlitRect blit = {5, 2, 100, 100, 10, 5};
  EXPECT_EQ(driver->DrawImage(given, blit), DD_OK);
  EXPECT_EQ(BackPixel(100, 100), Pattern(5, 2));
  EXPECT_EQ(BackPixel(109, 104), Pattern(14, 6));
  EXPECT_EQ(BackPixel(110, 104), 0u);
  blit = {0, 0, 0, 0, 2, 2};
  driver->DrawImage(fromFile, blit);
  // The file's indices arrive as they are: 1, 2 in the first row and 3, 1 in the second.
  EXPECT_EQ(BackPixel(1, 0), 2u);
  EXPECT_EQ(BackPixel(0, 1), 3u);
  blit = {0, 0, 0, 0, 1, 1};
  driver->DrawImage(converted, blit);
  EXPECT_EQ(BackPixel(0, 0), 248u);  // 565 white, (248, 252, 248), is nearest grey 248

  // The clip applies to the blitter too.
  ClearBack();
  // The right edge is outside the clip, so columns 100 to 102 remain: 3 by 10 rows, 30 pixels. The
  // caller's rectangle is trimmed here just as with DrawBitmap.
  const sRect clip = {0, 0, 103, 480};
  driver->SetClip(&clip);
  blit = {0, 0, 100, 0, 30, 10};
  driver->DrawImage(given, blit);
  EXPECT_EQ(blit.width, 3);
  EXPECT_EQ(LitPixels().size(), 30u);
  driver->ClearClip();

  driver->FreeImages();
  // Freeing releases bitmaps and surfaces, those the test handed over included, but the images
  // stay registered.
  EXPECT_EQ(driver->GetImageCount(), 3);
  for (sImage* image : {&fromFile, &given, &converted}) {
    EXPECT_EQ(image->bitmap, nullptr);
    EXPECT_EQ(image->systemSurface, nullptr);
    EXPECT_EQ(image->videoSurface, nullptr);
  }
  EXPECT_EQ(DirectDrawCensus().offscreen, 4);  // the pointer's surfaces only
  std::remove(fileName);
}

TEST_F(Images, Failures) {
  struct sCase {
    int32_t use;
    bool bitmap;
    uint32_t refusedCaps;
    bool upload;
    const char* message;
  };
  // The first has neither bitmap nor file name. The second is a texture in a mode that was not
  // asked for Direct3D. The third fails on its system memory surface while preparing, and the last
  // on its video memory surface while uploading.
  const sCase cases[] = {
      {kImageBlit, false, 0, false, "Fatal:Assertion in line 1654, file system\n"},
      {kImageTexture, true, 0, false, "Fatal:Assertion in line 1674, file system\n"},
      {kImageBlit, true, DDSCAPS_SYSTEMMEMORY, false,
       "Fatal:Assertion in line 1710, file system\n"},
      {kImageBlit, true, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, true,
       "Fatal:Assertion in line 1794, file system\n"},
  };
  for (const sCase& c : cases) {
    Restart();
    SetMode(640, 480, k0565);
    sImage image = {};
    image.use = c.use;
    if (c.bitmap) image.bitmap = MakeBitmap(k0565, 4, 4, [](int32_t, int32_t) { return 1u; });
    driver->AddImage(&image);
    // Set only after SetMode, so that the mode's own surfaces can still be made.
    Machine().refusedSurfaceCaps = c.refusedCaps;
    // For the upload case preparing must succeed in spite of the refusal, as its surface is in
    // system memory. It runs outside the worker, so the fatal exit can only come from
    // UploadImages.
    if (c.upload) driver->PrepareImages(driver->currentMode);
    EXPECT_EQ(RunOnWorker([&] {
                if (c.upload)
                  driver->UploadImages();
                else
                  driver->PrepareImages(driver->currentMode);
              }),
              kFatalExitCode);
    EXPECT_STREQ(PendingMessage, c.message);
    // Lifted again, or the next case could not make the surfaces for its mode.
    Machine().refusedSurfaceCaps = 0;
    driver->FreeImages();
    // The image is a local of this loop, so it has to leave the driver's list before it goes out
    // of scope. FreeImages alone would keep it registered.
    driver->RemoveImage(&image);
  }
}

TEST_F(Images, TexturesBecome565TexturesWithAHandle) {
  Start();
  // Direct3D without a Z-buffer: textures need the device but no depth.
  SetMode(640, 480, k0565, 2, false, true);
  sImage texture = {};
  texture.use = kImageTexture;
  texture.bitmap = MakeBitmap(kIndex8, 8, 8, Pattern);
  driver->AddImage(&texture);
  driver->PrepareImages(driver->currentMode);
  // The 8-bit source is converted while preparing, before any upload.
  EXPECT_EQ(texture.kind, k0565);
  driver->UploadImages();
  ASSERT_NE(texture.videoSurface, nullptr);
  EXPECT_NE(texture.textureHandle, 0u);
  // One image accounts for two texture surfaces, and FreeImages must release both.
  EXPECT_EQ(DirectDrawCensus().textures, 2);
  driver->FreeImages();
  EXPECT_EQ(DirectDrawCensus().textures, 0);
}

}  // namespace
