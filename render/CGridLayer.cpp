/*
 * Loads and draws the tiles of one map layer through two CGridData buffers. Req lists the tiles of
 * the view in the back buffer, attaches those the pool holds, lets DecodeOne take at most one
 * further query answer and then requests a swap; Draw takes the buffer to show and paints the
 * background of missing tiles, then the fallback tiles, then the view's own tiles. Both buffers
 * refer to tiles in m_arPool, so they are released before the pool is cleared. The ask fields pace
 * how often absent tiles are requested. Tiles also carry drawing state from frame to frame, namely
 * the road pass and the building growth.
 */
#include "CGridLayer.h"

#include <GLES/gl.h>
#include <math.h>

#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "GridDrawSteps.h"
#include "Textrue.h"
#include "VTime.h"

using namespace griddraw;

namespace {

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

// The wall keys (the first third of the building keys) as vertex ranges.
void DrawWalls(const GridDrawObj* obj, int thirds)
{
    glVertexPointer(3, GL_SHORT, 0, obj->m_arWalls.GetData());
    for (int i = 0; i < thirds; ++i) {
        const tagDrawKey& key = obj->m_arHouseKeys[i];
        if (key.nCount > 0)
            glDrawArrays(GL_TRIANGLES, key.nStart, key.nCount);
    }
}

// The quad of a tile's rectangle in GL units, from the tile's corner.
void TileQuad(const CZVDBID& key, const CMapStatus& status, float quad[12])
{
    // The scale is 1 at level 18 and halves with each level below it: at level 16 it is 0.25, so a
    // rectangle 1024 wide becomes a quad 256 wide. The corners run around the rectangle, as a
    // triangle fan needs.
    const double s = 1.0 / pow(2.0, 18.0 - (double)status.fLevel);
    const float w = (float)(fabs((double)key.m_rcBound.right - key.m_rcBound.left) * s);
    const float h = (float)(fabs((double)key.m_rcBound.top - key.m_rcBound.bottom) * s);
    const float q[12] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
    for (int i = 0; i < 12; ++i)
        quad[i] = q[i];
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
float RoundHalfAway(double v)
{
    return (float)(v < 0 ? ceil(v - 0.5) : floor(v + 0.5));
}

}  // namespace

// The ask type starts at 0, which is neither of the query types 1 and 257, so the first request
// counts as a new view and asks at once.
CGridLayer::CGridLayer()
    : m_nQueryType(1), m_nPoolCapacity(40), m_nAskTick(V_GetTickCount()), m_nAskWait(kFirstAskWaitMs),
      m_nAskType(0), m_nAskLevel(0xFFFF), m_askQuad()
{
    // AddData builds nothing without an owner, because it hands new tiles to the owner's pool.
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
    m_bShow = 1;
}

CGridLayer::~CGridLayer()
{
    ClearLayer();
}

// The query type also selects the styles in AddData, where 257 means satellite and the other value
// vector. Changing it makes SameAsAsked fail, so the next load asks without waiting.
void CGridLayer::SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
{
    CBaseLayer::SetLayerType(type, alignment);
    m_nQueryType = type == LAYER_MAP ? 1 : 257;
}

// Halves round away from zero: 17.4 gives 17, 17.5 gives 18 and -0.5 gives -1. Req and Draw share
// this rounding, so loading and the building threshold switch at the same zoom.
int CGridLayer::RoundLevel(float level)
{
    return level >= 0 ? (int)(level + 0.5f) : (int)(level - 0.5f);
}

// The order matters: the buffers give back their references while the pool still holds the tiles,
// and the pool is emptied after that.
void CGridLayer::ClearLayer()
{
    m_data[0].Release();
    m_data[1].Release();
    gridpool::Clear(m_arPool);
}

// AttachData removes the id of each attached tile from the same list that Take is given. What
// remains afterwards are the ids for which no tile was attached.
void CGridLayer::GetGridDataFromPool(CGridData* data, int fallback)
{
    if (data)
        gridpool::Take(m_arPool, fallback ? data->m_arFallbackIds : data->m_arMissing,
                       [&](GridDrawLayerMan* tile, int i) { data->AttachData(tile, i, fallback); });
}

void CGridLayer::AddGridDataToPool(GridDrawLayerMan* tile)
{
    gridpool::Add(m_arPool, m_nPoolCapacity, tile);
}

// Takes at most one answer per call, which keeps a loader cycle short, and returns 1 if one came.
// Fallback ids go first, so a coarse picture can stand in before the finer tiles arrive. An answer
// with no entities also counts: its id leaves the list, but no tile is built.
int CGridLayer::DecodeOne(CGridData* back, tagQuadrangle* quad, unsigned short level, bool raiseCapacity)
{
    const int type = (int)m_nQueryType;
    if (back->m_query.GetIDTab(type, level, quad, back->m_arMissing, back->m_arFallbackIds)) {
        if (raiseCapacity) {
            // Has to run before the pool lookup, which shortens the fallback list. With 30 missing
            // tiles Req has set 60, and 5 fallback ids raise that to 70. The steady road passes
            // false, or the capacity would grow with each cycle.
            m_nPoolCapacity += 2u * (uint32_t)back->m_arFallbackIds.GetSize();
            if (m_nPoolCapacity < 40)
                m_nPoolCapacity = 40;
        }
        GetGridDataFromPool(back, 1);
        for (int i = 0; i < back->m_arFallbackIds.GetSize(); ++i) {
            CZVDBEntiySet* set = back->m_query.GetBacks(type, &back->m_arFallbackIds[i], 1);
            if (!set)
                continue;
            // Removing inside the loop does no harm, since the method returns before the index is
            // used again.
            back->m_arFallbackIds.RemoveAt(i);
            if (set->GetData().GetSize() > 0)
                back->AddData(set, type, 1);
            return 1;
        }
    }
    for (int i = 0; i < back->m_arMissing.GetSize(); ++i) {
        CZVDBEntiySet* set = back->m_query.GetBacks(type, &back->m_arMissing[i], 1);
        if (!set)
            continue;
        back->m_arMissing.RemoveAt(i);
        if (set->GetData().GetSize() > 0)
            back->AddData(set, type, 0);
        return 1;
    }
    return 0;
}

// Corners are compared exactly, so the smallest pan or tilt that moves one makes a new view.
bool CGridLayer::SameAsAsked(unsigned short level, const tagQuadrangle& quad) const
{
    if (level != m_nAskLevel || m_nQueryType != m_nAskType)
        return false;
    for (int i = 0; i < 4; ++i)
        if (quad.pt[i].x != m_askQuad.pt[i].x || quad.pt[i].y != m_askQuad.pt[i].y)
            return false;
    return true;
}

int CGridLayer::AskAgain(uint32_t now) const
{
    // The unsigned difference stays right when the tick counter wraps: asked at 0xFFFFFF00 and now
    // at 0x100 gives 512 ms.
    return now - m_nAskTick >= m_nAskWait;
}

uint32_t CGridLayer::NextWait() const
{
    // Testing against half the limit stops the doubling from passing it, and once the limit is
    // reached the wait stays there.
    return m_nAskWait >= kLastAskWaitMs / 2 ? (uint32_t)kLastAskWaitMs : 2 * m_nAskWait;
}

void CGridLayer::AskedFor(uint32_t now, uint32_t wait)
{
    m_nAskTick = now;
    m_nAskWait = wait;
}

// Runs one loader cycle and returns 1 if it requested a swap, otherwise 0. With a reason to load
// it rebuilds the view from scratch; without one it takes the steady road, which works on while
// the front buffer still lists missing tiles.
int CGridLayer::Req(CMapStatus& status)
{
    const int reason = IsNeedLoad(status);
    const unsigned short level = (unsigned short)RoundLevel(status.fLevel);
    tagQuadrangle quad;
    for (int i = 0; i < 4; ++i)
        quad.pt[i] = status.ptBound[i];
    const int type = (int)m_nQueryType;

    // Held to the end of the method, because both buffers and the swap state are read and changed
    // together.
    CVMutexHold hold(m_dataControl.m_mutex);
    if (reason) {
        // The reason to load stays until the view's tiles have been asked for: a query that fails
        // (no bound yet, data engine not ready) must be tried again next cycle, because the steady
        // road below only looks at tiles the front already knows to be missing.
        CGridData* back = static_cast<CGridData*>(m_dataControl.GetBufferData(DATA_CONTROL_BACK));
        if (!back)
            return 0;
        back->Release();
        // A swap still waiting from an earlier cycle would now show the buffer that has just been
        // emptied.
        m_dataControl.CancelSwap();
        // A new view or map kind asks at once. The view last asked for (new data came, the styles
        // changed) asks only on the wait of a view at rest: a record that came damaged is dropped
        // when it is decoded, and asking for it again at every answer would keep a damaging server
        // busy at the loader's pace.
        const uint32_t now = V_GetTickCount();
        const bool newView = !SameAsAsked(level, quad);
        const int ask = newView || AskAgain(now);
        if (!back->m_query.GetIDSet(type, level, &quad, back->m_arMissing, ask))
            return 0;
        m_nReloadReason = 0;
        // A new view starts again at the shortest wait, and a repeated ask lengthens it. If
        // nothing was asked the clock is left alone, or frequent reloads would keep pushing the
        // next ask away.
        if (newView) {
            m_nAskType = m_nQueryType;
            m_nAskLevel = level;
            m_askQuad = quad;
            AskedFor(now, kFirstAskWaitMs);
        } else if (ask) {
            AskedFor(now, NextWait());
        }
        // Room for twice the tiles of the view, at least 40: 12 tiles give 40 and 30 give 60. It
        // is computed before the pool lookup, while the list still names the whole view.
        m_nPoolCapacity = 2u * (uint32_t)back->m_arMissing.GetSize();
        if (m_nPoolCapacity < 40)
            m_nPoolCapacity = 40;
        GetGridDataFromPool(back, 0);
        if (back->m_arMissing.GetSize() > 0)
            DecodeOne(back, &quad, level, true);
        // Swaps even when no tile was found or decoded, since the front buffer may belong to
        // another view; Draw fills the gaps with the background.
        m_dataControl.SwapBuffers();
        return 1;
    }

    CGridData* front = static_cast<CGridData*>(m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    if (!front)
        return 0;
    // Both counts are remembered to tell at the end whether the rebuilt back buffer got any
    // further than the front. Fallback ids alone do not keep this road going.
    const int missing = front->m_arMissing.GetSize();
    const int fallbacks = front->m_arFallbackIds.GetSize();
    if (missing == 0)
        return 0;
    CGridData* back = static_cast<CGridData*>(m_dataControl.GetBufferData(DATA_CONTROL_BACK));
    if (!back)
        return 0;
    back->Release();
    m_dataControl.CancelSwap();
    const uint32_t now = V_GetTickCount();
    const int ask = AskAgain(now);
    if (!back->m_query.GetIDSet(type, level, &quad, back->m_arMissing, ask))
        return 0;
    if (ask)
        AskedFor(now, NextWait());
    GetGridDataFromPool(back, 0);
    if (back->m_arMissing.GetSize() > 0 && DecodeOne(back, &quad, level, false)) {
        if (back->m_arMissing.GetSize() < missing)
            AskedFor(now, kFirstAskWaitMs);  // a tile came: the service answers, the wait starts over
        m_dataControl.SwapBuffers();
        return 1;
    }
    // Equal counts mean that nothing was gained, so the front stays. The back buffer keeps its
    // references until the next cycle that releases it.
    if (back->m_arMissing.GetSize() == missing && back->m_arFallbackIds.GetSize() == fallbacks)
        return 0;
    m_dataControl.SwapBuffers();
    return 1;
}

// ---- Drawing ----------------------------------------------------------------------------------

int CGridLayer::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0;
    CGridData* front = static_cast<CGridData*>(m_dataControl.GetShowData(status, pending));
    if (!front)
        return pending;
    const int r = RoundLevel(status.fLevel);
    // Drawn first, so that a fallback tile covering the same ground paints over it.
    for (int i = 0; i < front->m_arMissing.GetSize(); ++i)
        DrawGridBackGround(&front->m_arMissing[i], status);

    const bool vectorLayer = m_nType == LAYER_MAP;
    GridTileList& fallbacks = front->m_arFallbackTiles;
    // An index is swept at most twice, whatever the pass bytes say: a tile listed twice can never
    // keep the frame sweeping.
    bool swept = false;
    // The outer loop goes by object index and the inner one by tile, so index 0 of all fallback
    // tiles is painted before index 1 of any. Drawing tile by tile would let one tile's upper
    // layers lie under its neighbour's lower ones.
    for (int i = 0; i < front->m_nLayerCount;) {
        bool repeat = false;
        for (int t = 0; t < fallbacks.GetSize(); ++t) {
            GridDrawLayerMan* tile = fallbacks[t];
            if (!tile)
                continue;
            if (i == 0 && tile->m_id.m_ulType == 1 && vectorLayer)
                DrawGridBackColor(&tile->m_id, status);
            if (i >= tile->m_arObjs.GetSize() || !tile->m_arObjs[i])
                continue;
            GridDrawObj* obj = tile->m_arObjs[i];
            // Buildings have no branch here, so fallback tiles show none.
            if (obj->m_cKind == ZVDB_GEO_BREGION2D && obj->m_arPoints.GetSize() > 0)
                DrawGridSurface(tile, obj, status);
            else if (obj->m_cKind == ZVDB_GEO_IMAGE && obj->m_arImages.GetSize() > 0)
                DrawGridImage(tile, obj, status);
            else if (obj->m_cKind == ZVDB_GEO_BARC)
                DrawRoadStep(tile, obj, status, repeat);
        }
        if (repeat && !swept) {
            swept = true;
            continue;
        }
        swept = false;
        ++i;
    }

    GridTileList& tiles = front->m_arTiles;
    swept = false;
    for (int i = 0; i < front->m_nLayerCount;) {
        bool repeat = false;
        for (int t = 0; t < tiles.GetSize(); ++t) {
            GridDrawLayerMan* tile = tiles[t];
            if (!tile)
                continue;
            // Comes before the IsEmpty test, so a tile without content still gets its ground
            // colour and covers the fallback beneath it.
            if (i == 0 && tile->m_id.m_ulType == 1 && vectorLayer)
                DrawGridBackColor(&tile->m_id, status);
            if (i >= tile->m_arObjs.GetSize() || tile->IsEmpty() || !tile->m_arObjs[i])
                continue;
            GridDrawObj* obj = tile->m_arObjs[i];
            switch (obj->m_cKind) {
            case ZVDB_GEO_BARC:
                DrawRoadStep(tile, obj, status, repeat);
                break;
            case ZVDB_GEO_BREGION2D:
                if (obj->m_arPoints.GetSize() > 0)
                    DrawGridSurface(tile, obj, status);
                break;
            case ZVDB_GEO_BREGION3D:
                // The rounded level has to reach 18, so buildings appear from 17.5 on. This call
                // only lays down depth; the colour follows in the loop below.
                if (r > 17)
                    DrawGridHouseDeep(tile, obj, status);
                break;
            case ZVDB_GEO_IMAGE:
                if (obj->m_arImages.GetSize() > 0)
                    DrawGridImage(tile, obj, status);
                break;
            default:
                break;
            }
        }
        if (repeat && !swept) {
            swept = true;
            continue;
        }
        swept = false;
        // Starts once the depth of this index is down for all tiles, so hidden building faces are
        // rejected across tile borders too, instead of shining through the blended ones.
        if (r > 17)
            for (int t = 0; t < tiles.GetSize(); ++t) {
                GridDrawLayerMan* tile = tiles[t];
                if (!tile || tile->IsEmpty() || tile->m_id.m_cViewLevel > r || i >= tile->m_arObjs.GetSize())
                    continue;
                GridDrawObj* obj = tile->m_arObjs[i];
                if (obj && obj->m_cKind == ZVDB_GEO_BREGION3D)
                    DrawGridHouse(tile, obj, status);
            }
        ++i;
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return pending;
}

// Splits a road over two sweeps of the same index. At pass 21 it draws simple lines and halo, sets
// 20 and requests a repeat; at the next sweep it draws the ribbon and returns to 21 for the next
// frame. The halos of all tiles thus lie under the ribbons, and no outline cuts across a road at a
// tile border.
void CGridLayer::DrawRoadStep(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status, bool& repeat)
{
    if (obj->m_cRoadPass == 21) {
        if (obj->m_arPoints.GetSize() > 0)
            DrawGridSimpleRoad(tile, obj, status);
        if (obj->m_arRibbon.GetSize() > 0)
            DrawGridRoadHalo(tile, obj, status);
        obj->m_cRoadPass = 20;
        repeat = true;
    } else {
        if (obj->m_arRibbon.GetSize() > 0)
            DrawGridRoad(tile, obj, status);
        obj->m_cRoadPass = 21;
    }
}

void CGridLayer::DrawGridSurface(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    DrawIndexed(obj->m_arSurfaceKeys, 0, obj->m_arSurfaceKeys.GetSize(), GL_TRIANGLES, GL_SHORT,
                obj->m_arPoints.GetData(), nullptr, obj->m_arPointIndex.GetData(), true);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

void CGridLayer::DrawGridSimpleRoad(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Starting at -1 forces the pointer to be set for the first key with a base of 0 or more. The
    // 16-bit indices count from the base, so point 70000 can be reached as index 5000 over base
    // 65000.
    int32_t base = -1;
    for (int i = 0; i < obj->m_arSimpleLineKeys.GetSize(); ++i) {
        const tagDrawKey& key = obj->m_arSimpleLineKeys[i];
        if (key.nCount <= 0)
            continue;
        if (key.nBase != base) {
            base = key.nBase;
            glVertexPointer(3, GL_SHORT, 0, obj->m_arPoints.GetData() + base);
        }
        glLineWidth(key.fWidth);
        Colour(key);
        glDrawElements(GL_LINES, key.nCount, GL_UNSIGNED_SHORT, obj->m_arPointIndex.GetData() + key.nStart);
    }
    // The width is global GL state and would carry over to lines drawn later, such as the building
    // edges.
    glLineWidth(1.0f);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();
    glPopMatrix();
}

// Draws the caps before the ribbon, in the same order as DrawGridRoad, so that the fill of a road
// covers its halo part by part.
void CGridLayer::DrawGridRoadHalo(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true);
    RibbonStates(true);
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadHaloHatMipmapDefaultTextrue.load());
    DrawIndexed(obj->m_arCapBorderKeys, 0, obj->m_arCapBorderKeys.GetSize(), GL_TRIANGLES, GL_FLOAT,
                obj->m_arCap.GetData(), obj->m_arCapCoord.GetData(), obj->m_arCapIndex.GetData(), true);
    BindRepeat(CMapCore::m_iRoadHaloMipmapDefaultTextrue.load());
    DrawIndexed(obj->m_arRoadBorderKeys, 0, obj->m_arRoadBorderKeys.GetSize(), GL_TRIANGLES, GL_FLOAT,
                obj->m_arRibbon.GetData(), obj->m_arRibbonCoord.GetData(), obj->m_arRibbonIndex.GetData(), true);
    RibbonStates(false);
    glPopMatrix();
}

void CGridLayer::DrawGridRoad(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true);
    RibbonStates(true);
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadHatMipmapDefaultTextrue.load());
    DrawIndexed(obj->m_arCapKeys, 0, obj->m_arCapKeys.GetSize(), GL_TRIANGLES, GL_FLOAT, obj->m_arCap.GetData(),
                obj->m_arCapCoord.GetData(), obj->m_arCapIndex.GetData(), true);
    const GLuint road = CMapCore::m_iRoadMipmapDefaultTextrue.load();
    DrawNamedRibbonKeys(*this, obj, obj->m_arRoadKeys, road);
    const _VPointF3* ribbon = obj->m_arRibbon.GetData();
    const float* coords = obj->m_arRibbonCoord.GetData();
    const unsigned short* indices = obj->m_arRibbonIndex.GetData();
    CMapResMan* res = ResMan();
    for (int i = 0; i < obj->m_arPatternKeys.GetSize(); ++i) {
        tagDrawKey& key = obj->m_arPatternKeys[i];
        // A name the group does not know is skipped. A known name without a texture is loaded here
        // from its style, and if that fails the key is left out of this frame and tried again in
        // the next.
        tagImageTextrueRes* entry = GetImageFromGroup(key.strTextrue);
        if (!entry)
            continue;
        if (entry->nTextrueID == 0) {
            tagMapDisStyle* style = res ? res->GetResParam((uint32_t)key.nStyleId, (uint32_t)key.nStyleLevel,
                                                           MAPDIS_ROADTEXTURE, (EMAPSTYLE)key.cStyleVariant)
                                        : nullptr;
            if (!style)
                continue;
            entry = AttachTextrueToGroup(key.strTextrue, style, nullptr);
            if (!entry || entry->nTextrueID == 0)
                continue;
        }
        BindRepeat(entry->nTextrueID);
        // One key per call, because each may need a texture of its own.
        DrawIndexed(obj->m_arPatternKeys, i, i + 1, GL_TRIANGLES, GL_FLOAT, ribbon, coords, indices, true);
    }
    RibbonStates(false);
    glPopMatrix();
}

void CGridLayer::DrawGridHouseDeep(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    if (tile->m_fGrowth < 1.0f) {
        const uint32_t now = V_GetTickCount();
        // A tile drawn for the first time has growth 0. Setting its start 200 ms back makes it
        // appear at about 200 / 500 = 0.4 of its growth instead of flat; at 250 ms elapsed the
        // value is 0.5, and above 500 ms it is 1.
        if (tile->m_fGrowth == 0.0f)
            tile->m_ulAnimStart = V_GetTickCount() - 200;
        const uint32_t elapsed = now - tile->m_ulAnimStart;
        tile->m_fGrowth = elapsed > 500 ? 1.0f : (float)(elapsed / 500.0);
    }
    Place(tile->m_id, status, true, tile->m_fGrowth);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_DEPTH_TEST);
    // With colour writes off, this pass fills only the depth buffer that DrawGridHouse tests
    // against.
    glColorMask(0, 0, 0, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 0.5f);
    // The keys form three equal parts: walls as vertex ranges, then indexed triangles, then
    // indexed edge lines. With 12 keys, 0 to 3 are walls, 4 to 7 triangles and 8 to 11 lines.
    const int n = obj->m_arHouseKeys.GetSize(), t = n / 3;
    DrawWalls(obj, t);
    glDisable(GL_CULL_FACE);
    DrawIndexed(obj->m_arHouseKeys, t, 2 * t, GL_TRIANGLES, GL_SHORT, obj->m_arPoints.GetData(), nullptr,
                obj->m_arPointIndex.GetData(), false);
    // Only filled faces are pushed back by the offset. The edges keep their true depth and so win
    // over the faces they border.
    glDisable(GL_POLYGON_OFFSET_FILL);
    DrawIndexed(obj->m_arHouseKeys, 2 * t, n, GL_LINES, GL_SHORT, obj->m_arPoints.GetData(), nullptr,
                obj->m_arPointIndex.GetData(), false);
    glDisableClientState(GL_VERTEX_ARRAY);
    glColorMask(1, 1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
}

void CGridLayer::DrawGridHouse(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true, tile->m_fGrowth);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    // The same geometry has already written its depth, so equal values must pass; a strict
    // less-than would reject the visible faces. Offset and growth must match the depth pass for
    // the same reason.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 0.5f);
    const int n = obj->m_arHouseKeys.GetSize(), t = n / 3;
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, obj->m_arWallColours.GetData());
    DrawWalls(obj, t);
    // The colour array belongs to the wall vertices and must be off before geometry from another
    // point array is drawn.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_CULL_FACE);
    DrawIndexed(obj->m_arHouseKeys, t, 2 * t, GL_TRIANGLES, GL_SHORT, obj->m_arPoints.GetData(), nullptr,
                obj->m_arPointIndex.GetData(), true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    DrawIndexed(obj->m_arHouseKeys, 2 * t, n, GL_LINES, GL_SHORT, obj->m_arPoints.GetData(), nullptr,
                obj->m_arPointIndex.GetData(), true);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
    tile->m_fGrowth = tile->m_fGrowth + 0.3f > 1.0f ? 1.0f : tile->m_fGrowth + 0.3f;
}

void CGridLayer::DrawGridImage(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    // Image sizes are in units of the tile's data level: at view level 17 an image from level 16
    // is drawn at twice its size, at 17.5 about 2.83 times.
    const float k = (float)pow(2.0, (double)status.fLevel - (double)tile->m_id.m_cDataLevel);
    for (int i = 0; i < obj->m_arImages.GetSize(); ++i) {
        tagGridImage* image = obj->m_arImages[i];
        if (!image)
            continue;
        tagImageTextrueRes* entry = GetImageFromGroup(image->strName);
        if (!entry)
            continue;
        if (entry->nTextrueID == 0) {
            entry = AttachImageToGroup(image->strName, image);
            if (!entry || entry->nTextrueID == 0)
                continue;
            // The pixels are freed once a texture exists. After a failed upload they stay, so the
            // next frame can try again.
            CVMem::Deallocate(image->pBits);
            image->pBits = nullptr;
        }
        // Placed after the last skip, so each matrix that is pushed meets its glPopMatrix.
        Place(tile->m_id, status, false);
        // The offsets are tile units, like the image's size, so both take the tile's scale.
        const float x = image->sX * k, y = image->sY * k;
        const float w = entry->nWidth * k, h = entry->nHeight * k;
        _VPointF3 quad[4] = {{x, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}, {x + w, y, 0}};
        // The v axis is flipped: the first pixel row, at v = 0, lands on the edge at y + h.
        _VPointF2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        DrawTextrue(entry->nTextrueID, quad, uv, 4, 1.0f);
        glPopMatrix();
    }
}

void CGridLayer::DrawGridBackColor(CZVDBID* key, CMapStatus& status)
{
    CMapResMan* res = ResMan();
    const float* c = res ? res->GetBackGroundDefaultClr(MAPSTYLE_VECTOR) : nullptr;
    // Without a resource manager or colour nothing is drawn, and neither is a colour that is
    // practically transparent. The negated test also turns away an alpha that is not a number.
    if (!c || !(c[3] > 1e-5f))
        return;
    // TileQuad has already scaled the corners to the view, so Place gets false here, unlike for
    // the tile's stored points.
    Place(*key, status, false);
    float quad[12];
    TileQuad(*key, status, quad);
    glColor4f(c[0], c[1], c[2], c[3]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

void CGridLayer::DrawGridBackGround(CZVDBID* key, CMapStatus& status)
{
    Place(*key, status, false);
    float quad[12];
    TileQuad(*key, status, quad);
    double f = (double)status.fLevel - (int)status.fLevel;
    if (f > 0.95)
        f = 0;
    const float cell = (float)(32.0 / pow(2.0, f));
    // Whole repeat counts let the pattern end on a cell border, so neighbouring tiles join without
    // a cut cell. A quad of 256 by 256 at a whole level has cells of 32 and gets 8 by 8 repeats.
    const float u = RoundHalfAway(quad[6] / cell), v = RoundHalfAway(quad[4] / cell);
    const float uv[8] = {0, v, 0, 0, u, 0, u, v};
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iBackGroudMipmapTextrue.load());
    // The coordinates run past 1, so the texture has to repeat; clamping would smear its edge over
    // the tile.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, quad);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}
