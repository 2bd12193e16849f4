/*
 * Loads an overlay of points and lines, draws it and answers hit tests and focus requests. Req
 * asks the data callback on each load and, when there is new data, fills the back buffer and marks
 * it for a swap. Draw takes the front buffer, refreshes its own copy of the focus, then draws the
 * lines, the focused line, the points and the focused point. SetFocus and the hit tests read the
 * front buffer under the data lock. A focused line is known by its ordinal among the lines, which
 * is also the position of its draw key.
 */
#include "CExtensionLayer.h"

#include <GLES/gl.h>
#include <math.h>

#include "CITSRouteData.h"
#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "GridDrawSteps.h"
#include "Textrue.h"
#include "UprightIcon.h"
#include "VNumeric.h"

namespace {

const int kHiddenStyle = 20;   // drawn and hit only from level 14
const int kHeadingStyle = 8;   // turned by the heading in the second index
const int kHiddenBelow = 14;

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

// The first point of the first part stands for the whole element in hit tests and as its anchor.
// Without one, p is left untouched.
bool FirstPoint(const CGeoElement3D& e, _VPoint3& p)
{
    CVPoint3Array* part = e.m_geo.GetPart(0);
    if (!part || part->GetSize() == 0)
        return false;
    p = (*part)[0];
    return true;
}

}  // namespace

template <class TData>
CExtensionLayerT<TData>::CExtensionLayerT()
{
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
    // This moves the focus version to 1 while the drawn version is still 0, so the first frame
    // that gets the lock copies the focus. Until then the index of -1 below keeps the drawn focus
    // off.
    ClearFocus();
    m_drawFocus.m_attr.m_nIndex = -1;
}

template <class TData>
CExtensionLayerT<TData>::~CExtensionLayerT()
{
    ClearLayer();
}

// A level of 13.5 gives 14 and 13.4 gives 13. Draw and the hit tests both use this value, so a
// point hidden by its level cannot be hit either.
template <class TData>
int CExtensionLayerT<TData>::ZoomLevel()
{
    return (int)(CMapCore::GetLevel() + 0.5f);
}

template <class TData>
void CExtensionLayerT<TData>::ClearFocus()
{
    m_focus.m_geo.Clean();
    m_focus.m_attr.m_nIndex = -1;
    m_focus.m_attr.m_nKind = 0;
    FocusChanged();
}

template <class TData>
void CExtensionLayerT<TData>::SnapFocus()
{
    // The versions are compared without the lock, so a frame with an unchanged focus never touches
    // it. If the lock is busy the versions stay different and the next frame tries again.
    if (m_nFocusVersion == m_nDrawnFocusVersion || !m_dataControl.m_mutex.Lock(0))
        return;
    m_drawFocus.m_geo.Clean();
    m_drawFocus.m_attr = m_focus.m_attr;
    m_drawFocus.m_strTextrue = m_focus.m_strTextrue;
    m_drawFocus.m_strFocusTextrue = m_focus.m_strFocusTextrue;
    if (m_focus.m_attr.m_nKind == 1)
        m_drawFocus.m_geo = m_focus.m_geo;
    // Read again under the lock, so that the noted version is the one just copied even if the
    // focus changed after the first comparison.
    m_nDrawnFocusVersion = m_nFocusVersion;
    m_dataControl.m_mutex.Unlock();
}

template <class TData>
int CExtensionLayerT<TData>::Req(CMapStatus& status)
{
    if (!IsNeedLoad(status) || !m_pfnDataCallBack)
        return 0;
    m_nReloadReason = 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    TData* back = (TData*)m_dataControl.GetBufferData(DATA_CONTROL_BACK);
    // The callback is tested a second time because the first test ran before the lock was held.
    if (back && m_pfnDataCallBack) {
        // The back buffer is emptied only for new data: "nothing new" from the callback must not
        // take back an update that no frame has shown yet (two loader cycles can run between two
        // frames, and a map drawn on demand may not draw for a while).
        tagDataset data;
        if (m_pfnDataCallBack(data, m_nDataID)) {
            // The focus names a position in the old data, which may be another element in the new
            // data.
            ClearFocus();
            m_dataControl.ReplaceBack(back, [&] { back->SetData(data, status); });
        }
        for (int i = 0; i < data.arrElements.GetSize(); ++i)
            data.arrElements[i].m_geo.Clean();
    }
    return 1;
}

template <class TData>
int CExtensionLayerT<TData>::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0;
    TData* data = (TData*)m_dataControl.GetShowData(status, pending);
    if (!data)
        return pending;
    // Must come before any drawing: the line pass leaves out the focused line and the next pass
    // draws it, so both have to see the same focus.
    SnapFocus();
    DrawLineGeoElement(data, status);
    if (FocusIs(2))
        DrawFocusLineGeoElement(m_drawFocus, data, status);
    const int level = ZoomLevel();
    CVArray<CGeoElement3D, CGeoElement3D&>& elements = data->GetData().arrElements;
    bool states = false;
    for (int i = 0; i < elements.GetSize(); ++i) {
        CGeoElement3D& e = elements[i];
        if (e.m_attr.m_nKind != 1)
            continue;
        if (e.m_attr.m_nDrawStyle == kHiddenStyle && level < kHiddenBelow)
            continue;
        DrawPointGeoElement(e, status, 0, states);
    }
    if (FocusIs(1))
        DrawPointGeoElement(m_drawFocus, status, 1, states);
    if (states)
        TextrueFanStates(false);
    return pending;
}

template <class TData>
void CExtensionLayerT<TData>::DrawPointGeoElement(CGeoElement3D& element, CMapStatus& status, int focused,
                                                  bool& states)
{
    if (!focused && m_drawFocus.m_attr.m_nKind == 1 && m_drawFocus.m_attr.m_nIndex == element.m_attr.m_nIndex)
        return;
    CMapResMan* res = ResMan();
    const CComplexPt3D& geo = element.m_geo;
    CVString& name = focused ? element.m_strFocusTextrue : element.m_strTextrue;
    const int styleId = focused ? element.m_attr.m_nSecondIconStyle : element.m_attr.m_nIconStyle;
    for (int p = 0; p < geo.GetPartSize(); ++p) {
        CVPoint3Array* part = geo.GetPart(p);
        for (int k = 0; part && k < part->GetSize(); ++k) {
            const int32_t dx = VWrapSub((*part)[k].x, status.ptCenter.x);
            const int32_t dy = VWrapSub((*part)[k].y, status.ptCenter.y);
            int32_t sx = 0, sy = 0;
            if (!CVZGL::World2Screen(dx, dy, 0, sx, sy) || !status.rcScreen.PtInRect(sx, sy))
                return;
            tagImageTextrueRes* rec = GetImageFromGroup(name);
            if (!rec)
                continue;
            // An id of 0 means that the image has no GL texture yet. It is attached here, on the
            // thread that owns the GL context; if that fails, the icon is left out.
            if (rec->nTextrueID == 0) {
                tagMapDisIconStyle* style = res ? res->GetPointDrawParam(styleId) : nullptr;
                if (!style || !AttachTextrueToGroup(name, style, nullptr))
                    continue;
            }
            const int heading = element.m_attr.m_nSecondIndex;
            // A heading of 90 on a map rotated by 30 turns the icon by 270 + 30 = 300. A heading
            // above 360 leaves it unturned.
            const float turn = element.m_attr.m_nDrawStyle == kHeadingStyle && heading <= 360
                                   ? (float)(360 - heading) + status.fRotation
                                   : 0.0f;
            // An image without a size does not switch the states on, so a frame that draws no icon
            // has nothing to take back.
            if (!states && rec->nTexWidth != 0 && rec->nTexHeight != 0) {
                TextrueFanStates(true);
                states = true;
            }
            DrawUprightIcon(*rec, dx, dy, status, m_nAlignment == LAYER_ALIGN_CENTER, turn, states);
        }
    }
}

template <class TData>
void CExtensionLayerT<TData>::BeginKeys()
{
    griddraw::RibbonStates(true);
    glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadHaloHatMipmapDefaultTextrue.load());
}

template <class TData>
void CExtensionLayerT<TData>::DrawKeyRange(TData* data, const tagDrawKey& key, CMapStatus& status)
{
    if (key.nCount <= 0)
        return;
    const CExtensionData::tagChunk* chunk = data->FindChunk(key.nBase);
    if (!chunk)
        return;
    // The exact level is used here, while the ribbon was built for the rounded one, so widths
    // change smoothly between rebuilds: a ribbon 24 wide from level 16 appears about 7.9 wide at
    // level 16.4.
    const double s = pow(2.0, 18.0 - (double)status.fLevel);
    glPushMatrix();
    // GL applies the last call first: vertices are moved relative to the map centre in map units,
    // then scaled to the screen.
    glScalef((float)(1.0 / s), (float)(1.0 / s), (float)(1.0 / s));
    // The chunk's integer origin is subtracted in doubles: no float ever holds an absolute coordinate.
    glTranslatef((float)((double)chunk->x - status.ptCenter.x), (float)((double)chunk->y - status.ptCenter.y), 0.0f);
    // The indices count from the start of the chunk, so both pointers are moved to its first
    // vertex. Texture coordinates are two floats per vertex, hence twice the base.
    glVertexPointer(3, GL_FLOAT, 0, data->m_arrVertices.GetData() + key.nBase);
    glTexCoordPointer(2, GL_FLOAT, 0, data->m_arrTexCoords.GetData() + 2 * key.nBase);
    glDrawElements(GL_TRIANGLES, key.nCount, GL_UNSIGNED_SHORT, data->m_arrIndices.GetData() + key.nStart);
    glPopMatrix();
}

template <class TData>
void CExtensionLayerT<TData>::EndKeys()
{
    griddraw::RibbonStates(false);
    // Back to white, so that the colour of the last line does not tint the icons drawn next.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// A negative onlyOrdinal draws all lines, and a skipOrdinal of -1 skips none, since ordinals start
// at 0. A given colour replaces that of every key drawn. A line cut over several chunks is
// complete only after both loops.
template <class TData>
void CExtensionLayerT<TData>::DrawKeys(TData* data, CMapStatus& status, int onlyOrdinal, int skipOrdinal,
                                       const float* colour)
{
    BeginKeys();
    auto drawKey = [&](const tagDrawKey& key, int ordinal) {
        if ((onlyOrdinal >= 0 && ordinal != onlyOrdinal) || ordinal == skipOrdinal)
            return;
        if (colour)
            glColor4f(colour[0], colour[1], colour[2], colour[3]);
        else
            glColor4f(key.fRed, key.fGreen, key.fBlue, key.fAlpha);
        DrawKeyRange(data, key, status);
    };
    for (int k = 0; k < data->m_arrDrawKeys.GetSize(); ++k)
        drawKey(data->m_arrDrawKeys[k], k);
    for (int k = 0; k < data->m_arrSpillKeys.GetSize(); ++k)
        drawKey(data->m_arrSpillKeys[k], data->m_arrSpillKeys[k].nStyleId);
    EndKeys();
}

// If the lock is busy, m_nLevel keeps its old value and the next frame tries again. The returned
// buffer is the one passed in, because buffers are swapped only on this thread.
template <class TData>
TData* CExtensionLayerT<TData>::RebuildForLevel(TData* data, CMapStatus& status)
{
    if (ExtRoundLevel(status.fLevel) != data->m_nLevel && m_dataControl.m_mutex.Lock(0)) {
        // Only with the lock at once: hit tests and SetFocus read these elements under it.
        if (TData* front = (TData*)m_dataControl.GetBufferData(DATA_CONTROL_FRONT)) {
            front->CalculateLine(status);
            data = front;
        }
        m_dataControl.m_mutex.Unlock();
    }
    return data;
}

template <class TData>
void CExtensionLayerT<TData>::DrawLineGeoElement(TData* data, CMapStatus& status)
{
    data = RebuildForLevel(data, status);
    if (data->m_arrVertices.GetSize() < 2)
        return;
    DrawKeys(data, status, -1, FocusIs(2) ? m_drawFocus.m_attr.m_nIndex : -1, nullptr);
}

template <class TData>
void CExtensionLayerT<TData>::DrawFocusLineGeoElement(CGeoElement3D& focus, TData* data, CMapStatus& status)
{
    const int ordinal = focus.m_attr.m_nIndex;
    // The drawn focus can be older than the buffer when SnapFocus did not get the lock, so its
    // ordinal is checked against the keys now present.
    if (ordinal < 0 || ordinal >= data->m_arrDrawKeys.GetSize() || data->m_arrVertices.GetSize() < 2)
        return;
    CMapResMan* res = ResMan();
    tagLineStyle* style = res ? res->GetLineDrawParam(focus.m_attr.m_nSecondIconStyle) : nullptr;
    if (!style)
        return;
    tagDrawKey colour;
    colour.SetColour(style->nColor);
    const float c[4] = {colour.fRed, colour.fGreen, colour.fBlue, colour.fAlpha};
    DrawKeys(data, status, ordinal, -1, c);
}

template <class TData>
void CExtensionLayerT<TData>::SetFocus(unsigned long id, int focus, CLayerObjID* result)
{
    if (!m_bShow)
        return;
    CVMutexHold hold(m_dataControl.m_mutex);
    if (!focus) {
        ClearFocus();
        return;
    }
    TData* front = (TData*)m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
    if (!front)
        return;
    CVArray<CGeoElement3D, CGeoElement3D&>& elements = front->GetData().arrElements;
    const int pos = FocusPosition(elements, id);
    if (pos < 0) {
        ClearFocus();
        return;
    }
    m_focus = elements[pos];
    FocusChanged();
    if (m_focus.m_attr.m_nKind == 1) {
        if (result) {
            result->m_nLayerType = m_nType;
            result->m_nAlignment = m_nAlignment;
            result->m_element.m_attr = m_focus.m_attr;
            _VPoint3 p;
            if (FirstPoint(m_focus, p))
                result->m_element.m_attr.m_ptAnchor = CVPoint(p.x, p.y);
            if (CMapResMan* res = ResMan())
                if (tagMapDisIconStyle* icon = res->GetPointDrawParam(m_focus.m_attr.m_nSecondIconStyle))
                    result->m_nIconHeight = icon->nHeight;
        }
    } else if (m_focus.m_attr.m_nKind == 2) {
        // Turns the element position into the line ordinal that CalculateLine counted. With a
        // point, a line, an area and a line, position 3 becomes ordinal 1, the second draw key.
        int lines = 0;
        for (int i = 0; i < pos; ++i)
            if (elements[i].m_attr.m_nKind == 2)
                ++lines;
        m_focus.m_attr.m_nIndex = lines;
        FocusChanged();
        if (result) {
            result->m_nLayerType = m_nType;
            result->m_nAlignment = m_nAlignment;
            result->m_nIconHeight = 0;
        }
    } else {
        // Other kinds cannot be focused, so the element copied above is dropped again.
        ClearFocus();
    }
}

// The comparison is unsigned, so a huge id, such as -1 converted to unsigned long, is also
// answered with -1.
template <class TData>
int CExtensionLayerT<TData>::FocusPosition(CVArray<CGeoElement3D, CGeoElement3D&>& elements, unsigned long id)
{
    return id < (unsigned long)elements.GetSize() ? (int)id : -1;
}

template <class TData>
bool CExtensionLayerT<TData>::Hittable(const CGeoElement3D& e, CVPoint& point, int level, uint32_t& d) const
{
    if (e.m_attr.m_nKind != 1 || (e.m_attr.m_nDrawStyle == kHiddenStyle && level < kHiddenBelow))
        return false;
    _VPoint3 p;
    if (!FirstPoint(e, p))
        return false;
    const double dx = (double)point.x - p.x, dy = (double)point.y - p.y;
    // The fraction is cut off: offsets of 3 and 4 give 5, and a distance of 10.9 becomes 10 and
    // still counts as within a radius of 10.
    d = VTruncToUInt32(sqrt(dx * dx + dy * dy));
    return true;
}

template <class TData>
void CExtensionLayerT<TData>::FillHit(CLayerObjID& hit, const CGeoElement3D& e, uint32_t distance)
{
    hit.m_nLayerType = m_nType;
    hit.m_nAlignment = m_nAlignment;
    hit.m_nObjID = m_nDataID;
    hit.m_nDistance = distance;
    hit.m_element.m_attr = e.m_attr;
    _VPoint3 p;
    if (FirstPoint(e, p))
        hit.m_element.m_attr.m_ptAnchor = CVPoint(p.x, p.y);
    CMapResMan* res = ResMan();
    tagMapDisIconStyle* icon = res ? res->GetPointDrawParam(e.m_attr.m_nSecondIconStyle) : nullptr;
    hit.m_nIconHeight = icon ? icon->nHeight : 0;
}

// The lock is held while onHit runs, and the element belongs to the front buffer, so onHit must
// copy what it needs and keep no reference to it.
template <class TData>
template <class F>
int CExtensionLayerT<TData>::WalkHits(CVPoint& point, unsigned long radius, F onHit)
{
    if (!m_bClickable || !m_bShow)
        return 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    TData* front = (TData*)m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
    if (!front)
        return 0;
    const int level = ZoomLevel();
    CVArray<CGeoElement3D, CGeoElement3D&>& elements = front->GetData().arrElements;
    for (int i = 0; i < elements.GetSize(); ++i) {
        uint32_t d = 0;
        if (Hittable(elements[i], point, level, d) && d <= (uint32_t)radius)
            onHit(elements[i], d);
    }
    return 1;
}

template <class TData>
int CExtensionLayerT<TData>::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius)
{
    // Starting at the radius lets the first hit in; each later one must be as near or nearer.
    // Distances 7, 5 and 5 leave the third element in the result. Without a hit the result is not
    // written.
    uint32_t best = (uint32_t)radius;
    int found = 0;
    WalkHits(point, radius, [&](const CGeoElement3D& e, uint32_t d) {
        // Ties go to the later element.
        if (d <= best) {
            best = d;
            FillHit(result, e, d);
            found = 1;
        }
    });
    return found;
}

template <class TData>
int CExtensionLayerT<TData>::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point,
                                    unsigned long radius)
{
    // Hits are appended in element order behind whatever the array already holds.
    WalkHits(point, radius, [&](const CGeoElement3D& e, uint32_t d) {
        // A fresh record per hit: nothing of an earlier hit carries over.
        CLayerObjID hit;
        FillHit(hit, e, d);
        results.Add(hit);
    });
    return results.GetSize() > 0 ? 1 : 0;
}

template <class TData>
void CExtensionLayerT<TData>::ClearLayer()
{
    CVMutexHold hold(m_dataControl.m_mutex);
    m_data[0].Release();
    m_data[1].Release();
    ClearFocus();
}

// The member functions are defined only in this source file, so each data type in use must be
// instantiated here or its layer will not link.
template class CExtensionLayerT<CExtensionData>;
template class CExtensionLayerT<CITSRouteData>;
