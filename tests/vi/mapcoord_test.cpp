#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "GeoPeer.h"
#include "GeoUtil.h"
#include "MapCoord.h"
#include "OffsetTransformConst.h"

namespace {

const double kUnits = 3686400.0;

// Coefficients of mc2ll's band 1 and ll2mc's band 2, for the exclusive band limits.
const double kMcBand1[10] = {-7.435856389565537e-09, 8.983055097726239e-06, -0.78625201886289, 96.32687599759846,
                             -1.85204757529826, -59.36935905485877, 47.40033549296737, -16.50741931063887,
                             2.28786674699375, 10260144.86};
const double kLlBand2[10] = {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662,
                             79682215.47186455, -115964993.2797253, 97236711.15602145, -43661946.33752821,
                             8477230.501135234, 52.5};

// Inverts a small offset transform by fixed-point iteration; returns the number of steps taken.
template <class F>
int InvertOffset(F transform, _VDPoint target, _VDPoint& found)
{
    found = target;
    for (int step = 1; step <= 50; ++step) {
        _VDPoint image = transform(found);
        _VDPoint next{found.x - (image.x - target.x), found.y - (image.y - target.y)};
        double moved = fabs(next.x - found.x) + fabs(next.y - found.y);
        found = next;
        if (moved < 1e-12)
            return step;
    }
    return 99;
}

_VDPoint Zq(_VDPoint p)
{
    _VDPoint out{0, 0};
    zq_encrypt(p, &out);
    return out;
}

// The deterministic part of wgtochina_lb (height, time and random terms left out), in degrees.
_VDPoint WgBase(_VDPoint p)
{
    double x = p.x - offset_const::kWgRefLng, y = p.y - offset_const::kWgRefLat;
    return _VDPoint{p.x + zmengine::Transform_jy5(p.y, zmengine::Transform_yj5(x, y)),
                    p.y + zmengine::Transform_jyj5(p.y, zmengine::Transform_yjy5(x, y))};
}

}  // namespace

TEST(Projection, KnownVectors)
{
    _VDPoint mc = ll2mc(_VDPoint{116.404, 39.915});
    EXPECT_NEAR(12958175.000, mc.x, 0.001);
    EXPECT_NEAR(4825923.766, mc.y, 0.001);
    _VDPoint ll = mc2ll(mc);
    EXPECT_NEAR(116.404, ll.x, 1e-7);
    EXPECT_NEAR(39.915, ll.y, 1e-7);

    _VDPoint neg = ll2mc(_VDPoint{-116.404, -39.915});
    EXPECT_EQ(-mc.x, neg.x);
    EXPECT_EQ(-mc.y, neg.y);

    _VDPoint zero = ll2mc(_VDPoint{0, 0});  // the last band's c0 and c2, not (0, 0)
    EXPECT_EQ(-0.0003218135878613132, zero.x);
    EXPECT_EQ(0.00369383431289, zero.y);

    _VDPoint edge = mc2ll(_VDPoint{20037508.342, 1000});
    for (double beyond : {20037508.343, 3e7, 1e300, (double)INFINITY}) {
        _VDPoint far = mc2ll(_VDPoint{beyond, 1000});
        EXPECT_EQ(edge.x, far.x) << beyond;
        EXPECT_EQ(-edge.x, mc2ll(_VDPoint{-beyond, 1000}).x) << beyond;
    }
    EXPECT_EQ(mc2ll(_VDPoint{0, 20037508.342}).y, mc2ll(_VDPoint{0, 5e7}).y);
    // y is moved off zero: 0 and a tiny positive y read as 0.000001, a tiny negative one as its mirror.
    EXPECT_EQ(mc2ll(_VDPoint{0, 0.000001}).y, mc2ll(_VDPoint{0, 0}).y);
    EXPECT_EQ(mc2ll(_VDPoint{0, 0.0000001}).y, mc2ll(_VDPoint{0, 0}).y);
    EXPECT_EQ(-mc2ll(_VDPoint{0, 0}).y, mc2ll(_VDPoint{0, -1e-9}).y);
    EXPECT_NE(mc2ll(_VDPoint{0, 0}).y, mc2ll(_VDPoint{0, 0.0001}).y);

    // Band limits are exclusive.
    _VDPoint at{1000, 12890594.86};
    _VDPoint viaBand1 = _conv_(at, kMcBand1);
    EXPECT_EQ(viaBand1.x, mc2ll(at).x);
    EXPECT_EQ(viaBand1.y, mc2ll(at).y);
    _VDPoint lat60{10, 60};
    EXPECT_EQ(_conv_(lat60, kLlBand2).y, ll2mc(lat60).y);
    EXPECT_NE(_conv_(_VDPoint{10, 60.0000001}, kLlBand2).y, ll2mc(_VDPoint{10, 60.0000001}).y);
}

TEST(Projection, RoundTripsAcrossBands)
{
    for (double lat = -74; lat <= 74; lat += 0.37) {  // the map plane ends near 74 degrees
        for (double lng : {-179.5, -73.2, 0.001, 31.7, 116.404, 179.9}) {
            _VDPoint ll = mc2ll(ll2mc(_VDPoint{lng, lat}));
            EXPECT_NEAR(lng, ll.x, 1e-7) << lng << " " << lat;
            // The two tables are separate fits: they agree to 1e-7 degree below 30 degrees, within
            // metres further north.
            double tol = fabs(lat) < 30 ? 1e-7 : fabs(lat) < 60 ? 5e-6 : 1e-4;
            EXPECT_NEAR(lat, ll.y, tol) << lng << " " << lat;
        }
    }
}

TEST(Projection, GroundDistance)
{
    _VDPoint a = ll2mc(_VDPoint{116, 39}), b = ll2mc(_VDPoint{116, 40});
    EXPECT_NEAR(111194.87, getDistanceByMC(a, b), 0.05);
    EXPECT_EQ(0.0, getDistanceByMC(a, a));

    // Against the reference on the same sphere, with the same (single-precision pi) angles.
    const double scale = 3.1415927410125732 / acos(-1.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(7.0e6, 1.5e7), y(2e5, 7e6), near(-3000, 3000);
    std::vector<std::pair<_VDPoint, _VDPoint>> pairs;
    std::vector<std::string> commands;
    for (int i = 0; i < 200; ++i) {
        _VDPoint p{x(rng), y(rng)};
        _VDPoint q = i % 2 ? _VDPoint{p.x + near(rng), p.y + near(rng)} : _VDPoint{x(rng), y(rng)};
        pairs.push_back({p, q});
        _VDPoint lp = mc2ll(p), lq = mc2ll(q);
        char c[200];
        snprintf(c, sizeof c, "sphere 6370996.81 %.17g %.17g %.17g %.17g", lp.x * scale, lp.y * scale,
                 lq.x * scale, lq.y * scale);
        commands.push_back(c);
    }
    std::vector<std::string> answers = RunGeoPeer(commands);
    ASSERT_EQ(pairs.size(), answers.size()) << "reference peer did not run";
    for (size_t i = 0; i < pairs.size(); ++i) {
        double expect = atof(answers[i].c_str());
        EXPECT_NEAR(expect, getDistanceByMC(pairs[i].first, pairs[i].second), 1e-9 * expect + 0.05) << i;
    }
}

TEST(OffsetTransform, SecondOffsetIsSmallSmoothAndInvertible)
{
    EXPECT_FALSE(zq_encrypt(_VDPoint{116.4, 39.9}, nullptr));
    for (double lng = 70; lng <= 140; lng += 3.3) {
        for (double lat = 0.5; lat <= 56; lat += 2.7) {
            _VDPoint in{lng, lat};
            _VDPoint out{0, 0};
            ASSERT_TRUE(zq_encrypt(in, &out));
            EXPECT_LT(fabs(out.x - lng), 0.01) << lng << " " << lat;
            EXPECT_LT(fabs(out.y - lat), 0.01) << lng << " " << lat;
            EXPECT_GT(fabs(out.x - lng) + fabs(out.y - lat), 1e-4);  // it does move the point

            // The Jacobian stays within a few 1e-4 of the identity.
            const double h = 1e-4;
            _VDPoint ex = Zq(_VDPoint{lng + h, lat}), ey = Zq(_VDPoint{lng, lat + h});
            EXPECT_NEAR(1, (ex.x - out.x) / h, 5e-4);
            EXPECT_NEAR(0, (ex.y - out.y) / h, 5e-4);
            EXPECT_NEAR(0, (ey.x - out.x) / h, 5e-4);
            EXPECT_NEAR(1, (ey.y - out.y) / h, 5e-4);

            _VDPoint back;
            EXPECT_LT(InvertOffset(Zq, out, back), 20);
            EXPECT_NEAR(lng, back.x, 1e-9);
            EXPECT_NEAR(lat, back.y, 1e-9);
        }
    }
}

TEST(OffsetTransform, SeriesSineAndRandomTerm)
{
    double worst = 0;
    for (double x = -20; x <= 20; x += 0.001) {
        double e = fabs(zmengine::yj_sin2(x) - sin(x));
        worst = e > worst ? e : worst;
        if (fabs(x) < 1) {
            ASSERT_LT(e, 1e-9) << x;
        }
    }
    EXPECT_LT(worst, 5e-4);  // the series' last term near pi
    EXPECT_EQ(0.0, zmengine::yj_sin2(0));
    EXPECT_EQ(0.0, zmengine::r_yj());

    zmengine::IniCasm(0, 0, 0);
    EXPECT_EQ(offset_const::kWgRandomStart, zmengine::casm_rr);
    zmengine::IniCasm(86400000u + 1234u, 5, 6);
    EXPECT_EQ(1234.0, zmengine::casm_rr);
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
        double r = zmengine::random_yj();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        sum += r;
    }
    EXPECT_NEAR(0.5, sum / 10000, 0.02);

    // A metre offset in degrees: one degree of longitude at the equator and at 60 degrees, one
    // degree of latitude at 45 degrees, on the reference ellipsoid.
    EXPECT_NEAR(1.0, zmengine::Transform_jy5(0, 111319.49), 1e-6);
    EXPECT_NEAR(1.0, zmengine::Transform_jy5(60, 55800.0), 1e-6);
    EXPECT_NEAR(1.0, zmengine::Transform_jyj5(45, 111131.777), 1e-6);
}

TEST(OffsetTransform, FixOffsetStateAndRejections)
{
    const unsigned lng = (unsigned)(116.404 * kUnits), lat = (unsigned)(39.915 * kUnits);
    unsigned ox = 1, oy = 1;

    // flag 0 echoes and initialises.
    EXPECT_EQ(0, zmengine::wgtochina_lb(0, lng, lat, 50, 0, 1000, &ox, &oy));
    EXPECT_EQ(lng, ox);
    EXPECT_EQ(lat, oy);
    EXPECT_EQ(3.0, zmengine::casm_f);
    EXPECT_EQ(1000u, zmengine::casm_t1);

    struct { unsigned lng, lat; int height; } rejected[] = {
        {(unsigned)(69.9 * kUnits), lat, 0}, {(unsigned)(140.1 * kUnits), lat, 0},
        {lng, (unsigned)(0.4 * kUnits), 0},   {lng, (unsigned)(56.1 * kUnits), 0},
        {0, 0, 0},                            {4294967295u, lat, 0},
        {lng, lat, 5001},
    };
    for (int flag : {0, 1}) {
        for (auto& r : rejected) {
            ox = oy = 7;
            EXPECT_EQ(-27137, zmengine::wgtochina_lb(flag, r.lng, r.lat, r.height, 0, 1000, &ox, &oy));
            EXPECT_EQ(0u, ox);
            EXPECT_EQ(0u, oy);
        }
    }
    EXPECT_EQ(-27137, zmengine::wgtochina_lb(1, lng, lat, 0, 0, 1000, nullptr, &oy));
    unsigned ref_x = 9, ref_y = 9;  // the form with references
    EXPECT_EQ(0, zmengine::wgtochina_lb(0, lng, lat, 0, 0, 1000, ref_x, ref_y));
    EXPECT_EQ(lng, ref_x);

    // Same time: a state step and an offset of a few hundred metres, which is the deterministic
    // part plus at most a couple of metres.
    EXPECT_EQ(0, zmengine::wgtochina_lb(1, lng, lat, 0, 0, 1000, &ox, &oy));
    EXPECT_EQ(6.0, zmengine::casm_f);
    double dLng = (ox - (double)lng) / kUnits, dLat = (oy - (double)lat) / kUnits;
    EXPECT_GT(fabs(dLng) + fabs(dLat), 0.001);
    EXPECT_LT(fabs(dLng), 0.006);
    EXPECT_LT(fabs(dLat), 0.006);
    _VDPoint base = WgBase(_VDPoint{lng / kUnits, lat / kUnits});
    EXPECT_NEAR(base.x, ox / kUnits, 3.0 / 85000);  // about 3 m of longitude there
    EXPECT_NEAR(base.y, oy / kUnits, 3.0 / 111000);

    // A step longer than the threshold is speed-checked: one degree in five seconds is too fast,
    // and the rejection keeps the state changes made before it.
    EXPECT_EQ(0, zmengine::wgtochina_lb(0, lng, lat, 0, 0, 1000, &ox, &oy));
    EXPECT_EQ(-27137, zmengine::wgtochina_lb(1, lng + (unsigned)kUnits, lat, 0, 0, 6000, &ox, &oy));
    EXPECT_EQ(0u, ox);
    EXPECT_EQ(0.0, zmengine::casm_f);
    EXPECT_EQ(6000u, zmengine::casm_t2);
    EXPECT_EQ(1000u, zmengine::casm_t1);
    // A walking pace passes and moves the state on.
    EXPECT_EQ(0, zmengine::wgtochina_lb(0, lng, lat, 0, 0, 1000, &ox, &oy));
    EXPECT_EQ(0, zmengine::wgtochina_lb(1, lng + 5000, lat, 0, 0, 6000, &ox, &oy));
    EXPECT_EQ(6000u, zmengine::casm_t1);
    EXPECT_EQ(3.0, zmengine::casm_f);
    EXPECT_EQ((double)(lng + 5000), zmengine::casm_x1);
    // A short step (within the threshold) leaves the state as it is.
    EXPECT_EQ(0, zmengine::wgtochina_lb(1, lng, lat, 0, 0, 6500, &ox, &oy));
    EXPECT_EQ(6000u, zmengine::casm_t1);
    EXPECT_EQ(6500u, zmengine::casm_t2);
    // The time difference is unsigned: a clock that wraps still counts forward.
    EXPECT_EQ(0, zmengine::wgtochina_lb(0, lng, lat, 0, 0, 4294966296u, &ox, &oy));
    EXPECT_EQ(0, zmengine::wgtochina_lb(1, lng + 5000, lat, 0, 0, 2000, &ox, &oy));
    EXPECT_EQ(2000u, zmengine::casm_t1);
}

TEST(OffsetTransform, FixOffsetDeterministicPartIsInvertible)
{
    for (double lng = 70.5; lng <= 139.5; lng += 4.1) {
        for (double lat = 1; lat <= 55.5; lat += 3.1) {
            _VDPoint in{lng, lat};
            _VDPoint out = WgBase(in);
            double metresX = (out.x - lng) * 111320 * cos(lat * M_PI / 180), metresY = (out.y - lat) * 110574;
            EXPECT_LT(sqrt(metresX * metresX + metresY * metresY), 550) << lng << " " << lat;
            _VDPoint back;
            EXPECT_LT(InvertOffset(WgBase, out, back), 20) << lng << " " << lat;
            EXPECT_NEAR(lng, back.x, 1e-9);
            EXPECT_NEAR(lat, back.y, 1e-9);
        }
    }
}
