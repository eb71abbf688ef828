// The piece itself: what plays when, timed against the show.
//
//   0    - 2.0   a swell out of silence while the screen turns white
//   2.0          the hit: the first page appears
//   3.5  - 9.0   an arpeggio and the tune open up while the lines grow; a bell when they close
//   9.65 - 15.4  the groove, while the logos slide in; the tune takes up its rhythm
//   15.4 - 17.3  the build (snare roll and riser from 16.3) into the cubes
//   17.3 - 23.0  the drop: full band, the lead taking over from the tune
//   23.0 - 24.0  everything swells into the fade to white
//   24.0 - 33.3  the closing: one deep hit, then slow chords and bells, fading out
//
// Bars are 1.9125 s long (eight of them from the hit to the cubes), so the hit, the cubes, the
// fade and the closing all fall on the beat.
#pragma once

#include "tools/musicgen/mix.h"

namespace musicgen {

constexpr float kPieceSeconds = 34.0f;  // rendered; the fade ends before the show cuts it
constexpr float kFadeOutStart = 30.8f;
constexpr float kFadeOutEnd = 33.3f;

// Fills the mix; returns the master settings that go with the arrangement.
sMasterSettings ComposePiece(sMix& mix);

}  // namespace musicgen
