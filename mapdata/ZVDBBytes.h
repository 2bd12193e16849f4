// Little-endian loads of the tile record's fields. Records are byte streams with no alignment, so
// every field is assembled from its bytes; the compiler turns these into single loads.
#ifndef MAPDATA_ZVDBBYTES_H
#define MAPDATA_ZVDBBYTES_H

#include <stdint.h>

inline uint16_t ZVGetLE16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t ZVGetLE32(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

#endif
