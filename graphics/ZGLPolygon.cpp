/*
 * Turns one tile polygon at a time into triangles: flat surfaces go through the gpc tessellator,
 * whose strips are unrolled into indexed triangles, while walls are built straight from the
 * footprint's edges as unindexed triangles with a colour per vertex. Both builders test the height
 * limit against the first point only, before they append. No state is kept between calls; results
 * go only to the caller's arrays.
 */
#include "ZGLPolygon.h"

#include <math.h>

#include "CVMem.h"
#include "gpc.h"

namespace {

// Drops the fraction towards zero, so 12.9 gives 12 and -12.9 gives -12. The negated test also
// catches NaN, which becomes -32768.
inline int16_t TruncToShort(float v) {
    // The strips' coordinates come from 16-bit tile points, so they are in range; the clamp only
    // keeps a tessellator rounding at the extremes from being undefined.
    if (!(v > -32768.0f)) return -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}

// Both ends must lie on the same border line: (0, 10) to (0, 900) counts, (0, 10) to (10, 0) does
// not.
inline bool OnTileBorder(const _VPointS3& a, const _VPointS3& b) {
    if (a.x == b.x && (a.x == 0 || a.x == 1024)) return true;
    if (a.y == b.y && (a.y == 0 || a.y == 1024)) return true;
    return false;
}

}  // namespace

int ZGLCreatePolySurfaceList(CVArray<_VPointS3, _VPointS3&>& vertices, CVArray<unsigned short, unsigned short>& indices,
                             _VPointS3* points, unsigned int count, uint32_t heightLimit) {
    if (!points || count < 3) return 0;
    // Widening to 64 bits keeps a negative z negative in the comparison with the unsigned limit.
    if (heightLimit != 0 && static_cast<int64_t>(heightLimit) > points[0].z) return 0;
    if (count > 0x7fffffff / sizeof(gpc_vertex)) return 0;

    gpc_vertex* scratch = static_cast<gpc_vertex*>(CVMem::Allocate(sizeof(gpc_vertex) * count));
    if (!scratch) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        scratch[i].x = static_cast<float>(points[i].x);
        scratch[i].y = static_cast<float>(points[i].y);
    }
    gpc_vertex_list contour = {static_cast<int>(count), scratch};
    int hole = 0;
    gpc_polygon polygon = {1, &hole, &contour};
    gpc_tristrip strips = {0, nullptr};
    gpc_polygon_to_tristrip(&polygon, &strips);
    CVMem::Deallocate(scratch);

    // The whole polygon or nothing: count its vertices before appending any.
    int64_t total = 0;
    for (int s = 0; s < strips.num_strips; ++s) total += strips.strip[s].num_vertices;
    // Exactly 65,536 vertices still fit, since the highest index is then 65,535.
    if (total == 0 || vertices.GetSize() + total > V_MAX_INDEXED_VERTICES) {
        gpc_free_tristrip(&strips);
        return 0;
    }
    const int16_t z = points[0].z;
    for (int s = 0; s < strips.num_strips; ++s) {
        const gpc_vertex_list& strip = strips.strip[s];
        const int n = strip.num_vertices;
        // Strip indices count from 0, so the size before growth is added to each.
        const int base = vertices.GetSize();
        vertices.SetSize(base + n);
        _VPointS3* out = vertices.GetData() + base;
        for (int i = 0; i < n; ++i) {
            out[i] = _VPointS3{TruncToShort(strip.vertex[i].x), TruncToShort(strip.vertex[i].y), z};
        }
        if (n >= 3) {
            const int first = indices.GetSize();
            indices.SetSize(first + 3 * (n - 2));
            unsigned short* out = indices.GetData() + first;
            // Each vertex after the second closes a triangle with the two before it: five vertices
            // give 0-1-2, 1-2-3 and 2-3-4. Winding alternates between neighbours, so the triangles
            // share no common facing.
            for (int t = 0; t < n - 2; ++t) {
                out[3 * t + 0] = static_cast<unsigned short>(base + t);
                out[3 * t + 1] = static_cast<unsigned short>(base + t + 1);
                out[3 * t + 2] = static_cast<unsigned short>(base + t + 2);
            }
        }
    }
    gpc_free_tristrip(&strips);
    return 1;
}

int ZGLCreatePolyHouseSideList(CVArray<_VPointS3, _VPointS3&>& vertices, CVArray<uint32_t, uint32_t>& colours,
                               _VPointS3* points, unsigned int count, uint32_t colour, uint32_t heightLimit) {
    if (!points || count < 3) return 0;
    if (heightLimit != 0 && static_cast<int64_t>(heightLimit) > points[0].z) return 0;
    const uint32_t alpha = colour >> 24;
    int appended = 0;
    for (unsigned int i = 0; i < count; ++i) {
        const _VPointS3& a = points[i];
        // The last point pairs with the first, which closes the footprint.
        const _VPointS3& b = points[i + 1 < count ? i + 1 : 0];
        if (OnTileBorder(a, b)) continue;
        const float theta = static_cast<float>(atan2(static_cast<double>(b.y - a.y), static_cast<double>(b.x - a.x)));
        const float shifted = theta - 0.5235988f;
        // Brightness follows the angle between the edge and a 30 degree direction, kept within 100
        // to 200. An edge along +x gives cos(-30°) x 200, cut to 173; the reverse edge gives -173
        // and, once negated, the same grey.
        int grey = static_cast<int>(cos(static_cast<double>(shifted)) * 200.0);
        if (grey < 0) grey = -grey;
        if (grey < 100) grey = 100;
        const _VPointS3 aGround = {a.x, a.y, 0};
        const _VPointS3 bGround = {b.x, b.y, 0};
        _VPointS3 wall[6] = {aGround, bGround, a, b, a, bGround};
        // Walls need no index array (every six vertices are two triangles), so no vertex limit.
        for (_VPointS3& v : wall) vertices.Add(v);
        // Only the alpha of the given colour survives: grey 173 with alpha 255 gives 0xFFADADAD.
        const uint32_t shade = static_cast<uint32_t>(grey) | static_cast<uint32_t>(grey) << 8 |
                               static_cast<uint32_t>(grey) << 16 | alpha << 24;
        // One colour per wall vertex keeps the two arrays in step.
        for (int k = 0; k < 6; ++k) colours.Add(shade);
        appended = 1;
    }
    return appended;
}
