// The drawing steps that the tile layers share (the vector and satellite grid layer and the
// traffic layer): placing a tile, the ribbon states, indexed draws of key ranges over chunked
// arrays, and ribbon keys drawn in their colour or with the texture they name. GL thread only; no
// state between calls.
#ifndef RENDER_GRIDDRAWSTEPS_H
#define RENDER_GRIDDRAWSTEPS_H

#include <GLES/gl.h>

#include "CBaseLayer.h"
#include "CMapStatus.h"
#include "CZVDBID.h"
#include "GridDrawObj.h"

namespace griddraw {

// Pushes the matrix and moves the tile's south-west corner to the origin; with scaleStep, tile
// units become GL units (z also times zScale).
void Place(const CZVDBID& key, const CMapStatus& status, bool scaleStep, float zScale = 1.0f);
void Colour(const tagDrawKey& key);
void BindRepeat(GLuint texture);
void RibbonStates(bool on);

// Indexed draws of keys [from, to) over one vertex array, re-pointing the arrays only when a key
// lies in another chunk.
template <class V>
void DrawIndexed(const GridDrawKeys& keys, int from, int to, GLenum mode, GLenum vertexType, const V* vertices,
                 const float* coords, const unsigned short* indices, bool colour)
{
    int32_t base = -1;
    for (int i = from; i < to; ++i) {
        const tagDrawKey& key = keys[i];
        if (key.nCount <= 0)
            continue;
        if (key.nBase != base) {
            base = key.nBase;
            glVertexPointer(3, vertexType, 0, vertices + base);
            if (coords)
                glTexCoordPointer(2, GL_FLOAT, 0, coords + 2 * base);
        }
        if (colour)
            Colour(key);
        glDrawElements(mode, key.nCount, GL_UNSIGNED_SHORT, indices + key.nStart);
    }
}

// The ribbon keys of a draw object: a key without a texture name in its colour over plain
// (repeating), a named one in white with that texture of the layer's group, created on first use
// by name from the icon resources; a name that cannot be had skips its key. Leaves plain bound.
void DrawNamedRibbonKeys(CBaseLayer& layer, GridDrawObj* obj, GridDrawKeys& keys, GLuint plain);

}  // namespace griddraw

#endif
