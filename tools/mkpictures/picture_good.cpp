// The closing picture, on screen for the last twelve seconds: the cube cluster at rest on a
// studio floor, lit from the upper left, with the show's name under it. Ray traced in greys; the
// show remaps it to its sixteen-step grey ramp.
#include <algorithm>
#include <cmath>

#include "tools/mkpictures/cluster.h"
#include "tools/mkpictures/font.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kFloorY = -6.6;
constexpr double kFocal = 560;  // pixels
const sVec3 kEye{0.0, 3.0, -21.0};
const sVec3 kTarget{0.0, -0.6, 0.0};
const sVec3 kLight = Normalise({-0.55, 0.75, -0.45});

struct sCamera {
  sVec3 forward, right, up;
  sCamera() {
    forward = Normalise(kTarget - kEye);
    right = Normalise(Cross({0, 1, 0}, forward));
    up = Cross(forward, right);
  }
  // The ray through screen point (x, y), centred on the cluster a little above the middle.
  sVec3 Ray(double x, double y) const {
    double u = (x - kWidth / 2.0) / kFocal, v = (200.0 - y) / kFocal;
    return Normalise(forward + u * right + v * up);
  }
};

double Backdrop(double y) {
  double t = std::clamp(y / kHeight, 0.0, 1.0);
  return 0.34 + 0.58 * t;
}

// Shadow rays towards points of a small disc light, spread evenly over it.
std::vector<sVec3> LightRays() {
  constexpr int kRays = 24;
  sVec3 a = Normalise(Cross(kLight, {0, 0, 1})), b = Cross(kLight, a);
  std::vector<sVec3> rays;
  for (int i = 0; i < kRays; i++) {
    double angle = i * 2.399963, radius = 0.05 * std::sqrt((i + 0.5) / kRays);
    rays.push_back(Normalise(kLight + radius * std::cos(angle) * a + radius * std::sin(angle) * b));
  }
  return rays;
}

// The share of the light seen from p.
double Light(const sCluster& cluster, const std::vector<sVec3>& rays, sVec3 p) {
  int lit = 0;
  for (const sVec3& d : rays) lit += !cluster.Occluded(p, d);
  return double(lit) / double(rays.size());
}

double Shade(const sCluster& cluster, const std::vector<sVec3>& rays, const sCamera& camera,
             double x, double y) {
  sVec3 d = camera.Ray(x, y);
  sHit hit;
  double floorT = d.y < 0 ? (kFloorY - kEye.y) / d.y : 1e300;
  if (cluster.Intersect(kEye, d, hit) && hit.distance < floorT) {
    sVec3 p = kEye + hit.distance * d + 1e-6 * hit.normal;
    double diffuse = std::max(0.0, Dot(hit.normal, kLight));
    if (diffuse > 0) diffuse *= Light(cluster, rays, p);
    double sky = 0.5 + 0.5 * hit.normal.y;
    // Faces turned to the camera catch a little of the bright floor and backdrop.
    double facing = std::max(0.0, -Dot(hit.normal, d));
    double sheen = 0.10 * std::pow(1 - facing, 2);
    return 0.05 + 0.16 * sky + 0.82 * diffuse + sheen;
  }
  if (floorT < 1e299) {
    sVec3 p = kEye + floorT * d;
    double lit = Light(cluster, rays, p + sVec3{0, 1e-6, 0});
    double floor = 0.42 + 0.46 * lit * kLight.y;
    // The floor melts into the backdrop towards the back.
    double fade = std::clamp((p.z - 2.0) / 30.0, 0.0, 1.0);
    return floor + (Backdrop(y) - floor) * fade;
  }
  return Backdrop(y);
}

}  // namespace

sPicture DrawGood() {
  sCluster cluster(5600.0, 0.35);
  sCamera camera;
  std::vector<sVec3> rays = LightRays();
  sCanvas picture(kWidth, kHeight);
  constexpr int kSamples = 2;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      double sum = 0;
      for (int sy = 0; sy < kSamples; sy++)
        for (int sx = 0; sx < kSamples; sx++)
          sum += Shade(cluster, rays, camera, x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
      picture.At(x, y) = sum / (kSamples * kSamples);
    }

  sTextStyle title;
  title.weight = 0.14;
  title.tracking = 0.22;
  title.capHeight = 34;
  sCanvas ink(kWidth, kHeight);
  DrawText(ink, "VARNELLE", (kWidth - TextWidth("VARNELLE", title)) / 2, 436, title);
  Paint(picture, ink, 0.04);
  sTextStyle line;
  line.weight = 0.15;
  line.tracking = 0.3;
  line.capHeight = 8;
  sCanvas small(kWidth, kHeight);
  const char* thanks = "THANK YOU FOR WATCHING";
  DrawText(small, thanks, (kWidth - TextWidth(thanks, line)) / 2, 458, line);
  Paint(picture, small, 0.25);

  return {"good", "kv/good.scl", eColouring::kBand, 32, 47, BandPicture(picture, 32, 47)};
}
