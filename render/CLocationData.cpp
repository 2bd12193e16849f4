/*
 * Fills one marker buffer and gives back what it took. SetData copies the markers, resolves style
 * ids to icon names and colours, registers the icons with the owner and computes the accuracy
 * circles; Release undoes the registrations. The two agree through m_arrRegistered, which both
 * index by marker and icon slot.
 */
#include "CLocationData.h"

#include <math.h>

#include "CBaseLayer.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "VNumeric.h"
#include "VTime.h"

namespace {

const int kIcons = 4;

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

// The slot order is shared by SetData and Release: slot k of marker i has its flag at i * kIcons +
// k, so marker 2's arrow icon uses flag 10. Changing the order in one place only would release the
// wrong names.
void IconSlots(tagLocationDrawParam& m, CVString* names[kIcons], int32_t styles[kIcons])
{
    names[0] = &m.strNormalIcon;
    names[1] = &m.strAltIcon;
    names[2] = &m.strArrowIcon;
    names[3] = &m.strAltArrowIcon;
    styles[0] = m.nNormalStyle;
    styles[1] = m.nAltStyle;
    styles[2] = m.nArrowStyle;
    styles[3] = m.nAltArrowStyle;
}

}  // namespace

CLocationData::~CLocationData()
{
    Release();
}

void CLocationData::Release()
{
    for (int i = 0; i < m_arrMarkers.GetSize() && m_pOwner; ++i) {
        CVString* names[kIcons];
        int32_t styles[kIcons];
        IconSlots(m_arrMarkers[i], names, styles);
        for (int k = 0; k < kIcons; ++k)
            if (i * kIcons + k < m_arrRegistered.GetSize() && m_arrRegistered[i * kIcons + k])
                m_pOwner->ReleaseTextrueFromGroup(*names[k]);
    }
    // Emptying the flags and markers makes a further Release do nothing.
    m_arrRegistered.SetSize(0);
    m_arrMarkers.SetSize(0);
}

void CLocationData::MakeCircle(float r, CVArray<_VPointF3, _VPointF3>& fan, CVArray<_VPointF3, _VPointF3>& outline)
{
    int n = VTruncToInt32(r);
    // The segment count follows the radius within limits that also bound pts: radius 3.7 gives 4,
    // 30.5 gives 30 and 1000 gives 50.
    n = n < MIN_SEGMENTS ? MIN_SEGMENTS : (n > MAX_SEGMENTS ? MAX_SEGMENTS : n);
    _VPointF3 pts[MAX_SEGMENTS + 1];
    for (int i = n; i >= 1; --i) {
        const float a = (float)i * 2.0f * (float)M_PI / (float)n;
        pts[i].x = (float)((double)r * cos((double)a));
        pts[i].y = (float)((double)r * sin((double)a));
        pts[i].z = 0;
    }
    pts[0].x = r;
    pts[0].y = 0;
    pts[0].z = 0;
    fan.SetSize(0, 3 * (n - 1));
    // The triangles fan out from point 0 on the rim, not from the centre, so n = 4 needs three
    // triangles, or 9 vertices.
    for (int i = 1; i <= n - 1; ++i) {
        fan.Add(pts[0]);
        fan.Add(pts[i]);
        fan.Add(pts[i + 1]);
    }
    outline.SetSize(0, n + 1);
    for (int i = 0; i < n; ++i)
        outline.Add(pts[i]);
    outline.Add(pts[0]);
}

void CLocationData::SetData(CLocationParamArray& markers, CMapStatus&)
{
    m_arrMarkers.Copy(markers);
    // The old flags are overwritten, so Release must have run on this buffer before, or its
    // earlier registrations would be forgotten.
    m_arrRegistered.SetSize(kIcons * m_arrMarkers.GetSize());
    for (int i = 0; i < m_arrRegistered.GetSize(); ++i)
        m_arrRegistered[i] = 0;
    CMapResMan* res = ResMan();
    for (int i = 0; i < m_arrMarkers.GetSize(); ++i) {
        tagLocationDrawParam& m = m_arrMarkers[i];
        CVString* names[kIcons];
        int32_t styles[kIcons];
        IconSlots(m, names, styles);
        for (int k = 0; k < kIcons && res && m_pOwner; ++k) {
            if (styles[k] == 0)
                continue;
            tagMapDisIconStyle* style = res->GetPointDrawParam(styles[k]);
            if (!style || style->strName.IsEmpty())
                continue;
            *names[k] = style->strName;
            if (m_pOwner->AddTextrueToGroup(*names[k], style, nullptr))
                m_arrRegistered[i * kIcons + k] = 1;
        }
        if (m.fAccuracy == 0)
            continue;
        MakeCircle(m.fAccuracy, m.arrCircle, m.arrOutline);
        if (tagLineStyle* fill = res ? res->GetLineDrawParam((int)m.nFillClr) : nullptr)
            m.nFillClr = fill->nColor;
        if (tagLineStyle* outline = res ? res->GetLineDrawParam((int)m.nOutlineClr) : nullptr)
            m.nOutlineClr = outline->nColor;
        m.nBlinkStart = V_GetTickCount();
    }
}
