// The layer tests set a frame up by hand, without a stream to find it in: the frame reader
// lets this one helper reach its fields.
#pragma once

#include <cstring>
#include <vector>

#include "audio/mpeg_frame.h"

struct sMpegFrameReaderTest {
  // A stream of this version, layer and rate whose first frame had this mono/stereo class,
  // and a current frame of the same kind in `mode`.
  static void SetFormat(sMpegFrameReader& frames, int version, int layer, int rateIndex,
                        int modeClass, int mode) {
    frames.refVersion = frames.version = version;
    frames.refLayer = frames.layer = layer;
    frames.refRateIndex = frames.rateIndex = rateIndex;
    frames.refModeClass = modeClass;
    frames.mode = mode;
  }
  static void SetFrame(sMpegFrameReader& frames, int mode, int bitrateIndex) {
    frames.mode = mode;
    frames.bitrateIndex = bitrateIndex;
  }
  // The frame's bytes in the input buffer, the reader at bit `bitPos` of them.
  static void SetBytes(sMpegFrameReader& frames, const std::vector<uint8_t>& bytes,
                       int32_t bitPos) {
    std::memcpy(frames.inputBuffer, bytes.data(), bytes.size());
    frames.inputBitPos = bitPos;
    frames.ReadFromInput();
  }
};
