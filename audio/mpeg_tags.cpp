// mpeg_tags.cpp: the Xing/Info frame and its LAME tag.
#include "audio/mpeg_tags.h"

#include <cstring>

#include "audio/mpeg_frame.h"

namespace {

uint32_t Be32(const uint8_t* b) { return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

enum : uint32_t { kHasFrames = 1, kHasBytes = 2, kHasToc = 4, kHasQuality = 8 };

// Encoders whose tag carries the delay and padding where the LAME tag has them.
bool KnownEncoder(const uint8_t* name) {
  static const char* const kKnown[] = {"LAME", "Lavf", "Lavc", "GOGO"};
  for (const char* known : kKnown)
    if (std::memcmp(name, known, 4) == 0) return true;
  return false;
}

}  // namespace

bool ReadXingTag(const uint8_t* frame, int32_t bytes, int version, int channels, int crcPresent,
                 sMpegXingTag* tag) {
  // The tag takes the place of the main data, behind the side information. lame puts it
  // where it would stand without a CRC word, even in a frame that carries one; an encoder
  // that counts the CRC word puts it 2 bytes later, so both places are tried.
  const int32_t side = MpegSideInfoBytes(version, channels);
  const auto isTag = [&](int32_t at) {
    return at + 8 <= bytes &&
           (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
  };
  int32_t at = 4 + side;
  if (!isTag(at) && !(crcPresent && isTag(at += 2))) return false;
  const uint8_t* p = frame + at;
  *tag = sMpegXingTag{};
  std::memcpy(tag->name, p, 4);
  const uint32_t flags = Be32(p + 4);
  at += 8;
  const int32_t fields = 4 * !!(flags & kHasFrames) + 4 * !!(flags & kHasBytes) +
                         100 * !!(flags & kHasToc) + 4 * !!(flags & kHasQuality);
  if (at + fields > bytes) return true;  // a tag, but cut short: nothing of it is believed
  if (flags & kHasFrames) {
    const uint32_t n = Be32(frame + at);
    if (n > 0 && n < 0x7FFFFFFF) tag->frames = int32_t(n);
    at += 4;
  }
  if (flags & kHasBytes) {
    const uint32_t n = Be32(frame + at);
    if (n > 0 && n < 0x7FFFFFFF) tag->bytes = int32_t(n);
    at += 4;
  }
  if (flags & kHasToc) {
    std::memcpy(tag->toc, frame + at, 100);
    // A table that goes backwards is no table.
    tag->hasToc = 1;
    for (int i = 1; i < 100; i++) tag->hasToc &= tag->toc[i] >= tag->toc[i - 1];
    at += 100;
  }
  if (flags & kHasQuality) at += 4;

  // The LAME tag: nine bytes of encoder name, then at 21 the delay and padding, 12 bits each.
  if (at + 24 > bytes || !KnownEncoder(frame + at)) return true;
  std::memcpy(tag->encoder, frame + at, 9);
  for (int i = 8; i >= 0 && (tag->encoder[i] == ' ' || tag->encoder[i] == 0); i--)
    tag->encoder[i] = 0;
  for (int i = 0; i < 9; i++)
    if (tag->encoder[i] && (tag->encoder[i] < 32 || tag->encoder[i] > 126)) tag->encoder[i] = '?';
  const uint8_t* d = frame + at + 21;
  tag->delay = d[0] << 4 | d[1] >> 4;
  tag->padding = (d[1] & 15) << 8 | d[2];
  return true;
}
