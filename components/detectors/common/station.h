// A seismic station of four sensors, as both event locators see it: the
// arrival times and places of its sensors, the geometry of its six sensor
// pairs, and the pair hyperbolae in squared conic form. The far-event finder
// searches a bearing from the station centre with them, the near-event
// locator a source position.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>

namespace corvane::dsp {

// One sensor: whether an arrival time is held, the time (seconds, in the
// senders' time base) and the place.
struct sensorTimeS {
  bool hasTime = false;
  float time = 0.0f;
  double x = 0.0;
  double y = 0.0;
};

inline constexpr int kStationSensors = 4;
inline constexpr int kStationPairs = 6;
// The sensor pairs (first, second), numbered from 0.
inline constexpr std::array<std::pair<int, int>, kStationPairs> kSensorPairs{
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

// Coefficients of a x² + b y² + c xy + d x + e y + f.
using Conic = std::array<double, 6>;
double ConicValue(const Conic& c, double x, double y);

struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

struct StationGeometry {
  std::array<sensorTimeS, kStationSensors> sensors{};
  std::array<float, kStationPairs> timeDiff{};        // t_first − t_second
  std::array<double, kStationPairs> pairDistance{};
  std::array<Conic, kStationPairs> conic{};
  double speed = 250.0;   // wave speed, m/s
  double window = 2.0;    // W, s
  double xc = 0.0, yc = 0.0;  // centre
  double spacing = 0.0;   // d, the mean pair distance
  bool result = false;

  // Pair distances, the centre (mean of the sensors), d and W = max(2, 5 d / v).
  void ComputeGeometry();
  void PairTimeDifferences();
  // The pair hyperbolae |P − Si| − |P − Sj| = (ti − tj) v, squared.
  void BuildPairConics();
  // The sum of the squared conic values at (x, y).
  double ConicSquares(double x, double y) const;
  bool Complete() const;
  // The sensor with the smallest arrival time (the lower number on ties);
  // -1 when none holds a time.
  int FirstHit() const;
  // Forgets the times, the result, the centre and d.
  void ClearTimes();
};

// ---- the far-event finder -------------------------------------------------------------

// The bearing's objective: the squared conics at four points 1..4 half
// spacings out from the centre along theta.
double BearingObjective(const StationGeometry& s, double theta);
// A golden-section search of the direction over [0, 2π), then turned by half
// a turn when it points away from the first-hit sensor. Needs every time.
double SolveBearing(const StationGeometry& s);
// The half-turn check: theta turned by π when it lies more than π/2 (on the
// circle) from phi, the direction of the first-hit sensor.
double FacingFirstHit(double theta, double phi);

// A solved bearing from a station centre.
struct Bearing {
  double theta = 0.0;
  double xc = 0.0, yc = 0.0;
};
// The least-squares meeting point of two or more bearing lines; none when
// fewer than two are given or the lines are (nearly) parallel.
std::optional<Point2> IntersectBearings(std::span<const Bearing> bearings);

// ---- the near-event locator -------------------------------------------------------------

// Descent with step halving from the first-hit sensor to the point where the
// squared conics are smallest. Needs every time.
Point2 LocateSource(const StationGeometry& s);
// |pair distance / pair time difference| for each pair (infinite for a
// difference of 0).
std::array<double, kStationPairs> PairApparentSpeeds(const StationGeometry& s);

}  // namespace corvane::dsp
