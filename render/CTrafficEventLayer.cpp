/*
 * Loads the view's traffic events into a back buffer, draws the front one as upright icons and
 * answers hit tests from it. Req empties the back buffer, refills it from one label query and asks
 * for the swap; Draw gets the buffer to show through GetShowData. The loader registers only icon
 * names, so DrawLable creates a texture when it first needs it. Both hit tests use WalkHits for
 * the filtering and distances and FillHit to copy the event into the result.
 */
#include "CTrafficEventLayer.h"

#include <GLES/gl.h>
#include <math.h>

#include "CGridLayer.h"
#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "Textrue.h"
#include "UprightIcon.h"
#include "VNumeric.h"

namespace {

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

// Null without a resource manager or for a negative level, which the cast to unsigned would turn
// into a huge one.
tagMapDisIconStyle* EventIcon(int style, int level)
{
    CMapResMan* res = ResMan();
    if (!res || level < 0)
        return nullptr;
    return static_cast<tagMapDisIconStyle*>(res->GetResParam((uint32_t)(int32_t)style, (uint32_t)level, MAPDIS_POINT,
                                                            MAPSTYLE_TRAFFIC));
}

}  // namespace

CTrafficEventLayer::CTrafficEventLayer()
{
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
}

CTrafficEventLayer::~CTrafficEventLayer()
{
    ClearLayer();
}

void CTrafficEventLayer::ClearLayer()
{
    CVMutexHold hold(m_dataControl.m_mutex);
    m_data[0].Release();
    m_data[1].Release();
}

int CTrafficEventLayer::Req(CMapStatus& status)
{
    if (!IsNeedLoad(status))
        return 0;
    // Cleared before the query, so an empty answer does not leave the reason standing.
    m_nReloadReason = 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    CTrafficEventData* back = static_cast<CTrafficEventData*>(m_dataControl.GetBufferData(DATA_CONTROL_BACK));
    if (!back)
        return 0;
    back->Release();
    // A swap still waiting from the last reload would show the buffer that has just been emptied.
    m_dataControl.CancelSwap();
    tagQuadrangle quad;
    for (int i = 0; i < 4; ++i)
        quad.pt[i] = status.ptBound[i];
    const unsigned short level = (unsigned short)CGridLayer::RoundLevel(status.fLevel);
    if (CZVDBEntiySet* set = back->m_query.GetLable(QUERY_TYPE, level, &quad, LABEL_KIND))
        back->AddEvent(set);
    // Also when nothing came back: an empty view clears the icons.
    m_dataControl.SwapBuffers();
    return 1;
}

int CTrafficEventLayer::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0;
    CTrafficEventData* data = static_cast<CTrafficEventData*>(m_dataControl.GetShowData(status, pending));
    if (data)
        DrawLable(*data->GetEvent(), status);
    return pending;
}

void CTrafficEventLayer::DrawLable(CDataset3D& events, CMapStatus& status)
{
    // The icons share their states: set once before the first and taken back after the last.
    bool states = false;
    for (int i = 0; i < events.arrElements.GetSize(); ++i) {
        CGeoElement3D& e = events.arrElements[i];
        if (e.m_attr.m_nKind != 1)
            continue;
        for (int p = 0; p < e.m_geo.GetPartSize(); ++p) {
            CVPoint3Array* part = e.m_geo.GetPart(p);
            for (int k = 0; part && k < part->GetSize(); ++k) {
                // Offsets from the map centre, used both for the screen test and for placing the
                // icon.
                const int32_t dx = VWrapSub((*part)[k].x, status.ptCenter.x);
                const int32_t dy = VWrapSub((*part)[k].y, status.ptCenter.y);
                int32_t sx = 0, sy = 0;
                if (!CVZGL::World2Screen(dx, dy, 0, sx, sy) || !status.rcScreen.PtInRect(sx, sy))
                    continue;
                tagImageTextrueRes* rec = GetImageFromGroup(e.m_strTextrue);
                if (!rec)
                    continue;
                // With id 0 there is no texture to draw yet. Attaching fills in this same record,
                // so its id is tested again afterwards; an icon that fails is skipped and tried
                // again on the next draw.
                if (rec->nTextrueID == 0) {
                    tagMapDisIconStyle* icon = EventIcon(e.m_attr.m_nSecondIconStyle, VTruncToInt32(status.fLevel));
                    if (!icon || !AttachTextrueToGroup(e.m_strTextrue, icon, nullptr) || rec->nTextrueID == 0)
                        continue;
                }
                if (!states && rec->nTexWidth != 0 && rec->nTexHeight != 0) {
                    TextrueFanStates(true);
                    states = true;
                }
                DrawUprightIcon(*rec, dx, dy, status, m_nAlignment == LAYER_ALIGN_CENTER, 0.0f, states);
            }
        }
    }
    if (states)
        TextrueFanStates(false);
}

// The element needs a first part with at least one point, which WalkHits has checked. noIcon is
// the height reported when the style has no icon at the current level.
void CTrafficEventLayer::FillHit(CLayerObjID& hit, const CGeoElement3D& e, uint32_t distance, uint32_t noIcon)
{
    hit.m_nLayerType = m_nType;
    hit.m_nAlignment = m_nAlignment;
    hit.m_nDistance = distance;
    hit.m_element.m_attr = e.m_attr;
    hit.m_element.m_attr.m_nDrawStyle = CTrafficEventData::EVENT_DRAW_STYLE;
    const _VPoint3 p = (*e.m_geo.GetPart(0))[0];
    hit.m_element.m_attr.m_ptAnchor = CVPoint(p.x, p.y);
    // The map view's level under its status lock: the layer's last status is the loader's own.
    tagMapDisIconStyle* icon = EventIcon(e.m_attr.m_nSecondIconStyle, CGridLayer::RoundLevel(CMapCore::GetLevel()));
    hit.m_nIconHeight = icon ? icon->nHeight : noIcon;
}

template <class F>
int CTrafficEventLayer::WalkHits(CVPoint& point, unsigned long maxDistance, F onHit)
{
    if (!m_bClickable || !m_bShow)
        return 0;
    // Held through all onHit calls, so no element can be released while a callback copies it.
    CVMutexHold hold(m_dataControl.m_mutex);
    CTrafficEventData* front = static_cast<CTrafficEventData*>(m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    if (!front)
        return 0;
    CVArray<CGeoElement3D, CGeoElement3D&>& events = front->GetEvent()->arrElements;
    for (int i = 0; i < events.GetSize(); ++i) {
        const CGeoElement3D& e = events[i];
        CVPoint3Array* part = e.m_geo.GetPart(0);
        if (e.m_attr.m_nKind != 1 || !part || part->GetSize() == 0)
            continue;
        // Widened to double first, so coordinates far apart cannot overflow in the subtraction.
        const double dx = (double)point.x - (*part)[0].x, dy = (double)point.y - (*part)[0].y;
        // The fraction is dropped before the comparison: dx 3 and dy 5 give 5.83, so d is 5 and
        // the event passes a maxDistance of 5.
        const uint32_t d = VTruncToUInt32(sqrt(dx * dx + dy * dy));
        if (d <= (uint32_t)maxDistance)
            onHit(e, d);
    }
    return 1;
}

int CTrafficEventLayer::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long maxDistance)
{
    int found = 0;
    uint32_t best = 0;
    // Saved before the walk because FillHit overwrites it: a later, nearer event without an icon
    // would otherwise report the height of the one before.
    const uint32_t callerHeight = result.m_nIconHeight;
    WalkHits(point, maxDistance, [&](const CGeoElement3D& e, uint32_t d) {
        // Ties go to the later event.
        if (!found || d <= best) {
            best = d;
            // The icon height stays what the caller had when the style has no icon.
            FillHit(result, e, d, callerHeight);
            found = 1;
        }
    });
    return found;
}

int CTrafficEventLayer::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point,
                                       unsigned long maxDistance)
{
    WalkHits(point, maxDistance, [&](const CGeoElement3D& e, uint32_t d) {
        CLayerObjID hit;
        FillHit(hit, e, d, 0);
        results.Add(hit);
    });
    // The list is not emptied first, so hits the caller already had in it also give 1.
    return results.GetSize() > 0 ? 1 : 0;
}
