/*
 * Builds the cube cluster for one moment and finds where rays enter it. The constructor places the
 * cubes ring by ring and records in radius_ a sphere about the origin that holds them all; Turn
 * rotates the cubes about that origin, so the sphere stays valid. Intersect and Occluded test rays
 * against it first, then ask Enter about the cubes in turn. These tests need directions of unit
 * length.
 */
#include "tools/mkpictures/cluster.h"

#include <cmath>

sVec3 Normalise(sVec3 v) {
  double n = std::sqrt(Dot(v, v));
  return n > 0 ? (1.0 / n) * v : v;
}

// A rotation's transpose is its inverse, so this takes world vectors into the local frame.
sVec3 sMat3::ApplyTransposed(sVec3 v) const {
  return {r0.x * v.x + r1.x * v.y + r2.x * v.z, r0.y * v.x + r1.y * v.y + r2.y * v.z,
          r0.z * v.x + r1.z * v.y + r2.z * v.z};
}

namespace {

sMat3 Multiply(const sMat3& a, const sMat3& b) {
  sVec3 c0{b.r0.x, b.r1.x, b.r2.x}, c1{b.r0.y, b.r1.y, b.r2.y}, c2{b.r0.z, b.r1.z, b.r2.z};
  return {{Dot(a.r0, c0), Dot(a.r0, c1), Dot(a.r0, c2)},
          {Dot(a.r1, c0), Dot(a.r1, c1), Dot(a.r1, c2)},
          {Dot(a.r2, c0), Dot(a.r2, c1), Dot(a.r2, c2)}};
}

}  // namespace

sMat3 Rotation(double ax, double ay, double az) {
  double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
  double cz = std::cos(az), sz = std::sin(az);
  sMat3 x{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  sMat3 y{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  sMat3 z{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  return Multiply(z, Multiply(y, x));
}

sCluster::sCluster(double t, double lag, int maxRing) {
  // The arms along -x, +x, -y, +y, -z, +z; each ring is 0.7 times the one inside it.
  const sVec3 arms[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  auto turnAt = [&](int ring) {
    double e = t - 200.0 * ring * lag;
    return Rotation(e * 0.001, e / 1230.0, e / 1060.0);
  };
  cubes_.push_back({{0, 0, 0}, 1.0, turnAt(0), 0});
  double distance = 2.0, scale = 1.0;
  for (int ring = 1; ring <= maxRing; ring++) {
    // scale still belongs to the ring inside here: ring 2 sits at 2 + 2 x 0.7 = 3.4, ring 3 at 3.4
    // + 2 x 0.49 = 4.38.
    if (ring > 1) distance += 2.0 * scale;
    scale *= 0.7;
    sMat3 m = turnAt(ring);
    for (const sVec3& arm : arms) cubes_.push_back({m.Apply(distance * arm), scale, m, ring});
  }
  for (const sPlacedCube& c : cubes_)
    radius_ = std::max(radius_, std::sqrt(Dot(c.centre, c.centre)) + c.scale * std::sqrt(3.0));
}

void sCluster::Turn(const sMat3& m) {
  for (sPlacedCube& c : cubes_) {
    c.centre = m.Apply(c.centre);
    c.turn = Multiply(m, c.turn);
  }
}

double sCluster::Enter(size_t k, sVec3 origin, sVec3 direction, sVec3& localNormal) const {
  const sPlacedCube& cube = cubes_[k];
  // The cube's bounding sphere first: most rays pass most cubes by.
  sVec3 oc = origin - cube.centre;
  double b = Dot(oc, direction), r2 = 3 * cube.scale * cube.scale;
  if (b > 0 && Dot(oc, oc) > r2) return -1;
  // By Pythagoras the left side is the squared distance from the cube's centre to the ray's line.
  if (Dot(oc, oc) - b * b > r2) return -1;
  // Into the cube's frame, where it is the box from -scale to +scale.
  sVec3 o = cube.turn.ApplyTransposed(oc);
  sVec3 d = cube.turn.ApplyTransposed(direction);
  double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
  double tNear = -1e300, tFar = 1e300;
  int axis = -1;
  double sign = 0;
  for (int i = 0; i < 3; i++) {
    // A ray parallel to a pair of faces misses if it starts outside them; otherwise this axis sets
    // no limit, and dividing by dd[i] is avoided.
    if (std::fabs(dd[i]) < 1e-12) {
      if (std::fabs(od[i]) > cube.scale) return -1;
      continue;
    }
    double t0 = (-cube.scale - od[i]) / dd[i], t1 = (cube.scale - od[i]) / dd[i];
    // The outward normal of the entry face: a ray going up the axis enters at -scale, one going
    // down has t0 and t1 swapped and enters at +scale.
    double s = -1;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1;
    }
    if (t0 > tNear) {
      tNear = t0;
      axis = i;
      sign = s;
    }
    tFar = std::min(tFar, t1);
    if (tNear > tFar) return -1;
  }
  // Cubes behind the origin, around it or entered within 1e-9 of it count as misses.
  if (axis < 0 || tNear <= 1e-9) return -1;
  localNormal = {0, 0, 0};
  (axis == 0 ? localNormal.x : axis == 1 ? localNormal.y : localNormal.z) = sign;
  return tNear;
}

bool sCluster::Intersect(sVec3 origin, sVec3 direction, sHit& hit) const {
  // Skip rays that miss the cluster's bounding sphere.
  double b = Dot(origin, direction), c = Dot(origin, origin) - radius_ * radius_;
  if (b * b - c < 0) return false;
  bool found = false;
  for (size_t k = 0; k < cubes_.size(); k++) {
    sVec3 local;
    double t = Enter(k, origin, direction, local);
    // At equal distances the earlier cube stays, and hit is left untouched when nothing is found.
    if (t < 0 || (found && t >= hit.distance)) continue;
    hit = {t, cubes_[k].turn.Apply(local), local, int(k)};
    found = true;
  }
  return found;
}

bool sCluster::Occluded(sVec3 origin, sVec3 direction) const {
  double b = Dot(origin, direction), c = Dot(origin, origin) - radius_ * radius_;
  if (b * b - c < 0) return false;
  sVec3 local;
  for (size_t k = 0; k < cubes_.size(); k++)
    if (Enter(k, origin, direction, local) >= 0) return true;
  return false;
}
