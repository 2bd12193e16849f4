/*
 * Loads the view's traffic tiles step by step and draws their road ribbons. A reload asks for the
 * ids of the view, takes the tiles already in the pool and builds from at most one more id. While
 * the front buffer still has pending ids, later Req calls repeat this, with the pool supplying
 * what was built before, so the view fills up gradually. Draw sweeps each object index over all
 * tiles, normally halo first and road second.
 */
#include "CTrafficLayer.h"

#include <GLES/gl.h>

#include "CGridLayer.h"
#include "CMapCore.h"
#include "CVMem.h"
#include "GridDrawSteps.h"

using namespace griddraw;

CTrafficLayer::CTrafficLayer() : m_nPoolCapacity(MIN_POOL)
{
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
}

CTrafficLayer::~CTrafficLayer()
{
    ClearLayer();
}

void CTrafficLayer::ClearLayer()
{
    // References go back before the pool is cleared; the other way round Release would touch tiles
    // the pool no longer holds.
    m_data[0].Release();
    m_data[1].Release();
    gridpool::Clear(m_arPool);
}

void CTrafficLayer::GetGridDataFromPool(CTrafficData* data)
{
    if (data)
        gridpool::Take(m_arPool, data->m_arPending, [data](GridDrawLayerMan* tile, int i) { data->AttachData(tile, i); });
}

void CTrafficLayer::AddGridDataToPool(GridDrawLayerMan* tile)
{
    gridpool::Add(m_arPool, m_nPoolCapacity, tile);
}

// Builds from the first id that answers with content, then stops. Ids answered with an empty set
// are dropped; those without an answer stay only with keepUnanswered. With A unanswered, B empty
// and C filled, C is built and A stays pending, or nothing does when keepUnanswered is false.
void CTrafficLayer::BuildOne(CTrafficData* back, bool keepUnanswered)
{
    for (int i = 0; i < back->m_arPending.GetSize();) {
        CZVDBID id = back->m_arPending[i];
        CZVDBEntiySet* set = back->m_query.GetBacks(QUERY_TYPE, &id, 1);
        if (!set && keepUnanswered) {
            ++i;
            continue;
        }
        back->m_arPending.RemoveAt(i);
        if (set && set->GetData().GetSize() > 0) {
            back->AddData(set);
            return;
        }
    }
}

int CTrafficLayer::Req(CMapStatus& status)
{
    const int reason = IsNeedLoad(status);
    const unsigned short level = (unsigned short)CGridLayer::RoundLevel(status.fLevel);
    tagQuadrangle quad;
    for (int i = 0; i < 4; ++i)
        quad.pt[i] = status.ptBound[i];
    if (reason) {
        CVMutexHold hold(m_dataControl.m_mutex);
        CTrafficData* back = static_cast<CTrafficData*>(m_dataControl.GetBufferData(DATA_CONTROL_BACK));
        if (!back)
            return 0;
        back->Release();
        // With the swap cancelled, a failed query below leaves the emptied buffer unseen.
        m_dataControl.CancelSwap();
        // As for the map tiles: a failed query keeps the reason, or the view would wait for the
        // next interval.
        if (!back->m_query.GetIDSet(QUERY_TYPE, level, &quad, back->m_arPending, 1))
            return 0;
        m_nReloadReason = 0;
        // Measured before the pool lookup shortens the list: 30 ids give room for 60 tiles, unless
        // MIN_POOL is larger.
        m_nPoolCapacity = 2u * (uint32_t)back->m_arPending.GetSize();
        if (m_nPoolCapacity < MIN_POOL)
            m_nPoolCapacity = MIN_POOL;
        GetGridDataFromPool(back);
        // Unanswered ids stay pending, and a front buffer with pending ids is what makes later
        // calls go on loading.
        BuildOne(back, true);
        m_dataControl.SwapBuffers();
        return 1;
    }
    CVMutexHold hold(m_dataControl.m_mutex);
    CTrafficData* front = static_cast<CTrafficData*>(m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    if (!front || front->m_arPending.GetSize() == 0)
        return 0;
    CTrafficData* back = static_cast<CTrafficData*>(m_dataControl.GetBufferData(DATA_CONTROL_BACK));
    if (!back)
        return 0;
    back->Release();
    m_dataControl.CancelSwap();
    if (!back->m_query.GetIDSet(QUERY_TYPE, level, &quad, back->m_arPending, 0))
        return 0;
    GetGridDataFromPool(back);
    // Unanswered ids are dropped here, so the pending list runs out even if some tiles are never
    // answered.
    BuildOne(back, false);
    m_dataControl.SwapBuffers();
    return 1;
}

int CTrafficLayer::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0;
    CTrafficData* front = static_cast<CTrafficData*>(m_dataControl.GetShowData(status, pending));
    if (!front)
        return pending;
    const uint32_t level = (uint32_t)CGridLayer::RoundLevel(status.fLevel);
    glEnableClientState(GL_VERTEX_ARRAY);
    GridTileList& tiles = front->m_arTiles;
    // An index is swept at most twice, whatever the pass bytes say.
    bool swept = false;
    for (int j = 0; j < front->m_nObjCount;) {
        bool repeat = false;
        for (int t = 0; t < tiles.GetSize(); ++t) {
            GridDrawLayerMan* tile = tiles[t];
            // A negative view-level byte reads as a huge level: such a tile is never drawn.
            if (!tile || (uint32_t)(int32_t)tile->m_id.m_cViewLevel > level || j >= tile->m_arObjs.GetSize())
                continue;
            GridDrawObj* obj = tile->m_arObjs[j];
            if (!obj || obj->m_cKind != ZVDB_GEO_BARC)
                continue;
            const bool drawable = obj->m_arRibbon.GetSize() > 0;
            // At 21 the halo is drawn and the byte becomes 20, which asks for a second sweep that
            // draws the road and restores 21. When all bytes start at 21, the halos of all tiles
            // at one index are thus drawn before the roads, also where tiles meet. Objects without
            // a ribbon switch too and stay in step.
            if (obj->m_cRoadPass == 21) {
                if (drawable)
                    DrawGridRoadHalo(tile, obj, status);
                obj->m_cRoadPass = 20;
                repeat = true;
            } else {
                if (drawable)
                    DrawGridRoad(tile, obj, status);
                obj->m_cRoadPass = 21;
            }
        }
        if (repeat && !swept) {
            swept = true;
            continue;
        }
        swept = false;
        ++j;
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    // The current colour outlives this call and would tint textured drawing that follows.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return pending;
}

// Place leaves a pushed matrix behind, hence the glPopMatrix at the end; an early return between
// them would unbalance the matrix stack.
void CTrafficLayer::DrawGridRoadHalo(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true);
    RibbonStates(true);
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadHaloHatMipmapDefaultTextrue.load());
    DrawIndexed(obj->m_arCapBorderKeys, 0, obj->m_arCapBorderKeys.GetSize(), GL_TRIANGLES, GL_FLOAT,
                obj->m_arCap.GetData(), obj->m_arCapCoord.GetData(), obj->m_arCapIndex.GetData(), true);
    DrawNamedRibbonKeys(*this, obj, obj->m_arRoadBorderKeys, CMapCore::m_iRoadHaloMipmapDefaultTextrue.load());
    RibbonStates(false);
    glPopMatrix();
}

// Uses the same cap vertices and indices as the halo; only the keys and the textures differ.
void CTrafficLayer::DrawGridRoad(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status)
{
    Place(tile->m_id, status, true);
    RibbonStates(true);
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadHatMipmapDefaultTextrue.load());
    DrawIndexed(obj->m_arCapKeys, 0, obj->m_arCapKeys.GetSize(), GL_TRIANGLES, GL_FLOAT, obj->m_arCap.GetData(),
                obj->m_arCapCoord.GetData(), obj->m_arCapIndex.GetData(), true);
    DrawNamedRibbonKeys(*this, obj, obj->m_arRoadKeys, CMapCore::m_iRoadMipmapDefaultTextrue.load());
    RibbonStates(false);
    glPopMatrix();
}
