// Float-to-integer conversion that is defined for every input: out-of-range values would be
// undefined behaviour in C++ (and trap in the sanitizer build), so they are clamped first.
#ifndef VI_VNUMERIC_H
#define VI_VNUMERIC_H

#include <stdint.h>

// Truncation toward zero into 32 bits; values beyond the range give its ends, NaN gives 0.
inline int32_t VTruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

// Truncation toward zero into unsigned 32 bits; negative values and NaN give 0, values beyond
// the range give its top.
inline uint32_t VTruncToUInt32(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return UINT32_MAX;
    return (uint32_t)v;
}

#endif
