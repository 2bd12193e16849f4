/*
 * Converts positions between longitude/latitude and the Mercator plane and applies two kinds of
 * offset to them. Both projection directions pick a coefficient row by |y| and evaluate it in
 * _conv_; they differ in the table and in how the input is bounded. zq_encrypt depends on the
 * position alone, while wgtochina_lb also uses state that a call with flag 0 sets up through
 * IniCasm: a base time and point for the speed check, and a pseudo-random value. Its offsets are
 * computed in metres and turned into degrees before they are added.
 */
#include "MapCoord.h"

#include <math.h>

#include "GeoUtil.h"
#include "OffsetTransformConst.h"

namespace {

// Band tables: a lower limit (strictly below |y| selects the band) and ten coefficients.
struct Band {
    double limit;
    double c[10];
};

const double kMcLimit = 20037508.342;

// Limits in metres, largest first, because SelectBand takes the first match. |y| = 4000000 passes
// three rows and takes the one at 3481989.83, where _conv_ works with t = 4000000 / 4482777.06,
// about 0.892.
const Band kMc2ll[6] = {
    {12890594.86,
     {1.410526172116255e-08, 8.98305509648872e-06, -1.9939833816331, 200.9824383106796, -187.2403703815547,
      91.6087516669843, -23.38765649603339, 2.57121317296198, -0.03801003308653, 17337981.2}},
    {8362377.87,
     {-7.435856389565537e-09, 8.983055097726239e-06, -0.78625201886289, 96.32687599759846, -1.85204757529826,
      -59.36935905485877, 47.40033549296737, -16.50741931063887, 2.28786674699375, 10260144.86}},
    {5591021,
     {-3.030883460898826e-08, 8.98305509983578e-06, 0.30071316287616, 59.74293618442277, 7.357984074871,
      -25.38371002664745, 13.45380521110908, -3.29883767235584, 0.32710905363475, 6856817.37}},
    {3481989.83,
     {-1.981981304930552e-08, 8.983055099779535e-06, 0.03278182852591, 40.31678527705744, 0.65659298677277,
      -4.44255534477492, 0.85341911805263, 0.12923347998204, -0.04625736007561, 4482777.06}},
    {1678043.12,
     {3.09191371068437e-09, 8.983055096812155e-06, 6.995724062e-05, 23.10934304144901, -0.00023663490511,
      -0.6321817810242, -0.00663494467273, 0.03430082397953, -0.00466043876332, 2555164.4}},
    {0,
     {2.890871144776878e-09, 8.983055095805407e-06, -3.068298e-08, 7.47137025468032, -3.53937994e-06,
      -0.02145144861037, -1.234426596e-05, 0.00010322952773, -3.23890364e-06, 826088.5}},
};

// Limits in degrees, in the same descending order. Latitude 40 takes the row at 30 with t = 40 /
// 37.5; exactly 45 takes that row too, since the comparison is strict.
const Band kLl2mc[6] = {
    {75,
     {-0.0015702102444, 111320.7020616939, 1704480524535203, -1.033898737604234e+16, 2.611266785660388e+16,
      -3.51496691766537e+16, 2.659570071840392e+16, -1.072501245418824e+16, 1800819912950474, 82.5}},
    {60,
     {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
      -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5}},
    {45,
     {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
      -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5}},
    {30,
     {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
      -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5}},
    {15,
     {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
      54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5}},
    {0,
     {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
      2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45}},
};

// All zero: what a value that matches no band (only NaN can) is converted with.
const double kNoBand[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const double* SelectBand(const Band* bands, double absValue)
{
    for (int i = 0; i < 6; ++i) {
        if (bands[i].limit < absValue)
            return bands[i].c;
    }
    return kNoBand;
}

const double kUnitsPerDegree = 3686400.0;

// Truncation of a position in raw units to the unsigned form, out-of-range values clamped first.
unsigned ToRawUnits(double v)
{
    // Written as a negation so that NaN gives 0 as well; converting NaN or an out-of-range double
    // to unsigned is undefined.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return (unsigned)v;
}

}  // namespace

_VDPoint _conv_(const _VDPoint& p, const double* c)
{
    double ax = fabs(p.x);
    double t = fabs(p.y) / c[9];
    double t2 = t * t;
    double t3 = t2 * t;
    double t4 = t3 * t;
    double t5 = t4 * t;
    double t6 = t5 * t;
    _VDPoint r;
    r.x = c[0] + c[1] * ax;
    r.y = c[2] + c[3] * t + c[4] * t2 + c[5] * t3 + c[6] * t4 + c[7] * t5 + c[8] * t6;
    if (p.x < 0)
        r.x = -r.x;
    if (p.y < 0)
        r.y = -r.y;
    return r;
}

_VDPoint mc2ll(const _VDPoint& mc)
{
    _VDPoint p = mc;
    if (p.x > kMcLimit)
        p.x = kMcLimit;
    else if (p.x < -kMcLimit)
        p.x = -kMcLimit;
    // Off zero so that the sign of the latitude is always that of y.
    if (p.y >= 0 && p.y < 0.000001)
        p.y = 0.000001;
    else if (p.y < 0 && p.y > -0.000001)
        p.y = -0.000001;
    else if (p.y > kMcLimit)
        p.y = kMcLimit;
    else if (p.y < -kMcLimit)
        p.y = -kMcLimit;
    return _conv_(p, SelectBand(kMc2ll, fabs(p.y)));
}

_VDPoint ll2mc(const _VDPoint& ll)
{
    double lat = fabs(ll.y);
    // Used for the choice of band only: a latitude of 0 is not above the last limit of 0 and would
    // get kNoBand, whose zero c[9] makes the division in _conv_ 0 / 0.
    if (lat < 0.0000001)
        lat = 0.0000001;
    return _conv_(ll, SelectBand(kLl2mc, lat));
}

double getDistanceByMC(_VDPoint a, _VDPoint b)
{
    _VDPoint la = mc2ll(a);
    _VDPoint lb = mc2ll(b);
    // getDistance takes both longitudes first, then both latitudes.
    return getDistance(toRadians(la.x), toRadians(lb.x), toRadians(la.y), toRadians(lb.y));
}

double _get_delta_r_(double latitude)
{
    using namespace offset_const;
    return kZqAmplitudeR * sin(latitude * kZqFrequency * kZqDegToRad);
}

double _get_delta_t_(double longitude)
{
    using namespace offset_const;
    return kZqAmplitudeT * cos(longitude * kZqFrequency * kZqDegToRad);
}

bool zq_encrypt(const _VDPoint& in, _VDPoint* out)
{
    if (!out)
        return false;
    double x = in.x;
    double y = in.y;
    // The position is treated as a vector in degrees: its length changes with the latitude and its
    // angle with the longitude, then the fixed shift is added. Latitude 3.75 gives sin(90
    // degrees), the full radius amplitude.
    double r = sqrt(x * x + y * y) + _get_delta_r_(y);
    double theta = atan2(y, x) + _get_delta_t_(x);
    out->x = r * cos(theta) + offset_const::kZqShiftLng;
    out->y = r * sin(theta) + offset_const::kZqShiftLat;
    return true;
}

namespace zmengine {

// casm_t1, casm_x1 and casm_y1 are the base of the speed check, casm_t2 the time of the latest
// step; casm_f must equal 3 for the check to run.
uint32_t casm_t1 = 0;
uint32_t casm_t2 = 0;
double casm_x1 = 0;
double casm_y1 = 0;
double casm_x2 = 0;
double casm_y2 = 0;
double casm_f = 0;
double casm_rr = 0;

void IniCasm(unsigned time, unsigned lng, unsigned lat)
{
    using namespace offset_const;
    casm_t1 = time;
    casm_t2 = time;
    double t = (double)time;
    // Remainder of the time within the period: 86400500 gives 500. Exact multiples, 0 included,
    // start from kWgRandomStart.
    casm_rr = t - trunc(t / kWgRandomPeriod) * kWgRandomPeriod;
    if (casm_rr == 0)
        casm_rr = kWgRandomStart;
    casm_x1 = casm_x2 = (double)lng;
    casm_y1 = casm_y2 = (double)lat;
    casm_f = 3;
}

double random_yj()
{
    casm_rr = casm_rr * offset_const::kWgRandomMultiplier + offset_const::kWgRandomAddend;
    // Remainder modulo 2, then halved, so the value stays below 1. From 0.5: 8694.88196601125
    // leaves 0.88196601125 and gives 0.440983005625.
    casm_rr = (casm_rr - 2.0 * trunc(casm_rr / 2.0)) / 2.0;
    return casm_rr;
}

double r_yj()
{
    return 0.0;
}

double yj_sin2(double x)
{
    const double pi = offset_const::kWgPi;
    bool negative = false;
    if (x < 0) {
        x = -x;
        negative = true;
    }
    // Whole turns are dropped first, then a half turn at the price of a sign change. For -4: x = 4
    // with negative set, then x = 0.858 with negative cleared, so the result is +0.757.
    x -= trunc(x / (2 * pi)) * (2 * pi);
    if (x > pi) {
        x -= pi;
        negative = !negative;
    }
    double x2 = x * x;
    double x3 = x2 * x;
    double x5 = x3 * x2;
    double x7 = x5 * x2;
    double x9 = x7 * x2;
    double x11 = x9 * x2;
    // The divisors are the odd factorials 3! to 11!. The error grows with x and reaches about
    // 0.0004 near pi.
    double s = x - x3 / 6.0 + x5 / 120.0 - x7 / 5040.0 + x9 / 362880.0 - x11 / 39916800.0;
    return negative ? -s : s;
}

namespace {

double Polynomial(const double* p, double sqrtCoef, double x, double y)
{
    return p[0] + p[1] * x + p[2] * y + p[3] * x * x + p[4] * x * y + p[5] * y * y + sqrtCoef * sqrt(fabs(x));
}

double SinePair(const double* amp, const double* freq, int i, double u)
{
    return offset_const::kWgSineWeight * (amp[i] * yj_sin2(freq[i] * u) + amp[i + 1] * yj_sin2(freq[i + 1] * u));
}

// sin^2 of a latitude in degrees, through the series sine.
double SinSquared(double lat)
{
    double s = yj_sin2(lat * offset_const::kWgPi / 180.0);
    return s * s;
}

}  // namespace

double Transform_yj5(double x, double y)
{
    using namespace offset_const;
    double v = Polynomial(kWgPolyLng, kWgSqrtLng, x, y);
    v += SinePair(kWgAmpLng, kWgFreqLng, 0, x);
    v += SinePair(kWgAmpLng, kWgFreqLng, 2, x);
    v += SinePair(kWgAmpLng, kWgFreqLng, 4, x);
    return v;
}

double Transform_yjy5(double x, double y)
{
    using namespace offset_const;
    double v = Polynomial(kWgPolyLat, kWgSqrtLat, x, y);
    v += SinePair(kWgAmpLat, kWgFreqLat, 0, x);
    // Unlike the longitude offset, the second and third pairs follow y.
    v += SinePair(kWgAmpLat, kWgFreqLat, 2, y);
    v += SinePair(kWgAmpLat, kWgFreqLat, 4, y);
    return v;
}

double Transform_jy5(double lat, double dx)
{
    using namespace offset_const;
    // n is the ellipsoid's radius of curvature across the meridian; times cos(lat) it is the
    // radius of the parallel. At latitude 35, 150 m become about 0.00164 degree. The divisor nears
    // 0 towards the poles, which the latitude limits in wgtochina_lb keep away.
    double n = kWgSemiMajor / sqrt(1.0 - kWgEccentricity2 * SinSquared(lat));
    return dx * 180.0 / (n * cos(lat * kWgPi / 180.0) * kWgPi);
}

double Transform_jyj5(double lat, double dy)
{
    using namespace offset_const;
    double w = 1.0 - kWgEccentricity2 * SinSquared(lat);
    // Radius of curvature along the meridian, a (1 - e^2) / w^1.5.
    double m = kWgSemiMajorTimesOneMinusE2 / (w * sqrt(w));
    return dy * 180.0 / (m * kWgPi);
}

int wgtochina_lb(int flag, unsigned lng, unsigned lat, int height, int week, unsigned time, unsigned* outLng,
                 unsigned* outLat)
{
    using namespace offset_const;
    (void)week;
    if (!outLng || !outLat)
        return WG_REJECTED;
    *outLng = 0;
    *outLat = 0;
    // The outputs are already 0 here, so each later rejection can simply return. These tests come
    // before the flag is looked at, so a rejected first fix leaves the state as it was.
    if (height > kWgHeightLimit)
        return WG_REJECTED;
    double lngDeg = lng / kUnitsPerDegree;
    double latDeg = lat / kUnitsPerDegree;
    if (!(lngDeg >= kWgLngMin && lngDeg <= kWgLngMax) || !(latDeg >= kWgLatMin && latDeg <= kWgLatMax))
        return WG_REJECTED;

    if (flag == 0) {
        IniCasm(time, lng, lat);
        *outLng = lng;
        *outLat = lat;
        return 0;
    }

    casm_t2 = time;
    // The unsigned 32-bit difference survives a wrap of the millisecond counter: from 4294967000
    // to 1704 is 2000 ms, so dt = 2.
    double dt = (double)(uint32_t)(time - casm_t1) / 1000.0;
    if (dt == 0) {
        casm_t1 = time;
        casm_f += 3;
        casm_x1 = casm_x2;
        casm_y1 = casm_y2;
    } else if (dt > kWgStepSeconds) {
        // Steps of up to one second leave the base alone, so they add up: with fixes every 400 ms,
        // the third is measured over 1.2 s. The distance is taken in raw units on both axes,
        // without scaling longitude by latitude.
        if (casm_f == 3) {
            casm_f = 0;
            casm_x2 = (double)lng;
            casm_y2 = (double)lat;
            double ddx = casm_x2 - casm_x1;
            double ddy = casm_y2 - casm_y1;
            if (sqrt(ddx * ddx + ddy * ddy) / dt > kWgSpeedLimit)
                return WG_REJECTED;
        }
        casm_t1 = casm_t2;
        casm_f += 3;
        casm_x1 = casm_x2;
        casm_y1 = casm_y2;
    }

    double x = lngDeg - kWgRefLng;
    double y = latDeg - kWgRefLat;
    double dx = Transform_yj5(x, y);
    double dy = Transform_yjy5(x, y);
    // Height and time shift both axes by the same metres: 1000 m of height adds 1 m, and time
    // 90000 adds sin(pi / 2) = 1 m.
    double h = height * kWgHeightFactor;
    double s = yj_sin2(time * kWgTimeFactor);
    // Two draws for each offset fix, longitude first. Rejected and flag 0 calls draw nothing, so
    // the sequence depends on how many fixes got this far.
    double r1 = random_yj();
    double r2 = random_yj();
    *outLng = ToRawUnits((lngDeg + Transform_jy5(latDeg, dx + h + s + r1)) * kUnitsPerDegree);
    *outLat = ToRawUnits((latDeg + Transform_jyj5(latDeg, dy + h + s + r2)) * kUnitsPerDegree);
    return 0;
}

}  // namespace zmengine
