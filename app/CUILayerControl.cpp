/*
 * Holds one list of popup records for each of three map layers and passes them between the caller
 * that fills them and the layers that draw them. The add methods build a record, let the layer
 * take its pictures, and only then put it in a list. The static callbacks find the control through
 * m_pInstance and copy a list out. Clicks travel the other way, from the layers through static
 * handlers to UI messages. Attach has to come before the add methods, which refuse everything
 * without a map view. Lists and pictures have separate locks, and the code here never nests them.
 */
#include "CUILayerControl.h"

#include "AppUiPeers.h"
#include "CLSControl.h"
#include "CMapCore.h"
#include "CPopupLayer.h"
#include "CSysOSAPI.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CSysInfo.h"
#include "VJavaCall.h"
#include "VNumeric.h"

std::atomic<CUILayerControl*> CUILayerControl::m_pInstance{nullptr};
CVPoint CUILayerControl::m_ptCompass(0, 0);
CVString CUILayerControl::m_strPressedFLSName;

namespace {

const int kLayerPopup = 19;
const int kLayerFLSPopup = 20;
const int kLayerLocPopup = 21;
const int kOwnPositionKind = 9;
const unsigned int kMsgPopupClick = 512;
const unsigned int kMsgFLSPopupClick = 514;

// The mutex is built and created inside the initializer of a function static, so Create runs once,
// before any caller can hold it, even when the first calls come from two threads.
CVMutex& CompassLock()
{
    static CVMutex* lock = [] {
        static CVMutex m;
        m.Create();
        return &m;
    }();
    return *lock;
}

// The casts drop the fraction: 15 becomes 11 at 120 dpi, stays 15 at 160, becomes 22 at 240 and 30
// at 320.
int ByDensity(int v)
{
    const int d = g_nDensityDpi;
    if (d < 160)
        return (int)(v * 0.75);
    if (d < 240)
        return v;
    if (d < 320)
        return (int)(v * 1.5);
    return v * 2;
}

// Asks the system information object when it exists and falls back to the platform call until
// then.
int NearlyRadius()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g && g->m_pSysInfo ? g->m_pSysInfo->GetNearlyRadius() : CSysOSAPI::GetNearlyRadius();
}

// Gives null for a missing map view, a missing layer and a layer of another class alike, so
// callers need only one test.
CPopupLayer* PopupLayer(CMapCore* core, int type)
{
    return core ? dynamic_cast<CPopupLayer*>(core->GetLayer((ELAYERTYPE)type)) : nullptr;
}

void FreeAll(CVArray<char*, char*&>& images)
{
    for (int i = 0; i < images.GetSize(); ++i)
        CVMem::Deallocate(images[i]);
    images.RemoveAll();
}

// The fields every popup of the control shares; press state and part 0, anchor (0, 0).
tagPopupDrawParam NewPopup(const CVString& name, int kind, int shown, int width, int height, PFN_POPUPCLICK click)
{
    tagPopupDrawParam p;
    p.strName = name;
    p.nKind = (uint8_t)kind;
    p.bShow = shown;
    p.szSize = CVSize(width, height);
    p.nEndWidth = 0;
    p.bPressed = 0;
    p.nState = 0;
    p.pfnClick = click;
    return p;
}

} // namespace

CUILayerControl::CUILayerControl() : m_pMapControl(nullptr), m_imageRes(10)
{
    m_lock.Create();
}

CUILayerControl::~CUILayerControl()
{
    // The exchange clears the registration only if it still names this control, so destroying an
    // older control leaves a newer one registered. It needs a local variable because a failed
    // exchange writes the current value into it.
    CUILayerControl* self = this;
    m_pInstance.compare_exchange_strong(self, nullptr);
    ReleasePopupImgRes();
}

void CUILayerControl::Attach(CMapCore* mapCore)
{
    m_pMapControl = mapCore;
    m_pInstance = this;
}

int CUILayerControl::UnInit()
{
    CUILayerControl* self = this;
    // Unregistering comes first, so later callbacks answer 0. One that already fetched the pointer
    // is kept off the lists by the lock below.
    m_pInstance.compare_exchange_strong(self, nullptr);
    m_pMapControl = nullptr;
    {
        CVMutexHold hold(m_lock);
        m_arrPopups.RemoveAll();
        m_arrFLSPopups.RemoveAll();
        m_arrLocPopups.RemoveAll();
    }
    ReleasePopupImgRes();
    return 1;
}

void CUILayerControl::SetCompassPos(const int& x, const int& y)
{
    CVMutexHold hold(CompassLock());
    m_ptCompass = CVPoint(ByDensity(x), ByDensity(y));
}

CVPoint CUILayerControl::GetCompassPos()
{
    CVMutexHold hold(CompassLock());
    return m_ptCompass;
}

// The pointer leads to the live list, so its contents may be touched only under m_lock. Other
// layer numbers give null, which CopyOut does not test; its callers must pass 19, 20 or 21.
CPopupParamArray* CUILayerControl::ArrayOf(int layer)
{
    switch (layer) {
    case kLayerPopup: return &m_arrPopups;
    case kLayerFLSPopup: return &m_arrFLSPopups;
    case kLayerLocPopup: return &m_arrLocPopups;
    default: return nullptr;
    }
}

void CUILayerControl::ClearPopups(int layer)
{
    // The records are moved to a local list so that the pictures are released after m_lock is
    // dropped. The loader takes m_lock while holding a layer's lock, and calling into the layer
    // under m_lock would reverse that order.
    CPopupParamArray dropped;
    {
        CVMutexHold hold(m_lock);
        if (CPopupParamArray* arr = ArrayOf(layer)) {
            dropped.Copy(*arr);
            arr->RemoveAll();
        }
    }
    ReleaseImagesOf(dropped);
}

void CUILayerControl::ReleaseImagesOf(CPopupParamArray& dropped)
{
    // Nothing reads a dropped popup's pictures again: a texture already made from one stays with
    // the layer's texture group, and a frame still showing the popup skips a key that is gone.
    for (int i = 0; i < dropped.GetSize(); ++i)
        CPopupLayer::ReleasePopupRes(dropped[i]);
}

int CUILayerControl::AddPopupData(CVArray<char*, char*&>& images, const CVArray<uint32_t, uint32_t>& lengths, int x,
                                  int y, int width, int height, int sideWidth, const CVString& name, int kind)
{
    const int layer = kind == kOwnPositionKind ? kLayerLocPopup : kLayerPopup;
    CPopupLayer* target = PopupLayer(m_pMapControl, layer);
    if (!target) {
        FreeAll(images);
        return 0;
    }
    tagPopupDrawParam p = NewPopup(name, kind, 1, width, height, &CUILayerControl::ClickPopupCallBack);
    p.x = x;
    p.y = y;
    p.nEndWidth = ByDensity(sideWidth);
    // The rectangles are relative to the anchor, which is the middle of the bottom edge. With
    // width 200 and sideWidth 20, h is 100: the body spans -80 to 80, the left end -100 to -80 and
    // the right end 80 to 100. With sideWidth 0 the body covers the full width and no ends are
    // added.
    const int h = width / 2;
    const int b = sideWidth;
    _VRect body = {b - h, -height, h - b, 0};
    p.arrParts.Add(body);
    if (b > 0) {
        _VRect left = {-h, -height, b - h, 0};
        _VRect right = {h - b, -height, h, 0};
        p.arrParts.Add(left);
        p.arrParts.Add(right);
    }
    target->InitPopupDrawParam(p);
    // The buffers are not touched here after this call, whatever it returns. The list changes only
    // after success, so a refused popup leaves the previous one in place.
    if (!target->InitPopupImgRes(p, images, lengths))
        return 0;
    // The old record leaves the list before its pictures are released, so the callbacks no longer
    // hand it out by then.
    CPopupParamArray replaced;
    {
        CVMutexHold hold(m_lock);
        CPopupParamArray& arr = *ArrayOf(layer);
        replaced.Copy(arr);
        arr.RemoveAll();
        arr.Add(p);
    }
    ReleaseImagesOf(replaced);
    return 1;
}

int CUILayerControl::AddFLSPopupData(CVArray<char*, char*&>& images, const CVArray<uint32_t, uint32_t>& lengths,
                                     int, int, int width, int height, const CVString& name, int shown, int kind)
{
    CPopupLayer* target = PopupLayer(m_pMapControl, kLayerFLSPopup);
    if (!target) {
        FreeAll(images);
        return 0;
    }
    tagPopupDrawParam p = NewPopup(name, kind, shown, width, height, &CUILayerControl::ClickFLSPopupCallBack);
    // Without a sharing control, a table entry or a record behind it, the anchor keeps its initial
    // value.
    if (CLSControl* ls = AppUiPeers().pLS) {
        void* value = nullptr;
        if (ls->GetLSData().Lookup((const unsigned short*)name, value) && value) {
            const tagFLSFriend* f = (const tagFLSFriend*)value;
            p.x = VTruncToInt32(f->x);
            p.y = VTruncToInt32(f->y);
        }
    }
    _VRect part = {-(width / 2), -height, width / 2, 0};
    p.arrParts.Add(part);
    // A popup already listed under this name keeps its anchor, size and pictures; only its shown
    // word changes, so the new buffers are freed.
    if (UpdateFLSPopupData(p)) {
        FreeAll(images);
        return 1;
    }
    // Hiding a friend who has no popup adds nothing and counts as not done.
    if (!shown) {
        FreeAll(images);
        return 0;
    }
    target->InitPopupDrawParam(p);
    if (!target->InitPopupImgRes(p, images, lengths))
        return 0;
    // The search above used an earlier hold of this lock. No duplicate can appear in between,
    // because only the Java thread adds to the list.
    CVMutexHold hold(m_lock);
    m_arrFLSPopups.Add(p);
    return 1;
}

// The result is the index plus one so that a match in the first entry, which gives 1, differs from
// no match.
int CUILayerControl::UpdateFLSPopupData(const tagPopupDrawParam& p)
{
    CVMutexHold hold(m_lock);
    for (int i = 0; i < m_arrFLSPopups.GetSize(); ++i) {
        if (m_arrFLSPopups[i].strName.Compare((const unsigned short*)p.strName) == 0) {
            m_arrFLSPopups[i].bShow = p.bShow;
            return i + 1;
        }
    }
    return 0;
}

int32_t CUILayerControl::FriendState(const void* record)
{
    return ((const tagFLSFriend*)record)->nState;
}

int CUILayerControl::SyncLSData(const CVMapStringToPtr* friends)
{
    if (!m_pMapControl || !m_pMapControl->GetLayer((ELAYERTYPE)kLayerFLSPopup) || !friends)
        return 0;
    CVMutexHold hold(m_lock);
    return CPopupData::SyncLSShown(m_arrFLSPopups, friends, &FriendState);
}

// Unlike UpdateFLSPopupData this gives the plain index, so 0 is a match and callers must compare
// with -1. The index holds only until the list next changes.
int CUILayerControl::HasSameItem(const tagPopupDrawParam& p)
{
    CVMutexHold hold(m_lock);
    for (int i = 0; i < m_arrPopups.GetSize(); ++i)
        if (m_arrPopups[i].strName.Compare((const unsigned short*)p.strName) == 0)
            return i;
    return -1;
}

// Appends to out without emptying it first, and gives 1 even when the list is empty.
int CUILayerControl::CopyOut(int layer, CPopupParamArray& out)
{
    CVMutexHold hold(m_lock);
    CPopupParamArray& arr = *ArrayOf(layer);
    for (int i = 0; i < arr.GetSize(); ++i)
        out.Add(arr[i]);
    return 1;
}

CPopupParamArray CUILayerControl::GetPopups(int layer)
{
    CPopupParamArray out;
    if (ArrayOf(layer))
        CopyOut(layer, out);
    return out;
}

int CUILayerControl::GetPopupDrawDataCallBack(CPopupParamArray& out, uint32_t&)
{
    CUILayerControl* c = Registered();
    return c ? c->CopyOut(kLayerPopup, out) : 0;
}

int CUILayerControl::GetFLSPopupDataCallBack(CPopupParamArray& out, uint32_t&)
{
    CUILayerControl* c = Registered();
    return c ? c->CopyOut(kLayerFLSPopup, out) : 0;
}

int CUILayerControl::GetLocPopupDataCallBack(CPopupParamArray& out, uint32_t&)
{
    CUILayerControl* c = Registered();
    return c ? c->CopyOut(kLayerLocPopup, out) : 0;
}

// Works without a registered control, because the compass point belongs to the class. Each call
// appends one record.
int CUILayerControl::GetCompassDrawDataCallBack(CCompassParamArray& out, uint32_t&)
{
    tagCompassDrawParam p;
    p.ptPosition = GetCompassPos();
    p.strFirstIcon = "IconCompass";
    p.strIcon = "IconCompass";
    p.nPointStyle = 30;
    p.nDelay = 2000;
    p.fAlpha = 0;
    out.Add(p);
    return 1;
}

// Gives the live map, not a copy, so the caller must hold CPopupLayer::ImageLock for as long as it
// uses the pointer.
CVMapPtrToPtr* CUILayerControl::GetPopupImageMap()
{
    CUILayerControl* c = Registered();
    return c ? &c->m_imageRes : nullptr;
}

void CUILayerControl::ClickPopupCallBack(int part, CVString)
{
    CMapCore::PostUIMessage(kMsgPopupClick, (unsigned int)part, 0);
}

void CUILayerControl::ClickFLSPopupCallBack(int, CVString name)
{
    // The message carries only numbers, so the name is stored before posting for the receiver to
    // fetch with GetPressedFLSPopupName. There is one slot, and a second click overwrites the
    // first name.
    m_strPressedFLSName = name;
    CMapCore::PostUIMessage(kMsgFLSPopupClick, 0, 0);
}

CVString CUILayerControl::GetPressedFLSPopupName()
{
    return m_strPressedFLSName;
}

int CUILayerControl::IsPressedOnPopup(CVPoint point)
{
    for (int type : {kLayerPopup, kLayerFLSPopup, kLayerLocPopup}) {
        CPopupLayer* layer = PopupLayer(m_pMapControl, type);
        // A layer that was found implies a map view, so m_pMapControl needs no test of its own.
        if (layer && m_pMapControl->LayersIsShow((ELAYERTYPE)type) && layer->IsPressedOnPopup(point))
            return 1;
    }
    return 0;
}

int CUILayerControl::ClickPopupProc(CVPoint point)
{
    if (!m_pMapControl)
        return 0;
    const int radius = NearlyRadius();
    // The order decides which popup gets the tap when several lie within the radius, since the
    // first hit ends the search.
    for (int type : {kLayerPopup, kLayerLocPopup, kLayerFLSPopup}) {
        if (!m_pMapControl->LayersIsShow((ELAYERTYPE)type))
            continue;
        CLayerObjID hit;
        if (m_pMapControl->GetNearlyObjID((ELAYERTYPE)type, point, hit, radius))
            return 1;
    }
    return 0;
}

void CUILayerControl::UpdateLocPopup(int value)
{
    CPopupLayer* layer = PopupLayer(m_pMapControl, kLayerLocPopup);
    if (layer && m_pMapControl->LayersIsShow((ELAYERTYPE)kLayerLocPopup))
        layer->SetState(value);
}

void CUILayerControl::ReleasePopupImgRes()
{
    // This is the lock the popup layer uses for the map; m_lock does not protect it.
    CVMutexHold hold(CPopupLayer::ImageLock());
    void* pos = m_imageRes.GetStartPosition();
    while (pos) {
        void* key = nullptr;
        void* value = nullptr;
        m_imageRes.GetNextAssoc(pos, key, value);
        if (tagImageRes* image = (tagImageRes*)value) {
            // The pixels go first because their pointer lives in the record freed next. The map is
            // emptied only after the walk, as the position refers to its entries.
            CVMem::Deallocate(image->pBits);
            CVMem::Deallocate(image);
        }
    }
    m_imageRes.RemoveAll();
}
