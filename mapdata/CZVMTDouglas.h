// CZVMTDouglas: Douglas-Peucker simplification of a line or contour in place, on 16-bit tile points
// or 32-bit map points, 2-D (x, y) or 3-D (x, y, z; z travels with its point). The tolerance is a
// squared distance; the first and last points always stay.
//
// What it keeps safe: products of coordinate differences are exact 64-bit integers (32-bit ones
// overflow for map coordinates near 2^25) and only the squared cross product, which no integer
// width short of 128 bits holds, is taken in double with the one division; the split
// runs on an explicit stack in the scratch buffer (a line of 65535 points would recurse 65535 deep),
// and a byte length that fits neither layout for the point count is refused instead of being read
// past. No state; the scratch buffer belongs to the calling thread.
#ifndef MAPDATA_CZVMTDOUGLAS_H
#define MAPDATA_CZVMTDOUGLAS_H

#include <stdint.h>

#include "CVRect.h"

class CZVDBBuffer;

class CZVMTDouglas {
public:
    CZVMTDouglas() {}
    virtual ~CZVMTDouglas() {}

    // Simplifies count points (lengthBytes bytes: 4 or 6 bytes a point for 16-bit coordinates, 8 or
    // 12 for 32-bit ones) and writes back the new count and length. 0 with nothing changed for a null
    // array or scratch buffer, length 0, fewer than 3 points, a tolerance below 1 or a length that
    // fits no layout; 1 otherwise.
    static int DouglasPeucker(int16_t* points, uint32_t& lengthBytes, uint16_t& count, int tolerance,
                              CZVDBBuffer* scratch);
    static int DouglasPeucker(int32_t* points, uint32_t& lengthBytes, uint16_t& count, int tolerance,
                              CZVDBBuffer* scratch);

    // The split between first and last: clears the keep flag of every point whose chord distance stays
    // below the tolerance. stack must hold last - first + 1 words. 1 when any range was examined.
    static int Douglas(const int16_t* points, int is2D, unsigned char* flags, int first, int last, int tolerance,
                       uint32_t* stack);
    static int Douglas(const int32_t* points, int is2D, unsigned char* flags, int first, int last, int tolerance,
                       uint32_t* stack);

    // Squared distance from p to the segment ab, truncated to whole units.
    static double GetOGProjDis2(const _VPoint& p, const _VPoint& a, const _VPoint& b);
    static int64_t ProjDis2(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by);
};

#endif
