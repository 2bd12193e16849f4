// GridDrawObj: one geo layer of one map tile turned into GL-ready arrays (area triangles, thin
// lines, road ribbons with their caps, building walls, roofs and outlines, raster images), with the
// draw keys that say which range of which array is drawn in which colour or texture.
//
// Threads: built once on the loader thread right after construction (the Calculate* builders) and
// read-only afterwards, except for the road pass byte that the GL thread toggles while drawing.
// Textures are only named and counted in the owner layer's texture group here; the GL thread
// creates them when first drawn. No lock of its own: the owner layer's data lock and the map
// view's locks keep the loader and the frame apart.
//
// What it keeps safe: indices are 16-bit, so every vertex array is cut into chunks of fewer than
// 65535 vertices; indices count from their chunk's first vertex and every key names the chunk it
// draws from (nBase). A dense tile therefore draws in full instead of vanishing, and a line too
// long for one chunk is cut into pieces that share their end points. An image of zero width or
// height builds nothing.
#ifndef RENDER_GRIDDRAWOBJ_H
#define RENDER_GRIDDRAWOBJ_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "tagMapDisStyle.h"

class CZVDBID;
class CZVDBGeoLayer;

// One draw call over a coloured or textured range of an index array (or, for walls, of a vertex
// array).
struct tagDrawKey {
    float fRed;
    float fGreen;
    float fBlue;
    float fAlpha;
    float fWidth;          // thin lines: pixels
    int32_t nStyleId;      // pattern keys: the feature type of the style
    int32_t nStyleLevel;   // pattern keys: the level the style was looked up for
    uint8_t cStyleVariant; // pattern keys: EMAPSTYLE
    CVString strTextrue;   // empty for a plain-coloured range
    CVString strFocusTextrue;
    int32_t nStart;        // first index (walls: first vertex)
    int32_t nCount;        // number of indices (walls: vertices)
    int32_t nBase;         // first vertex of the chunk the indices count from

    tagDrawKey();
    void SetColour(uint32_t rgba);
};

// One raster image of a tile; the head is the picture the texture group copies.
struct tagGridImage : tagImageRes {
    CVString strName;
    int16_t sX;
    int16_t sY;
    int16_t sReserved;
};

typedef CVArray<tagDrawKey, tagDrawKey&> GridDrawKeys;
typedef CVArray<_VPointS3, _VPointS3&> GridPointsS;
typedef CVArray<_VPointF3, _VPointF3&> GridPointsF;
typedef CVArray<unsigned short, unsigned short> GridIndices;
typedef CVArray<float, float> GridCoords;

// Where the chunks of one vertex array begin: chunk k starts at index position aIndex[k] and its
// indices count from vertex aBase[k]. Chunk 0 starts at (0, 0) and is implied.
struct GridChunks {
    CVArray<int32_t, int32_t> aIndex;
    CVArray<int32_t, int32_t> aBase;
    int32_t CurrentBase() const { return aBase.GetSize() ? aBase[aBase.GetSize() - 1] : 0; }
    void Clear();
};

class GridDrawObj {
public:
    // Fewest vertices a chunk may not reach: index values stay below 65535.
    enum { CHUNK_VERTICES = 65535 };

    GridDrawObj();
    virtual ~GridDrawObj();
    GridDrawObj(const GridDrawObj&) = delete;
    GridDrawObj& operator=(const GridDrawObj&) = delete;

    void ReleaseData();

    void CalculateGridSurface(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant);
    void CalculateGridSimpleLine(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant);
    void CalculateGridLine(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant);
    void CalculateGridHouse(CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant);
    void CalculateGridImage(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level);

    // Ribbon of one line (and its two caps when caps is not 0); repeat and halfWidth in tile units.
    void CreatePolyLineCropListS(_VPointS3* points, unsigned int count, float repeat, float halfWidth, int caps);
    // The pattern variant: lengths truncated to whole units, v held below the last whole repetition
    // unless at least half of it remains.
    void CreatePolyLineCropArrowListS(_VPointS3* points, unsigned int count, float repeat, float halfWidth,
                                      int caps);

    // The keys of the index range [from, to) of an array with the given chunks, one per chunk met,
    // each a copy of proto with start, count and base filled in.
    static void AppendKeys(GridDrawKeys& keys, const GridChunks& chunks, int32_t from, int32_t to,
                           const tagDrawKey& proto);

    int8_t m_cKind;
    CBaseLayer* m_pOwner;
    int8_t m_cRoadPass;

    GridPointsS m_arPoints;
    GridIndices m_arPointIndex;
    GridChunks m_pointChunks;
    GridPointsS m_arWalls;
    CVArray<uint32_t, uint32_t> m_arWallColours;
    GridPointsF m_arRibbon;
    GridCoords m_arRibbonCoord;
    GridIndices m_arRibbonIndex;
    GridChunks m_ribbonChunks;
    GridPointsF m_arCap;
    GridCoords m_arCapCoord;
    GridIndices m_arCapIndex;
    GridChunks m_capChunks;

    GridDrawKeys m_arHouseKeys;
    GridDrawKeys m_arSurfaceKeys;
    GridDrawKeys m_arSimpleLineKeys;
    GridDrawKeys m_arRoadKeys;
    GridDrawKeys m_arRoadBorderKeys;
    GridDrawKeys m_arCapKeys;
    GridDrawKeys m_arCapBorderKeys;
    GridDrawKeys m_arPatternKeys;
    CVArray<tagGridImage*, tagGridImage*> m_arImages;

private:
    struct RibbonPlan;
    void BuildRibbon(_VPointS3* points, unsigned int count, float repeat, float halfWidth, int caps, bool pattern);
    void BuildRibbonPiece(const _VPointS3* points, unsigned int count, const RibbonPlan& plan, unsigned int first);
    // Makes room for need more vertices in the array's current chunk, opening a new one if needed.
    static void Reserve(GridChunks& chunks, int32_t vertices, int32_t indices, int32_t need);
    // Triangles of one contour at height limit into the point arrays, through the scratch arrays.
    void AddSurface(_VPointS3* points, unsigned int count, uint32_t heightLimit);

    GridPointsS m_scratchPoints;
    GridIndices m_scratchIndex;
};

#endif
