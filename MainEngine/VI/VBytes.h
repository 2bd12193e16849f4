// Small byte helpers shared by every reader and writer of the engine's file and wire formats:
// fixed-width little-endian words (formats are written field by field, never by copying structs)
// and the value of a hexadecimal digit.
#ifndef VI_VBYTES_H
#define VI_VBYTES_H

#include <stdint.h>

inline void VPutLE32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
    p[2] = (unsigned char)((v >> 16) & 0xFF);
    p[3] = (unsigned char)((v >> 24) & 0xFF);
}

inline uint32_t VGetLE32(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// 0..15 for '0'-'9', 'a'-'f', 'A'-'F'; -1 for anything else.
inline int VHexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#endif
