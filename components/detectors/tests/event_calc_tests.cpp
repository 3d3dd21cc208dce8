// The seismic event calculation without a component: polarisation against a
// Jacobi eigen-solver, the zig-zag searches, the event parameters, the files,
// and whole calculations of synthetic records.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "components/detectors/common/event/event_calc.h"
#include "components/detectors/common/event_time.h"
#include "components/detectors/tests/synthetic_quake.h"

using namespace orv::detectors;
using detectors_test::MakeQuake;
using detectors_test::QuakeSpec;

namespace {

// Eigenvalues of a symmetric 3 × 3 matrix by cyclic Jacobi rotations, largest first.
std::array<double, 3> Jacobi(const double c[6]) {
    double a[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j) off += a[i][j] * a[i][j];
        if (off < 1e-60) break;
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double cs = 1 / std::sqrt(t * t + 1), sn = t * cs;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = cs * akp - sn * akq;
                    a[k][q] = sn * akp + cs * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = cs * apk - sn * aqk;
                    a[q][k] = sn * apk + cs * aqk;
                }
            }
    }
    std::array<double, 3> l = {a[0][0], a[1][1], a[2][2]};
    std::sort(l.begin(), l.end(), std::greater<>());
    return l;
}

// The covariance {cxx, cxy, cxz, cyy, cyz, czz} of three windows, as the calculation forms it.
std::array<double, 6> Covariance(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z) {
    const double n = static_cast<double>(x.size());
    double m[3] = {};
    for (std::size_t i = 0; i < x.size(); ++i) {
        m[0] += x[i];
        m[1] += y[i];
        m[2] += z[i];
    }
    for (double& v : m) v /= n;
    std::array<double, 6> c{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d[3] = {x[i] - m[0], y[i] - m[1], z[i] - m[2]};
        c[0] += d[0] * d[0];
        c[1] += d[0] * d[1];
        c[2] += d[0] * d[2];
        c[3] += d[1] * d[1];
        c[4] += d[1] * d[2];
        c[5] += d[2] * d[2];
    }
    for (double& v : c) v /= n;
    return c;
}

TEST(Polarisation, EigenvaluesEqualAJacobiSolver) {
    std::mt19937 random(2026);
    std::normal_distribution<float> g(0.0f, 1.0f);
    for (int window = 0; window < 20; ++window) {
        const int n = 50 + 10 * window;
        std::vector<float> x(n), y(n), z(n);
        // Correlated components of different strengths.
        const float k = 0.2f + 0.1f * window;
        for (int i = 0; i < n; ++i) {
            const float a = g(random), b = g(random), c = g(random);
            x[i] = 3 * a + k * b;
            y[i] = a - 2 * b + 0.3f * c;
            z[i] = 0.5f * c + k * a;
        }
        const auto c = Covariance(x, y, z);
        double ours[3];
        ASSERT_TRUE(CovarianceEigenvalues(c.data(), ours)) << window;
        const auto ref = Jacobi(c.data());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(ours[i], ref[i], 1e-9 * ref[0]) << window << " λ" << i;
        float minimal = 0;
        ASSERT_TRUE(Polarisation(x.data(), y.data(), z.data(), n, PolarisationMode::MinEigenvalue, &minimal, nullptr,
                                 nullptr));
        EXPECT_NEAR(minimal, ref[2], 1e-5 * ref[2]);
    }
}

TEST(Polarisation, FailuresGiveMinusOne) {
    // One real root (a negative discriminant cannot come from a real symmetric
    // matrix; the cubic's coefficients of a non-symmetric set can give it),
    // a root at 0 (a flat, rank-2 window) and too short a window.
    struct Case {
        const char* what;
        double c[6];
    };
    for (const Case& k : {Case{"rank 2", {1, 0, 0, 1, 0, 0}}, Case{"rank 1", {1, 1, 1, 1, 1, 1}},
                          Case{"zero", {0, 0, 0, 0, 0, 0}}, Case{"negative", {-1, 0, 0, 2, 0, 3}},
                          Case{"one real root", {1, 5, 5, -1, 5, 1}}}) {
        float m = 7, az = 7, inc = 7;
        EXPECT_FALSE(PolarisationOfCovariance(k.c, PolarisationMode::MinEigenvalue, &m, &az, &inc)) << k.what;
        EXPECT_EQ(m, -1.0f) << k.what;
        EXPECT_EQ(az, -1.0f) << k.what;
        EXPECT_EQ(inc, -1.0f) << k.what;
    }
    const float x[] = {1}, y[] = {2}, z[] = {3};
    float m = 7;
    EXPECT_FALSE(Polarisation(x, y, z, 1, PolarisationMode::MinEigenvalue, &m, nullptr, nullptr));
    EXPECT_EQ(m, -1.0f);
}

// A covariance whose smallest eigenvalue's eigenvector is v.
std::array<double, 6> WithSmallestAlong(double vx, double vy, double vz) {
    const double n = std::sqrt(vx * vx + vy * vy + vz * vz);
    const double v[3] = {vx / n, vy / n, vz / n};
    // C = 5 I - 4.5 v vᵀ + a small term off v to split the other two.
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[i][j] = (i == j ? 5.0 : 0.0) - 4.5 * v[i] * v[j];
    // A second direction across v gets a little more.
    double u[3] = {v[1], -v[0], 0};
    if (std::fabs(u[0]) + std::fabs(u[1]) < 1e-9) u[0] = 1, u[1] = 0;
    const double un = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[i][j] += 1.0 * u[i] / un * u[j] / un;
    return {c[0][0], c[0][1], c[0][2], c[1][1], c[1][2], c[2][2]};
}

TEST(Polarisation, AzimuthOfTheSmallestAxis) {
    struct Case {
        double vx, vy;
        float azimuth;
    };
    for (const Case& k : {Case{1, 0, 270}, Case{0, 1, 180}, Case{-1, 0, 90}, Case{0, -1, 0}, Case{1, 1, 225}}) {
        const auto c = WithSmallestAlong(k.vx, k.vy, 1);
        float az = -5, inc = -5;
        ASSERT_TRUE(PolarisationOfCovariance(c.data(), PolarisationMode::Direction, nullptr, &az, &inc));
        EXPECT_NEAR(az, k.azimuth, 1e-3) << k.vx << "," << k.vy;
        // (vx, vy, 1) with |(vx, vy)| = 1 or √2: 45° or 35.26°.
        EXPECT_NEAR(inc, std::atan(1 / std::hypot(k.vx, k.vy)) * 57.29577951308232, 1e-3);
    }
}

TEST(ZigZag, FindsTheConfirmedTurns) {
    auto run = [](std::initializer_list<std::pair<int, float>> segments, float start = 0) {
        std::vector<float> v{start};
        for (const auto& [steps, slope] : segments)
            for (int i = 0; i < steps; ++i) v.push_back(v.back() + slope);
        return v;
    };
    const int z = 40;
    // Rising, a dip of 20 steps, rising on, a fall of 100 and a rise of 100:
    // the short dip does not end the phase; the rise after the long fall does.
    std::vector<float> v = run({{100, 1}, {20, -1}, {20, 1}, {60, 1}, {100, -1}, {100, 1}});
    const int longRise = 100 + 20 + 20 + 60 + 100 + 1;
    EXPECT_EQ(ZigZagForward(v.data(), static_cast<int>(v.size()), 0, static_cast<int>(v.size()), z), longRise);
    // The same dip with Z = 10 is a turn: its fall and the rise after it are confirmed.
    EXPECT_EQ(ZigZagForward(v.data(), static_cast<int>(v.size()), 0, static_cast<int>(v.size()), 10), 121);
    // A steadily rising curve: no fall, 0.
    std::vector<float> up = run({{300, 0.5f}});
    EXPECT_EQ(ZigZagForward(up.data(), 301, 0, 301, z), 0);
    // Falling at once: the rise is looked for directly.
    std::vector<float> down = run({{100, -1}, {100, 1}});
    EXPECT_EQ(ZigZagForward(down.data(), 201, 0, 201, z), 101);
    // Backwards, the mirror image: from the top of the last rise down to the
    // bottom of the long fall.
    EXPECT_EQ(ZigZagBackward(v.data(), static_cast<int>(v.size()), static_cast<int>(v.size()) - 1, 0, z),
              longRise - 2);
}

TEST(ZigZag, ConfirmationNeverReachesPastTheArray) {
    // A fall near the end whose Z steps would run past it is not confirmed;
    // a rise likewise, so the last unconfirmed one is answered.
    std::vector<float> v;
    for (int i = 0; i < 60; ++i) v.push_back(static_cast<float>(i));
    for (int i = 0; i < 20; ++i) v.push_back(v.back() - 1);  // 20 steps down, then the array ends
    EXPECT_EQ(ZigZagForward(v.data(), static_cast<int>(v.size()), 0, static_cast<int>(v.size()), 40), 0);
    std::vector<float> w;
    for (int i = 0; i < 100; ++i) w.push_back(static_cast<float>(-i));
    for (int i = 0; i < 10; ++i) w.push_back(w.back() + 1);
    EXPECT_EQ(ZigZagForward(w.data(), static_cast<int>(w.size()), 0, static_cast<int>(w.size()), 40), 100);
    std::vector<float> b(w.rbegin(), w.rend());
    EXPECT_EQ(ZigZagBackward(b.data(), static_cast<int>(b.size()), static_cast<int>(b.size()) - 1, 0, 40), 9);
    // Starts at or past an end read nothing.
    EXPECT_EQ(ZigZagForward(w.data(), static_cast<int>(w.size()), static_cast<int>(w.size()) - 1, 500, 4), 0);
    EXPECT_EQ(ZigZagBackward(w.data(), static_cast<int>(w.size()), 0, -5, 4), 0);
    EXPECT_EQ(ZigZagForward(w.data(), static_cast<int>(w.size()), -3, 50, 4), 0);
}

TEST(EventParameters, MagnitudeDistanceBearing) {
    EXPECT_NEAR(Magnitude(0.001f), 0.6f, 1e-6);
    EXPECT_EQ(Magnitude(0.0001f), 0.0f);
    EXPECT_NEAR(Magnitude(12.7f), std::log10(12700.0f) + 0.6f, 1e-5);
    EXPECT_NEAR(Distance(100.0, 110.0, 4.9f, 3.2f), 92.235f, 1e-3);
    // Equal speeds divide by zero: the distance stays -1.
    EXPECT_EQ(Distance(100.0, 110.0, 4.0f, 4.0f), -1.0f);
    EXPECT_NEAR(Bearing(300, 90), 30, 1e-5);
    EXPECT_NEAR(Bearing(0, 359.5f), 359.5f, 1e-5);
    EXPECT_NEAR(Bearing(10, -30), 340, 1e-5);
}

// ---- whole calculations -------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string t = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    std::size_t at = 0;
    while (at < t.size()) {
        std::size_t end = t.find("\r\n", at);
        if (end == std::string::npos) end = t.size();
        lines.push_back(t.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

struct Calculation {
    QTemporaryDir dir;
    EventCalcParams p;
    explicit Calculation(const QuakeSpec& spec = {}, bool files = false) {
        const auto q = MakeQuake(spec);
        p.rate = static_cast<float>(spec.rate);
        p.period = 1.0 / spec.rate;
        p.count = spec.count;
        p.signal[0] = q.x;
        p.signal[1] = q.y;
        p.signal[2] = q.z;
        p.raw[0] = q.x;
        p.raw[1] = q.y;
        p.raw[2] = q.z;
        p.rawRead = true;
        for (auto& u : p.units) u = "м/с²";
        p.needDtu = files;
        p.resultFolder = dir.path().toStdString() + "/";
        // 05.03.2012 14:07:11.37 for the first sample; the channel time 500 s.
        p.recordStartDate = 40973.0 + (14 * 3600 + 7 * 60 + 11.37) / 86400.0;
        p.recordStartSeconds = 500.0;
    }
    std::string file(const std::string& name) const { return ReadFile(p.resultFolder + name); }
    bool exists(const std::string& name) const { return QFileInfo::exists(QString::fromStdString(p.resultFolder + name)); }
};

TEST(EventCalculation, FindsTheOnsetsOfASyntheticQuake) {
    Calculation c;
    const int result = RunEventCalculation(c.p);
    const EventIndices& f = c.p.found;
    EXPECT_TRUE(result == 0 || result == 3) << result;
    EXPECT_TRUE(c.p.type == kEventQuake || c.p.type == kEventWeak) << c.p.type;
    EXPECT_NEAR(f.nTp, 2000, 40);
    EXPECT_NEAR(f.nTs, 3200, 40);
    EXPECT_GT(f.nTpEnd, f.nTp);
    EXPECT_GE(f.nTsStart, f.nTp);
    EXPECT_LT(f.maxP, f.maxS);
    EXPECT_NEAR(f.tp, 500.0 + f.nTp * 0.01, 1e-9);
    EXPECT_NEAR(c.p.distance, (f.ts - f.tp) * 4.9 * 3.2 / 1.7, 1e-3);
    EXPECT_GE(c.p.bearing, 0);
    EXPECT_LT(c.p.bearing, 360);
    // The arrays: the raw record from the P onset.
    EXPECT_EQ(c.p.outputLength, 6000 - f.nTp);
    ASSERT_EQ(c.p.signal[0].size(), static_cast<std::size_t>(c.p.outputLength));
    EXPECT_EQ(c.p.signal[1][5], c.p.raw[1][f.nTp + 5]);
    // The P onset's text at 100 Hz.
    EXPECT_EQ(corvane::dsp::FormatEventTime(c.p.pDate, c.p.period).size(), std::string("05.03.2012 14:07:31.37").size());
    EXPECT_EQ(corvane::dsp::FormatEventTime(c.p.recordStartDate + 2000 * 0.01 / 86400, 0.01), "05.03.2012 14:07:31.37");
}

TEST(EventCalculation, SilenceAfterTheNoiseGivesNoMaximum) {
    QuakeSpec quiet;
    quiet.noise = 0;
    quiet.p = 0;
    quiet.s = 0;
    Calculation c(quiet, true);
    EXPECT_EQ(RunEventCalculation(c.p), kCalcNoMaximum);
    EXPECT_EQ(c.p.found.nTp, 6000);
    EXPECT_EQ(c.p.type, -1);
    // The parameter file holds what was found.
    const auto lines = Lines(c.file("8_Param.txt"));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[9], "nTp = 6000");
    EXPECT_EQ(lines[19], "Дистанция = -1 км");
}

TEST(EventCalculation, WritesTheRecordFilesAndTheParameters) {
    Calculation c({}, true);
    const int result = RunEventCalculation(c.p);
    ASSERT_TRUE(result == 0 || result == 3) << result;
    struct File {
        const char* name;
        const char* title;
        const char* names;
        const char* units;
        int rows;
    };
    const int out = c.p.outputLength;
    for (const File& f : {File{"0_SignalBefore.dtu", "Исходный сигнал", "Время\tX\tY\tZ", "c\tм/с²\tм/с²\tм/с²", 6000},
                          File{"1_SignalAfter.dtu", "Cигнал после вейвлет-фильтрации фоновых шумов", "Время\tX\tY\tZ",
                               "c\tм/с²\tм/с²\tм/с²", 6000},
                          File{"2_SelfNumberBefore.dtu", "Минимальное собственное число эллипсоида",
                               "Время\tСобственное число", "c\t", 6000},
                          File{"3_SelfNumberAfter.dtu", "Максимальное собственное число эллипсоида после фильтрации",
                               "Время\tСобственное число", "c\t", 6000},
                          File{"4_SignalAfter_2.dtu", "Cигнал после вейвлет-фильтрации первой фазы", "Время\tX\tY\tZ",
                               "c\tм/с²\tм/с²\tм/с²", 6000},
                          File{"6_XYZ.dtu", "Компоненты исходного сигнала", "Время\tX\tY\tZ", "c\tм/с²\t\t", 6000},
                          File{"7_mm.dtu", "Компоненты сигнала перемещения", "Время\tX\tY\tZ", "c\tмм\tмм\tмм", 6000},
                          File{"9_SignalForArray.dtu", "Cигналы, подаваемые на ножки компонента", "Время\tX\tY\tZ",
                               "c\tм/с²\tм/с²\tм/с²", out}}) {
        SCOPED_TRACE(f.name);
        const auto lines = Lines(c.file(f.name));
        ASSERT_EQ(lines.size(), 7u + f.rows);
        EXPECT_EQ(lines[0], "Временная реализация сигнала");
        EXPECT_EQ(lines[1], f.title);
        EXPECT_EQ(lines[2], "Частотный диапазон - от 0Гц до 50.000000Гц");
        EXPECT_EQ(lines[3], "Дата:\t05.03.2012");
        EXPECT_EQ(lines[5], f.names);
        EXPECT_EQ(lines[6], f.units);
    }
    EXPECT_FALSE(c.exists("5_.dtu"));
    // Rows: "%.2f" time, "%g" values; files 0 to 7 start at the record start.
    const auto before = Lines(c.file("0_SignalBefore.dtu"));
    EXPECT_EQ(before[4], "Время:\t14:07:11.37");
    char row[200];
    std::snprintf(row, sizeof row, "500.00\t%g\t%g\t%g", c.p.raw[0][0], c.p.raw[1][0], c.p.raw[2][0]);
    EXPECT_EQ(before[7], row);
    std::snprintf(row, sizeof row, "500.01\t%g\t%g\t%g", c.p.raw[0][1], c.p.raw[1][1], c.p.raw[2][1]);
    EXPECT_EQ(before[8], row);
    const auto forArray = Lines(c.file("9_SignalForArray.dtu"));
    EXPECT_EQ(forArray[4], "Время:\t" + corvane::dsp::FormatEventTime(c.p.pDate, 0.01).substr(11));
    std::snprintf(row, sizeof row, "%.2f\t%g", 500.0 + c.p.found.nTp * 0.01, c.p.raw[0][c.p.found.nTp]);
    EXPECT_EQ(forArray[7].substr(0, std::string(row).size()), row);

    const auto param = Lines(c.file("8_Param.txt"));
    ASSERT_EQ(param.size(), 21u);
    char text[100];
    std::snprintf(text, sizeof text, "tp = %.2f", c.p.found.tp);
    EXPECT_EQ(param[0], text);
    std::snprintf(text, sizeof text, "nTs = %d", c.p.found.nTs);
    EXPECT_EQ(param[13], text);
    EXPECT_EQ(param[17], "PreHistory = 2.00");
    std::snprintf(text, sizeof text, "Магнитуда = %.1f", c.p.magnitude);
    EXPECT_EQ(param[18], text);
    std::snprintf(text, sizeof text, "Дистанция = %.0f км", c.p.distance);
    EXPECT_EQ(param[19], text);
    std::snprintf(text, sizeof text, "Пеленг = %.0f град.", c.p.bearing);
    EXPECT_EQ(param[20], text);
}

TEST(EventCalculation, ParameterFileOfKnownValues) {
    EventCalcParams p;
    QTemporaryDir dir;
    p.needDtu = true;
    p.resultFolder = dir.path().toStdString();  // without its separator
    p.found.tp = 100.0;
    p.found.ts = 110.0;
    p.found.nTp = 2000;
    p.found.nTs = 3000;
    p.magnitude = Magnitude(0.001f);
    p.distance = Distance(100.0, 110.0, 4.9f, 3.2f);
    p.bearing = Bearing(300, 90);
    WriteEventParamFile(p);
    const auto lines = Lines(ReadFile(p.resultFolder + "/8_Param.txt"));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "tp = 100.00");
    EXPECT_EQ(lines[7], "ts = 110.00");
    EXPECT_EQ(lines[8], "ts-tp = 10.00");
    EXPECT_EQ(lines[18], "Магнитуда = 0.6");
    EXPECT_EQ(lines[19], "Дистанция = 92 км");
    EXPECT_EQ(lines[20], "Пеленг = 30 град.");
    // Without NeedDTU nothing is written.
    QTemporaryDir other;
    p.needDtu = false;
    p.resultFolder = other.path().toStdString() + "/";
    WriteEventParamFile(p);
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

TEST(EventCalculation, AFailedReadReturnsMinus11AndStillWritesTheParameters) {
    Calculation c({}, true);
    c.p.rawRead = false;
    EXPECT_EQ(RunEventCalculation(c.p), kCalcAmplitudes);
    EXPECT_TRUE(c.exists("8_Param.txt"));
    EXPECT_TRUE(c.exists("4_SignalAfter_2.dtu"));
    EXPECT_FALSE(c.exists("6_XYZ.dtu"));
    EXPECT_EQ(c.p.found.maxP, 0.0f);
    EXPECT_EQ(c.p.found.maxS, 0.0f);
}

TEST(EventCalculation, AnAveragingWindowLongerThanThePreHistoryStaysInsideTheRecord) {
    // 3000 samples of averaging reach back before the record's first sample
    // from the P onset (about 2000): the mean takes what the record holds.
    Calculation c;
    c.p.averaging = 3000;
    const int result = RunEventCalculation(c.p);
    EXPECT_GE(result, kCalcAmplitudes);
    EXPECT_LE(result, 3);
}

TEST(EventAmplitudes, UnitsChooseTheIntegrationAndTheBandEdgesCount) {
    // A 2 Hz acceleration of amplitude 1: displacement 1 / (2π·2)² of the unit.
    const int n = 3000;
    auto make = [&](const std::string& unit, float fmax) {
        EventCalcParams p;
        p.count = n;
        for (int c = 0; c < 3; ++c) {
            p.raw[c].resize(n);
            for (int i = 0; i < n; ++i) p.raw[c][i] = c == 0 ? static_cast<float>(std::sin(2 * M_PI * 2 * i / 100.0)) : 0.0f;
        }
        p.rawRead = true;
        p.units[0] = unit;
        p.fmaxForMag = fmax;
        float maxP = 0, maxS = 0;
        EXPECT_TRUE(EventAmplitudes(p, 100, 500, &maxP, 2000, 1000, &maxS));
        EXPECT_EQ(p.outputLength, n - 100);
        return maxS;
    };
    const double expected = 1.0 / std::pow(2 * M_PI * 2, 2);  // in the unit's metres
    EXPECT_NEAR(make("м/с²", 20) / 1000.0, expected, 0.1 * expected);
    EXPECT_NEAR(make("g", 20) / 9807.0, expected, 0.1 * expected);
    // Without the upper edge the 2 Hz line passes as well.
    EXPECT_NEAR(make("м/с²", 0) / 1000.0, expected, 0.1 * expected);
}

}  // namespace
