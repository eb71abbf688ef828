// The demo: the script that fills the timeline and the main loop that runs it with its music.
// The units it is made of have headers of their own: kv/timeline.h, kv/actors.h, kv/cubes.h,
// kv/palette.h and kv/music.h.
#pragma once

#include "framework/helpers.h"
#include "kv/timeline.h"

// The show itself: six layers, 25 actors, their pictures (from the pack file) and their keys.
void BuildShow(sShow& show);

// The two boxes of the first page, framed from 3.5 s on and filled from 17.3 s on: the cube
// cluster grows down the left one, the noise down the right one.
inline constexpr sRect kCubesBox = {17, 113, 303, 366};
inline constexpr sRect kNoiseBox = {337, 113, 623, 366};

// The application: the mode, the show, the music, then frames until Escape, space or both
// mouse buttons; 'm' shows the profiler bars, 'r' starts the show and the music again.
void RunShow();
