// mpeg_tags.h: the Xing/Info frame that encoders put first in a Layer III stream, and the LAME
// tag inside it: the stream's frame and byte counts, a table of contents for seeking, and the
// encoder delay and padding around the audio.
#pragma once

#include <cstdint>

struct sMpegXingTag {
  char name[5] = {};    // "Xing" (variable bitrate) or "Info" (constant); empty: no tag
  int32_t frames = -1;  // audio frames behind the tag frame; -1 when not given
  int32_t bytes = -1;   // bytes of the stream, the tag frame included; -1 when not given
  int32_t hasToc = 0;
  uint8_t toc[100] = {};  // toc[i] x bytes / 256 is where i percent of the playing time starts
  char encoder[10] = {};  // the LAME tag's encoder, such as "LAME3.100"; empty: no LAME tag
  int32_t delay = -1;     // samples the encoder put before the audio; -1 without a LAME tag
  int32_t padding = -1;   // samples it put after the audio
};

// Reads the tag of a Layer III frame of `bytes` bytes at `frame` (its header first), of the given
// version (0 MPEG-1) and channel count. False when the frame is no tag frame.
bool ReadXingTag(const uint8_t* frame, int32_t bytes, int version, int channels, int crcPresent,
                 sMpegXingTag* tag);
