// Clipping of points, lines, polylines, polygons and blit rectangles against an axis-aligned
// rectangle, and the clipping front end of the anti-aliased polygon filler (24.8 fixed point).
// Screen pixels, y downward. For the line clippers a point on an edge is inside: the rectangle
// includes its right and bottom edges.
#ifndef GRAPHICS_GDICLIP_H
#define GRAPHICS_GDICLIP_H

#include "CVRect.h"
#include "EdgeEx.h"

// Outcode bits of the line clippers.
enum { V_CLIP_LEFT = 1, V_CLIP_RIGHT = 2, V_CLIP_BOTTOM = 4, V_CLIP_TOP = 8 };
// Separator between two visible runs of a clipped polyline.
#define V_RUN_SEPARATOR (-1)

// Cuts a screen polyline into its visible runs. The caller's points are scaled to 24.8 in place.
// Returns the number of points in *out (separators (-1, -1) included), 0 when nothing is visible
// (*out untouched). The caller frees *out with CVMem::Deallocate.
int GDIClipPolylineAGG(_VRect clip, _VPoint* points, _VPoint** out, int count);
// Cohen-Sutherland on 24.8 values; 1 and the clipped ends, or 0 with the outputs untouched.
int GDIClipLineAGG(_VRect& clip, _VPoint* p0, _VPoint* p1, _VPoint* out0, _VPoint* out1);
void Encode(_VRect& rect, int x, int y, int* code);
void EncodeEx(_VRect rect, float x, float y, int* code);
// Intersection: 0 (out untouched) when the rectangles are apart; touching ones give an empty result and 1.
int GDIClipRect(_VRect a, _VRect b, _VRect* out);
int GDIClipLine(_VRect clip, _VPoint p0, _VPoint p1, _VPoint* out0, _VPoint* out1);
int GDIClipBitBlt(_VRect src, _VRect dst, _VRect srcBounds, _VRect dstBounds, _VRect* outSrc, _VRect* outDst);
int GDIClipStretch(_VRect src, _VRect dst, _VRect srcBounds, _VRect dstBounds, _VRect* outSrc, _VRect* outDst);
// Sutherland-Hodgman; the points (not closed) go to a new block in *out (a non-null *out is freed
// first). Returns their number; 0 with *out null when nothing remains.
int GDIClipPolygon(_VRect clip, _VPoint* points, _VPoint** out, int count);

// Edge-table front end of the anti-aliased filler, all in 24.8 fixed point.
void GDI_Clip_line_to(EdgeEx* table, EdgeEx*& next, int& x1, int& y1, unsigned int& flags1, int x2, int y2,
                      const _VRect& clip);
void line_clip_y(EdgeEx* table, EdgeEx*& next, int x1, int y1, int x2, int y2, unsigned int f1, unsigned int f2,
                 const _VRect& clip);
void add_edge(EdgeEx* table, EdgeEx*& next, int x1, int y1, int x2, int y2);
// Clip flags of the edge-table clipper: 1 x > right, 2 y > bottom, 4 x < left, 8 y < top.
unsigned int GDIClipFlags(int x, int y, const _VRect& clip);

// Rounds a clipper's quotient halves away from zero (double precision), clamped to 32 bits.
int GDIClipRound(float q);

#endif
