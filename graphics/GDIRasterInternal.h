// Helpers shared by the raster's source files; not part of its interface.
#ifndef GRAPHICS_GDIRASTERINTERNAL_H
#define GRAPHICS_GDIRASTERINTERNAL_H

#include <stdint.h>
#include <string.h>

#include "GDIRaster.h"

namespace gdiraster {

inline uint32_t LoadPixel(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline void StorePixel(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }

// The bitmap selected into a context, when it is one the raster can draw into.
inline tagGDIBITMAP* Target(tagGDIDC* dc) {
    if (!dc || !dc->bitmap || dc->bitmap->bitsPerPixel != 32 || !dc->bitmap->pixels) return nullptr;
    return dc->bitmap;
}

inline int32_t ClampToInt(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t ClampToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace gdiraster

#endif
