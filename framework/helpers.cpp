/*
 * Trims blits to their source and clip rectangle, builds and applies rotations, and compares,
 * copies and fills text and bytes. The functions do not call one another, and results go out
 * through the return value or the first argument. Byte counts are signed, and a negative one does
 * nothing.
 */
#include "framework/helpers.h"

#include <cmath>
#include <cstring>

// 100000 * 100000 / 50000 gives 200000 although the product exceeds 32 bits. c must not be 0, and
// the quotient must fit in 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}

// Worked in 64 bits so that no sum can overflow; the results are those of 32-bit arithmetic
// for every blit whose sums fit.
bool ClipBlit(sBlitRect& blit, const sRect& clip, int32_t sourceWidth, int32_t sourceHeight) {
  int64_t srcX = blit.srcX, srcY = blit.srcY, dstX = blit.dstX, dstY = blit.dstY;
  int64_t width = blit.width, height = blit.height;
  int64_t x0 = clip.x0, y0 = clip.y0, x1 = clip.x1, y1 = clip.y1;

  if (srcX + width > sourceWidth) width = sourceWidth - srcX;
  if (srcY + height > sourceHeight) height = sourceHeight - srcY;

  bool visible = !(dstX >= x1 || dstY >= y1 || dstX + width <= x0 || dstY + height <= y0 ||
                   width <= 0 || height <= 0);
  if (visible) {
    // What is cut off on the left is skipped in the source too: dstX -10, width 50 and x0 0 become
    // dstX 0, width 40 and srcX 10 higher.
    if (dstX < x0) {
      width = dstX + width - x0;
      srcX = srcX + x0 - dstX;
      dstX = x0;
    }
    if (dstY < y0) {
      height = dstY + height - y0;
      srcY = srcY + y0 - dstY;
      dstY = y0;
    }
    // Comes after the clip's left edge, which may already have raised srcX: from srcX -4 and dstX
    // -10 with x0 0 it is 6 by now, and nothing more is lost.
    if (srcX < 0) {
      width = width + srcX;
      dstX = dstX - srcX;
      srcX = 0;
    }
    if (srcY < 0) {
      height = height + srcY;
      dstY = dstY - srcY;
      srcY = 0;
    }
    // Last, because the steps above can move dstX to the right. The width may end at zero or below
    // while the result is still true.
    if (dstX + width > x1) width = x1 - dstX;
    if (dstY + height > y1) height = y1 - dstY;
  }
  blit = {static_cast<int32_t>(srcX), static_cast<int32_t>(srcY),  static_cast<int32_t>(dstX),
          static_cast<int32_t>(dstY), static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return visible;
}

// Applied by Transform, this turns by c about z first, then by b about x, then by a about y. With
// c a quarter turn and the others 0, the x axis lands on minus y.
void SetRotation(sMatrix3& m, double a, double b, double c) {
  double ca = std::cos(a), sa = std::sin(a);
  double cb = std::cos(b), sb = std::sin(b);
  double cc = std::cos(c), sc = std::sin(c);
  m.m[0] = static_cast<float>(ca * cc - sa * sb * sc);
  m.m[1] = static_cast<float>(-cb * sc);
  m.m[2] = static_cast<float>(ca * sb * sc + sa * cc);
  m.m[3] = static_cast<float>(sa * sb * cc + ca * sc);
  m.m[4] = static_cast<float>(cb * cc);
  m.m[5] = static_cast<float>(sa * sc - ca * sb * cc);
  m.m[6] = static_cast<float>(-sa * cb);
  m.m[7] = static_cast<float>(sb);
  m.m[8] = static_cast<float>(ca * cb);
}

void Transform(sVector& out, const sMatrix3& m, const sVector& v) {
  sVector result;  // out may be v itself
  result.x = m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z;
  result.y = m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z;
  result.z = m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z;
  out = result;
}

void Normalize(sVector& out, const sVector& v) {
  // For (3, 4, 0) k is 0.2 and the result (0.6, 0.8, 0).
  float k = std::sqrt(1.0f / (v.x * v.x + v.y * v.y + v.z * v.z));
  out = {k * v.x, k * v.y, k * v.z};
}

int32_t TextLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

void CopyText(char* destination, const char* source, int32_t n) {
  if (n < 0) return;
  for (int32_t i = 0; i < n; i++)
    if ((destination[i] = source[i]) == 0) return;
  destination[n] = 0;
}

int32_t CompareNoCase(const char* a, const char* b) {
  // The signed cast fixes the order on every platform: bytes from 0x80 up sort before ASCII.
  auto fold = [](char c) -> signed char {
    return static_cast<signed char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  };
  for (;; a++, b++) {
    signed char ca = fold(*a), cb = fold(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void CopyBytes(void* destination, const void* source, int32_t n) {
  // A negative n cast to size_t would become a huge count.
  if (n > 0) std::memcpy(destination, source, static_cast<size_t>(n));
}

void FillBytes(void* destination, int32_t value, int32_t n) {
  if (n > 0) std::memset(destination, value & 0xFF, static_cast<size_t>(n));
}
