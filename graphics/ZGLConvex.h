// Decomposition of a simple polygon of tile-local points into convex pieces, by repeated splitting
// at the first reflex vertex, and a per-edge shade for a ring of points. Polygons are expected
// counter-clockwise with y up, so a convex corner has a positive cross product.
// Pieces are lists of 16-bit vertex indices into the caller's point array (triangle fans).
#ifndef GRAPHICS_ZGLCONVEX_H
#define GRAPHICS_ZGLCONVEX_H

#include <stdint.h>

#include "CVArray.h"
#include "CVRect.h"

// One polygon: vertex indices; "position" is a place in this list.
class tagPolyIndex : public CVArray<short, short> {
public:
    virtual ~tagPolyIndex() {}
};

// The result: the list owns its pieces (each a counted block of one).
class tagPolyList : public CVArray<tagPolyIndex*, tagPolyIndex*> {
public:
    virtual ~tagPolyList() {}
};

tagPolyList* ZGLCreatePolyList(_VPointS3* pts, unsigned int n);
void ZGLReleasePolyList(tagPolyList* list);
// Decomposes poly into list and takes ownership of poly.
void RogersDecompose(_VPointS3* pts, tagPolyList* list, tagPolyIndex* poly);
int GetNotMarkConvex(_VPointS3* pts, tagPolyIndex* poly);
int GetSplitPointByRgnBCDis(_VPointS3* pts, tagPolyIndex* poly, int k, int& j, short& js);
int Split(tagPolyIndex* poly, int k, int j, tagPolyIndex* a, tagPolyIndex* b);
void VisibleSets(_VPointS3* pts, tagPolyIndex* poly, int k, CVArray<int32_t, int32_t>& in,
                 CVArray<int32_t, int32_t>& out);
void SetsSplit(_VPointS3* pts, tagPolyIndex* poly, CVArray<int32_t, int32_t>& in, CVArray<int32_t, int32_t>& convex,
               CVArray<int32_t, int32_t>& reflex);
int GetBestPoint(_VPointS3* pts, tagPolyIndex* poly, int k, const CVArray<int32_t, int32_t>& cands);
int IsVisible(_VPointS3* pts, tagPolyIndex* poly, int a, int b);
bool IsIntersection(_VPointS3* pts, short a, short b, short c, short d);
int IsConvex(_VPointS3* pts, tagPolyIndex* poly, int k);
// (b - a) x (c - b), in 64 bits so that no 16-bit coordinates can overflow it.
int64_t Multiply(_VPointS3* pts, short a, short b, short c);
int64_t FuncVal(_VPointS3* pts, short a, short b, short c);
int64_t dotMultiple(_VPointS3& a, _VPointS3& b);
void Normalize(_VPointS3& v);
void ZGLGetLighttingValue(_VPointS3* pts, unsigned char* out, unsigned int n, int angle);

#endif
