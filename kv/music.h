// The show's music. It is decoded once, before the show's clock starts, into one fixed WAVE
// image in memory, and the system plays that image on its own: while the show runs no audio
// work is done. A file that decodes to less leaves silence up to the fixed length; a longer one
// is cut.
#pragma once

#include <cstdint>

constexpr int32_t kMusicHeaderBytes = 44;
constexpr int32_t kMusicPieceBytes = 4608;  // one read of the decoder
constexpr int32_t kMusicPieces = 1277;
constexpr int32_t kMusicDataBytes =
    kMusicPieceBytes * kMusicPieces;  // 5884416: 33.36 s of CD audio

// All zero until DecodeMusic has finished; never written again after that.
extern uint8_t MusicImage[kMusicHeaderBytes + kMusicDataBytes];
// 1 from StartMusic's start of the image until the next StopMusic.
extern int32_t MusicPlaying;

// Decodes the MPEG audio file into MusicImage. On failure it prints one of "Could not open input
// file", "Could not open audio mpeg" or "Could not create output stream" and leaves the image
// empty, which plays as nothing.
void DecodeMusic(const char* name);
// Called on every frame: starts the image once after a start or a StopMusic.
//
// Returns 0, always. There is nothing for a frame to act on: a file that failed to decode was
// reported by DecodeMusic and plays as silence, and the system plays the image on its own. The
// int result is the function's contract all the same, and callers compare it with 0: keep the
// result, and keep it 0; a failure to report belongs in DecodeMusic.
int32_t StartMusic();
// Stops the image; the next StartMusic plays it from its beginning.
void StopMusic();
// Puts the music back as at program start: image zero, streams closed, nothing playing. For tests.
void ResetMusic();
