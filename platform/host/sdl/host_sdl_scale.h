// How the SDL host fits the picture to a larger screen, free of SDL so that it can be tested on
// its own. A picture of old has rules and letters one pixel wide: scaled by 1.6 or 2.25 with the
// nearest pixel they come out one or two pixels thick at random. "Sharp" scaling, as emulators
// do it, enlarges by the largest whole factor with the nearest pixel and smooths only the rest
// of the way, so every pixel keeps the same width and only its edges are blended.
#pragma once

enum class eSdlScale {
  kSharp,    // whole factor by the nearest pixel, then the rest smoothed (the default)
  kInteger,  // whole factors only, black around the picture
  kNearest,  // the nearest pixel all the way (uneven at fractional factors)
};

// VARNELLE_SCALE's value: "sharp", "integer" or "nearest"; unset or empty is sharp. Sets *known
// to false (and gives sharp) for any other value.
eSdlScale SdlScaleChoice(const char* value, bool* known);

// Where a picture lands on the output and how it gets there.
struct sSdlScaleLayout {
  int prescale = 1;     // the whole factor it is first enlarged by, by the nearest pixel
  bool smooth = false;  // then filtered linearly to the rectangle below (else nearest)
  int x = 0, y = 0, width = 0, height = 0;  // the picture's rectangle on the output, centred
};

// The layout of a width x height picture on an outputWidth x outputHeight output, its aspect
// kept. Integer scaling that cannot enlarge (an output smaller than the picture) shrinks it
// smoothly to fit instead.
sSdlScaleLayout SdlScaleLayout(eSdlScale scale, int width, int height, int outputWidth,
                               int outputHeight);
