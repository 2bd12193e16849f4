// Halo lines: a solid core inside a fringe that fades from the line's colour to transparent, with
// half-octagon ends. No texture: every vertex carries its colour (top byte the alpha).
// The builders append plain triangles (three vertices each) and their colours; DrawHaloLines draws
// only the fringe, at once, on the GL thread.
#ifndef GRAPHICS_ZGLHALO_H
#define GRAPHICS_ZGLHALO_H

#include <stdint.h>

#include "CVArray.h"
#include "CVRect.h"

typedef CVArray<_VPointF3, _VPointF3> VHaloVertices;
typedef CVArray<uint32_t, uint32_t> VHaloColours;

void DrawHaloLines(_VPointS3* points, unsigned int count, unsigned int innerWidth, unsigned int outerWidth,
                   unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
void ZGLCreatePolyLineRoundList(VHaloVertices& vertices, VHaloColours& colours, _VPointS3* points, unsigned int count,
                                uint32_t colour, float width, float halo);
void ZGLCreatePolyLineRoundHaloList(VHaloVertices& vertices, VHaloColours& colours, _VPointS3* points,
                                    unsigned int count, uint32_t colour, float width1, float width2, float halo);
// On 32-bit points relative to an origin entry (element 0, which gets no colour).
void ZGLCreatePolyLineRoundFixedList(VHaloVertices& vertices, VHaloColours& colours, _VPoint3* points,
                                     unsigned int count, uint32_t colour, float width, float halo);

#endif
