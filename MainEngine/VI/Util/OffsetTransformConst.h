// The constants of the two position offset transforms (zq_encrypt and zmengine::wgtochina_lb).
//
// These values are this engine's own choice, fixed once: the local map service applies the very same
// numbers, so that positions the engine sends and the positions it gets back agree. Change them only
// together with the service.
//
// How they were chosen:
//  - Small: zq_encrypt moves a position by well under 0.01 degree (about 600 m at most), and
//    wgtochina_lb by at most about 550 m inside its validity box.
//  - Smooth: every periodic term has a period of several degrees and an amplitude such that the
//    derivative of an offset stays below about 3e-4 of the derivative of the position itself
//    (at most about 30 m of offset per degree against about 111 km per degree). The one non-smooth term,
//    the square root of the longitude distance from the reference meridian, has a coefficient of a
//    few metres, so its kink moves a position by micrometres.
//  - Invertible: because the Jacobian of each transform is the identity plus terms of a few 1e-4,
//    the transform is a contraction away from the identity; the plain fixed-point iteration
//    p <- q - (T(p) - p) recovers the input from an output to 1e-9 degree in a handful of steps.
//    wgtochina_lb adds a time-dependent and a pseudo-random term of at most about 2 m on top; its
//    deterministic part (both at 0) is invertible the same way.
#ifndef VI_UTIL_OFFSETTRANSFORMCONST_H
#define VI_UTIL_OFFSETTRANSFORMCONST_H

namespace offset_const {

// ---- zq_encrypt ----
// _get_delta_r_(lat) = kZqAmplitudeR * sin(lat * kZqFrequency * kZqDegToRad)       (degrees)
// _get_delta_t_(lng) = kZqAmplitudeT * cos(lng * kZqFrequency * kZqDegToRad)       (radians)
constexpr double kZqFrequency = 24.0;                 // period of 15 degrees
constexpr double kZqDegToRad = 0.017453292519943295;  // pi / 180
constexpr double kZqAmplitudeR = 0.000015;            // about 1.7 m of radius
constexpr double kZqAmplitudeT = 0.0000025;           // at r = 130 degrees about 36 m of arc
constexpr double kZqShiftLng = 0.0042;                // degrees
constexpr double kZqShiftLat = 0.0037;                // degrees

// ---- wgtochina_lb ----
constexpr int kWgHeightLimit = 5000;        // metres; a fix above it is rejected
constexpr double kWgLngMin = 70.0;          // validity box in degrees, ends included
constexpr double kWgLngMax = 140.0;
constexpr double kWgLatMin = 0.5;
constexpr double kWgLatMax = 56.0;
constexpr double kWgStepSeconds = 1.0;      // steps longer than this get the speed check
constexpr double kWgSpeedLimit = 36864.0;   // raw units (1/3686400 degree) per second: 0.01 degree/s
constexpr double kWgRefLng = 105.0;         // reference point of the offset polynomials
constexpr double kWgRefLat = 35.0;
constexpr double kWgHeightFactor = 0.001;   // metres of offset per metre of height
constexpr double kWgTimeFactor = 0.017453292519943295e-3;  // radians per millisecond (a 6-minute cycle)

// IniCasm: the pseudo-random state starts at time modulo the period, or at the start value at time 0.
constexpr double kWgRandomPeriod = 86400000.0;  // one day in milliseconds
constexpr double kWgRandomStart = 0.5;
// random_yj: rr = rr * multiplier + addend, then folded into 0 .. 1.
constexpr double kWgRandomMultiplier = 17389.0;
constexpr double kWgRandomAddend = 0.38196601125;

// Transform_yj5 (longitude offset, metres) and Transform_yjy5 (latitude offset, metres) of a position
// (x, y) in degrees relative to the reference point:
//   P[0] + P[1] x + P[2] y + P[3] x^2 + P[4] x y + P[5] y^2 + S sqrt(|x|)
//   + W (A[0] sin(F[0] u0) + A[1] sin(F[1] u0))
//   + W (A[2] sin(F[2] u1) + A[3] sin(F[3] u1))
//   + W (A[4] sin(F[4] u1) + A[5] sin(F[5] u1))
// with u0 = x, and u1 = x for the longitude offset, y for the latitude offset. F in radians a degree.
constexpr double kWgPolyLng[6] = {150.0, 2.0, 1.0, 0.02, 0.015, 0.01};
constexpr double kWgSqrtLng = 3.0;
constexpr double kWgFreqLng[6] = {0.6, 1.2, 0.2, 0.4, 0.05, 0.1};
constexpr double kWgAmpLng[6] = {20.0, 10.0, 15.0, 8.0, 30.0, 12.0};
constexpr double kWgPolyLat[6] = {-120.0, 1.0, 2.5, 0.01, 0.02, 0.015};
constexpr double kWgSqrtLat = 2.0;
constexpr double kWgFreqLat[6] = {0.8, 1.6, 0.5, 1.0, 0.07, 0.14};
constexpr double kWgAmpLat[6] = {18.0, 9.0, 16.0, 8.0, 28.0, 14.0};
constexpr double kWgSineWeight = 0.5;

// Transform_jy5 / Transform_jyj5: metres to degrees on the reference ellipsoid.
constexpr double kWgSemiMajor = 6378137.0;
constexpr double kWgEccentricity2 = 0.00669437999013;
constexpr double kWgSemiMajorTimesOneMinusE2 = 6335439.327292892;  // a (1 - e^2)
constexpr double kWgPi = 3.14159265358979;                         // pi truncated to 14 decimals

}  // namespace offset_const

#endif
