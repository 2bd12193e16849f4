/*
 * Loads the compass records once and draws them at fixed screen positions while the map is turned
 * or tilted. Req fills the back buffer through the callback and requests a swap; Draw picks the
 * buffer up and passes each record to DrawCompassParam, which makes its texture on first use.
 * Visibility and fading hang on m_bShow, m_bFade and each record's fAlpha: a turned map sets alpha
 * to 1, and a flat one lets it run down to 0 and hides the layer.
 */
#include "CCompassLayer.h"

#include <GLES/gl.h>

#include "CMapResMan.h"
#include "CMapUtil.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "CGeoElement.h"
#include "Textrue.h"
#include "VTime.h"

namespace {

// A fade is dated 200 ms back, so its first frame already has alpha 1 - 200/1000 = 0.8, and it
// reaches 0 some 800 ms later.
const uint32_t kFadeHeadStartMs = 200;
const uint32_t kFadeMs = 1000;
const uint8_t kCompassDrawStyle = 19;

bool OffZero(float v)
{
    return !(v >= -0.000001f && v <= 0.000001f);
}

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

}  // namespace

void CCompassData::SetData(CCompassParamArray& params, CMapStatus&)
{
    // Copy replaces the old records, so Release must have run first, as Req does; otherwise the
    // texture references they held would never be given back.
    m_arrParams.Copy(params);
    CMapResMan* res = ResMan();
    if (!res)
        return;
    for (int i = 0; i < m_arrParams.GetSize(); ++i) {
        tagCompassDrawParam& p = m_arrParams[i];
        if (p.nPointStyle == 0)
            continue;
        tagMapDisIconStyle* style = res->GetPointDrawParam(p.nPointStyle);
        if (!style || style->strName.IsEmpty())
            continue;
        p.strIcon = style->strName;
        if (m_pOwner)
            m_pOwner->AddTextrueToGroup(p.strIcon, style, nullptr);
        // Read after AddTextrueToGroup, which may have to load the icon first and takes its own
        // sizes from the style after that.
        p.szIcon.cx = (int32_t)style->nWidth;
        p.szIcon.cy = (int32_t)style->nHeight;
    }
}

void CCompassData::Release()
{
    for (int i = 0; i < m_arrParams.GetSize(); ++i)
        if (m_pOwner && !m_arrParams[i].strIcon.IsEmpty())
            m_pOwner->ReleaseTextrueFromGroup(m_arrParams[i].strIcon);
    m_arrParams.SetSize(0);
}

CCompassLayer::CCompassLayer() : m_bFade(0)
{
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
}

CCompassLayer::~CCompassLayer()
{
    // Empties both buffers while the whole layer still exists; the buffers' own destructors then
    // find no records and release nothing twice.
    ClearLayer();
}

int CCompassLayer::Req(CMapStatus& status)
{
    // One load only: the reason set below keeps every later cycle (and a forced reload) out.
    if (m_nReloadReason != 0 || !m_pfnDataCallBack)
        return 0;
    {
        CVMutexHold hold(m_dataControl.m_mutex);
        CCompassData* back = (CCompassData*)m_dataControl.GetBufferData(DATA_CONTROL_BACK);
        if (back) {
            back->Release();
            // The back buffer may still be waiting to be shown. It has just been emptied, so the
            // old swap request must go, or a frame could switch to an empty buffer if the callback
            // fails.
            m_dataControl.CancelSwap();
            CCompassParamArray params;
            if (m_pfnDataCallBack(params, m_nDataID)) {
                back->SetData(params, status);
                m_dataControl.SwapBuffers();
            }
        }
    }
    m_nReloadReason = UPDATA_FORCE;
    return 1;
}

int CCompassLayer::Draw(CMapStatus& status)
{
    // Turning the map is what brings a hidden layer back. While it stays flat and hidden,
    // GetShowData is not reached, so a waiting swap waits too.
    if (OffZero(status.fOverlook) || OffZero(status.fRotation))
        m_bShow = 1;
    else if (!m_bShow)
        return 0;
    int pending = 0;
    CCompassData* data = (CCompassData*)m_dataControl.GetShowData(status, pending);
    if (data)
        for (int i = 0; i < data->GetData().GetSize(); ++i)
            DrawCompassParam(data->GetData()[i], status);
    return pending;
}

void CCompassLayer::DrawCompassParam(tagCompassDrawParam& p, CMapStatus& status)
{
    const bool turned = OffZero(status.fOverlook) || OffZero(status.fRotation);
    if (turned) {
        p.fAlpha = 1.0f;
        m_bShow = 1;
    }
    // Alpha 0 on a flat map means that the fade has ended or the record was never shown turned.
    if (!OffZero(p.fAlpha)) {
        m_bShow = 0;
        return;
    }
    if (p.strIcon.IsEmpty())
        return;
    tagImageTextrueRes* rec = GetImageFromGroup(p.strIcon);
    if (!rec)
        return;
    // If the texture cannot be made now, for instance because the loader holds the group lock,
    // this frame skips the icon and the next one tries again.
    if (rec->nTextrueID == 0) {
        CMapResMan* res = ResMan();
        tagMapDisIconStyle* style = res ? res->GetPointDrawParam(p.nPointStyle) : nullptr;
        if (!style || !AttachTextrueToGroup(p.strIcon, style, nullptr))
            return;
    }
    int32_t cx = 0, cy = 0;
    if (!CVZGL::World2Screen(0, 0, 0, cx, cy) || rec->nTexWidth == 0 || rec->nTexHeight == 0)
        return;
    const float w = (float)rec->nWidth, h = (float)rec->nHeight;
    // The icon may fill only part of its texture: 48 pixels in a texture 64 wide give tw = 0.75,
    // which keeps the padding out of the quad.
    const float tw = w / (float)rec->nTexWidth, th = h / (float)rec->nTexHeight;
    _VPointF3 quad[4] = {{-w / 2, -h / 2, 0}, {-w / 2, h / 2, 0}, {w / 2, h / 2, 0}, {w / 2, -h / 2, 0}};
    _VPointF2 uv[4] = {{0, th}, {0, 0}, {tw, 0}, {tw, th}};
    glPushMatrix();
    // Undoes the map's rotation and tilt so that the translation runs along the screen axes, then
    // applies both again so that the icon lies in the map plane. The offset is taken from the
    // world origin's screen point, with y flipped: position (60, 80) and origin (360, 640) give
    // (-300, 560).
    glRotatef(-status.fRotation, 0.0f, 0.0f, 1.0f);
    glRotatef(-status.fOverlook, 1.0f, 0.0f, 0.0f);
    glTranslatef((float)(p.ptPosition.x - cx), (float)(cy - p.ptPosition.y), 0.0f);
    glRotatef(status.fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(status.fRotation, 0.0f, 0.0f, 1.0f);
    if (!turned) {
        const uint32_t now = V_GetTickCount();
        if (!m_bFade) {
            m_bFade = 1;
            p.nFadeStart = now - kFadeHeadStartMs;
        }
        if (OffZero(p.fAlpha)) {
            const uint32_t t = now - p.nFadeStart;
            if (t <= kFadeMs) {
                const float a = 1.0f - (float)t / (float)kFadeMs;
                p.fAlpha = a > 0 ? a : 0.0f;
            } else {
                m_bShow = 0;
                p.fAlpha = 0;
            }
        }
    } else {
        // Rearms the fade: m_bFade stays 1 after a fade ends, and only a turned frame lets the
        // next one take a new start tick.
        m_bFade = 0;
        p.fAlpha = 1.0f;
    }
    DrawTextrue(rec->nTextrueID, quad, uv, 4, p.fAlpha);
    glPopMatrix();
}

int CCompassLayer::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long)
{
    if (!m_bShow || !m_bClickable)
        return 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    CCompassData* front = (CCompassData*)m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
    CVPoint scr;
    if (!front || !CMapUtil::GeoPointToScrpt(point, scr))
        return 0;
    for (int i = 0; i < front->GetData().GetSize(); ++i) {
        const tagCompassDrawParam& p = front->GetData()[i];
        // The longer side sets the square: a 40 x 60 icon at (100, 100) is hit from 70 to 130 both
        // ways. The radius is not used.
        const int32_t half = (p.szIcon.cx > p.szIcon.cy ? p.szIcon.cx : p.szIcon.cy) / 2;
        const CVRect square(p.ptPosition.x - half, p.ptPosition.y - half, p.ptPosition.x + half,
                            p.ptPosition.y + half);
        if (!square.PtInRect(scr))
            continue;
        result.m_nLayerType = m_nType;
        result.m_nAlignment = m_nAlignment;
        result.m_nObjID = m_nDataID;
        result.m_nDistance = 0;
        result.m_element.m_attr.m_nDrawStyle = kCompassDrawStyle;
        CMapResMan* res = ResMan();
        if (tagMapDisIconStyle* icon = res ? res->GetPointDrawParam(p.nPointStyle) : nullptr)
            result.m_nIconHeight = icon->nHeight;
        return 1;
    }
    return 0;
}

int CCompassLayer::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point,
                                  unsigned long radius)
{
    CLayerObjID hit;
    if (!GetNearlyObjID(hit, point, radius))
        return 0;
    results.Add(hit);
    return 1;
}

// Only drops references; the textures themselves are left for ReleaseGLRes on the GL thread.
void CCompassLayer::ClearLayer()
{
    CVMutexHold hold(m_dataControl.m_mutex);
    m_data[0].Release();
    m_data[1].Release();
}
