// The show's cube cluster as solid geometry for still pictures: a central cube with an arm of
// five shrinking cubes along each axis direction, each ring turned 200 ms behind the one inside
// it, exactly as the show's cube actor places them. A ray tracer finds what a ray hits first.
#pragma once

#include <cstddef>
#include <vector>

struct sVec3 {
  double x, y, z;
};

inline sVec3 operator+(sVec3 a, sVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline sVec3 operator-(sVec3 a, sVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline sVec3 operator*(double s, sVec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(sVec3 a, sVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline sVec3 Cross(sVec3 a, sVec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
sVec3 Normalise(sVec3 v);

// Rows of a rotation matrix: world = M local.
struct sMat3 {
  sVec3 r0, r1, r2;
  sVec3 Apply(sVec3 v) const { return {Dot(r0, v), Dot(r1, v), Dot(r2, v)}; }
  sVec3 ApplyTransposed(sVec3 v) const;
};
// Rotation about x, then y, then z, by the given angles in radians.
sMat3 Rotation(double ax, double ay, double az);

struct sPlacedCube {
  sVec3 centre;
  double scale;  // half the edge length
  sMat3 turn;
  int ring;  // 0 for the centre, 1 to 5 outwards
};

struct sHit {
  double distance;
  sVec3 normal;       // in the world
  sVec3 localNormal;  // the face's axis in the cube's own frame
  int cube;
};

class sCluster {
 public:
  // The cluster at show time t in ms; rings turns scales how far each ring lags (1 = the show),
  // maxRing drops the outer rings.
  sCluster(double t, double lag = 1.0, int maxRing = 5);
  // Every cube is moved, then turned with the whole cluster.
  void Turn(const sMat3& m);

  // The nearest hit along a ray with a unit direction.
  bool Intersect(sVec3 origin, sVec3 direction, sHit& hit) const;
  // Whether anything lies along the ray at all (for shadows): stops at the first hit.
  bool Occluded(sVec3 origin, sVec3 direction) const;
  const std::vector<sPlacedCube>& Cubes() const { return cubes_; }

 private:
  // Distance along the ray to where it enters cube k, or a negative value when it misses.
  double Enter(size_t k, sVec3 origin, sVec3 direction, sVec3& localNormal) const;

  std::vector<sPlacedCube> cubes_;
  double radius_ = 0;
};
