// GridDrawLayerMan: one built map tile: its key, one draw object per geo layer of the tile (also
// layers that build nothing), whether it is a known empty tile, and the building growth state.
//
// Shared by reference count between the two buffers of a grid layer and its tile pool: the count
// is the number of buffer lists that hold the tile (the pool's own entry is not counted). Counts
// and lists change only on the loader thread or under the map view's three locks, so they need no
// atomics; the GL thread writes only the growth and animation start while drawing.
#ifndef RENDER_GRIDDRAWLAYERMAN_H
#define RENDER_GRIDDRAWLAYERMAN_H

#include <stdint.h>

#include "CVArray.h"
#include "CZVDBID.h"
#include "GridDrawObj.h"

class GridDrawLayerMan {
public:
    GridDrawLayerMan();
    ~GridDrawLayerMan();
    GridDrawLayerMan(const GridDrawLayerMan&) = delete;
    GridDrawLayerMan& operator=(const GridDrawLayerMan&) = delete;

    // Destroys every draw object and empties the list.
    void ReleaseData();
    void IncreaseRef() { ++m_nRef; }
    void DecreaseRef() { --m_nRef; }
    uint32_t IsEmpty() const { return m_ulEmpty; }

    CVArray<GridDrawObj*, GridDrawObj*> m_arObjs;
    CZVDBID m_id;
    uint32_t m_ulEmpty;
    uint32_t m_ulAnimStart;
    float m_fGrowth;
    int32_t m_nRef;
};

#endif
