// The cube cluster: 31 environment-mapped cubes turning in a rectangle of the 8-bit screen,
// transformed, culled, sorted and filled in software.
#include "kv/cubes.h"

#include <cstddef>
#include <utility>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "framework/helpers.h"
#include "framework/system/errors.h"
#include "kv/palette.h"

sBitmap EnvTexture;

namespace {

constexpr const char* kEnvironmentName = "kv/k19_env.scl";
constexpr int32_t kEnvironmentSize = 256;  // the mapper wraps u and v at 256 texels
constexpr const char* kWrongEnvironment = "Environment picture must be 256 x 256";

constexpr int32_t kRings = 5;
constexpr int32_t kCubesPerRing = 6;
constexpr float kRingShrink = 0.7f;
constexpr float kRingLag = 200;  // ms each ring turns behind the one inside it
constexpr float kCameraDistance = 10;
constexpr float kFocal = 250;
constexpr float kDepthScale = 100;
// At e ms of its ring's time a cube has turned e * kTurnX radians about x, e / kMsPerRadianY
// about y and e / kMsPerRadianZ about z.
constexpr double kTurnX = 0.001;
constexpr float kMsPerRadianY = 1230, kMsPerRadianZ = 1060;
// How far, in texels, the face normal and a corner's normal move the environment on a face.
constexpr int32_t kFaceReach = 128;
constexpr int32_t kCornerReach = 80;

constexpr int32_t kCorners = sCubeActor::kCubeCorners;
constexpr int32_t kCubeTriangles = sCubeActor::kCubeTriangles;

// Twelve triangles, two per face, with the face normals in the same order.
constexpr int32_t kTriangles[kCubeTriangles][3] = {{0, 2, 3}, {3, 1, 0}, {5, 7, 6}, {6, 4, 5},
                                                   {4, 6, 2}, {2, 0, 4}, {1, 3, 7}, {7, 5, 1},
                                                   {4, 0, 1}, {1, 5, 4}, {2, 6, 7}, {7, 3, 2}};
constexpr sVector kFaceNormals[kCubeTriangles] = {{0, 0, -1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1},
                                                  {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0},
                                                  {0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}};

// Vertex i of the cube: x, y and z are -1 or +1 by bits 0, 1 and 2.
constexpr sVector CubeCorner(int32_t i) {
  return {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
}

inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }
// Fixed point of a possibly negative value, shifted as the 32-bit registers shifted it.
inline int32_t Shl(int32_t v, int32_t bits) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << bits);
}

void LoadEnvironment() {
  EnvTexture.Load(kEnvironmentName);
  EnvTexture.ScaleIndices(kEnvironmentLo, kEnvironmentHi);
  // The mapper reads 256 rows of 256 bytes and nothing else.
  if (EnvTexture.width != kEnvironmentSize || EnvTexture.height != kEnvironmentSize ||
      EnvTexture.pitch[0] != kEnvironmentSize) {
    EnvTexture.Free();
    Fatal(kWrongEnvironment);
  }
}

// The locked screen and the viewport on it. Coordinates of the filler are the viewport's.
struct sView {
  uint8_t* pixels;
  int32_t pitch;
  int32_t left, top, width, height;
  int32_t screenWidth, screenHeight;
};

struct sPoint {
  float x, y;
  int32_t u, v;
};

// One row of a polygon: from column `from` to before `to`, the texture coordinates (8.8) at
// `from` and their steps per column. Rows outside the viewport are never drawn, nor is its last
// column; what lies off the screen is left out too.
void FillSpan(const sView& view, int32_t y, int32_t xL, int32_t xS, int32_t uL, int32_t vL,
              int32_t dudx, int32_t dvdx) {
  int32_t from, to, u, v, direction;
  if (xS > xL) {
    from = xL >> 16;
    to = xS >> 16;
    u = uL;
    v = vL;
    direction = 1;
  } else {
    // The long edge is on the right: start from the coordinates it has there, run back.
    from = xS >> 16;
    to = xL >> 16;
    u = uL + dudx * (to - from - 1);
    v = vL + dvdx * (to - from - 1);
    direction = -1;
  }
  const int32_t firstColumn = Max(0, -view.left);
  if (from < firstColumn) {
    const int32_t skipped = firstColumn - from;
    u += direction * skipped * dudx;
    v += direction * skipped * dvdx;
    from = firstColumn;
  }
  to = Min(to, Min(view.width - 1, view.screenWidth - view.left));
  if (from >= to) return;

  // u in the top half and v in the bottom half of one word: one add steps both, and a carry
  // out of v runs into u as it always did.
  uint32_t acc = static_cast<uint32_t>(u) << 16 | (static_cast<uint32_t>(v) & 0xFFFF);
  const uint32_t step = static_cast<uint32_t>(dudx) << 16 | (static_cast<uint32_t>(dvdx) & 0xFFFF);
  const uint8_t* texels = EnvTexture.data[0];
  uint8_t* out = view.pixels + ptrdiff_t(view.top + y) * view.pitch + (view.left + from);
  uint8_t* const end = out + (to - from);
  if (direction > 0) {
    for (; out < end; out++, acc += step) *out = texels[(acc & 0xFF00) | acc >> 24];
  } else {
    for (; out < end; out++, acc -= step) *out = texels[(acc & 0xFF00) | acc >> 24];
  }
}

// The affine mapper: the long edge from the top point to the bottom one on one side, the two
// short edges on the other, stepped in 16.16 (x) and 8.8 (u, v) per row.
void FillPolygon(const sView& view, sPoint p0, sPoint p1, sPoint p2) {
  if (p0.y > p1.y) std::swap(p0, p1);
  if (p0.y > p2.y) std::swap(p0, p2);
  if (p1.y > p2.y) std::swap(p1, p2);
  const int32_t x0 = Trunc(p0.x), y0 = Trunc(p0.y), x1 = Trunc(p1.x), y1 = Trunc(p1.y),
                x2 = Trunc(p2.x), y2 = Trunc(p2.y);

  const int32_t q = 65536 / (y2 - y0 + 1);
  const int32_t dxL = (x2 - x0) * q;
  const int32_t duL = ((p2.u - p0.u) * q) >> 8;
  const int32_t dvL = ((p2.v - p0.v) * q) >> 8;
  const int32_t dx01 = (x1 - x0) * (65536 / (y1 - y0 + 1));
  const int32_t dx12 = (x2 - x1) * (65536 / (y2 - y1 + 1));

  // The steps across a row, from the widest row, the one through the middle point.
  const int32_t across = Shl(x1, 16) - (Shl(x0, 16) + dxL * (y1 - y0));
  const int32_t n = (Abs(across) >> 16) + 1;
  const int32_t dudx = (Shl(p1.u, 8) - Shl(p0.u, 8) - duL * (y1 - y0)) / n;
  const int32_t dvdx = (Shl(p1.v, 8) - Shl(p0.v, 8) - dvL * (y1 - y0)) / n;

  int32_t xL = Shl(x0, 16), uL = Shl(p0.u, 8), vL = Shl(p0.v, 8);
  int32_t xS = Shl(x0, 16), stepS = dx01;
  const int32_t firstRow = Max(0, -view.top);
  const int32_t endRow = Min(view.height, view.screenHeight - view.top);
  for (int32_t y = y0; y <= y2; y++) {
    if (y == y1) {
      xS = Shl(x1, 16);
      stepS = dx12;
    }
    if (y >= firstRow && y < endRow) FillSpan(view, y, xL, xS, uL, vL, dudx, dvdx);
    xL += dxL;
    xS += stepS;
    uL += duL;
    vL += dvL;
  }
}

}  // namespace

void ResetEnvTexture() { EnvTexture.Free(); }

sCubeActor::sCubeActor() {
  // First, so that a picture that stops the thread leaves nothing allocated behind.
  if (!EnvTexture.data[0]) LoadEnvironment();
  instances = new sCubePlacement[kPlacements];
  vertices = new sCubeVertex[kVertices];
  polygons = new sCubePolygon[kPolygons];
  buckets = new sCubePolygon*[kBuckets];

  // A central cube and an arm of five shrinking cubes along each axis direction.
  instances[0] = {0, 0, 0, 1};
  float scale = 1, distance = 0;
  for (int32_t ring = 1; ring <= kRings; ring++) {
    distance += 2 * scale;
    scale *= kRingShrink;
    const sVector directions[kCubesPerRing] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                               {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    for (int32_t i = 0; i < kCubesPerRing; i++) {
      const sVector& d = directions[i];
      instances[(ring - 1) * kCubesPerRing + 1 + i] = {d.x * distance, d.y * distance,
                                                       d.z * distance, scale};
    }
  }
}

sCubeActor::~sCubeActor() {
  delete[] instances;
  delete[] vertices;
  delete[] polygons;
  delete[] buckets;
}

void sCubeActor::Draw(sDisplay* display, float time) {
  sBitmap screen;
  display->LockBitmap(screen);
  const int32_t left = Trunc(x0), top = Trunc(y0);
  const int32_t width = Trunc(x1) - left, height = Trunc(y1) - top;
  const int32_t cx = width >> 1, cy = height >> 1;

  for (int32_t i = 0; i < kBuckets; i++) buckets[i] = nullptr;
  vertexCount = 0;
  polygonCount = 0;

  for (int32_t k = 0; k < kPlacements; k++) {
    const sCubePlacement& place = instances[k];
    const int32_t ring = (k + kCubesPerRing - 1) / kCubesPerRing;
    const float e = time - kRingLag * ring;
    sMatrix3 m;
    SetRotation(m, e * kTurnX, e / kMsPerRadianY, e / kMsPerRadianZ);

    const int32_t base = vertexCount;
    bool behind = false;
    for (int32_t i = 0; i < kCorners && !behind; i++) {
      const sVector corner = CubeCorner(i);
      const sVector placed = {place.scale * corner.x + place.x, place.scale * corner.y + place.y,
                              place.scale * corner.z + place.z};
      sVector position, turned, normal;
      Transform(position, m, placed);
      Transform(turned, m, corner);
      Normalize(normal, turned);
      sCubeVertex& out = vertices[vertexCount++];
      const float z = position.z + kCameraDistance;
      out.x = position.x;
      out.y = position.y;
      out.z = z;
      out.nx = normal.x;
      out.ny = normal.y;
      out.nz = normal.z;
      if (z <= 0) {
        behind = true;  // a cube through the camera gets no faces
        break;
      }
      const float f = kFocal / z;
      out.sx = f * position.x + cx;
      out.sy = f * position.y + cy;
      out.depth = kDepthScale * z;
    }
    if (behind) continue;

    for (int32_t t = 0; t < kCubeTriangles; t++) {
      const int32_t a = base + kTriangles[t][0], b = base + kTriangles[t][1],
                    c = base + kTriangles[t][2];
      const sCubeVertex &A = vertices[a], &B = vertices[b], &C = vertices[c];
      const int32_t cross =
          Trunc(C.sy - B.sy) * Trunc(B.sx - A.sx) - Trunc(C.sx - B.sx) * Trunc(B.sy - A.sy);
      if (cross >= 0) continue;  // turned away, or edge-on

      sCubePolygon& p = polygons[polygonCount++];
      p.a = a;
      p.b = b;
      p.c = c;
      sVector n;
      Transform(n, m, kFaceNormals[t]);
      p.nx = n.x;
      p.ny = n.y;
      p.nz = n.z;
      // The vertex normals point to the corners; against the face normal they make the
      // environment slide over the face as the cube turns.
      const int32_t l = Trunc(kFaceReach * n.x), nn = Trunc(kFaceReach * n.y);
      p.ua = Trunc(kCornerReach * A.nx - l);
      p.va = Trunc(kCornerReach * A.ny - nn);
      p.ub = Trunc(kCornerReach * B.nx - l);
      p.vb = Trunc(kCornerReach * B.ny - nn);
      p.uc = Trunc(kCornerReach * C.nx - l);
      p.vc = Trunc(kCornerReach * C.ny - nn);
      const int32_t bucket = Max(0, Min(kBuckets - 1, Trunc(C.depth + B.depth + A.depth)));
      p.next = buckets[bucket];
      buckets[bucket] = &p;
    }
  }

  // Far to near; what lies closer is drawn over what lies behind.
  const sView view = {screen.data[0], screen.pitch[0], left,         top,
                      width,          height,          screen.width, screen.height};
  for (int32_t i = kBuckets - 1; i >= 0; i--) {
    for (const sCubePolygon* p = buckets[i]; p; p = p->next) {
      const sCubeVertex &a = vertices[p->a], &b = vertices[p->b], &c = vertices[p->c];
      FillPolygon(view, {a.sx, a.sy, p->ua, p->va}, {b.sx, b.sy, p->ub, p->vb},
                  {c.sx, c.sy, p->uc, p->vc});
    }
  }
  display->UnlockBitmap();
}
