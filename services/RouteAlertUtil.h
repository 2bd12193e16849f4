// Small helpers shared by the route-alert classes: UTF-16 literals as engine strings, decimal
// numbers as text, and the single-precision pi of their angles. Float-to-integer conversions go
// through VTruncToInt32 (VNumeric.h), which clamps first.
#ifndef SERVICES_ROUTEALERTUTIL_H
#define SERVICES_ROUTEALERTUTIL_H

#include <stdint.h>

#include "CVString.h"
#include "VNumeric.h"

namespace routealert {

// The single-precision pi widened to 64 bits: bearings and included angles are defined with it.
const double kPiF = 3.1415927410125732;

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
