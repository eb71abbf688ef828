// Small free helpers the whole framework uses: integer helpers, the rectangles and the blit
// clipper every bitmap blit goes through, the 3 x 3 matrix of the cube renderer, and a few
// text and memory helpers. None of them keeps state.
#pragma once

#include <cstdint>

// Right and bottom edges exclusive.
struct sRect {
  int32_t x0, y0, x1, y1;
};

// A copy of width x height pixels from (srcX, srcY) of a source to (dstX, dstY).
struct sBlitRect {
  int32_t srcX, srcY, dstX, dstY, width, height;
};

struct sVector {
  float x, y, z;
};

// Stored column by column: (m0, m1, m2) is the image of the x axis, (m3, m4, m5) of the y axis,
// (m6, m7, m8) of the z axis.
struct sMatrix3 {
  float m[9];
};

// ---- integers ----
inline int32_t Min(int32_t a, int32_t b) { return b < a ? b : a; }  // a when equal
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }  // b when equal
inline int32_t Sign(int32_t a) { return a > 0 ? 1 : a < 0 ? -1 : 0; }
inline int32_t Abs(int32_t a) {
  // The most negative value stays as it is, as it always did in 32-bit arithmetic.
  return a > 0 ? a : static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
// b must be a power of two.
inline int32_t RoundUp(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a) + static_cast<uint32_t>(b) - 1) &
                              ~(static_cast<uint32_t>(b) - 1));
}
// a x b in 64 bits, divided by c toward zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// ---- rectangles ----
inline bool Contains(const sRect& rect, int32_t x, int32_t y) {
  return x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
}
// Trims the blit to the source's size and to the clip rectangle. False when nothing was left
// before the trimming to the clip; a blit trimmed to nothing still returns true and copies no
// pixels.
bool ClipBlit(sBlitRect& blit, const sRect& clip, int32_t sourceWidth, int32_t sourceHeight);

// ---- 3D ----
// The rotation by the angles a, b and c (radians).
void SetRotation(sMatrix3& m, double a, double b, double c);
void Transform(sVector& out, const sMatrix3& m, const sVector& v);
// v must not be the zero vector.
void Normalize(sVector& out, const sVector& v);

// ---- text and memory ----
int32_t TextLength(const char* text);
// Copies up to and including the terminator, or n bytes and then a terminator: the destination
// must hold n + 1 bytes when the source may be n or more long. Nothing when n < 0.
void CopyText(char* destination, const char* source, int32_t n);
// 0 when equal ignoring the case of a to z, else -1 or 1 by the first differing byte.
int32_t CompareNoCase(const char* a, const char* b);
// The areas must not overlap.
void CopyBytes(void* destination, const void* source, int32_t n);
// Nothing when n <= 0; the value's low byte is used.
void FillBytes(void* destination, int32_t value, int32_t n);
