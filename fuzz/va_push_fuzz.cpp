// libFuzzer target of the C interface's push mode: the input is fed in pieces whose sizes come
// from a generator seeded by its first bytes, with reads between the pieces, then its end is
// given and the rest is read (up to a budget); the output settings and the flags come from its
// last two bytes. Reads may only end as push mode allows before the end of the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/varnelle_audio.h"

namespace {

constexpr size_t kBudget = 64 * 1152;  // sample frames per pass: a few frames can stand for much

// Reads whatever is there; false once the budget is spent.
bool Take(va_decoder* d, std::vector<uint8_t>& out, int* result) {
  static uint8_t buffer[1152 * 8];
  size_t got;
  va_format f;
  for (;;) {
    *result = va_read(d, buffer, 1152, &got);
    if (*result == VA_NEW_FORMAT) continue;
    if (*result != VA_OK) return true;
    if (va_get_format(d, &f) != VA_OK) __builtin_trap();
    out.insert(out.end(), buffer, buffer + got * size_t(f.bytes_per_frame));
    if (out.size() > kBudget * 8) return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t settings = data[size - 1], flags = data[size - 2];
  const size_t n = size - 2;
  va_decoder* d = va_new();
  if (!d) return 0;
  // Half of the runs switch some of the defaults off, a bit each.
  va_set_flags(d, (flags & 0x80) ? (VA_DEFAULTS & ~unsigned(flags & 0x7F)) | VA_DROP_BAD_FRAMES
                                 : VA_DEFAULTS);
  va_set_output(d, settings & 1, (settings >> 1) % 3, (settings >> 3) & 3);
  if (settings & 0x20) va_set_gain(d, 0.5f);
  va_open_feed(d);
  uint32_t state = data[0] | data[1] << 8 | 1u << 16;
  std::vector<uint8_t> pushed;
  int result = VA_OK;
  bool more = true;
  for (size_t at = 0; at < n && more;) {
    state = state * 1103515245u + 12345u;
    const size_t piece = std::min(n - at, size_t(1 + (state >> 8) % 3000));
    if (va_feed(d, data + at, piece) != VA_OK) __builtin_trap();
    at += piece;
    more = Take(d, pushed, &result);
    if (more && result != VA_NEED_MORE && result != VA_END && result >= 0) __builtin_trap();
  }
  va_feed_end(d);
  if (more) more = Take(d, pushed, &result);
  va_info info;
  va_tags tags;
  va_get_info(d, &info);
  va_get_tags(d, &tags);
  if (va_seek(d, 0) != VA_ERR_NOT_SEEKABLE && va_seek(d, 0) != VA_ERR_NOT_OPEN &&
      va_seek(d, 0) != VA_ERR_NO_AUDIO)
    __builtin_trap();
  va_delete(d);
  (void)more;
  return 0;
}
