/*
 * Turns the geo layers of one tile into vertices, 16-bit indices and draw keys. Each Calculate
 * method walks a layer's sets, looks up the style for the set's feature type and level, appends
 * geometry to arrays shared by the whole object, and then records what it added as key ranges.
 * Since 16 bits cannot address long arrays, Reserve opens a new chunk before a shape that would
 * not fit, and AppendKeys later cuts the ranges at those chunk borders. Road, pattern and image
 * textures are counted references in the owner's group, so m_pOwner must stay the same from
 * building until ReleaseData.
 */
#include "GridDrawObj.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CZVDBGeoBArc.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoLayer.h"
#include "CZVDBID.h"
#include "ZGLPolygon.h"

namespace {

// The turn limits of a mitre join are the single-precision values of pi/2, 3pi/2 and 2pi. The
// allowance lets an exact right angle be a mitre whichever way it turns: the single-precision
// constants lie a little off the double-precision angles of an exact right angle.
const double kHalfPi = (double)1.5707964f;
const double kThreeHalfPi = (double)4.712389f;
const double kTwoPi = (double)6.2831855f;
const double kTurnAllowance = 1e-6;
// Floor for a segment length. Two equal neighbouring points have length 0, and the ribbon code
// divides by the length for normals, directions and angles; the floor keeps those divisions
// finite.
const double kMinSegment = 1e-5;
// Points of one ribbon piece: four vertices a point at most (a bevel), so a piece fits a chunk.
const unsigned int kPiecePoints = 16000;
// Points of one thin line or outline piece.
const unsigned int kLinePiecePoints = 65000;

// Null while there is no global manager; Style then finds no record, and the set is skipped just
// like one without a style.
CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

tagMapDisStyle* Style(uint32_t type, unsigned int level, EMAPDISSTYLE kind, EMAPSTYLE variant)
{
    CMapResMan* res = ResMan();
    return res ? res->GetResParam(type, level, kind, variant) : nullptr;
}

// A list can hold null entries, so its size alone proves nothing: a set with only null entries
// counts as having no objects.
bool HasObjects(CZVDBGeoObjSet* set)
{
    if (!set)
        return false;
    CZVDBGeoObjList& objs = set->GetData();
    for (int i = 0; i < objs.GetSize(); ++i)
        if (objs[i])
            return true;
    return false;
}

// The style record of a set's feature type for a kind, when the set has objects to draw with it.
tagMapDisStyle* SetRecord(CZVDBGeoObjSet* set, unsigned int level, EMAPDISSTYLE kind, EMAPSTYLE variant)
{
    if (!HasObjects(set))
        return nullptr;
    tagMapDisStyle* style = Style(set->GetStyle(), level, kind, variant);
    // The kind is compared before the record is handed out because callers cast it to the style
    // struct of that kind; a record of another kind would be read with the wrong layout.
    return style && style->nKind == (uint32_t)kind ? style : nullptr;
}

// Factor from style widths at the drawn level to units of the tile's own data level. A tile of
// data level 15 drawn at level 17 gives 2^(15-17) = 0.25, so a width of 8 becomes 2 units in the
// tile.
float Scale(const CZVDBID* key, unsigned int level)
{
    return (float)pow(2.0, (double)key->m_cDataLevel - (double)(int)level);
}

// Direction of (dx, dy) as an angle from 0 up to 2pi. acos covers only 0 to pi, so a negative dy
// is mirrored: (0, -1) has acos 0 = pi/2 and becomes 3pi/2. The clamp keeps a quotient that
// rounding pushed past 1 from turning into NaN.
double Angle(double dx, double dy, double len)
{
    double c = dx / len;
    if (c > 1.0)
        c = 1.0;
    else if (c < -1.0)
        c = -1.0;
    const double a = acos(c);
    return dy < 0 ? kTwoPi - a : a;
}

// Smallest power of two not below v: 100 gives 128, 128 stays 128 and 0 gives 1. The second loop
// condition stops at the top bit, where one more shift would wrap to 0 and never end.
uint32_t NextPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Two triangles over four vertices laid out as two pairs, (b, b+1) and (b+2, b+3), which share the
// diagonal from b+1 to b+2. b counts from the base of the current chunk, not from the start of the
// array; otherwise the cast to 16 bits would cut it.
void AddQuadIndices(GridIndices& indices, int b)
{
    const unsigned short q[6] = {(unsigned short)(b + 1), (unsigned short)b,       (unsigned short)(b + 2),
                                 (unsigned short)(b + 1), (unsigned short)(b + 2), (unsigned short)(b + 3)};
    indices.Append(q, 6);
}

}  // namespace

tagDrawKey::tagDrawKey()
    : fRed(0), fGreen(0), fBlue(0), fAlpha(0), fWidth(0), nStyleId(0), nStyleLevel(0), cStyleVariant(0), nStart(0),
      nCount(0), nBase(0)
{
}

void tagDrawKey::SetColour(uint32_t rgba)
{
    fRed = MapClrR(rgba) / 255.0f;
    fGreen = MapClrG(rgba) / 255.0f;
    fBlue = MapClrB(rgba) / 255.0f;
    fAlpha = MapClrA(rgba) / 255.0f;
}

void GridChunks::Clear()
{
    aIndex.SetSize(0);
    aBase.SetSize(0);
}

// Geometry of one line for the ribbon builders: per segment the length the joins use, and the
// running length at each point.
struct GridDrawObj::RibbonPlan {
    float repeat;
    float halfWidth;
    bool capStart;
    bool capEnd;
    double vmax;  // < 0: no ceiling
    const double* used;  // n - 1 segment lengths for N, T and the running length
    const double* run;   // n running lengths
};

GridDrawObj::GridDrawObj() : m_cKind(-1), m_pOwner(nullptr), m_cRoadPass(21)
{
    m_arPoints.SetSize(0, 1024);
    m_arPointIndex.SetSize(0, 1024);
    m_arWalls.SetSize(0, 1024);
    m_arWallColours.SetSize(0, 1024);
    m_arRibbon.SetSize(0, 1024);
    m_arRibbonCoord.SetSize(0, 1024);
    m_arRibbonIndex.SetSize(0, 1024);
    m_arCap.SetSize(0, 1024);
    m_arCapCoord.SetSize(0, 1024);
    m_arCapIndex.SetSize(0, 1024);
    m_arSurfaceKeys.SetSize(0, 20);
    m_arSimpleLineKeys.SetSize(0, 20);
    m_arRoadKeys.SetSize(0, 20);
    m_arRoadBorderKeys.SetSize(0, 20);
    m_arCapKeys.SetSize(0, 20);
    m_arCapBorderKeys.SetSize(0, 20);
    m_arPatternKeys.SetSize(0, 20);
}

GridDrawObj::~GridDrawObj()
{
    ReleaseData();
}

// Gives back textures and pixels as well as memory, and leaves the object empty, so that calling
// it again does nothing more. The keys and images must still be in their lists when the references
// are returned, which is why those lists are emptied last.
void GridDrawObj::ReleaseData()
{
    m_arPoints.SetSize(0);
    m_arPointIndex.SetSize(0);
    m_pointChunks.Clear();
    m_arWalls.SetSize(0);
    m_arWallColours.SetSize(0);
    m_arRibbon.SetSize(0);
    m_arRibbonCoord.SetSize(0);
    m_arRibbonIndex.SetSize(0);
    m_ribbonChunks.Clear();
    m_arCap.SetSize(0);
    m_arCapCoord.SetSize(0);
    m_arCapIndex.SetSize(0);
    m_capChunks.Clear();
    m_scratchPoints.SetSize(0);
    m_scratchIndex.SetSize(0);
    // Road and pattern keys hold one reference each. Cap and border keys never get a texture name,
    // so they have nothing to return. Without an owner no texture was taken while building.
    if (m_pOwner) {
        for (int i = 0; i < m_arRoadKeys.GetSize(); ++i)
            if (!m_arRoadKeys[i].strTextrue.IsEmpty())
                m_pOwner->ReleaseTextrueFromGroup(m_arRoadKeys[i].strTextrue);
        for (int i = 0; i < m_arPatternKeys.GetSize(); ++i)
            m_pOwner->ReleaseTextrueFromGroup(m_arPatternKeys[i].strTextrue);
    }
    m_arHouseKeys.SetSize(0);
    m_arSurfaceKeys.SetSize(0);
    m_arSimpleLineKeys.SetSize(0);
    m_arRoadKeys.SetSize(0);
    m_arRoadBorderKeys.SetSize(0);
    m_arCapKeys.SetSize(0);
    m_arCapBorderKeys.SetSize(0);
    m_arPatternKeys.SetSize(0);
    for (int i = 0; i < m_arImages.GetSize(); ++i) {
        tagGridImage* image = m_arImages[i];
        if (!image)
            continue;
        // The group was handed this image when it was built, so its entry goes before the pixels
        // and the image are freed.
        if (m_pOwner)
            m_pOwner->ReleaseTextrueFromGroup(image->strName);
        CVMem::Deallocate(image->pBits);
        VDelete(image);
    }
    m_arImages.SetSize(0);
}

// Call before appending a shape, with the current array sizes and the vertices the shape needs at
// most. If they would overflow the chunk, a new one starts at these positions, so a shape never
// straddles two chunks. An empty chunk is never closed, which avoids recording two chunks at the
// same vertex. The first chunk is implicit, with base 0 and no entry.
void GridDrawObj::Reserve(GridChunks& chunks, int32_t vertices, int32_t indices, int32_t need)
{
    const int32_t base = chunks.CurrentBase();
    if (vertices > base && vertices - base + need > CHUNK_VERTICES) {
        chunks.aIndex.Add(indices);
        chunks.aBase.Add(vertices);
    }
}

// Adds keys for the index range [from, to), one for each chunk it touches, as a draw call can use
// only one vertex base. Take a chunk that starts at index 300 with base 60000: the range 100 to
// 500 becomes a key of 200 indices at 100 with base 0, and a key of 200 indices at 300 with base
// 60000. An empty range adds nothing, so callers that need a key even then must add it themselves.
void GridDrawObj::AppendKeys(GridDrawKeys& keys, const GridChunks& chunks, int32_t from, int32_t to,
                             const tagDrawKey& proto)
{
    if (to <= from)
        return;
    const int n = chunks.aIndex.GetSize();
    // The chunk that holds position from: the last one starting at or before it.
    int k = n - 1;
    while (k >= 0 && chunks.aIndex[k] > from)
        --k;
    int32_t start = from;
    for (;;) {
        const int32_t base = k >= 0 ? chunks.aBase[k] : 0;
        int32_t end = to;
        int next = k + 1;
        while (next < n && chunks.aIndex[next] <= start)
            ++next;
        if (next < n && chunks.aIndex[next] < to)
            end = chunks.aIndex[next];
        if (end > start) {
            tagDrawKey key(proto);
            key.nStart = start;
            key.nCount = end - start;
            key.nBase = base;
            keys.Add(key);
        }
        if (end >= to)
            break;
        start = end;
        k = next;
    }
}

void GridDrawObj::AddSurface(_VPointS3* points, unsigned int count, uint32_t heightLimit)
{
    // In the first chunk, with room for what a contour's triangles take (three vertices a
    // triangle), the indices the triangulation writes are already the chunk's. Crossing edges can
    // add vertices: a result past the chunk is taken back and built the long way.
    if (m_pointChunks.aBase.GetSize() == 0 && (int64_t)m_arPoints.GetSize() + 3 * (int64_t)count <= CHUNK_VERTICES) {
        // The sizes are kept so that an oversized result can be cut off again, vertices and
        // indices together.
        const int vertices = m_arPoints.GetSize(), indices = m_arPointIndex.GetSize();
        ZGLCreatePolySurfaceList(m_arPoints, m_arPointIndex, points, count, heightLimit);
        if (m_arPoints.GetSize() <= CHUNK_VERTICES)
            return;
        m_arPoints.SetSize(vertices);
        m_arPointIndex.SetSize(indices);
    }
    m_scratchPoints.SetSize(0, 1024);
    m_scratchIndex.SetSize(0, 1024);
    if (!ZGLCreatePolySurfaceList(m_scratchPoints, m_scratchIndex, points, count, heightLimit))
        return;
    const int32_t need = m_scratchPoints.GetSize();
    if (need > CHUNK_VERTICES)
        return;  // one contour larger than a chunk: not drawable with 16-bit indices
    // May move the chunk base, so the offset below has to be worked out after this call and before
    // the points are appended.
    Reserve(m_pointChunks, m_arPoints.GetSize(), m_arPointIndex.GetSize(), need);
    const int32_t offset = m_arPoints.GetSize() - m_pointChunks.CurrentBase();
    m_arPoints.Append(m_scratchPoints.GetData(), (unsigned)need);
    const int first = m_arPointIndex.GetSize();
    m_arPointIndex.Append(m_scratchIndex.GetData(), (unsigned)m_scratchIndex.GetSize());
    // The scratch indices count from 0. Shifted by the shape's position in the chunk, index 5 of a
    // shape placed at chunk vertex 1200 becomes 1205. The chunk limit was checked above, so the
    // sum still fits 16 bits.
    if (offset) {
        unsigned short* idx = m_arPointIndex.GetData() + first;
        for (int i = 0, n = m_scratchIndex.GetSize(); i < n; ++i)
            idx[i] = (unsigned short)(idx[i] + offset);
    }
}

// Filled areas, one colour for each set. The set's triangles follow one another in the index
// array, so a single range covers them unless a chunk border cuts it.
void GridDrawObj::CalculateGridSurface(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant)
{
    if (!key || !layer)
        return;
    CZVDBGeoObjSetList& sets = layer->GetData();
    for (int s = 0; s < sets.GetSize(); ++s) {
        CZVDBGeoObjSet* set = sets[s];
        tagMapDisStyle* style = SetRecord(set, level, MAPDIS_SURFACE, variant);
        if (!style)
            continue;
        // Surfaces, thin lines, roofs and outlines all append to this one index array. The mark
        // must be taken before the set's first object and the keys added before anything else
        // appends, or a range would pick up foreign indices.
        const int32_t before = m_arPointIndex.GetSize();
        CZVDBGeoObjList& objs = set->GetData();
        for (int i = 0; i < objs.GetSize(); ++i) {
            CZVDBGeoObj* obj = objs[i];
            if (!obj || (obj->GetType() != ZVDB_GEO_BREGION2D && obj->GetType() != ZVDB_GEO_BREGION3D))
                continue;
            CZVDBGeoBRegion2D* area = (CZVDBGeoBRegion2D*)obj;
            AddSurface(area->GetData(), area->GetCount(), 0);
        }
        tagDrawKey proto;
        proto.SetColour(((tagMapDisSurfaceStyle*)style)->nFillClr);
        AppendKeys(m_arSurfaceKeys, m_pointChunks, before, m_arPointIndex.GetSize(), proto);
    }
}

// Lines of style width exactly 1, as plain index pairs for line drawing. Widths from 2 up become
// ribbons in CalculateGridLine, and a width of 0 yields nothing in either.
void GridDrawObj::CalculateGridSimpleLine(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level,
                                          EMAPSTYLE variant)
{
    if (!key || !layer)
        return;
    CZVDBGeoObjSetList& sets = layer->GetData();
    for (int s = 0; s < sets.GetSize(); ++s) {
        CZVDBGeoObjSet* set = sets[s];
        tagMapDisStyle* style = SetRecord(set, level, MAPDIS_LINE, variant);
        if (!style || ((tagMapDisLineStyle*)style)->nWidth != 1)
            continue;
        const int32_t before = m_arPointIndex.GetSize();
        CZVDBGeoObjList& objs = set->GetData();
        for (int i = 0; i < objs.GetSize(); ++i) {
            CZVDBGeoObj* obj = objs[i];
            if (!obj || obj->GetType() != ZVDB_GEO_BARC)
                continue;
            CZVDBGeoBArc* arc = (CZVDBGeoBArc*)obj;
            const unsigned int n = arc->GetCount();
            _VPointS3* pts = arc->GetData();
            if (!pts || n < 2)
                continue;
            // Pieces that share their end points, each within one chunk.
            for (unsigned int first = 0; first + 1 < n; first += kLinePiecePoints - 1) {
                // A line of 70000 points gives one piece of 65000 points and one of 5001, because
                // the second starts again at point 64999. Without the shared point the segment
                // between the pieces would be missing.
                const unsigned int m = n - first < kLinePiecePoints ? n - first : kLinePiecePoints;
                Reserve(m_pointChunks, m_arPoints.GetSize(), m_arPointIndex.GetSize(), (int32_t)m);
                const int b = m_arPoints.GetSize() - m_pointChunks.CurrentBase();
                m_arPoints.Append(pts + first, m);
                const int at = m_arPointIndex.GetSize();
                // m points make m - 1 segments of two indices. The data pointer is fetched after
                // the resize, which may move the array.
                m_arPointIndex.SetSize(at + 2 * (int)(m - 1));
                unsigned short* idx = m_arPointIndex.GetData() + at;
                for (unsigned int k = 1; k < m; ++k) {
                    *idx++ = (unsigned short)(b + k - 1);
                    *idx++ = (unsigned short)(b + k);
                }
            }
        }
        tagDrawKey proto;
        proto.SetColour(((tagMapDisLineStyle*)style)->nFillClr);
        proto.fWidth = 1.0f;
        AppendKeys(m_arSimpleLineKeys, m_pointChunks, before, m_arPointIndex.GetSize(), proto);
    }
}

// Buildings, only above level 17. The three passes produce all walls, then all roofs, then all
// outlines. Roof triangles and outline line pairs share one index array, so handling them house by
// house would mix both primitives within a set's range. The result is one key list of three equal
// parts: walls, roofs, outlines.
void GridDrawObj::CalculateGridHouse(CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant)
{
    if (!layer || level <= 17)
        return;
    CZVDBGeoObjSetList& sets = layer->GetData();
    GridDrawKeys walls, roofs, outlines;
    for (int pass = 0; pass < 3; ++pass) {
        for (int s = 0; s < sets.GetSize(); ++s) {
            CZVDBGeoObjSet* set = sets[s];
            tagMapDisStyle* style = SetRecord(set, level, MAPDIS_HOUSE, variant);
            if (!style)
                continue;
            tagMapDisHouseStyle* house = (tagMapDisHouseStyle*)style;
            CZVDBGeoObjList& objs = set->GetData();
            const int32_t wallsBefore = m_arWalls.GetSize();
            const int32_t before = m_arPointIndex.GetSize();
            for (int i = 0; i < objs.GetSize(); ++i) {
                CZVDBGeoObj* obj = objs[i];
                if (!obj || (obj->GetType() != ZVDB_GEO_BREGION3D && obj->GetType() != ZVDB_GEO_BREGION2D))
                    continue;
                CZVDBGeoBRegion2D* area = (CZVDBGeoBRegion2D*)obj;
                _VPointS3* pts = area->GetData();
                const unsigned int n = area->GetCount();
                if (!pts || n == 0)
                    continue;
                if (pass == 0) {
                    // Walls are the one part without indices: their keys count vertices in
                    // m_arWalls, so neither chunks nor AppendKeys are involved.
                    ZGLCreatePolyHouseSideList(m_arWalls, m_arWallColours, pts, n, house->nClr3, house->nHeight);
                } else if (pass == 1) {
                    AddSurface(pts, n, house->nHeight);
                } else if (pts[0].z >= (int)house->nHeight && n >= 2) {
                    for (unsigned int first = 0; first < n; first += kLinePiecePoints - 1) {
                        // An outline is closed, so the last piece also carries the edge back to
                        // point 0. That is why this loop ends on its own flag rather than on the
                        // count of remaining segments.
                        const bool last = n - first <= kLinePiecePoints;
                        const unsigned int m = last ? n - first : kLinePiecePoints;
                        // Room for one extra vertex in the last of several pieces, where point 0
                        // has to be repeated.
                        Reserve(m_pointChunks, m_arPoints.GetSize(), m_arPointIndex.GetSize(),
                                (int32_t)m + (last && first ? 1 : 0));
                        const int b = m_arPoints.GetSize() - m_pointChunks.CurrentBase();
                        m_arPoints.Append(pts + first, m);
                        int closing = -1;  // where the closing pair's far end lies in this chunk
                        if (last) {
                            if (first == 0) {
                                closing = b;
                            } else {
                                // Point 0 went into an earlier piece, perhaps in another chunk
                                // that these indices cannot reach, so a copy is added here. An
                                // outline in one piece closes on its own first vertex: three
                                // points at b give (b, b+1), (b+1, b+2), (b+2, b).
                                closing = m_arPoints.GetSize() - m_pointChunks.CurrentBase();
                                m_arPoints.Add(pts[0]);
                            }
                        }
                        // Taken only after the points, including the closing copy, are in place,
                        // since appending can move the array. The pairs below add indices only, so
                        // the pointer stays good.
                        const _VPointS3* p = m_arPoints.GetData() + m_pointChunks.CurrentBase();
                        auto pair = [&](int a, int c) {
                            // An edge lying on x or y = 0 or 1024 is written as the pair (0, 0),
                            // which has no length and so shows no line. From (1024, 10) to (1024,
                            // 90) is suppressed; from (1000, 10) to (1024, 10) is kept, because
                            // its x values differ and its y is not on a limit.
                            const bool border = (p[a].x == p[c].x && (p[a].x == 0 || p[a].x == 1024)) ||
                                                (p[a].y == p[c].y && (p[a].y == 0 || p[a].y == 1024));
                            m_arPointIndex.Add(border ? 0 : (unsigned short)a);
                            m_arPointIndex.Add(border ? 0 : (unsigned short)c);
                        };
                        for (unsigned int k = 1; k < m; ++k)
                            pair(b + (int)k - 1, b + (int)k);
                        if (last)
                            pair(b + (int)m - 1, closing);
                        if (last)
                            break;
                    }
                }
            }
            tagDrawKey proto;
            if (pass == 0) {
                proto.SetColour(house->nClr3);
                proto.nStart = wallsBefore;
                proto.nCount = m_arWalls.GetSize() - wallsBefore;
                walls.Add(proto);
            } else {
                proto.SetColour(pass == 1 ? house->nClr2 : house->nClr1);
                GridDrawKeys& out = pass == 1 ? roofs : outlines;
                const int had = out.GetSize();
                AppendKeys(out, m_pointChunks, before, m_arPointIndex.GetSize(), proto);
                // A set without roofs or outlines still gets a key of count 0. This keeps its
                // place in the second and third parts in step with its wall key, as long as no
                // range was cut at a chunk.
                if (out.GetSize() == had) {
                    proto.nStart = before;
                    proto.nBase = m_pointChunks.CurrentBase();
                    out.Add(proto);
                }
            }
        }
    }
    // Three equal thirds even where a range was cut at a chunk: the shorter thirds get empty keys.
    int t = walls.GetSize();
    if (roofs.GetSize() > t)
        t = roofs.GetSize();
    if (outlines.GetSize() > t)
        t = outlines.GetSize();
    GridDrawKeys* thirds[3] = {&walls, &roofs, &outlines};
    for (GridDrawKeys* third : thirds) {
        for (int i = 0; i < third->GetSize(); ++i)
            m_arHouseKeys.Add((*third)[i]);
        for (int i = third->GetSize(); i < t; ++i) {
            tagDrawKey empty;
            m_arHouseKeys.Add(empty);
        }
    }
}

// Copies each image of the layer into a buffer of its own with power-of-two sides and registers it
// with the owner under a name derived from the tile key. The object keeps the image and its pixels
// until ReleaseData.
void GridDrawObj::CalculateGridImage(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int)
{
    if (!key || !layer)
        return;
    CZVDBGeoObjSetList& sets = layer->GetData();
    int ordinal = 0;  // images of this tile so far
    for (int s = 0; s < sets.GetSize(); ++s) {
        CZVDBGeoObjSet* set = sets[s];
        if (!set)
            continue;
        CZVDBGeoObjList& objs = set->GetData();
        for (int i = 0; i < objs.GetSize(); ++i) {
            CZVDBGeoObj* obj = objs[i];
            if (!obj || obj->GetType() != ZVDB_GEO_IMAGE)
                continue;
            CZVDBGeoImage* geo = (CZVDBGeoImage*)obj;
            uint32_t w = 0, h = 0, bits = 0;
            const char* pixels = geo->GetData(&w, &h, &bits);
            if (!pixels || w == 0 || h == 0 || bits == 0)
                continue;  // nothing to show, and no texture size to derive
            tagGridImage* image = VNew<tagGridImage>();
            if (!image)
                continue;
            memset((tagImageRes*)image, 0, sizeof(tagImageRes));
            image->sX = (int16_t)geo->m_usX;
            image->sY = (int16_t)geo->m_usY;
            image->sReserved = 0;
            // An image of 100 x 60 at 32 bits gets a texture of 128 x 64: a row is 400 bytes, the
            // stride 512 and the buffer 32768 bytes.
            const uint32_t tw = NextPow2(w), th = NextPow2(h);
            const size_t row = (size_t)w * bits / 8, stride = (size_t)tw * bits / 8;
            char* buffer = (char*)CVMem::Allocate(stride * th);
            if (buffer) {
                if (tw == w && th == h) {
                    memcpy(buffer, pixels, stride * th);
                } else {
                    // The image fills only part of the texture. Zeroing first gives the margin at
                    // the end of each row and the rows below the image a defined content.
                    memset(buffer, 0, stride * th);
                    for (uint32_t y = 0; y < h; ++y)
                        memcpy(buffer + stride * y, pixels + row * y, row);
                }
                image->nWidth = w;
                image->nHeight = h;
                image->nTexWidth = tw;
                image->nTexHeight = th;
                image->nBits = bits;
                image->pBits = buffer;
            }
            // The tile names its first image; later ones add their place in the tile. A name
            // alone per tile would hand every further image the first one's texture, while the
            // same tile built again must find its own images under the same names.
            char name[112];
            // Six integers of at most 11 characters and five separators need 71 characters, so the
            // buffer has room left for the ordinal.
            int n = snprintf(name, sizeof(name), "%d_%d_%d_%d_%d_%d", (int)key->m_cDataLevel, (int)key->m_ulType,
                             (int)key->m_rcBound.left, (int)key->m_rcBound.right, (int)key->m_rcBound.top,
                             (int)key->m_rcBound.bottom);
            if (ordinal > 0 && n > 0 && n < (int)sizeof(name))
                snprintf(name + n, sizeof(name) - (size_t)n, "#%d", ordinal);
            ++ordinal;
            image->strName = name;
            if (m_pOwner)
                m_pOwner->AddImageToGroup(image->strName, image);
            m_arImages.Add(image);
        }
    }
}

// Roads of style width 2 and more, built as textured or plain ribbons with optional caps. The
// geometry of a set is built once; fill, border and pattern keys then refer to the same index
// ranges. Each texture taken from the owner must end up either in keys, one reference a key, or be
// released here.
void GridDrawObj::CalculateGridLine(CZVDBID* key, CZVDBGeoLayer* layer, unsigned int level, EMAPSTYLE variant)
{
    if (!key || !layer)
        return;
    const float scale = Scale(key, level);
    CZVDBGeoObjSetList& sets = layer->GetData();
    for (int s = 0; s < sets.GetSize(); ++s) {
        CZVDBGeoObjSet* set = sets[s];
        tagMapDisStyle* style = SetRecord(set, level, MAPDIS_LINE, variant);
        if (!style)
            continue;
        const uint32_t type = set->GetStyle();
        tagMapDisLineStyle* line = (tagMapDisLineStyle*)style;
        if (line->nWidth < 2)
            continue;
        tagMapDisIconStyle* pattern = (tagMapDisIconStyle*)Style(type, level, MAPDIS_ROADTEXTURE, variant);
        if (pattern && pattern->nKind != MAPDIS_ROADTEXTURE)
            pattern = nullptr;
        float patternLength = 0;
        if (pattern) {
            tagImageTextrueRes* entry =
                m_pOwner ? m_pOwner->AddTextrueToGroup(pattern->strName, pattern, nullptr) : nullptr;
            // A pattern whose texture cannot be had is dropped, and the set goes on as an ordinary
            // road. From here on a non-null pattern means that one reference is held.
            if (entry)
                patternLength = (float)m_pOwner->GetTextrueHeight(entry);
            else
                pattern = nullptr;
        }
        const int32_t ribbonBefore = m_arRibbonIndex.GetSize();
        const int32_t capBefore = m_arCapIndex.GetSize();
        const bool bordered = (line->nFlags & 1) != 0;
        // Style widths are full widths at the drawn level. A width of 8 with scale 0.25 gives a
        // half width of 1. Bordered roads are built at nWidth2, and their fill shares that
        // geometry.
        const float halfWidth = (bordered ? line->nWidth2 : line->nWidth) * scale * 0.5f;
        // An option of 0 asks for caps. On a bordered road the fill and the border choose
        // separately, so caps are built if either wants them, and the keys below list them only
        // for the one that does.
        const int caps = bordered ? (line->nOption1 == 0 || line->nOption2 == 0) : line->nOption1 == 0;
        CZVDBGeoObjList& objs = set->GetData();
        CVString textrue;
        // Only a road with no pattern, no border and flag 0x10 clear uses the line texture. Its
        // texture height sets the repeat length; plain roads take a fixed 32, scaled in the same
        // way.
        bool plain = !pattern && (bordered || (line->nFlags & 0x10));
        float repeat = 32 * scale;
        if (pattern) {
            repeat = patternLength * scale;
        } else if (!plain) {
            tagMapDisIconStyle icon(MAPDIS_POINT);
            icon.strName = line->strTexture1;
            textrue = line->strTexture1;
            tagImageTextrueRes* entry =
                m_pOwner && !textrue.IsEmpty() ? m_pOwner->AddTextrueToGroup(textrue, &icon, nullptr) : nullptr;
            // No reference was taken on this path, as the pattern is null here too, so the set can
            // be left without releasing anything.
            if (!entry)
                continue;
            repeat = m_pOwner->GetTextrueHeight(entry) * scale;
        }
        for (int i = 0; i < objs.GetSize(); ++i) {
            CZVDBGeoObj* obj = objs[i];
            if (!obj || obj->GetType() != ZVDB_GEO_BARC)
                continue;
            CZVDBGeoBArc* arc = (CZVDBGeoBArc*)obj;
            if (pattern)
                CreatePolyLineCropArrowListS(arc->GetData(), arc->GetCount(), repeat, halfWidth, caps);
            else
                CreatePolyLineCropListS(arc->GetData(), arc->GetCount(), repeat, halfWidth, caps);
        }
        const int32_t ribbonAfter = m_arRibbonIndex.GetSize();
        const int32_t capAfter = m_arCapIndex.GetSize();
        if (pattern) {
            if (ribbonAfter > ribbonBefore) {
                tagDrawKey proto;
                proto.SetColour(pattern->nExtra);
                proto.strTextrue = pattern->strName;
                proto.nStyleId = (int32_t)type;
                proto.nStyleLevel = (int32_t)level;
                proto.cStyleVariant = (uint8_t)variant;
                const int had = m_arPatternKeys.GetSize();
                AppendKeys(m_arPatternKeys, m_ribbonChunks, ribbonBefore, ribbonAfter, proto);
                // One texture reference a key, since every key gives one back.
                for (int k = had + 1; k < m_arPatternKeys.GetSize(); ++k)
                    m_pOwner->AddTextrueToGroup(pattern->strName, pattern, nullptr);
            } else {
                // No ribbon came out of the set, so no key will return the reference taken for the
                // pattern.
                m_pOwner->ReleaseTextrueFromGroup(pattern->strName);
            }
        }
        tagDrawKey fill;
        fill.SetColour(line->nFillClr);
        tagDrawKey border;
        border.SetColour(line->nBorderClr);
        if (!bordered) {
            if (ribbonAfter > ribbonBefore) {
                fill.strTextrue = textrue;
                const int had = m_arRoadKeys.GetSize();
                AppendKeys(m_arRoadKeys, m_ribbonChunks, ribbonBefore, ribbonAfter, fill);
                // The lookup above took one reference. If the range was cut into three keys, two
                // more are needed, because ReleaseData returns one for each key.
                if (!textrue.IsEmpty())
                    for (int k = had + 1; k < m_arRoadKeys.GetSize(); ++k) {
                        tagMapDisIconStyle icon(MAPDIS_POINT);
                        icon.strName = textrue;
                        m_pOwner->AddTextrueToGroup(textrue, &icon, nullptr);
                    }
                // The same key is reused for the caps, which own no texture reference. Left in
                // place, the name would reach cap keys that ReleaseData does not return.
                fill.strTextrue = CVString();
            } else if (!textrue.IsEmpty()) {
                m_pOwner->ReleaseTextrueFromGroup(textrue);
            }
            AppendKeys(m_arCapKeys, m_capChunks, capBefore, capAfter, fill);
        } else {
            AppendKeys(m_arRoadKeys, m_ribbonChunks, ribbonBefore, ribbonAfter, fill);
            if (line->nOption1 == 0)
                AppendKeys(m_arCapKeys, m_capChunks, capBefore, capAfter, fill);
            AppendKeys(m_arRoadBorderKeys, m_ribbonChunks, ribbonBefore, ribbonAfter, border);
            if (line->nOption2 == 0)
                AppendKeys(m_arCapBorderKeys, m_capChunks, capBefore, capAfter, border);
        }
    }
}

void GridDrawObj::CreatePolyLineCropListS(_VPointS3* points, unsigned int count, float repeat, float halfWidth,
                                          int caps)
{
    BuildRibbon(points, count, repeat, halfWidth, caps, false);
}

void GridDrawObj::CreatePolyLineCropArrowListS(_VPointS3* points, unsigned int count, float repeat,
                                               float halfWidth, int caps)
{
    BuildRibbon(points, count, repeat, halfWidth, caps, true);
}

// Measures the whole line first, then builds it in pieces that fit a chunk. Lengths and texture
// positions are thus taken over the full line, and the texture runs on across piece borders
// instead of starting again.
void GridDrawObj::BuildRibbon(_VPointS3* points, unsigned int count, float repeat, float halfWidth, int caps,
                              bool pattern)
{
    if (!points || count < 2)
        return;
    // Segment lengths (n - 1) then running lengths (n), in one block.
    double* lengths = (double*)CVMem::Allocate(sizeof(double) * (2 * (size_t)count - 1));
    if (!lengths)
        return;
    // The block holds count - 1 segment lengths followed by count running lengths, 2 * count - 1
    // in all. One Deallocate on the first pointer frees both.
    double* run = lengths + (count - 1);
    double total = 0;
    run[0] = 0;
    for (unsigned int i = 0; i + 1 < count; ++i) {
        const double dx = (double)points[i + 1].x - points[i].x;
        const double dy = (double)points[i + 1].y - points[i].y;
        const double exact = sqrt(dx * dx + dy * dy);
        total += exact;
        // Pattern ribbons advance by whole units, while total keeps the exact sum for the number
        // of repeats below.
        double used = pattern ? floor(exact) : exact;
        if (used < kMinSegment)
            used = kMinSegment;
        lengths[i] = used;
        run[i + 1] = run[i] + used;
    }
    RibbonPlan plan;
    plan.repeat = repeat;
    plan.halfWidth = halfWidth;
    plan.used = lengths;
    plan.run = run;
    plan.vmax = -1;
    if (pattern) {
        const double r = total / repeat;
        const double whole = floor(r);
        // A last partial repeat is kept only from one half upwards. With a repeat of 32, a length
        // of 120 gives 3.75 and the ceiling stays 3.75; a length of 100 gives 3.125 and the
        // ceiling is 3, so the coordinate stops there and no sliver of a fourth repeat begins.
        plan.vmax = r - whole >= 0.5 ? r : whole;
    }
    for (unsigned int first = 0; first + 1 < count; first += kPiecePoints - 1) {
        // Neighbouring pieces share a point: 20000 points give pieces of 16000 and 4001. At least
        // two points remain for each piece, which BuildRibbonPiece relies on.
        const unsigned int m = count - first < kPiecePoints ? count - first : kPiecePoints;
        // Only the real ends of the line are capped, not the borders between pieces.
        plan.capStart = caps && first == 0;
        plan.capEnd = caps && first + m == count;
        BuildRibbonPiece(points + first, m, plan, first);
    }
    CVMem::Deallocate(lengths);
}

// Emits a pair of vertices across the line at each point, right side first, and joins every new
// pair to the one before with a quad. Keeping that side order at all joins is what stops the quads
// from twisting.
void GridDrawObj::BuildRibbonPiece(const _VPointS3* p, unsigned int n, const RibbonPlan& plan, unsigned int first)
{
    const double hw = plan.halfWidth;
    const double* len = plan.used + first;
    auto v = [&](unsigned int i) {
        // Indexed from the start of the whole line, so a later piece continues the running length
        // of the one before.
        double t = plan.run[first + i] / plan.repeat;
        if (plan.vmax >= 0 && t > plan.vmax)
            t = plan.vmax;
        return (float)t;
    };
    // Left normal N and direction T of segment i, scaled to the half width.
    auto seg = [&](unsigned int i, double& nx, double& ny, double& tx, double& ty) {
        const double dx = (double)p[i + 1].x - p[i].x, dy = (double)p[i + 1].y - p[i].y;
        tx = dx / len[i] * hw;
        ty = dy / len[i] * hw;
        nx = -dy / len[i] * hw;
        ny = dx / len[i] * hw;
    };
    auto vertex = [](GridPointsF& out, double x, double y, int z) {
        _VPointF3 q = {(float)x, (float)y, (float)z};
        out.Add(q);
    };
    auto coords = [](GridCoords& out, float u0, float v0, float u1, float v1) {
        const float c[4] = {u0, v0, u1, v1};
        out.Append(c, 4);
    };

    // The two ends take two vertices each and a point between them at most four, so 4n covers the
    // worst case. Reserving once up front keeps the chunk base fixed for the whole piece.
    Reserve(m_ribbonChunks, m_arRibbon.GetSize(), m_arRibbonIndex.GetSize(), (int32_t)(4 * n));
    double nx, ny, tx, ty;
    seg(0, nx, ny, tx, ty);
    const double x0 = p[0].x, y0 = p[0].y;
    if (plan.capStart) {
        Reserve(m_capChunks, m_arCap.GetSize(), m_arCapIndex.GetSize(), 4);
        const int b = m_arCap.GetSize() - m_capChunks.CurrentBase();
        vertex(m_arCap, x0 - nx, y0 - ny, p[0].z);
        vertex(m_arCap, x0 + nx, y0 + ny, p[0].z);
        vertex(m_arCap, x0 - tx - nx, y0 - ty - ny, p[0].z);
        vertex(m_arCap, x0 - tx + nx, y0 - ty + ny, p[0].z);
        // Caps use half of their texture's length: 0.5 lies at the line's end and 1 at the outer
        // edge, one half width further out.
        coords(m_arCapCoord, 0, 0.5f, 1, 0.5f);
        coords(m_arCapCoord, 0, 1, 1, 1);
        AddQuadIndices(m_arCapIndex, b);
    }
    vertex(m_arRibbon, x0 - nx, y0 - ny, p[0].z);
    vertex(m_arRibbon, x0 + nx, y0 + ny, p[0].z);
    coords(m_arRibbonCoord, 0, v(0), 1, v(0));
    auto pair = [&](double x, double y, double ax, double ay, int z, float t) {
        vertex(m_arRibbon, x - ax, y - ay, z);
        vertex(m_arRibbon, x + ax, y + ay, z);
        coords(m_arRibbonCoord, 0, t, 1, t);
        // The quad spans the last four vertices, the previous pair and the one just added. This
        // needs the starting pair to be in the array before the first call.
        AddQuadIndices(m_arRibbonIndex, m_arRibbon.GetSize() - m_ribbonChunks.CurrentBase() - 4);
    };
    for (unsigned int i = 1; i + 1 < n; ++i) {
        const double x = p[i].x, y = p[i].y;
        const double bx = (double)p[i - 1].x - x, by = (double)p[i - 1].y - y;
        const double fx = (double)p[i + 1].x - x, fy = (double)p[i + 1].y - y;
        const double a1 = Angle(bx, by, len[i - 1]);
        const double a2 = Angle(fx, fy, len[i]);
        // Both angles are measured from the point, one towards its predecessor and one towards its
        // successor, so a straight line gives pi or -pi. A mitre is used while the line turns by
        // no more than a right angle, which is a difference between pi/2 and 3pi/2 of either sign.
        const double d = a2 - a1;
        const float t = v(i);
        const bool mitre = (d >= kHalfPi - kTurnAllowance && d <= kThreeHalfPi + kTurnAllowance) ||
                           (d >= -kThreeHalfPi - kTurnAllowance && d <= -kHalfPi + kTurnAllowance);
        if (mitre) {
            const double b = (a1 + a2) / 2;
            // The same as hw / sin(d / 2): the half width itself on a straight line and about
            // 1.414 times it at a right angle. Sharper turns would stretch the corner without
            // bound, hence the other branch. A negative d makes l negative, which keeps the sides
            // in order: heading along +x, a1 = pi and a2 = 0 give d = -pi, b = pi/2 and l = -hw,
            // so the offset is (0, hw), the left side.
            const double l = hw / cos(kHalfPi - d / 2);
            // The pair is written as p - M, p + M with M = -(cos b, sin b) L, so that it reads
            // p + (cos b, sin b) L first.
            pair(x, y, -cos(b) * l, -sin(b) * l, p[i].z, t);
        } else {
            // A bevel: one pair square to the incoming segment and one square to the outgoing,
            // both at this point. The quad between them fills the outer wedge, and as both carry
            // the same t the texture does not advance in it.
            double inx, iny, itx, ity;
            seg(i - 1, inx, iny, itx, ity);
            pair(x, y, inx, iny, p[i].z, t);
            seg(i, nx, ny, tx, ty);
            pair(x, y, nx, ny, p[i].z, t);
        }
    }
    // The last pair stands square to the last segment. With n = 2 that is segment 0 again, and the
    // ribbon is a single quad.
    seg(n - 2, nx, ny, tx, ty);
    const double xe = p[n - 1].x, ye = p[n - 1].y;
    pair(xe, ye, nx, ny, p[n - 1].z, v(n - 1));
    if (plan.capEnd) {
        Reserve(m_capChunks, m_arCap.GetSize(), m_arCapIndex.GetSize(), 4);
        const int b = m_arCap.GetSize() - m_capChunks.CurrentBase();
        // The outer edge comes first here, so the texture rows below run from 1 to 0.5, the
        // reverse of the start cap.
        vertex(m_arCap, xe + tx - nx, ye + ty - ny, p[n - 1].z);
        vertex(m_arCap, xe + tx + nx, ye + ty + ny, p[n - 1].z);
        vertex(m_arCap, xe - nx, ye - ny, p[n - 1].z);
        vertex(m_arCap, xe + nx, ye + ny, p[n - 1].z);
        coords(m_arCapCoord, 0, 1, 1, 1);
        coords(m_arCapCoord, 0, 0.5f, 1, 0.5f);
        AddQuadIndices(m_arCapIndex, b);
    }
}
