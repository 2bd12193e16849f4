// Map coordinates: the banded polynomial projection between longitude/latitude (degrees) and the
// map service's Mercator plane (metres), the ground distance between two map points, and the two
// offset transforms that turn a satellite fix into the coordinates the map service uses.
//
// The location services chain them for every fix: zmengine::wgtochina_lb on the fix in its integer
// form (degrees x 3686400), division by 3686400 back to degrees, zq_encrypt, then ll2mc.
// The open constants of the offset transforms live in OffsetTransformConst.h.
//
// Everything here is pure except the zmengine state, which is process-wide and unlocked: all its
// calls come from the one thread that handles position fixes.
#ifndef VI_UTIL_MAPCOORD_H
#define VI_UTIL_MAPCOORD_H

#include <stdint.h>

#include "CVRect.h"

// Applies one band's ten coefficients c0 .. c9 to p; each result takes the sign of the matching
// input coordinate (0 counts as positive).
_VDPoint _conv_(const _VDPoint& p, const double* c);
// Longitude/latitude in degrees of a Mercator point (x clamped to +-20037508.342, y moved off 0).
_VDPoint mc2ll(const _VDPoint& mc);
// Mercator point in metres of a longitude/latitude in degrees.
_VDPoint ll2mc(const _VDPoint& ll);
// Ground distance in metres between two Mercator points (nothing wrapped or clamped).
double getDistanceByMC(_VDPoint a, _VDPoint b);

// The second offset: writes the offset position into out and returns true; false and nothing
// written when out is null.
bool zq_encrypt(const _VDPoint& in, _VDPoint* out);
double _get_delta_r_(double latitude);
double _get_delta_t_(double longitude);

namespace zmengine {

// Rejection result of wgtochina_lb.
enum { WG_REJECTED = -27137 };

// Turns a fix (longitude and latitude in 1/3686400 degree, height in metres, time in milliseconds)
// into the offset position in the same form. flag 0 initialises the state and echoes the input;
// later calls (flag non-zero) step it. 0 on success; -27137 with both outputs set to 0 on rejection
// (height above the limit, position outside the validity box, a step faster than the speed limit).
// week is accepted and not used. Null outputs give a rejection without a write.
int wgtochina_lb(int flag, unsigned lng, unsigned lat, int height, int week, unsigned time,
                 unsigned* outLng, unsigned* outLat);
inline int wgtochina_lb(int flag, unsigned lng, unsigned lat, int height, int week, unsigned time,
                        unsigned& outLng, unsigned& outLat)
{
    return wgtochina_lb(flag, lng, lat, height, week, time, &outLng, &outLat);
}

void IniCasm(unsigned time, unsigned lng, unsigned lat);
// Next pseudo-random value in 0 .. 1.
double random_yj();
double r_yj();
// Sine of x (radians) by its series through the eleventh power, after reduction to 0 .. pi.
double yj_sin2(double x);
// Longitude and latitude offsets in metres of a position (degrees) relative to the reference point.
double Transform_yj5(double x, double y);
double Transform_yjy5(double x, double y);
// A metre offset turned into degrees of longitude / of latitude at latitude lat (degrees).
double Transform_jy5(double lat, double dx);
double Transform_jyj5(double lat, double dy);

// The process-wide state (all 0 when the library loads).
extern uint32_t casm_t1;
extern uint32_t casm_t2;
extern double casm_x1;
extern double casm_y1;
extern double casm_x2;
extern double casm_y2;
extern double casm_f;
extern double casm_rr;

}  // namespace zmengine

#endif
