// What the show does with a picture's pixels before anyone sees them, so that the generator
// can store exactly the values that come out right, and the preview can show what the show
// shows. The show's faders leave the display palette like this for most of the show:
//   0 .. 16     grey ramp (index i is i x 255 / 16), also the levels of the shading and logos
//   32 .. 47    grey ramp for the remapped pictures and the sprite
//   64 .. 191   gradient from dark red (20, 5, 7) to yellow (255, 222, 0)
//   192 .. 255  grey ramp for the noise
// Entries 17 to 31 and 48 to 63 are never written by the show; no picture may rely on them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetkit/assetkit.h"
#include "tools/mkpictures/canvas.h"

// The colour the show gives a display palette entry; black for the entries it never writes.
assetkit::sColor ShowColour(int index);
bool ShowWritesEntry(int index);

// The framework's remapping of an 8-bit picture into the entries lo .. hi by the red of its
// palette entries, and the red that lands on entry lo + level.
int ScaleIndex(uint8_t red, int lo, int hi);
uint8_t BandRed(int level, int lo, int hi);

// A 256-entry grey palette (entry i is (i, i, i)).
std::vector<assetkit::sColor> GreyPalette();

// A picture that the show remaps to lo .. hi: brightness 0 .. 1 becomes hi - lo + 1 levels by
// error diffusion, stored as greys that remap exactly onto those levels.
assetkit::sBitmap BandPicture(const sCanvas& brightness, int lo, int hi);

// A logo at four times its shown size. The show turns each pixel into a darkness 0 .. 8 by the
// red of its palette entry and sums 4 x 4 blocks into grey levels, so brightness 0 .. 1 is
// stored as nine darknesses, dithered so that the block sums keep the tones in between.
assetkit::sBitmap LogoPicture(const sCanvas& brightness);

// The size at which the show draws a logo of the given file size, and back.
int LogoShownWidth(int fileWidth);
int LogoShownHeight(int fileHeight);
int LogoFileWidth(int shownWidth);
int LogoFileHeight(int shownHeight);
// One of the show's four quarter-size copies of a logo (phase 0 to 3), as grey levels
// 0 (black) .. 16 (white), LogoShownWidth x LogoShownHeight bytes.
std::vector<uint8_t> LogoPhase(const assetkit::sBitmap& logo, int phase);
