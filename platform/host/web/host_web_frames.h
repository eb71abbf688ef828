// The web host's picture and sound conversions, free of the browser so that they can be tested
// on their own: a shown frame to the RGBA pixels a canvas takes, and a voice's PCM to the float
// stereo frames the page plays, at the page's rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/host_audio_queue.h"

// Writes the frame as width x height pixels of red, green, blue and alpha bytes (alpha 255), rows
// packed: 8-bit frames through their palette, the others through their colour masks, each
// channel scaled to 8 bits so that full scale stays full scale.
void WebFrameToRgba(const sHostFrame& frame, uint32_t* out);

// One voice as the mixer sees it: its queue and where it stands between two of its frames.
struct sWebVoice {
  explicit sWebVoice(const sHostAudioFormat& voiceFormat);

  // Adds `frames` float stereo frames at `rate` frames per second into out, from the queue,
  // interpolating linearly between the voice's frames; takes what that uses from the queue, with
  // its done calls. A queue that runs dry plays silence and takes nothing more.
  void MixInto(float* out, int32_t frames, int32_t rate);

  sHostAudioFormat format;
  int32_t frameBytes;
  sHostVoiceQueue queue;

 private:
  double phase = 1;  // position past `last`, in voice frames
  float last[2] = {}, next[2] = {};
  std::vector<float> input;  // the voice frames of one block, as float stereo
  uint8_t partial[4] = {};   // a frame split between two chunks
  int32_t partialBytes = 0;
};
