// Small helpers shared by the route-alert classes: UTF-16 literals as engine strings, decimal
// numbers as text, and the clamped float-to-integer truncation their arithmetic uses.
#ifndef SERVICES_ROUTEALERTUTIL_H
#define SERVICES_ROUTEALERTUTIL_H

#include <stdint.h>

#include "CVString.h"

namespace routealert {

// The single-precision pi widened to 64 bits: bearings and included angles are defined with it.
const double kPiF = 3.1415927410125732;

// Truncation toward zero, clamped to the 32-bit range first (NaN gives 0): the plain conversion is
// undefined out of range.
inline int32_t Trunc32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

// A UTF-16 literal as an engine string (char16_t is not unsigned short, so unit by unit).
inline CVString Text(const char16_t* s)
{
    unsigned short units[64];
    int n = 0;
    while (s[n] && n < 63) {
        units[n] = (unsigned short)s[n];
        ++n;
    }
    units[n] = 0;
    return CVString(units);
}

inline CVString Decimal(int v)
{
    unsigned short units[12];
    int n = 11;
    units[11] = 0;
    unsigned int u = v < 0 ? 0u - (unsigned int)v : (unsigned int)v;
    do {
        units[--n] = (unsigned short)('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        units[--n] = '-';
    return CVString(units + n);
}

}  // namespace routealert

#endif
