// The cube cluster: 31 environment-mapped cubes turning in a rectangle of the 8-bit screen, all
// in software: transformed and projected here, back faces culled, faces bucket-sorted by depth
// and filled far to near by an affine fixed-point mapper that reads EnvTexture (palette 64 to
// 191).
#pragma once

#include <cstdint>

#include "framework/bitmap.h"
#include "kv/timeline.h"

// 256 x 256 kIndex8, loaded by the first cube actor; shared by all of them. A picture of
// another size stops the thread with Fatal "Environment picture must be 256 x 256".
extern sBitmap EnvTexture;

struct sCubePlacement {
  float x, y, z, scale;
};

struct sCubeVertex {
  float x, y, z;        // view position
  float sx, sy, depth;  // screen position in the viewport
  float nx, ny, nz;     // normal
};

struct sCubePolygon {
  int32_t a, b, c;                 // vertex records
  float nx, ny, nz;                // rotated face normal
  sCubePolygon* next;              // in its depth bucket
  int32_t ua, va, ub, vb, uc, vc;  // texture coordinates in texels
};

class sCubeActor : public sActor {
 public:
  static constexpr int32_t kPlacements = 31;
  static constexpr int32_t kCubeCorners = 8;
  static constexpr int32_t kCubeTriangles = 12;  // two per face
  static constexpr int32_t kVertices = kPlacements * kCubeCorners;
  static constexpr int32_t kPolygons = kPlacements * kCubeTriangles;
  static constexpr int32_t kBuckets = 4096;

  sCubeActor();
  ~sCubeActor() override;
  sCubeActor(const sCubeActor&) = delete;
  sCubeActor& operator=(const sCubeActor&) = delete;

  void Draw(sDisplay* display, float time) override;

  sCubePlacement* instances = nullptr;
  sCubeVertex* vertices = nullptr;
  sCubePolygon* polygons = nullptr;
  sCubePolygon** buckets = nullptr;
  float x0 = 100, y0 = 100, x1 = 200, y1 = 200;  // the viewport on the screen

  // What the last Draw made: vertex records and the polygons that face the viewer.
  int32_t vertexCount = 0;
  int32_t polygonCount = 0;
};

// Frees EnvTexture, so that the next cube actor loads it again; for tests.
void ResetEnvTexture();
