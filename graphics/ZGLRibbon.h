// Line ribbons: a polyline becomes a strip of textured triangles of fixed width, appended as vertex
// pairs (minus side s = 0, plus side s = 1) with six 16-bit indices per quad. Geometry only: no GL
// call, no state between calls; the builders append to the caller's arrays and never clear them.
//
// The builders for 32-bit points keep element 0 of the vertex array as the origin of everything
// after it (added from the first point when the array is empty), so lines far from the map origin
// keep their precision in floats. The float and 16-bit builders write absolute coordinates.
//
// One set of arrays addresses at most 65,536 vertices: a polyline that could pass that limit is
// refused whole (nothing appended, result 0) instead of wrapping its indices.
#ifndef GRAPHICS_ZGLRIBBON_H
#define GRAPHICS_ZGLRIBBON_H

#include <stdint.h>

#include "CVArray.h"
#include "CVRect.h"

typedef CVArray<_VPointF3, _VPointF3&> VRibbonVertices;
typedef CVArray<float, float> VRibbonTexCoords;
typedef CVArray<unsigned short, unsigned short> VRibbonIndices;

// Bevel joins; t = distance along the line / repeat length. halfWidth is the centre-to-edge distance.
int CreatePolyLineTextrueFixedListS(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                                    _VPoint3* points, unsigned int count, float repeatLength, float halfWidth);
// Miter or bevel joins, optional square caps; the body samples t 0..0.5 and each cap 0.5..1.
int ZGLCreatePolyLineCropFixedList(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                                   _VPoint3* points, unsigned int count, uint32_t colour, float width, int caps);
int ZGLCreatePolyLineCropListF(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                               _VPointF3* points, unsigned int count, uint32_t colour, float width);
int ZGLCreatePolyLineCropListS(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                               _VPointS3* points, unsigned int count, uint32_t colour, float width, int caps);
// Dashed ribbon: the lowest patternBits bits of pattern (bit 0 first) give alternating drawn and
// skipped runs of (bits x width); each dash is built by ZGLCreatePolyLineCropListF.
int ZGLCreatePolyLineStyleList(VRibbonVertices& vertices, VRibbonTexCoords& coords, VRibbonIndices& indices,
                               _VPointS3* points, unsigned int count, uint32_t colour, unsigned int pattern,
                               unsigned int patternBits, float width);

#endif
