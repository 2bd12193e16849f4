/*
 * Loads popup bubbles into a back buffer, draws the front one raised above an icon, and turns taps
 * into press states and click callbacks. Pixels live in a shared image map under the image lock;
 * popups hold only integer keys, and the pixels are attached as a texture when first drawn. Where
 * both locks are held, the data lock of m_popupControl is taken before the image lock. Clicks are
 * collected under the data lock and run after it is freed.
 */
#include "CPopupLayer.h"

#include <GLES/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "CGeoElement.h"
#include "CMapResMan.h"
#include "CMapUtil.h"
#include "CVMem.h"
#include "CVZGL.h"
#include "Textrue.h"
#include "VTime.h"

namespace {

const uint32_t kPressMs = 499;
const uint32_t kMaxIconHeight = 50;
const uint8_t kPopupDrawStyle = 22;
const uint8_t kOwnPositionKind = 9;

// Read and set under the image lock. While it is null, lookups find nothing and InitPopupImgRes
// stores no image.
CVMapPtrToPtr* (*g_pfnImageMap)() = nullptr;
int g_nNextKey = 0;  // under the image lock

void* KeyOf(int key)
{
    return (void*)(intptr_t)key;
}

void FreeImage(tagImageRes* image)
{
    if (!image)
        return;
    CVMem::Deallocate(image->pBits);
    CVMem::Deallocate(image);
}

// Whether the hit result names an object whose icon a popup may stand over.
bool RaisesPopup(int type)
{
    switch (type) {
    case 3: case 4: case 10: case 11: case 12: case 13: case 15: case 16:
        return true;
    default:
        return false;
    }
}

}  // namespace

CPopupLayer::CPopupLayer()
{
    for (int i = 0; i < 2; ++i) {
        m_popupData[i].m_pOwner = this;
        m_locData[i].m_pOwner = this;
    }
    m_popupControl.InitDataControl(&m_popupData[0], &m_popupData[1]);
    m_locControl.InitDataControl(&m_locData[0], &m_locData[1]);
}

// Only texture references are given back here; the images stay in the image map until
// ReleasePopupRes. The buffers' own destructors call Release again and find empty lists.
CPopupLayer::~CPopupLayer()
{
    CVMutexHold hold(m_popupControl.m_mutex);
    m_popupData[0].Release();
    m_popupData[1].Release();
}

void CPopupLayer::SetImageMapFunc(CVMapPtrToPtr* (*get)())
{
    CVMutexHold hold(ImageLock());
    g_pfnImageMap = get;
}

CVMapPtrToPtr* CPopupLayer::GetHashImgRes()
{
    CVMutexHold hold(ImageLock());
    return g_pfnImageMap ? g_pfnImageMap() : nullptr;
}

// Built on first use, so it is ready however early it is needed, and the language runs the set-up
// once even with several threads. SetData holds it while GetImgRes locks it again, so its thread
// must be able to re-enter it.
CVMutex& CPopupLayer::ImageLock()
{
    static CVMutex* lock = [] {
        static CVMutex m;
        m.Create();
        return &m;
    }();
    return *lock;
}

// The pointer stays valid only while the caller holds the image lock, since ReleasePopupRes may
// free the image once the lock is dropped.
tagImageRes* CPopupLayer::GetImgRes(int key)
{
    CVMutexHold hold(ImageLock());
    CVMapPtrToPtr* map = g_pfnImageMap ? g_pfnImageMap() : nullptr;
    void* value = nullptr;
    if (!map || key < 0 || !map->Lookup(KeyOf(key), value))
        return nullptr;
    return (tagImageRes*)value;
}

// Name i belongs to draw state i: a popup "bus" with two parts gets bus-0 for the normal state,
// then bus-1 and bus-2. Names are appended, so the array must start empty.
void CPopupLayer::InitPopupDrawParam(tagPopupDrawParam& popup)
{
    for (int i = 0; i <= popup.arrParts.GetSize(); ++i) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, "-%d", i);
        CVString full = popup.strName;
        full += suffix;
        popup.arrImageNames.Add(full);
    }
}

// Takes over the pixel blocks of the popup's images: each is stored or freed, so the caller must
// not touch them afterwards. With a map, one key is added per image even when its pixels are
// missing, which keeps arrImageKeys in step with arrImageNames.
int CPopupLayer::InitPopupImgRes(tagPopupDrawParam& popup, CVArray<char*, char*&>& pixels)
{
    CVMutexHold hold(ImageLock());
    CVMapPtrToPtr* map = g_pfnImageMap ? g_pfnImageMap() : nullptr;
    const int images = popup.arrParts.GetSize() + 1;
    const uint32_t w = popup.szSize.cx > 0 ? (uint32_t)popup.szSize.cx : 0;
    const uint32_t h = popup.szSize.cy > 0 ? (uint32_t)popup.szSize.cy : 0;
    for (int i = 0; i < images; ++i) {
        char* bits = i < pixels.GetSize() ? pixels[i] : nullptr;
        if (!map) {
            CVMem::Deallocate(bits);
            continue;
        }
        // The next key that no live image holds.
        void* unused = nullptr;
        while (g_nNextKey < 0 || map->Lookup(KeyOf(g_nNextKey), unused))
            g_nNextKey = g_nNextKey < 0 ? 0 : g_nNextKey + 1;
        int key = g_nNextKey++;
        popup.arrImageKeys.Add(key);
        tagImageRes* image = (tagImageRes*)CVMem::Allocate(sizeof(tagImageRes));
        if (!image) {
            CVMem::Deallocate(bits);
            continue;
        }
        memset(image, 0, sizeof *image);
        image->nBits = 32;
        if (bits) {
            unsigned char* px = (unsigned char*)bits;
            // Divides the alpha back out of the colours: 64 at alpha 128 becomes 64 * 255 / 128 =
            // 127. Alpha 0 would divide by zero and is skipped; 200 at alpha 100 gives 510 and is
            // cut to 255.
            for (size_t p = 0; p < (size_t)w * h; ++p) {
                const unsigned a = px[4 * p + 3];
                if (a == 0)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = px[4 * p + c] * 255u / a;
                    px[4 * p + c] = (unsigned char)(v > 255 ? 255 : v);
                }
            }
            unsigned int tw = 0, th = 0;
            CMapResMan::GetTextureSize(w, h, &tw, &th);
            // A picture that already has the texture size is kept as it is. Otherwise its rows go
            // to the top left of a zeroed block: if 100 x 40 needs 128 x 64, rows start 512 bytes
            // apart instead of 400.
            if (tw == w && th == h) {
                image->pBits = bits;
            } else if (char* padded = (char*)CVMem::Allocate((size_t)tw * th * 4)) {
                memset(padded, 0, (size_t)tw * th * 4);
                for (uint32_t row = 0; row < h; ++row)
                    memcpy(padded + (size_t)row * tw * 4, bits + (size_t)row * w * 4, (size_t)w * 4);
                CVMem::Deallocate(bits);
                image->pBits = padded;
            } else {
                CVMem::Deallocate(bits);
                tw = th = 0;
            }
            // Both sizes are kept because DrawPopupParam divides one by the other to leave out the
            // padding.
            if (image->pBits) {
                image->nWidth = w;
                image->nHeight = h;
                image->nTexWidth = tw;
                image->nTexHeight = th;
            }
        }
        map->SetAt(KeyOf(key), image);
    }
    return map ? 1 : 0;
}

// Each picture present must hold w * h * 4 bytes, 16000 for 100 x 40. One that is shorter, or has
// no length, refuses the whole popup: all blocks are freed and the array emptied, so the caller
// has nothing left to free.
int CPopupLayer::InitPopupImgRes(tagPopupDrawParam& popup, CVArray<char*, char*&>& pixels,
                                 const CVArray<uint32_t, uint32_t>& lengths)
{
    const uint64_t w = popup.szSize.cx > 0 ? (uint64_t)popup.szSize.cx : 0;
    const uint64_t h = popup.szSize.cy > 0 ? (uint64_t)popup.szSize.cy : 0;
    const int images = popup.arrParts.GetSize() + 1;
    bool whole = true;
    for (int i = 0; i < images && i < pixels.GetSize(); ++i) {
        const uint64_t have = i < lengths.GetSize() ? lengths[i] : 0;
        if (pixels[i] && have < w * h * 4)
            whole = false;
    }
    if (!whole) {
        for (int i = 0; i < pixels.GetSize(); ++i)
            CVMem::Deallocate(pixels[i]);
        pixels.RemoveAll();
        return 0;
    }
    // Pictures beyond the popup's parts would never be handed on: freed here, not leaked.
    for (int i = images; i < pixels.GetSize(); ++i)
        CVMem::Deallocate(pixels[i]);
    if (pixels.GetSize() > images)
        pixels.SetSize(images, -1);
    return InitPopupImgRes(popup, pixels);
}

// Images are freed and taken out of the map under one lock, so no lookup meets a freed one. A key
// no longer in the map is skipped, so buffers listing the same keys free each image once.
void CPopupLayer::ReleasePopupRes(tagPopupDrawParam& popup)
{
    CVMutexHold hold(ImageLock());
    CVMapPtrToPtr* map = g_pfnImageMap ? g_pfnImageMap() : nullptr;
    if (!map)
        return;
    for (int i = popup.arrImageKeys.GetSize() - 1; i >= 0; --i) {
        void* value = nullptr;
        if (popup.arrImageKeys[i] < 0 || !map->Lookup(KeyOf(popup.arrImageKeys[i]), value))
            continue;
        FreeImage((tagImageRes*)value);
        map->RemoveKey(KeyOf(popup.arrImageKeys[i]));
    }
}

// The data callbacks run while the buffer's lock is held, so they must not wait for a thread that
// needs this lock.
int CPopupLayer::Req(CMapStatus& status)
{
    int loaded = 0;
    if (IsNeedLoad(status) && m_pfnDataCallBack) {
        CVMutexHold hold(m_popupControl.m_mutex);
        CPopupData* back = (CPopupData*)m_popupControl.GetBufferData(DATA_CONTROL_BACK);
        if (back) {
            // Each buffer is emptied only for new data: "nothing new" must not take back an
            // update that no frame has shown yet.
            CPopupParamArray popups;
            if (m_pfnDataCallBack(popups, m_nDataID)) {
                m_popupControl.ReplaceBack(back, [&] { back->SetData(popups, status); });
                loaded = 1;
            }
        }
    }
    if (m_nType == LAYER_LOCATION_POPUP && IsNeedLoad(status) && m_pfnLocationCallBack) {
        CVMutexHold hold(m_locControl.m_mutex);
        CLocationData* back = (CLocationData*)m_locControl.GetBufferData(DATA_CONTROL_BACK);
        if (back) {
            CLocationParamArray markers;
            if (m_pfnLocationCallBack(markers, m_nLocDataID)) {
                m_locControl.ReplaceBack(back, [&] { back->m_arrMarkers.Copy(markers); });
                loaded = 1;
            }
        }
    }
    // Cleared only after both loads, so the marker load runs with the same reason as the popup
    // load. Without new data the reason stands.
    if (loaded)
        m_nReloadReason = 0;
    return loaded;
}

int CPopupLayer::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0, locPending = 0;
    CPopupData* popups = (CPopupData*)m_popupControl.GetShowData(status, pending);
    CLocationData* loc = (CLocationData*)m_locControl.GetShowData(status, locPending);
    // The kept quads name textures of the old front buffer, which may be released when that buffer
    // is reloaded, so they are dropped with it.
    if (popups != m_pDrawnFront)
        m_arrDrawn.SetSize(0);
    m_pDrawnFront = popups;
    if (!popups)
        return pending;
    if (!m_popupControl.m_mutex.Lock(0)) {
        // A hit test or a load holds the popups: the picture of the last frame stands.
        for (int i = 0; i < m_arrDrawn.GetSize(); ++i)
            DrawQuad(m_arrDrawn[i]);
        return pending;
    }
    m_arrDrawn.SetSize(0);
    CPopupParamArray& list = popups->GetData();
    // Popups and markers are matched by index, so the counts must agree: with three of each, a
    // popup of kind 9 at index 1 takes the position of marker 1. Writing it into the buffer lets
    // hit tests follow.
    if (loc && list.GetSize() > 0 && list.GetSize() == loc->m_arrMarkers.GetSize()) {
        for (int i = 0; i < list.GetSize(); ++i) {
            if (list[i].nKind != kOwnPositionKind)
                continue;
            const tagLocationDrawParam& m = loc->m_arrMarkers[i];
            list[i].x = m.x;
            list[i].y = m.y;
            list[i].z = m.z;
        }
    }
    for (int i = 0; i < list.GetSize(); ++i)
        DrawPopupParam(list[i], status);
    m_popupControl.m_mutex.Unlock();
    return pending;
}

// The quad stands with its bottom centre on (d.x, d.y). The picture's first row has texture
// coordinate 0 and y points up, so the top corners get 0 and the bottom ones d.th.
void CPopupLayer::DrawQuad(const tagDrawn& d)
{
    _VPointF3 quad[4] = {{-d.w / 2, 0, 0}, {-d.w / 2, d.h, 0}, {d.w / 2, d.h, 0}, {d.w / 2, 0, 0}};
    _VPointF2 uv[4] = {{0, d.th}, {0, 0}, {d.tw, 0}, {d.tw, d.th}};
    CVZGL::Enter2D();
    glTranslatef(d.x, d.y, 0.0f);
    DrawTextrue(d.nTextrue, quad, uv, 4, 1.0f);
    CVZGL::Exit2D();
}

// Projects two points near the anchor, turned by the map's rotation and tilt, and takes their
// vertical distance on the screen. If the projection fails, offset keeps its old value, so the
// caller must set it first.
int CPopupLayer::CalPopupOffset(_VPoint& anchor, float height, CMapStatus& status, ELAYEROBJALIGNMENT alignment,
                                float& offset)
{
    // The scale doubles with each level below 18: level 16 gives 4, so an icon 40 high spans 160
    // units, or 80 when centred on its anchor.
    const float s = (float)pow(2.0, 18.0 - (double)status.fLevel);
    const float v = alignment == LAYER_ALIGN_CENTER ? s * height / 2 : s * height;
    const double rz = -(double)status.fRotation * M_PI / 180.0, rx = -(double)status.fOverlook * M_PI / 180.0;
    const float cz = (float)cos(rz), sz = (float)sin(rz), cx = (float)cos(rx), sx = (float)sin(rx);
    const float in[2][3] = {{-5 * s, 0, 0}, {5 * s, v, 0}};
    // M = Rz * Rx; the points are given relative to the anchor, measured from the centre.
    const float ax = (float)((double)anchor.x - status.ptCenter.x), ay = (float)((double)anchor.y - status.ptCenter.y);
    _VPointF3 pts[2];
    for (int k = 0; k < 2; ++k) {
        const float x = in[k][0], y = in[k][1] * cx - in[k][2] * sx, z = in[k][1] * sx + in[k][2] * cx;
        pts[k].x = ax + x * cz - y * sz;
        pts[k].y = ay + x * sz + y * cz;
        pts[k].z = z;
    }
    _VPoint out[2];
    const _VPoint3 origin = {0, 0, 0};
    if (!CVZGL::World2ScreenExF(out, pts, 2, origin))
        return 1;
    offset = (float)fabs((double)out[0].y - (double)out[1].y);
    return 1;
}

void CPopupLayer::DrawPopupParam(tagPopupDrawParam& popup, CMapStatus& status)
{
    if (!popup.bShow)
        return;
    int32_t cx = 0, cy = 0, ax = 0, ay = 0;
    if (!CVZGL::World2Screen(0, 0, 0, cx, cy) ||
        !CVZGL::World2Screen(VWrapSub(popup.x, status.ptCenter.x), VWrapSub(popup.y, status.ptCenter.y), 0, ax, ay) ||
        !status.rcScreen.PtInRect(ax, ay))
        return;
    tagHitBrief click = {0, 0, 0}, stored = {0, 0, 0};
    if (m_pfnCopyHits)
        m_pfnCopyHits(click, stored);
    // The click hit is used when RaisesPopup lists its type, otherwise the stored one. Without
    // m_pfnCopyHits both are zero and the popup sits on its anchor.
    const tagHitBrief& hit = RaisesPopup(click.nLayerType) ? click : stored;
    uint32_t h = hit.nIconHeight;
    // A height above the limit becomes 0 and is not cut to it: 50 still raises the popup, 51 does
    // not.
    if (h > kMaxIconHeight || (popup.nKind >= 2 && popup.nKind <= 4) || hit.nLayerType == 4 || hit.nLayerType == 5)
        h = 0;
    float offset = 0;
    if (m_nType != LAYER_SHARED_POPUP && h != 0) {
        _VPoint anchor = {popup.x, popup.y};
        CalPopupOffset(anchor, (float)h, status, (ELAYEROBJALIGNMENT)hit.nAlignment, offset);
    }
    // Kept in the popup because PartAt must move the press areas by the same whole pixels.
    popup.nOffset = (uint32_t)ceil((double)offset);
    // A press still holds at 499 ms and ends at 500. This point is reached only by a shown popup
    // whose anchor is on the screen; others keep their press.
    if (popup.bPressed && V_GetTickCount() - popup.nPressTick > kPressMs) {
        popup.nState = 0;
        popup.bPressed = 0;
    }
    if ((int)popup.nState >= popup.arrImageNames.GetSize())
        return;
    CVString& name = popup.arrImageNames[(int)popup.nState];
    if (name.IsEmpty())
        return;
    tagImageTextrueRes* rec = GetImageFromGroup(name);
    if (!rec)
        return;
    // Texture number 0 means the pixels are not attached yet. The image lock covers both lookup
    // and attaching, so the pixels cannot be freed in between.
    if (rec->nTextrueID == 0) {
        const int key = (int)popup.nState < popup.arrImageKeys.GetSize() ? popup.arrImageKeys[(int)popup.nState] : -1;
        // The owner may be freeing images: try once, draw on a later frame.
        if (!ImageLock().Lock(0))
            return;
        CVMapPtrToPtr* map = g_pfnImageMap ? g_pfnImageMap() : nullptr;
        void* value = nullptr;
        tagImageTextrueRes* made = nullptr;
        if (map && key >= 0 && map->Lookup(KeyOf(key), value))
            made = AttachImageToGroup(name, (tagImageRes*)value);
        ImageLock().Unlock();
        if (!made)
            return;
    }
    if (rec->nTexWidth == 0 || rec->nTexHeight == 0)
        return;
    // Positions count from the map centre with y up, while screen y grows down, hence cy - ay.
    // With the centre at (540, 960), the anchor at (600, 900) and an offset of 40, the quad stands
    // at (60, 100).
    const tagDrawn d = {rec->nTextrueID,
                        (float)rec->nWidth,
                        (float)rec->nHeight,
                        (float)rec->nWidth / (float)rec->nTexWidth,
                        (float)rec->nHeight / (float)rec->nTexHeight,
                        (float)(ax - cx),
                        (float)(cy - ay) + (float)popup.nOffset};
    DrawQuad(d);
    m_arrDrawn.Add(d);
}

// Returns the part number from 1, or 0 for none; where areas overlap the first wins. An anchor at
// (200, 300) with offset 40 is raised to (200, 260), so a part from (-50, -60) to (50, 0) covers
// (150, 200) to (250, 260).
int CPopupLayer::PartAt(const tagPopupDrawParam& popup, const CVPoint& screen)
{
    CVPoint raised;
    if (!CMapUtil::GeoPointToScrpt(CVPoint(popup.x, popup.y), raised))
        return 0;
    raised.y -= (int32_t)popup.nOffset;
    for (int k = 0; k < popup.arrParts.GetSize(); ++k) {
        const _VRect& r = popup.arrParts[k];
        CVRect part(r.left + raised.x, r.top + raised.y, r.right + raised.x, r.bottom + raised.y);
        part.NormalizeRect();
        if (part.PtInRect(screen))
            return k + 1;
    }
    return 0;
}

// Changes no press state and queues no click, so asking does not use up a tap.
int CPopupLayer::IsPressedOnPopup(CVPoint& screen)
{
    CVMutexHold hold(m_popupControl.m_mutex);
    CPopupData* front = (CPopupData*)m_popupControl.GetBufferData(DATA_CONTROL_FRONT);
    if (!front)
        return 0;
    for (int i = 0; i < front->GetData().GetSize(); ++i)
        if (PartAt(front->GetData()[i], screen))
            return 1;
    return 0;
}

// The first tap marks the part and starts the timer; a tap that finds the popup still marked
// clears it and queues the click. The part reported is that of the second tap, even if the first
// was on another.
void CPopupLayer::Press(tagPopupDrawParam& popup, int part, CVArray<tagClick, tagClick&>& clicks)
{
    if (!popup.bPressed) {
        popup.bPressed = 1;
        popup.nState = (uint32_t)part;
        popup.nPressTick = V_GetTickCount();
        return;
    }
    popup.bPressed = 0;
    popup.nState = 0;
    if (popup.pfnClick) {
        tagClick c;
        c.pfn = popup.pfnClick;
        // Parts count from 1 as draw states but from 0 for the callback: part 2 is reported as 1.
        c.part = part - 1;
        c.name = popup.strName;
        clicks.Add(c);
    }
}

// Called after Press, so the icon height is that of the image for the new state. The object id is
// the same for all popups of the layer; the name tells them apart.
void CPopupLayer::FillHit(CLayerObjID& hit, const tagPopupDrawParam& popup)
{
    hit.m_nLayerType = m_nType;
    hit.m_nAlignment = m_nAlignment;
    hit.m_nObjID = m_nDataID;
    hit.m_element.m_attr.m_ptAnchor = CVPoint(popup.x, popup.y);
    hit.m_element.m_attr.m_strName = popup.strName;
    hit.m_element.m_attr.m_nDrawStyle = kPopupDrawStyle;
    tagImageTextrueRes* rec = nullptr;
    if ((int)popup.nState < popup.arrImageNames.GetSize()) {
        CVString name = popup.arrImageNames[(int)popup.nState];
        rec = GetImageFromGroup(name);
    }
    hit.m_nIconHeight = rec ? rec->nHeight : 0;
}

// Call this with the data lock free, so that a callback can be slow or call back into the layer
// without blocking others.
void CPopupLayer::RunClicks(CVArray<tagClick, tagClick&>& clicks)
{
    for (int i = 0; i < clicks.GetSize(); ++i)
        clicks[i].pfn(clicks[i].part, clicks[i].name);
    clicks.SetSize(0);
}

// Stops at the first popup hit, so a tap presses one popup at most even where bubbles overlap.
int CPopupLayer::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius)
{
    if (!m_bShow || !m_bClickable)
        return 0;
    CVArray<tagClick, tagClick&> clicks;
    int found = 0;
    {
        CVMutexHold hold(m_popupControl.m_mutex);
        CPopupData* front = (CPopupData*)m_popupControl.GetBufferData(DATA_CONTROL_FRONT);
        for (int i = 0; front && !found && i < front->GetData().GetSize(); ++i) {
            tagPopupDrawParam& p = front->GetData()[i];
            const int part = p.bShow ? PartAt(p, point) : 0;
            if (!part)
                continue;
            Press(p, part, clicks);
            FillHit(result, p);
            result.m_nDistance = (uint32_t)radius;
            found = 1;
        }
    }
    RunClicks(clicks);
    return found;
}

// Presses each shown popup under the point, so one tap may queue several clicks. Hits are
// appended, and entries already in results also make the return value 1.
int CPopupLayer::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long)
{
    if (!m_bShow || !m_bClickable)
        return 0;
    CVArray<tagClick, tagClick&> clicks;
    {
        CVMutexHold hold(m_popupControl.m_mutex);
        CPopupData* front = (CPopupData*)m_popupControl.GetBufferData(DATA_CONTROL_FRONT);
        for (int i = 0; front && i < front->GetData().GetSize(); ++i) {
            tagPopupDrawParam& p = front->GetData()[i];
            if (!p.bShow)
                continue;
            const int part = PartAt(p, point);
            if (!part)
                continue;
            Press(p, part, clicks);
            CLayerObjID hit;
            FillHit(hit, p);
            results.Add(hit);
        }
    }
    RunClicks(clicks);
    return results.GetSize() > 0 ? 1 : 0;
}

// Frees the pixels as well as the texture references. One lock spans both buffers, so no hit test
// or load sees just one of them emptied.
void CPopupLayer::ClearLayer()
{
    CVMutexHold hold(m_popupControl.m_mutex);
    m_popupData[0].Clear();
    m_popupData[1].Clear();
}
