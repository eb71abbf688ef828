// The web host's picture and sound conversions (see host_web_frames.h).
#include "platform/host/web/host_web_frames.h"

#include <bit>

namespace {

// One channel of a direct-colour pixel, scaled to 8 bits.
struct sChannel {
  int shift = 0, bits = 0;
  explicit sChannel(uint32_t mask) {
    // An absent channel keeps bits at 0, which Of tests before it shifts; countr_zero of 0 would
    // give 32, too far to shift a 32-bit pixel.
    if (!mask) return;
    shift = std::countr_zero(mask);
    bits = std::popcount(mask);
  }
  uint32_t Of(uint32_t pixel) const {
    if (bits == 0) return 0;
    // Shifting 1u by 32 is undefined, so a mask of all 32 bits gets its own case.
    const uint32_t value = (pixel >> shift) & (bits >= 32 ? ~0u : (1u << bits) - 1);
    if (bits >= 8) return value >> (bits - 8);
    // The top bits repeated downwards: 5 bits 11111 become 11111111.
    uint32_t out = 0;
    int have = 0;
    // For 5 bits the loop runs twice and have ends at 10: 10000 becomes 1000010000, and dropping
    // the 2 surplus low bits leaves 10000100, or 132.
    for (; have < 8; have += bits) out = out << bits | value;
    return out >> (have - 8);
  }
};

// 8-bit samples are unsigned with silence at 128, 16-bit ones signed and low byte first; both land
// in -1 up to just below 1.
float SampleOf(const uint8_t* bytes, int32_t bits) {
  if (bits == 8) return (int32_t(bytes[0]) - 128) * (1.0f / 128);
  return float(int16_t(bytes[0] | bytes[1] << 8)) * (1.0f / 32768);
}

}  // namespace

void WebFrameToRgba(const sHostFrame& frame, uint32_t* out) {
  const int width = frame.width, height = frame.height;
  // Memory order red, green, blue, alpha is this value on a little-endian machine.
  auto rgba = [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; };
  if (frame.bitsPerPixel == 8) {
    uint32_t colors[256];
    // Palette entries are 4 bytes apart, and the fourth byte is ignored.
    for (int i = 0; i < 256; i++) {
      const uint8_t* entry = frame.palette + 4 * i;
      colors[i] = rgba(entry[0], entry[1], entry[2]);
    }
    for (int y = 0; y < height; y++, out += width) {
      // Input rows are pitch bytes apart, while out moves on by exactly width pixels.
      const uint8_t* in = frame.pixels + size_t(y) * frame.pitch;
      for (int x = 0; x < width; x++) out[x] = colors[in[x]];
    }
    return;
  }
  const sChannel red(frame.redMask), green(frame.greenMask), blue(frame.blueMask);
  const int bytes = frame.bitsPerPixel / 8;
  for (int y = 0; y < height; y++, out += width) {
    const uint8_t* in = frame.pixels + size_t(y) * frame.pitch;
    for (int x = 0; x < width; x++, in += bytes) {
      uint32_t pixel = 0;
      // Built byte by byte, low byte first, so 3-byte pixels work and no read needs alignment.
      for (int i = 0; i < bytes; i++) pixel |= uint32_t(in[i]) << (8 * i);
      out[x] = rgba(red.Of(pixel), green.Of(pixel), blue.Of(pixel));
    }
  }
}

sWebVoice::sWebVoice(const sHostAudioFormat& voiceFormat)
    : format(voiceFormat), frameBytes(voiceFormat.channels * voiceFormat.bits / 8) {}

void sWebVoice::MixInto(float* out, int32_t frames, int32_t rate) {
  if (frames <= 0) return;
  const double step = double(format.rate) / rate;
  // The voice frames this block moves onto: one each time the position passes a whole frame.
  const auto wanted = int32_t(phase + (frames - 1) * step);
  input.assign(size_t(wanted) * 2, 0.0f);
  const int32_t bytes = format.bits / 8;
  int32_t got = 0;
  // Bytes of a split frame held over from the last block count towards this one's need, so they
  // are not requested again.
  queue.Take(int64_t(wanted) * frameBytes - partialBytes, [&](const uint8_t* piece, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
      partial[partialBytes++] = piece[i];
      if (partialBytes < frameBytes) continue;
      partialBytes = 0;
      float* frame = &input[size_t(got++) * 2];
      frame[0] = SampleOf(partial, format.bits);
      frame[1] = format.channels == 2 ? SampleOf(partial + bytes, format.bits) : frame[0];
    }
  });
  int32_t used = 0;
  for (int32_t i = 0; i < frames; i++) {
    // With a step above 1 this can pass several voice frames for one output frame.
    for (; phase >= 1; phase -= 1) {
      last[0] = next[0];
      last[1] = next[1];
      // Past the frames received, next becomes 0, so the sound ramps down to silence over one
      // voice frame instead of repeating old samples.
      const bool have = used < got;
      next[0] = have ? input[size_t(used) * 2] : 0.0f;
      next[1] = have ? input[size_t(used) * 2 + 1] : 0.0f;
      used += have;
    }
    const auto t = float(phase);
    out[2 * i] += last[0] + (next[0] - last[0]) * t;
    out[2 * i + 1] += last[1] + (next[1] - last[1]) * t;
    phase += step;
  }
}
