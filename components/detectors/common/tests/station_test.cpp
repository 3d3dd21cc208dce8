#include "components/detectors/common/station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace corvane::dsp;

constexpr double kPi = std::numbers::pi;

// Station s (1..3) of the far-event finder as it starts.
StationGeometry FarStation(int s) {
  const double c = (s - 2) * 50000.0;
  StationGeometry g;
  const double places[4][2] = {{c + 520, -480}, {c + 500, 500}, {c - 480, 480}, {c - 500, -520}};
  for (int k = 0; k < 4; ++k) {
    g.sensors[k].x = places[k][0];
    g.sensors[k].y = places[k][1];
  }
  g.speed = 250;
  g.ComputeGeometry();
  return g;
}

StationGeometry NearStation() {
  StationGeometry g;
  const double places[4][2] = {{1.4, 3.2}, {1.2, 10.7}, {9.2, 10.7}, {9.1, 3.3}};
  for (int k = 0; k < 4; ++k) {
    g.sensors[k].x = places[k][0];
    g.sensors[k].y = places[k][1];
  }
  g.speed = 250;
  g.ComputeGeometry();
  return g;
}

// Arrival times of a wave from a point source at (x, y), leaving at t0.
void Arrive(StationGeometry& g, double x, double y, double t0 = 0.0) {
  for (auto& s : g.sensors) {
    s.time = static_cast<float>(t0 + std::hypot(x - s.x, y - s.y) / g.speed);
    s.hasTime = true;
  }
  g.PairTimeDifferences();
  g.BuildPairConics();
}

TEST(StationGeometry, CentreSpacingAndWindowOfTheDefaultStations) {
  const StationGeometry far = FarStation(2);
  EXPECT_DOUBLE_EQ(far.xc, 10.0);
  EXPECT_DOUBLE_EQ(far.yc, -5.0);
  EXPECT_NEAR(far.spacing, 1132.67, 0.01);
  EXPECT_NEAR(far.window, 22.65, 0.01);
  EXPECT_NEAR(far.pairDistance[0], std::hypot(20.0, 980.0), 1e-9);

  const StationGeometry near = NearStation();
  EXPECT_NEAR(near.xc, 5.225, 1e-12);
  EXPECT_NEAR(near.yc, 6.975, 1e-12);
  EXPECT_NEAR(near.spacing, 8.708, 0.001);
  EXPECT_DOUBLE_EQ(near.window, 2.0);  // 5 d / v is far below the least window

  StationGeometry still = NearStation();
  still.speed = 0;  // no speed: the least window, not an infinite one
  still.ComputeGeometry();
  EXPECT_DOUBLE_EQ(still.window, 2.0);
}

TEST(StationGeometry, TheSixConicsVanishAtTheSourceAndNowhereNear) {
  StationGeometry g = FarStation(2);
  Arrive(g, 3000, 7000, 100.0);
  for (int p = 0; p < kStationPairs; ++p) {
    const double at = std::fabs(ConicValue(g.conic[p], 3000, 7000));
    const double off = std::fabs(ConicValue(g.conic[p], 3000, 7300));
    EXPECT_LT(at, 1e-3 * off) << "pair " << p;
  }
  // A pair's conic is the squared form of both branches of its hyperbola.
  StationGeometry n = NearStation();
  Arrive(n, 7, 5);
  for (int p = 0; p < kStationPairs; ++p) EXPECT_NEAR(ConicValue(n.conic[p], 7, 5), 0.0, 1e-3) << "pair " << p;
}

TEST(StationGeometry, FirstHitIsTheEarliestTimeAndTheLowerNumberOnTies) {
  StationGeometry g = NearStation();
  EXPECT_EQ(g.FirstHit(), -1);
  const struct {
    float t[4];
    int first;
  } cases[] = {{{3, 2, 1, 4}, 2}, {{1, 1, 2, 2}, 0}, {{5, 4, 4, 6}, 1}};
  for (const auto& c : cases) {
    for (int k = 0; k < 4; ++k) g.sensors[k] = {true, c.t[k], g.sensors[k].x, g.sensors[k].y};
    EXPECT_EQ(g.FirstHit(), c.first);
  }
  g.ClearTimes();
  EXPECT_FALSE(g.Complete());
  EXPECT_EQ(g.FirstHit(), -1);
}

TEST(FarFinder, APlaneWaveFromDueNorthGivesNorth) {
  StationGeometry g = FarStation(2);
  for (auto& s : g.sensors) {
    s.time = static_cast<float>(100.0 - s.y / g.speed);  // northern sensors first
    s.hasTime = true;
  }
  g.PairTimeDifferences();
  g.BuildPairConics();
  EXPECT_NEAR(SolveBearing(g), kPi / 2, 0.01);
}

TEST(FarFinder, TheHalfTurnFollowsTheFirstHitSensor) {
  const struct {
    double theta, phi, turned;
  } cases[] = {
      {6.2, 0.1, 6.2},                 // 0.18 rad apart across zero: kept
      {1.0, 1.0 + kPi * 0.9, 1.0 + 3.14159265358979},  // more than π/2 away: turned forward
      {4.0, 0.5, 4.0 - 3.14159265358979},              // beyond π: turned back
      {2.0, 2.0 + 1.5, 2.0},           // within π/2: kept
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FacingFirstHit(c.theta, c.phi), c.turned) << c.theta << " " << c.phi;
}

TEST(FarFinder, BearingsOfASourcePointAtItAndTwoStationsMeetThere) {
  const double sx = 20000, sy = 120000;
  StationGeometry one = FarStation(1), three = FarStation(3);
  Arrive(one, sx, sy, 10.0);
  Arrive(three, sx, sy, 10.0);
  const Bearing b[] = {{SolveBearing(one), one.xc, one.yc}, {SolveBearing(three), three.xc, three.yc}};
  // The search's points lie near the centre, off the hyperbolae's asymptotes:
  // a bearing is a few hundredths of a radian off.
  for (const auto& s : b) EXPECT_NEAR(s.theta, std::atan2(sy - s.yc, sx - s.xc), 0.05);
  const auto source = IntersectBearings(b);
  ASSERT_TRUE(source);
  // The meeting point lies on both solved lines.
  for (const auto& s : b)
    EXPECT_NEAR(-std::sin(s.theta) * (source->x - s.xc) + std::cos(s.theta) * (source->y - s.yc), 0.0, 1.0);
  EXPECT_LT(std::hypot(source->x - sx, source->y - sy), 0.1 * sy);

  // Exact bearings meet within a metre of the source.
  const Bearing exact[] = {{std::atan2(sy - one.yc, sx - one.xc), one.xc, one.yc},
                           {std::atan2(sy - three.yc, sx - three.xc), three.xc, three.yc}};
  const auto met = IntersectBearings(exact);
  ASSERT_TRUE(met);
  EXPECT_NEAR(met->x, sx, 1.0);
  EXPECT_NEAR(met->y, sy, 1.0);
}

TEST(FarFinder, ParallelOrSingleBearingsMeetNowhere) {
  const Bearing parallel[] = {{kPi / 2, -50000, 0}, {kPi / 2, 50000, 0}};
  EXPECT_FALSE(IntersectBearings(parallel));
  const Bearing opposite[] = {{0.0, 0, 10}, {kPi, 0, 10}};  // one line, both ways
  EXPECT_FALSE(IntersectBearings(opposite));
  const Bearing horizontal[] = {{0.0, 0, 10}, {0.0, 0, -10}};
  EXPECT_FALSE(IntersectBearings(horizontal));
  const Bearing one[] = {{1.0, 0, 0}};
  EXPECT_FALSE(IntersectBearings(one));
  const Bearing crossing[] = {{0.0, 0, 10}, {kPi / 2, 5, 0}};
  const auto p = IntersectBearings(crossing);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 5.0, 1e-9);
  EXPECT_NEAR(p->y, 10.0, 1e-9);
}

TEST(NearLocator, FindsASourceInsideTheStation) {
  StationGeometry g = NearStation();
  Arrive(g, 7, 5, 3.0);
  const Point2 p = LocateSource(g);
  EXPECT_NEAR(p.x, 7.0, 0.2);
  EXPECT_NEAR(p.y, 5.0, 0.2);
}

TEST(NearLocator, StartsAtTheFirstHitSensorAndStopsWhereTheConicsVanish) {
  // The source at sensor 3: it is hit first, the search starts there and,
  // the conics vanishing at once, only halves its step and stays.
  StationGeometry g = NearStation();
  Arrive(g, 9.2, 10.7);
  EXPECT_EQ(g.FirstHit(), 2);
  const Point2 p = LocateSource(g);
  EXPECT_NEAR(p.x, 9.2, 1e-9);
  EXPECT_NEAR(p.y, 10.7, 1e-9);
}

TEST(NearLocator, NonFiniteTimesEndTheSearchAtTheStart) {
  StationGeometry g = NearStation();
  Arrive(g, 7, 5);
  g.timeDiff[0] = std::numeric_limits<float>::quiet_NaN();
  g.BuildPairConics();
  const Point2 p = LocateSource(g);
  EXPECT_EQ(p.x, g.sensors[g.FirstHit()].x);
  EXPECT_EQ(p.y, g.sensors[g.FirstHit()].y);
}

TEST(NearLocator, PairSpeedsAreDistanceOverTimeDifference) {
  StationGeometry g = NearStation();
  for (int k = 0; k < 4; ++k) g.sensors[k] = {true, float(k) * 0.01f, g.sensors[k].x, g.sensors[k].y};
  g.sensors[3].time = g.sensors[2].time;  // pair 3-4 arrives together
  g.PairTimeDifferences();
  const auto v = PairApparentSpeeds(g);
  for (int p = 0; p < kStationPairs - 1; ++p)
    EXPECT_NEAR(v[p], std::fabs(g.pairDistance[p] / g.timeDiff[p]), 1e-9) << p;
  EXPECT_NEAR(v[0], g.pairDistance[0] / 0.01, 1e-3);  // |negative difference|
  EXPECT_TRUE(std::isinf(v[5]));
}

}  // namespace
