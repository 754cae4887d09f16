// SPDX-License-Identifier: MIT
// Flights over flat and sloped terrain: the range that reaches it, the swath's accuracy, the reverse
// design against brute-force search, and the sweep grid.
#include "Coverage.h"
#include "FlightPlan.h"
#include "GroundPointModel.h"
#include "PlanReport.h"
#include "Sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace analysis;

// A survey-grade system: GNSS 5 cm / 8 cm, attitude 0.005 deg / 0.008 deg heading, range 2 cm.
ObservationSet surveySensors() {
    ObservationSet s;
    s.sigmas[OBS_Xo] = s.sigmas[OBS_Yo] = 0.05f;
    s.sigmas[OBS_Zo] = 0.08f;
    s.sigmas[OBS_Oo] = s.sigmas[OBS_Po] = 0.005f;
    s.sigmas[OBS_Ko] = 0.008f;
    s.sigmas[OBS_A] = 0.001f;
    s.sigmas[OBS_D] = 0.02f;
    s.sigmas[OBS_OX] = s.sigmas[OBS_OY] = s.sigmas[OBS_OZ] = 0.01f;
    s.sigmas[OBS_OO] = s.sigmas[OBS_OP] = s.sigmas[OBS_OK] = 0.002f;
    return s;
}

TEST(FlightPlan, RangeReachesTheTerrainOrSaysItNever) {
    ObservationSet level;
    level.values[OBS_A] = 30;
    EXPECT_NEAR(rangeToTerrain(level, 1000), 1000 / std::cos(30 * kRadiansPerDegree), 1e-9);
    level.values[OBS_A] = 90; // along the horizon: never
    level.values[OBS_OZ] = 0;
    EXPECT_TRUE(std::isnan(rangeToTerrain(level, 1000)) || rangeToTerrain(level, 1000) > 1e12);
    level.values[OBS_A] = 100; // upwards
    EXPECT_TRUE(std::isnan(rangeToTerrain(level, 1000)));
}

// Over flat or sloped terrain the beam lands on its plane whatever the attitude and lever arm, and
// meets it at its angle from the plane's normal: a level beam at the slope's own angle hits
// square on.
TEST(FlightPlan, SlopedTerrainIsMetOnItsPlane) {
    ObservationSet level;
    const FlightModel across(level, {}, {}, Terrain{20, 0});
    for (double a : {-30.0, 0.0, 20.0, 45.0}) {
        const PointAccuracy p = across.accuracyAt(1000, a);
        const double t = std::tan(20 * kRadiansPerDegree), r = a * kRadiansPerDegree;
        EXPECT_NEAR(p.range, 1000 / (std::cos(r) + t * std::sin(r)), 1e-9) << a;
        EXPECT_NEAR(p.incidence, std::fabs(a - 20), 1e-9) << a;
    }
    ObservationSet pitched;
    pitched.values[OBS_Po] = 3;
    EXPECT_NEAR(FlightModel(pitched, {}, {}, Terrain{0, 7}).accuracyAt(500, 0).incidence, 10, 1e-9);
    EXPECT_NEAR(FlightModel(pitched, {}, {}, Terrain{0, -7}).accuracyAt(500, 0).incidence, 4, 1e-9);
    // A beam descending as steeply as the ground falls away from it never lands.
    EXPECT_TRUE(FlightModel(level, {}, {}, Terrain{-50, 0}).accuracyAt(1000, -40).reached);
    EXPECT_FALSE(FlightModel(level, {}, {}, Terrain{-50, 0}).accuracyAt(1000, 40).reached);

    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> tilt(-5, 5), scan(-40, 40), lever(-2, 2), slope(-25, 25);
    for (int n = 0; n < 200; ++n) {
        ObservationSet set;
        for (std::size_t i : {OBS_Oo, OBS_Po, OBS_Ko, OBS_B, OBS_OO, OBS_OP, OBS_OK})
            set.values[i] = static_cast<float>(tilt(random) * (i == OBS_Ko ? 36 : 1));
        set.values[OBS_A] = static_cast<float>(scan(random));
        for (std::size_t i : {OBS_OX, OBS_OY, OBS_OZ})
            set.values[i] = static_cast<float>(lever(random));
        const Terrain terrain = n % 2 ? Terrain{slope(random), slope(random)} : Terrain{}; // and flat
        const double height = 50 + 3000 * (n / 200.0);
        ObservationVector<double> x{};
        for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
            x[i] = set.values[i] * (IsAngular(i) ? kRadiansPerDegree : 1.0);
        x[OBS_D] = rangeToTerrain(set, height, terrain);
        if (n % 2 == 0) {
            ASSERT_GT(x[OBS_D], 0) << n; // flat terrain below meets every beam of these
        }
        if (std::isnan(x[OBS_D]))
            continue; // a steep slope away from a wide beam
        const auto g = groundPoint(x);
        const double onPlane = -height + std::tan(terrain.along * kRadiansPerDegree) * g[0] +
                               std::tan(terrain.across * kRadiansPerDegree) * g[1];
        EXPECT_NEAR(g[2], onPlane, 1e-9 * height) << n;
    }
}

// A boresight or a roll turns the whole fan: the swath's edges, its width, its sparser edge and
// its usable centre follow the beams' own landing points (a -1.54 deg boresight roll moves the
// edges some 30 m at 1000 m).
TEST(Coverage, TheSensorsMountingTurnsTheSwath) {
    const CoverageSettings s{400000, 100, 60, 0.2, 0, 0};
    for (const double slope : {0.0, 12.0}) {
        ObservationSet set;
        set.values[OBS_OO] = -1.54f;
        set.values[OBS_Oo] = 0.3f;
        set.values[OBS_OP] = 0.5f; // a pitch moves the fan along the track, not across
        const Terrain terrain{slope, 0};
        const auto across = [&](double a) { // where the beam at scan angle a lands across the track
            set.values[OBS_A] = static_cast<float>(a);
            ObservationVector<double> x{};
            for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
                x[i] = set.values[i] * (IsAngular(i) ? kRadiansPerDegree : 1.0);
            x[OBS_D] = rangeToTerrain(set, 1000, terrain);
            return groundPoint(x)[1] - set.values[OBS_OY]; // no lever arm here
        };
        set.values[OBS_A] = 0;
        const double tilt = acrossTilt(set);
        EXPECT_NEAR(tilt, -1.54 + 0.3, 0.01) << slope; // roll and boresight roll together, about
        const Coverage c = coverageAt(s, 1000, 30, slope, tilt);
        // Within 1e-4: the pitch lengthens each beam's way down by 1 / cos(pitch), which the fan
        // across the track leaves out (4e-5 of the width at 0.5 deg).
        EXPECT_NEAR(c.swathWidth, across(30) - across(-30), 1e-4 * c.swathWidth) << slope;
        const Coverage level = coverageAt(s, 1000, 30, slope);
        EXPECT_GT(std::fabs(c.swathWidth - level.swathWidth) +
                      std::fabs(across(30) - 1000 * std::tan(30 * kRadiansPerDegree)),
                  20)
            << slope;
        const double h = highestForDensity(s, 30, 8, slope, tilt);
        EXPECT_NEAR(coverageAt(s, h, 30, slope, tilt).assessedDensity, 8, 1e-12) << slope;
    }
    ObservationSet plain;
    EXPECT_EQ(acrossTilt(plain), 0);
}

// Across a slope the swath and its spacings are those of the beams' own landing points; along
// it nothing horizontal changes.
TEST(Coverage, SlopeAcrossTheTrackWidensTheSwathAndThinsTheDownhillEdge) {
    const CoverageSettings s{400000, 100, 60, 0.2, 0, 0};
    ObservationSet level;
    for (double slope : {-25.0, 0.0, 15.0}) {
        const FlightModel model(level, {}, {}, Terrain{slope, 0});
        const auto y = [&](double a) { // where the beam at scan angle a lands across the track
            return model.accuracyAt(1000, a).range * std::sin(a * kRadiansPerDegree);
        };
        const Coverage c = coverageAt(s, 1000, 30, slope);
        EXPECT_NEAR(c.swathWidth, y(30) - y(-30), 1e-9) << slope;
        // The sparser edge: the numerical step of landing points at the downhill end.
        const double step = 60.0 / 4000, downhill = slope >= 0 ? -30 : 30;
        const double spacing = std::fabs(y(downhill + step / 2) - y(downhill - step / 2));
        EXPECT_NEAR(c.acrossEdge, spacing, 1e-6) << slope;
        EXPECT_NEAR(c.acrossNadir, std::fabs(y(step / 2) - y(-step / 2)), 1e-6) << slope;
        const double h = highestForDensity(s, 30, 8, slope);
        EXPECT_NEAR(coverageAt(s, h, 30, slope).assessedDensity, 8, 1e-12) << slope;
        // The assessed density by counting: the pulses (evenly in angle) landing within the
        // middle 90 % of the swath's width, per square metre of it.
        const double w = y(30) - y(-30), middle = (y(30) + y(-30)) / 2;
        int inside = 0;
        for (int k = 0; k < 60000; ++k) {
            const double landed = y(-30 + 60 * (k + 0.5) / 60000);
            inside += std::fabs(landed - middle) <= 0.45 * w ? 1 : 0;
        }
        const double counted = s.pulseRate * inside / 60000.0 / (s.groundSpeed * 0.9 * w);
        EXPECT_NEAR(coverageAt(s, 1000, 30, slope).assessedDensity, counted, 2e-4 * counted) << slope;
    }
    EXPECT_TRUE(std::isnan(coverageAt(s, 1000, 30, 65).swathWidth)); // the edge runs beyond the slope
}

TEST(FlightPlan, PointAccuracyIsTheFirstOrderCovarianceAtThatPoint) {
    const FlightModel model(surveySensors(), {{OBS_Xo, OBS_Yo, 0.4}, {OBS_Oo, OBS_Po, -0.2}});
    for (double angle : {-30.0, 0.0, 12.5}) {
        const PointAccuracy p = model.accuracyAt(1500, angle);
        const InputModel reference = model.inputModelAt(1500, angle);
        const Covariance3 c = reference.firstOrderCovariance();
        EXPECT_NEAR(p.sigmaX, std::sqrt(c[0][0]), 1e-6 * p.sigmaX);
        EXPECT_NEAR(p.rmseV, std::sqrt(c[2][2]), 1e-6 * p.rmseV);
        EXPECT_NEAR(p.rmseH, std::hypot(p.sigmaX, p.sigmaY), 1e-15);
        EXPECT_NEAR(p.le95, 1.959963984540054 * p.sigmaZ, 1e-12);
        const AccuracyMeasures m = accuracyMeasures(c);
        EXPECT_NEAR(p.ce95, m.ce95, 1e-6 * m.ce95);
    }
    // Higher is worse; the swath edge is worse than nadir.
    EXPECT_GT(model.accuracyAt(2000, 0).rmseH, model.accuracyAt(1000, 0).rmseH);
    EXPECT_GT(model.accuracyAt(1000, 30).rmseV, model.accuracyAt(1000, 0).rmseV);
}

TEST(FlightPlan, VerdictNamesTheWorstPointOfTheSwath) {
    const FlightModel model(surveySensors(), {});
    const SwathAccuracy swath = model.swath(1500, scanAngles(30, 121));
    ASSERT_EQ(swath.points.size(), 121u);
    EXPECT_EQ(swath.points[60].angle, 0);
    EXPECT_EQ(swath.points.front().angle, -30);
    const SwathVerdict loose = judge(swath, {1.0, 1.0});
    EXPECT_TRUE(loose.meets);
    EXPECT_EQ(std::fabs(loose.angleOfWorstV), 30);
    const SwathVerdict tight = judge(swath, {std::nullopt, 0.5 * loose.worstRmseV});
    EXPECT_FALSE(tight.meets);
    EXPECT_EQ(tight.worstRmseV, loose.worstRmseV);
}

// The largest ratio over the swath at a height.
double worst(const FlightModel& model, double height, const std::vector<double>& angles, const Targets& t) {
    double r = 0;
    for (double a : angles)
        r = std::max(r, model.accuracyAt(height, a).ratio(t));
    return r;
}

TEST(FlightPlan, HighestHeightAgreesWithABruteForceClimb) {
    const FlightModel model(surveySensors(), {});
    const std::vector<double> angles = scanAngles(25, 51);
    for (const Targets& t : {Targets{std::nullopt, 0.10}, Targets{0.30, 0.15}, Targets{0.25, std::nullopt}}) {
        const auto found = model.highestHeight(angles, t, 6000);
        ASSERT_TRUE(found.has_value());
        double brute = 1;
        while (brute + 1 <= 6000 && worst(model, brute + 1, angles, t) <= 1)
            brute += 1;
        EXPECT_GE(*found, brute - 1e-9);
        EXPECT_LT(*found, brute + 1);
        EXPECT_LE(worst(model, *found, angles, t), 1);
        EXPECT_GT(worst(model, *found + 0.02, angles, t), 1);
    }
    EXPECT_FALSE(model.highestHeight(angles, {std::nullopt, 0.01}, 6000)); // GNSS alone is 8 cm
    EXPECT_EQ(model.highestHeight(angles, {100.0, 100.0}, 6000), 6000.0);
}

TEST(FlightPlan, WidestHalfFieldAgreesWithABruteForceWidening) {
    ObservationSet tilted = surveySensors();
    tilted.values[OBS_Oo] = 3; // a roll makes the swath lopsided: one edge fails first
    const FlightModel model(tilted, {});
    const Targets t{std::nullopt, 0.12};
    const auto found = model.widestHalfField(1200, t, 75);
    ASSERT_TRUE(found.has_value());
    double brute = 0;
    const auto pass = [&](double h) {
        return model.accuracyAt(1200, h).ratio(t) <= 1 && model.accuracyAt(1200, -h).ratio(t) <= 1;
    };
    while (pass(brute + 0.01))
        brute += 0.01;
    EXPECT_NEAR(*found, brute, 0.011);
    EXPECT_FALSE(pass(*found + 0.002));
    EXPECT_FALSE(model.widestHalfField(1200, {std::nullopt, 0.05}, 75));
}

TEST(FlightPlan, LargestSigmaIsTheEdgeBetweenPassAndFail) {
    const std::vector<double> heights{800, 1500}, angles = scanAngles(30, 31);
    const Targets t{0.35, 0.15};
    for (const auto& correlations : {std::vector<Correlation>{}, std::vector<Correlation>{{OBS_D, OBS_Zo, 0.5}}})
        for (std::size_t k : {OBS_D, OBS_Po, OBS_Zo}) {
            const FlightModel model(surveySensors(), correlations);
            const auto s = model.largestSigma(k, heights, angles, t);
            ASSERT_TRUE(s.has_value()) << k;
            ASSERT_TRUE(std::isfinite(*s)) << k;
            const auto meets = [&](double sigma) {
                ObservationSet set = surveySensors();
                set.sigmas[k] = static_cast<float>(sigma);
                const FlightModel changed(set, correlations);
                for (double h : heights)
                    if (worst(changed, h, angles, t) > 1)
                        return false;
                return true;
            };
            EXPECT_TRUE(meets(*s * (1 - 1e-4))) << k;
            EXPECT_FALSE(meets(*s * (1 + 1e-4))) << k;
        }
    const FlightModel model(surveySensors(), {});
    EXPECT_EQ(model.largestSigma(OBS_Xo, heights, angles, {std::nullopt, 0.15}),
              std::numeric_limits<double>::infinity());                             // X does not reach the vertical
    EXPECT_FALSE(model.largestSigma(OBS_D, heights, angles, {std::nullopt, 0.05})); // GNSS alone fails
}

// 400 kHz, 100 lines/s, 60 m/s, 20 % side overlap, 1000 m, +-30 deg, worked by hand:
// swath 2 * 1000 * tan 30 = 1154.70 m, lines every 923.76 m, 4000 pulses a line 0.015 deg
// apart: 0.2618 m across at nadir, / cos^2 30 = 0.3491 m at the edge, 0.6 m along; ANPD
// 400000 / (60 * 923.76) = 7.217 pulses/m^2; the USGS's assessment, one swath's middle 90 %
// (y within 519.62 m, its pulses within atan(0.9 tan 30) = 27.454 deg, 91.52 % of them):
// 400000 * 0.91524 / (60 * 1039.23) = 5.871 pulses/m^2; a 10 x 20 km area takes
// 1 + ceil(8845.3 / 923.76) = 11 lines, 11 * 20000 / 60 s.
TEST(Coverage, FiguresOfAWorkedExample) {
    CoverageSettings s;
    s.pulseRate = 400000;
    s.scanRate = 100;
    s.groundSpeed = 60;
    s.sideOverlap = 0.2;
    s.areaWidth = 10000;
    s.areaLength = 20000;
    const Coverage c = coverageAt(s, 1000, 30);
    EXPECT_NEAR(c.swathWidth, 1154.7005, 1e-4);
    EXPECT_NEAR(c.lineSpacing, 923.7604, 1e-4);
    EXPECT_DOUBLE_EQ(c.alongSpacing, 0.6);
    EXPECT_NEAR(c.acrossNadir, 0.2617994, 1e-7);
    EXPECT_NEAR(c.acrossEdge, 0.3490659, 1e-7);
    EXPECT_NEAR(c.densityNadir, 6.366198, 1e-6);
    EXPECT_NEAR(c.densityEdge, 4.774648, 1e-6);
    EXPECT_NEAR(c.aggregateDensity, 7.216878, 1e-6);
    EXPECT_NEAR(c.assessedDensity, 5.871241, 1e-6);
    EXPECT_NEAR(c.nominalSpacing, 0.3722419, 1e-7);
    EXPECT_EQ(c.lines, 11);
    EXPECT_NEAR(c.flightTime, 11 * 20000 / 60.0, 1e-9);
    // The density's height: exactly the target there, and it falls as 1 / H.
    const double h = highestForDensity(s, 30, 8);
    EXPECT_NEAR(h, 733.905, 1e-3);
    EXPECT_NEAR(coverageAt(s, h, 30).assessedDensity, 8, 1e-12);
    EXPECT_NEAR(coverageAt(s, 2 * h, 30).assessedDensity, 4, 1e-12);
}

// Accuracy and density together: the highest height is the lower of the two, and a brute-force
// climb in 1 m steps finds the same edge between meeting both and failing one.
TEST(Coverage, ReverseDesignMeetsAccuracyAndDensityTogether) {
    PlanRequest request;
    request.sensors = surveySensors();
    request.settings.heights = {600, 1000};
    request.settings.halfFieldOfView = 25;
    request.settings.scanAngles = 51;
    request.settings.rmseV = 0.15;
    request.settings.coverage = CoverageSettings{300000, 80, 65, 0.3, 0, 0};
    const std::vector<double> angles = scanAngles(25, 51);
    const Targets targets{std::nullopt, 0.15};
    for (const double slope : {0.0, -12.0}) // flat, and falling toward positive scan angles
        for (const double density : {2.0, 8.0, 20.0}) {
            request.settings.slopeAcross = slope;
            request.settings.density = density;
            const FlightModel model(surveySensors(), {}, {}, Terrain{slope, 0});
            const PlanReport r = evaluatePlan(request);
            ASSERT_TRUE(r.highestHeight && r.highestForDensity && r.highestForAccuracy);
            EXPECT_DOUBLE_EQ(*r.highestHeight, std::min(*r.highestForDensity, *r.highestForAccuracy));
            const auto meetsBoth = [&](double h) {
                return worst(model, h, angles, targets) <= 1 &&
                       coverageAt(*request.settings.coverage, h, 25, slope).assessedDensity >= density;
            };
            double brute = 1;
            while (brute + 1 <= 20000 && meetsBoth(brute + 1))
                brute += 1;
            EXPECT_GE(*r.highestHeight, brute - 1e-9) << density << " " << slope;
            EXPECT_LT(*r.highestHeight, brute + 1) << density << " " << slope;
            // Each listed height's density verdict is its own figure against the target.
            for (std::size_t i = 0; i < r.coverage.size(); ++i)
                EXPECT_EQ(r.densityMeets[i], r.coverage[i].assessedDensity >= density);
        }
}

// Points beyond the sensor's reach are not measured, said by cause, and limit the reverse
// design; a beam that grazes the terrain (a roll of 70 deg) gives no figures at all.
TEST(FlightPlan, SensorReachFlagsPointsInsteadOfComputingThem) {
    const std::vector<double> angles = scanAngles(30, 61);
    const FlightModel limited(surveySensors(), {}, SensorLimits{1200.0, 25.0});
    const SwathVerdict high = judge(limited.swath(1150, angles), {std::nullopt, 1.0});
    EXPECT_FALSE(high.meets);
    EXPECT_GT(high.beyondRange, 0u); // 1150 / cos 30 = 1328 m at the edge
    const SwathVerdict low = judge(limited.swath(900, angles), {std::nullopt, 1.0});
    EXPECT_EQ(low.beyondRange, 0u);                                     // 900 / cos 30 = 1039 m
    EXPECT_GT(low.beyondIncidence, 0u);                                 // beyond 25 deg
    EXPECT_FALSE(limited.highestHeight(angles, {100.0, 100.0}, 20000)); // no height brings 30 deg within 25
    const PointAccuracy nadir = limited.accuracyAt(1100, 0);
    EXPECT_TRUE(nadir.reached);
    EXPECT_NEAR(nadir.incidence, 0, 1e-6);
    const PointAccuracy edge = limited.accuracyAt(1100, 30);
    EXPECT_EQ(edge.beyond, Beyond::Range);
    EXPECT_TRUE(std::isnan(edge.rmseV));
    // The highest height keeps the whole swath in range and within the incidence.
    const FlightModel ranged(surveySensors(), {}, SensorLimits{1200.0, std::nullopt});
    const auto highest = ranged.highestHeight(angles, {100.0, 100.0}, 20000);
    ASSERT_TRUE(highest.has_value());
    EXPECT_LE(ranged.accuracyAt(*highest, 30).range, 1200);
    EXPECT_GT(ranged.accuracyAt(*highest + 1, 30).range, 1200);

    ObservationSet rolled = surveySensors();
    rolled.values[OBS_Oo] = 70;
    const SwathVerdict grazing = judge(FlightModel(rolled, {}).swath(1000, angles), {std::nullopt, 1.0});
    EXPECT_GT(grazing.beyondIncidence + grazing.missed, 0u);
    for (const PointAccuracy& p : FlightModel(rolled, {}).swath(1000, angles).points)
        EXPECT_TRUE(!p.reached || p.rmseH < 1e3) << p.angle; // never the 18-digit figures of a grazing beam
}

TEST(Sweep, GridValuesIncludeTheStopAndRefuseWhatGoesNowhere) {
    EXPECT_EQ(gridValues(0, 1, 0.1, 100).size(), 11u);
    EXPECT_EQ(gridValues(0, 1, 0.1, 100).back(), 1.0);
    EXPECT_EQ(gridValues(30, -30, -15, 100), (std::vector<double>{30, 15, 0, -15, -30}));
    EXPECT_EQ(gridValues(5, 5, 0, 100), std::vector<double>{5});
    EXPECT_EQ(gridValues(0, 10, 3, 100), (std::vector<double>{0, 3, 6, 9}));
    EXPECT_THROW(gridValues(0, 10, -1, 100), SweepError);
    EXPECT_THROW(gridValues(0, 10, 0, 100), SweepError);
    EXPECT_THROW(gridValues(0, 1e9, 1, 100), SweepError);
    EXPECT_THROW(gridValues(0, INFINITY, 1, 100), SweepError);
}

TEST(Sweep, GridVariesTheLastAxisFastestAndDerivesTheRange) {
    ObservationSet base;
    base.sigmas[OBS_D] = 0.02f;
    const SweepGrid grid(base, {{"H", *sweepParameterNamed("H"), {1000, 2000}},
                                {"A", *sweepParameterNamed("A"), {0, 60}},
                                {"sigma-D", *sweepParameterNamed("sigma-D"), {0.01, 0.03, 0.05}}});
    EXPECT_EQ(grid.size(), 12u);
    EXPECT_TRUE(grid.derivesRange());
    std::vector<double> swept;
    const ObservationSet last = grid.at(11, swept);
    EXPECT_EQ(swept, (std::vector<double>{2000, 60, 0.05f}));
    EXPECT_FLOAT_EQ(last.values[OBS_D], 4000); // 2000 / cos 60
    EXPECT_EQ(last.sigmas[OBS_D], 0.05f);
    grid.at(1, swept);
    EXPECT_EQ(swept, (std::vector<double>{1000, 0, 0.03f}));

    EXPECT_THROW(SweepGrid(base, {{"H", *sweepParameterNamed("H"), {1}}, {"D", *sweepParameterNamed("D"), {1}}}),
                 SweepError);
    EXPECT_THROW(SweepGrid(base, {{"A", *sweepParameterNamed("A"), {1}}, {"A", *sweepParameterNamed("A"), {2}}}),
                 SweepError);
    const std::vector<double> many(20000, 1.0);
    EXPECT_THROW(SweepGrid(base, {{"A", *sweepParameterNamed("A"), many}, {"B", *sweepParameterNamed("B"), many}}),
                 SweepError);
    EXPECT_FALSE(sweepParameterNamed("sigma-H"));
    EXPECT_FALSE(sweepParameterNamed("Q"));
}

} // namespace
