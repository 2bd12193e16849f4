/*
 * Loads position markers through the data callback and draws each as an accuracy circle with an
 * icon on top. Req fills the back buffer on the loader thread, Draw shows the buffer that
 * GetShowData hands out, and the hit tests search the front buffer. Req, the hit tests and
 * ClearLayer take the data control's mutex, which also covers the data id that the callback
 * changes and hits report. Icons are registered by name at load time, and their textures are made
 * when first drawn.
 */
#include "CLocationLayer.h"

#include <GLES/gl.h>
#include <math.h>

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "Textrue.h"
#include "VNumeric.h"
#include "VTime.h"

namespace {

const uint8_t kMarkerDrawStyle = 18;

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

void Colour(uint32_t rgba)
{
    // The lowest byte is red and the highest is alpha, so 0xFF0000FF is opaque red.
    glColor4f((float)(rgba & 0xFF) / 255.0f, (float)((rgba >> 8) & 0xFF) / 255.0f,
              (float)((rgba >> 16) & 0xFF) / 255.0f, (float)((rgba >> 24) & 0xFF) / 255.0f);
}

// Pixels a map unit is divided by at the status level.
float Scale(const CMapStatus& status)
{
    // 1 at level 18 and 4 at level 16, where 400 map units cover 100 pixels.
    return (float)pow(2.0, 18.0 - (double)status.fLevel);
}

}  // namespace

CLocationLayer::CLocationLayer()
{
    // The buffers register and release icons through this pointer and skip that work while it is
    // null, so it is set before any load.
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
}

CLocationLayer::~CLocationLayer()
{
    // Emptying the buffers here leaves their own destructors no names to give back.
    ClearLayer();
}

int CLocationLayer::Req(CMapStatus& status)
{
    if (!IsNeedLoad(status) || !m_pfnDataCallBack)
        return 0;
    m_nReloadReason = 0;
    // Held across the callback too, because the callback changes m_nDataID and FillHit reads it
    // under this lock.
    CVMutexHold hold(m_dataControl.m_mutex);
    CLocationData* back = (CLocationData*)m_dataControl.GetBufferData(DATA_CONTROL_BACK);
    if (!back)
        return 0;
    // Emptied only for new markers: "nothing new" must not take back markers no frame has shown.
    CLocationParamArray markers;
    if (!m_pfnDataCallBack(markers, m_nDataID))
        return 0;
    m_dataControl.ReplaceBack(back, [&] { back->SetData(markers, status); });
    if (m_pfnIsValid)
        return m_pfnIsValid(back->GetData(), status) ? 1 : 0;
    return back->GetData().GetSize() > 0 ? 1 : 0;
}

int CLocationLayer::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0;
    CLocationData* data = (CLocationData*)m_dataControl.GetShowData(status, pending);
    if (!data)
        return pending;
    CLocationParamArray& markers = data->GetData();
    for (int i = 0; i < markers.GetSize(); ++i) {
        // The circle goes first so that the marker's own icon lies over it.
        DrawAreaLocationParam(markers[i], status);
        DrawPointLocationParam(markers[i], status);
    }
    return pending;
}

void CLocationLayer::DrawAreaLocationParam(tagLocationDrawParam& m, CMapStatus& status)
{
    if (m.arrCircle.GetSize() == 0 || m.arrOutline.GetSize() == 0)
        return;
    const float s = Scale(status);
    glPushMatrix();
    glTranslatef((float)VWrapSub(m.x, status.ptCenter.x) / s, (float)VWrapSub(m.y, status.ptCenter.y) / s, 0.0f);
    // GL applies the later call to the points first: the circle shrinks from map units to pixels,
    // then moves to its place. At level 16 a radius of 80 is drawn as 20.
    glScalef(1.0f / s, 1.0f / s, 1.0f / s);
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Colour(m.nFillClr);
    glVertexPointer(3, GL_FLOAT, 0, m.arrCircle.GetData());
    glDrawArrays(GL_TRIANGLES, 0, m.arrCircle.GetSize());
    glLineWidth(2.0f);
    Colour(m.nOutlineClr);
    glVertexPointer(3, GL_FLOAT, 0, m.arrOutline.GetData());
    glDrawArrays(GL_LINE_LOOP, 0, m.arrOutline.GetSize());
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void CLocationLayer::DrawPointLocationParam(tagLocationDrawParam& m, CMapStatus& status)
{
    const uint32_t now = V_GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const uint32_t elapsed = now - m.nBlinkStart;
    const bool heading = m.fHeading != -1.0f;
    // With a period of 500 the normal icon shows up to 500 ms and the alternate one after that.
    // The first frame past 1000 ms still shows the alternate and restarts the cycle. A period of 0
    // never alternates.
    const bool alternate = m.nBlinkPeriod != 0 && elapsed > m.nBlinkPeriod;
    CVString& name = heading ? (alternate ? m.strAltArrowIcon : m.strArrowIcon) : (alternate ? m.strAltIcon : m.strNormalIcon);
    const int32_t styleId = heading ? (alternate ? m.nAltArrowStyle : m.nArrowStyle) : (alternate ? m.nAltStyle : m.nNormalStyle);
    // The cycle length is compared in 64 bits: twice a period near the top of 32 bits must not wrap.
    if (alternate && (uint64_t)elapsed > 2 * (uint64_t)m.nBlinkPeriod)
        m.nBlinkStart = now;
    tagImageTextrueRes* rec = GetImageFromGroup(name);
    if (!rec)
        return;
    // The texture is made here because GL objects need the GL thread's context. Attaching fills
    // the same record, so its id is tested again before use.
    if (rec->nTextrueID == 0) {
        CMapResMan* res = ResMan();
        tagMapDisIconStyle* style = res ? res->GetPointDrawParam(styleId) : nullptr;
        if (!style || !AttachTextrueToGroup(name, style, nullptr) || rec->nTextrueID == 0)
            return;
    }
    // Guards the divisions below.
    if (rec->nTexWidth == 0 || rec->nTexHeight == 0)
        return;
    const float w = (float)rec->nWidth, h = (float)rec->nHeight;
    // The image may fill only part of its texture: 48 pixels in a width of 64 give 0.75.
    const float tw = w / (float)rec->nTexWidth, th = h / (float)rec->nTexHeight;
    _VPointF3 quad[4] = {{-w / 2, -h / 2, 0}, {-w / 2, h / 2, 0}, {w / 2, h / 2, 0}, {w / 2, -h / 2, 0}};
    // V runs from th at the bottom corners to 0 at the top ones, which puts the image's first row
    // on top.
    _VPointF2 uv[4] = {{0, th}, {0, 0}, {tw, 0}, {tw, th}};
    const float s = Scale(status);
    glPushMatrix();
    glTranslatef((float)VWrapSub(m.x, status.ptCenter.x) / s, (float)VWrapSub(m.y, status.ptCenter.y) / s, 0.0f);
    // GL turns counterclockwise while the heading runs clockwise, so a heading of 90 becomes a
    // turn of 270.
    if (heading)
        glRotatef(360.0f - m.fHeading, 0.0f, 0.0f, 1.0f);
    DrawTextrue(rec->nTextrueID, quad, uv, 4, 1.0f);
    glPopMatrix();
}

void CLocationLayer::FillHit(CLayerObjID& hit, const tagLocationDrawParam& m, uint32_t distance)
{
    hit.m_nLayerType = m_nType;
    hit.m_nAlignment = m_nAlignment;
    // Reads the id word the callback keeps, so the caller must hold the data lock, as WalkHits
    // does.
    hit.m_nObjID = m_nDataID;
    hit.m_nDistance = distance;
    hit.m_element.m_attr.m_ptAnchor = CVPoint(m.x, m.y);
    hit.m_element.m_attr.m_strName = m.strLabel;
    hit.m_element.m_attr.m_nDrawStyle = kMarkerDrawStyle;
    CMapResMan* res = ResMan();
    // The height comes from the normal icon's style even while another icon is showing, and is
    // left untouched when that style is not found.
    if (tagMapDisIconStyle* icon = res ? res->GetPointDrawParam(m.nNormalStyle) : nullptr)
        hit.m_nIconHeight = icon->nHeight;
}

// Calls onHit for markers within the radius, in array order and under the data lock, until it
// returns false. The result 1 says only that a front buffer was searched, not that a marker was
// hit.
template <class F>
int CLocationLayer::WalkHits(CVPoint& point, unsigned long radius, F onHit)
{
    if (!m_bClickable || !m_bShow)
        return 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    CLocationData* front = (CLocationData*)m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
    if (!front)
        return 0;
    CLocationParamArray& markers = front->GetData();
    for (int i = 0; i < markers.GetSize(); ++i) {
        // The subtraction is done in double because the difference of two 32-bit coordinates can
        // overflow. The distance is then truncated, so 10.9 still lies within a radius of 10.
        const double dx = (double)point.x - markers[i].x, dy = (double)point.y - markers[i].y;
        const uint32_t d = VTruncToUInt32(sqrt(dx * dx + dy * dy));
        if (d <= (uint32_t)radius && !onHit(markers[i], d))
            break;
    }
    return 1;
}

int CLocationLayer::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius)
{
    int found = 0;
    WalkHits(point, radius, [&](const tagLocationDrawParam& m, uint32_t d) {
        FillHit(result, m, d);
        found = 1;
        // Stops at the first marker in array order, which need not be the closest.
        return false;
    });
    return found;
}

int CLocationLayer::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius)
{
    WalkHits(point, radius, [&](const tagLocationDrawParam& m, uint32_t d) {
        CLayerObjID hit;
        FillHit(hit, m, d);
        // Hits are appended, so entries the caller already had stay in front.
        results.Add(hit);
        return true;
    });
    return results.GetSize() > 0 ? 1 : 0;
}

void CLocationLayer::ClearLayer()
{
    // Keeps both buffers from being emptied while Req fills one or a hit test reads the other.
    CVMutexHold hold(m_dataControl.m_mutex);
    m_data[0].Release();
    m_data[1].Release();
}
