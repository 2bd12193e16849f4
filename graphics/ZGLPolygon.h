// Triangle lists for the areas and buildings of a vector map tile: area and roof surfaces over a
// polygon, and the upright walls of a building footprint. Both append to the caller's arrays and
// never clear them.
//
// Indices are 16-bit, so one set of arrays addresses at most 65,536 vertices. A polygon whose
// vertices would pass that limit is refused as a whole (nothing appended, result 0) rather than
// wrapped into indices that point at other polygons; the caller starts a new set of arrays.
#ifndef GRAPHICS_ZGLPOLYGON_H
#define GRAPHICS_ZGLPOLYGON_H

#include <stdint.h>

#include "CVArray.h"
#include "CVRect.h"

#define V_MAX_INDEXED_VERTICES 65536

// Triangles over the polygon (not closed; the closing edge is implied), all at points[0].z.
// A non-zero heightLimit greater than points[0].z suppresses the polygon.
// 1 when triangles were appended, 0 when nothing was.
int ZGLCreatePolySurfaceList(CVArray<_VPointS3, _VPointS3&>& vertices, CVArray<unsigned short, unsigned short>& indices,
                             _VPointS3* points, unsigned int count, uint32_t heightLimit);

// One wall (two triangles, six vertices with their colours) per footprint edge that does not lie on
// the tile border, shaded grey by its direction with the alpha of colour's top byte.
// 1 when walls were appended, 0 when nothing was.
int ZGLCreatePolyHouseSideList(CVArray<_VPointS3, _VPointS3&>& vertices, CVArray<uint32_t, uint32_t>& colours,
                               _VPointS3* points, unsigned int count, uint32_t colour, uint32_t heightLimit);

#endif
