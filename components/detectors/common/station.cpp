#include "components/detectors/common/station.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::dsp {

namespace {
constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717959;
constexpr double kHalfPi = 1.57079632679489;
// A descent that still moves after this many steps is stopped where it is.
constexpr int kMostDescentSteps = 1000000;
}  // namespace

double ConicValue(const Conic& c, double x, double y) {
  return c[0] * x * x + c[1] * y * y + c[2] * x * y + c[3] * x + c[4] * y + c[5];
}

void StationGeometry::ComputeGeometry() {
  double sum = 0.0;
  for (int p = 0; p < kStationPairs; ++p) {
    const auto& a = sensors[kSensorPairs[p].first];
    const auto& b = sensors[kSensorPairs[p].second];
    pairDistance[p] = std::hypot(a.x - b.x, a.y - b.y);
    sum += pairDistance[p];
  }
  xc = yc = 0.0;
  for (const auto& s : sensors) {
    xc += s.x;
    yc += s.y;
  }
  xc /= kStationSensors;
  yc /= kStationSensors;
  spacing = sum / kStationPairs;
  // Without a speed the window keeps its least.
  window = speed > 0.0 ? std::max(2.0, 5.0 * spacing / speed) : 2.0;
}

void StationGeometry::PairTimeDifferences() {
  for (int p = 0; p < kStationPairs; ++p)
    timeDiff[p] = sensors[kSensorPairs[p].first].time - sensors[kSensorPairs[p].second].time;
}

void StationGeometry::BuildPairConics() {
  for (int p = 0; p < kStationPairs; ++p) {
    const auto& si = sensors[kSensorPairs[p].first];
    const auto& sj = sensors[kSensorPairs[p].second];
    const double g = static_cast<double>(timeDiff[p]) * speed;
    const double g2 = g * g;
    const double dx = si.x - sj.x, dy = si.y - sj.y;
    const double l = si.x * si.x + si.y * si.y - sj.x * sj.x - sj.y * sj.y - g2;
    conic[p] = {4 * dx * dx - 4 * g2,
                4 * dy * dy - 4 * g2,
                8 * dx * dy,
                8 * g2 * sj.x - 4 * l * dx,
                8 * g2 * sj.y - 4 * l * dy,
                l * l - 4 * g2 * (sj.x * sj.x + sj.y * sj.y)};
  }
}

double StationGeometry::ConicSquares(double x, double y) const {
  double sum = 0.0;
  for (const auto& c : conic) {
    const double v = ConicValue(c, x, y);
    sum += v * v;
  }
  return sum;
}

bool StationGeometry::Complete() const {
  return std::all_of(sensors.begin(), sensors.end(), [](const sensorTimeS& s) { return s.hasTime; });
}

int StationGeometry::FirstHit() const {
  int first = -1;
  for (int k = 0; k < kStationSensors; ++k)
    if (sensors[k].hasTime && (first < 0 || sensors[k].time < sensors[first].time)) first = k;
  return first;
}

void StationGeometry::ClearTimes() {
  for (auto& s : sensors) {
    s.hasTime = false;
    s.time = 0.0f;
  }
  result = false;
  xc = yc = spacing = 0.0;
}

double BearingObjective(const StationGeometry& s, double theta) {
  double sum = 0.0;
  const double c = std::cos(theta), sn = std::sin(theta);
  for (int n = 1; n <= 4; ++n) {
    const double r = n * s.spacing / 2.0;
    sum += s.ConicSquares(s.xc + r * c, s.yc + r * sn);
  }
  return sum;
}

double FacingFirstHit(double theta, double phi) {
  const double apart = std::fabs(phi - theta);
  if (std::min(apart, kTwoPi - apart) > kHalfPi) return theta > kPi ? theta - kPi : theta + kPi;
  return theta;
}

double SolveBearing(const StationGeometry& s) {
  double lo = 0.0, hi = kTwoPi;
  double x1 = lo + (3.0 - std::sqrt(5.0)) / 2.0 * (hi - lo);
  double x2 = lo + hi - x1;
  double f1 = BearingObjective(s, x1), f2 = BearingObjective(s, x2);
  double best = x1;
  while ((hi - lo) / 2.0 > 1e-6) {
    if (f1 <= f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      best = x1;
      x1 = lo + hi - x2;
      f1 = BearingObjective(s, x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      best = x2;
      x2 = lo + hi - x1;
      f2 = BearingObjective(s, x2);
    }
  }
  const int first = s.FirstHit();
  if (first < 0) return best;
  double phi = std::atan2(s.sensors[first].y - s.yc, s.sensors[first].x - s.xc);
  if (phi < 0) phi += kTwoPi;
  return FacingFirstHit(best, phi);
}

std::optional<Point2> IntersectBearings(std::span<const Bearing> bearings) {
  if (bearings.size() < 2) return std::nullopt;
  double saa = 0, sab = 0, sbb = 0, sak = 0, sbk = 0;
  for (const auto& b : bearings) {
    const double a = -std::sin(b.theta), bb = std::cos(b.theta);
    const double k = -(a * b.xc + bb * b.yc);
    saa += a * a;
    sab += a * bb;
    sbb += bb * bb;
    sak += a * k;
    sbk += bb * k;
  }
  // Parallel lines leave the normal matrix singular: no meeting point. Its
  // determinant is the sum of squared sines between the lines, so a relative
  // threshold tells nearly parallel lines too.
  const double det = saa * sbb - sab * sab;
  if (!std::isfinite(det) || det <= 1e-12 * std::max(1.0, saa * sbb) || saa == 0.0) return std::nullopt;
  const double y = (sab * sak - sbk * saa) / det;
  const double x = -(sak + sab * y) / saa;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return Point2{x, y};
}

Point2 LocateSource(const StationGeometry& s) {
  const int first = std::max(0, s.FirstHit());
  double x = s.sensors[first].x, y = s.sensors[first].y;
  double f = s.ConicSquares(x, y);
  double r = s.spacing / 4.0;
  constexpr double h = 0.1;
  for (int step = 0; r > 0.1 && step < kMostDescentSteps; ++step) {
    const double gx = (s.ConicSquares(x + h, y) - s.ConicSquares(x - h, y)) / (2 * h);
    const double gy = (s.ConicSquares(x, y + h) - s.ConicSquares(x, y - h)) / (2 * h);
    const double norm = std::sqrt(gx * gx + gy * gy);
    bool found = false;
    double cx = x, cy = y, cf = f;
    // No descent direction: no candidate, r only halves.
    const bool direction = norm > 0.0 && std::isfinite(norm);
    while (true) {
      if (direction) {
        cx = x - r * gx / norm;
        cy = y - r * gy / norm;
        cf = s.ConicSquares(cx, cy);
        if (cf < f) {
          found = true;
          break;
        }
      }
      if (r <= 0.1) break;
      r /= 2.0;
    }
    if (!found) break;
    x = cx;
    y = cy;
    f = cf;
  }
  return {x, y};
}

std::array<double, kStationPairs> PairApparentSpeeds(const StationGeometry& s) {
  std::array<double, kStationPairs> out{};
  for (int p = 0; p < kStationPairs; ++p)
    out[p] = s.timeDiff[p] == 0.0f ? std::numeric_limits<double>::infinity()
                                   : std::fabs(s.pairDistance[p] / static_cast<double>(s.timeDiff[p]));
  return out;
}

}  // namespace corvane::dsp
