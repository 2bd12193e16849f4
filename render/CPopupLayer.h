// CPopupLayer: popup bubbles over the map (types 19, 20 and 21): screen-aligned images standing
// above a map point, raised over the icon of the object they belong to, showing the pressed image
// of a pressed part for half a second and calling the popup's click callback on the second press.
// The own-position popup (21) also follows a position through its location callback. Hit tests
// take screen points.
//
// Threads and locks: Req runs on the loader thread and waits for the popup and location data
// locks; Draw runs on the GL thread and only tries them (through the buffer switch) and the image
// lock; hit tests and IsPressedOnPopup wait for the popup data lock on the caller's thread.
// The popup image map, which the UI overlay control (caller's thread), the loader and the GL thread
// all touch, is read and changed only under the class-wide ImageLock(); the GL thread only tries
// it and draws the popup on a later frame when it is busy.
//
// What it keeps safe:
// - Image keys come from one class-wide counter that only grows and skips keys still in the map,
//   so popups freed out of order never hand a live image's key to a new one.
// - A click callback is recorded under the locks and called after they are released, so the
//   callback may reach back into the layer (ClearLayer) without deadlocking against the loader.
// - The press state, anchors and offsets of the shown popups, which hit tests change, are changed
//   by the GL thread only while it holds the popup data lock, which it tries once a frame; a frame
//   that finds it busy draws again what the last frame drew (GL-thread-only list), unless the
//   shown buffer has changed since.
// - Un-premultiplied channels are clamped to 255; the caller's pixel buffer is freed on every path
//   that does not hand it to an image record.
#ifndef RENDER_CPOPUPLAYER_H
#define RENDER_CPOPUPLAYER_H

#include <atomic>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CLayerDataCallBack.h"
#include "CLocationData.h"
#include "CPopupData.h"
#include "CVMutex.h"

class CPopupLayer : public CBaseLayer, public CLayerDataCallBack<PFN_POPUPCALLBACK> {
public:
    CPopupLayer();
    ~CPopupLayer() override;

    void SetLocDataCallBackFunc(PFN_LOCATIONCALLBACK callback)
    {
        if (callback)
            m_pfnLocationCallBack = callback;
    }
    // Where the layer asks for the map control's hit results; null for none.
    void SetHitResultsFunc(int (*copy)(tagHitBrief&, tagHitBrief&)) { m_pfnCopyHits = copy; }

    // The popup image map and its lock; the map's function is set once at start-up.
    static void SetImageMapFunc(CVMapPtrToPtr* (*get)());
    static CVMapPtrToPtr* GetHashImgRes();
    static CVMutex& ImageLock();
    // Under ImageLock: null when the map is missing, the key negative or absent.
    static tagImageRes* GetImgRes(int key);

    void InitPopupDrawParam(tagPopupDrawParam& popup);
    // Takes over (or frees) every buffer of pixels; 0 when the image map is missing.
    int InitPopupImgRes(tagPopupDrawParam& popup, CVArray<char*, char*&>& pixels);
    // The same for pictures that carry their byte lengths: when any picture is shorter than
    // width x height x 4 bytes nothing is added, every buffer is freed and the answer is 0.
    int InitPopupImgRes(tagPopupDrawParam& popup, CVArray<char*, char*&>& pixels,
                        const CVArray<uint32_t, uint32_t>& lengths);
    // Frees the popup's images that are still in the map; a gone key is skipped.
    static void ReleasePopupRes(tagPopupDrawParam& popup);
    int IsPressedOnPopup(CVPoint& screen);
    // The state word of the popup of the own position (layer 21), as the UI overlay control last
    // set it; 0 from the start. Written on the caller's thread, read by any: an atomic word.
    void SetState(int value) { m_nState.store(value); }
    int GetState() const { return m_nState.load(); }

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    void ClearLayer() override;

    static int CalPopupOffset(_VPoint& anchor, float height, CMapStatus& status, ELAYEROBJALIGNMENT alignment,
                              float& offset);
    void DrawPopupParam(tagPopupDrawParam& popup, CMapStatus& status);

    PFN_LOCATIONCALLBACK m_pfnLocationCallBack = nullptr;
    CPopupData m_popupData[2];
    CDataControl m_popupControl;
    CLocationData m_locData[2];
    uint32_t m_nLocDataID = 0;
    CDataControl m_locControl;

private:
    struct tagClick {
        PFN_POPUPCLICK pfn;
        int part;
        CVString name;
    };
    // Under the popup data lock: the part of a shown popup under the screen point, from 1; 0 for none.
    static int PartAt(const tagPopupDrawParam& popup, const CVPoint& screen);
    void Press(tagPopupDrawParam& popup, int part, CVArray<tagClick, tagClick&>& clicks);
    void FillHit(CLayerObjID& hit, const tagPopupDrawParam& popup);
    static void RunClicks(CVArray<tagClick, tagClick&>& clicks);

    // One quad of the last frame: texture, its sizes and where it stood.
    struct tagDrawn {
        uint32_t nTextrue;
        float w, h, tw, th, x, y;
    };
    static void DrawQuad(const tagDrawn& d);

    int (*m_pfnCopyHits)(tagHitBrief&, tagHitBrief&) = nullptr;
    CVArray<tagDrawn, const tagDrawn&> m_arrDrawn;  // GL thread only
    CBaseLayerData* m_pDrawnFront = nullptr;        // GL thread only: the buffer m_arrDrawn shows
    std::atomic<int> m_nState{0};
};

#endif
