// CMapControl: the application's face of the map view. It is the map view (CMapCore) with what
// the application adds: its overlay layers and their data callbacks, the map modes (free, follow
// the own position, follow with the heading), the rules for level, rotation and overlook, the tap
// handling that finds the touched object, the current-city check, the satellite-cache expiry, the
// level and mode notices to Java after every frame, the distance tool and the data-engine query
// through which the UI reaches the map data. It is also the map view the search services see
// (CServiceMapView).
//
// Threads: Draw (and the two notices it posts) on the GL thread; everything else on the Java
// thread, including the timer messages. The current mode and the initialised flag are atomic
// because Draw reads them on the GL thread. The notice values are touched only by Draw. Each notice is posted after the map
// view's Draw returned, so no message leaves under a map-view lock.
//
// Lock: the hit lock guards the touched object, the focus record and the touched list, which the
// Java thread writes after a tap while the popup layers read the first two through the hit-result
// copy (tagMapCoreCallBacks::pfnCopyHitResults). It is a leaf: hit tests and focus requests on the
// map view run outside it, and nothing is called while it is held.
//
// Kept safe where the plain rules would not: MoveTo of a shape whose type has no point does
// nothing (instead of moving to 0, 0); positions and level truncations are clamped before the
// conversion; the satellite expiry records its time only when the delete was done.
#ifndef APP_CMAPCONTROL_H
#define APP_CMAPCONTROL_H

#include <stdint.h>

#include <atomic>

#include "CCalDisMan.h"
#include "CComplexPt.h"
#include "CMapControlFace.h"
#include "CMapCore.h"
#include "CServiceMapView.h"
#include "CZVDEQuery.h"

class CSearchControl;
class CLocationControl;
class CUILayerControl;

// 0 free map; 1 follow the own position; 2 follow with the heading; -1 (request only) the next mode.
enum EMAPMODETYPE { MAPMODE_FREE = 0, MAPMODE_FOLLOW = 1, MAPMODE_HEADING = 2, MAPMODE_NEXT = -1 };

class CMapControl : public CMapCore, public CMapControlFace, public CServiceMapView {
public:
    CMapControl();
    ~CMapControl() override;

    // Pending mode = mode; the map view starts (loader thread paused) with the caller's callbacks,
    // whose empty entries take the map control's and the overlay control's own (popups, compass,
    // popup images, hit results); the overlay and popup layers are listed. The map view's result.
    int Init(CMapStatus status, int mode, const tagMapCoreCallBacks* callBacks);
    int UnInit();
    // Nothing before Init succeeded; else one frame, then the level and mode notices.
    void Draw();
    int IsInitialised() const { return m_bInit; }
    // Adds the overlay layers 14, 15, 10 (at the own position's draw position), 13, 12, 16, 17, each
    // hidden and all but 17 clickable; 1 only when every add succeeded.
    int InitExtensionLayer();

    // Forwarders and rules.
    float GetLevel() override { return CMapCore::GetLevel(); }
    void SetLevel(float level) override { CMapCore::SetLevel(level); }
    float GetRotate() override { return CMapCore::GetRotate(); }
    // Below 0 gets 360 added, then 360 or more gets 360 taken away (once each).
    void SetRotate(float rotation) override;
    float GetOverlook() override { return CMapCore::GetOverlook(); }
    // Taken only from -45 to 0 inclusive.
    void SetOverlook(float overlook) override;
    tagViewState GetViewState() override;
    void MoveToView(tagViewState& view, unsigned long ms) override;
    // The level of the caller's status is clamped to 3..20 (in the caller's record), then the
    // animated move.
    void MoveTo(CMapStatus& status, unsigned long ms);
    void MoveTo(CVPoint from, CVPoint to, unsigned long time) override;
    void MoveTo(_VPoint point) override { CMapCore::MoveTo(point); }
    // Moves over 1000 ms to the shape's first point (a line's last with last set); the shape is in
    // hundredths of map units. A shape without a part or of another type does nothing.
    void MoveTo(const CComplexPt& shape, int last) override;
    void MoveToScrPt(CVPoint point) override;
    int IsAnimating() override { return m_Animation.IsRunning(); }
    int ScreenToWorld(CVPoint screen, _VPoint& world) override;
    int ScrPtToGeoPoint(CVPoint screen, _VPoint& geo) override;
    float GetZoomToBound(CVRect rect) override;
    void ZoomToBound(CVRect rect) { SetLevel(GetZoomToBound(rect)); }
    void ZoomTo(int level) { SetLevel((float)level); }
    void ZoomIn(int n) { SetLevel(GetLevel() + n); }
    void ZoomOut(int n) { SetLevel(GetLevel() - n); }
    int GetZoomLevel() { return (int)(GetLevel() + 0.5f); }
    // The visible corners as (min x, min y, max x, max y) in hundredths of map units.
    tagMBR GetViewBound() override;
    // Ground metres per pixel at the view centre and the level rounded down; 0 (outputs untouched)
    // when a projection fails.
    int GetScaleData(double& metres, int& level);
    CVPoint GetMapCenter() { return GetCenterGeoPt(); }
    void ScreenChange(CVRect screen) { SetScreenSize(screen); }

    int LayersIsShow(int type) override { return CMapCore::LayersIsShow((ELAYERTYPE)type); }
    // Type 2 switches the base map to satellite; showing a route hides the bus line and back.
    void ShowLayers(int type, int show) override;
    void UpdataLayers(int type) override { CMapCore::UpdataLayers((ELAYERTYPE)type); }
    void ClearLayer(int type) override { CMapCore::ClearLayer((ELAYERTYPE)type); }
    // Hides, then clears, the user layers 14, 12, 15, 10, 11, 16, 19.
    void ClearUserLayer() override;
    int GetClearUserLayerState() override;

    int ClickOverVector(CVPoint point) override;
    // 1 when a touched object was taken (the touched list, the focus record and a focus request
    // as the layer asks), else 0.
    int ClickOnVector(CVPoint point) override;
    int ClickOnCompass(CVPoint point) override;
    int DistanceCommand(int command, _VPoint* point) override { return m_calDis.OnCommand(command, point); }

    // The resulting mode, 3 when location is off, 4 when there is no position yet.
    int SetMapMode(int mode, int animate) override;
    int GetMapMode() override { return m_nMode; }
    int GetPendingMode() const { return m_nPendingMode; }
    void SetMapTo2D() override;
    int MoveToLoc();
    void UpdateCity();
    void ResetOpenGLRes() override { CMapCore::ResetOpenGLRes(); }
    void SetRenderStatus(int status) override { CMapCore::SetRenderStatus(status); }
    // force 1 deletes the satellite cache at once; otherwise once a year (365 days after the stored
    // clearing time; the first call only stores the time).
    void DelMapSatelliteCache(int force) override;
    int SaveScreenBitmap(CVString& path) override;
    int GetMapCacheSize();
    // Clears the temporary map-tile store (data-engine command 302).
    int DelMapCache() { return OnCommand(302, nullptr, nullptr); }
    CVString GetMapCacheSizeToString();
    void RepeatLastReq() {}

    // The data-engine command front (the map control's own query); -1 for a command the data
    // engine does not serve.
    int OnCommand(int command, void* in, void** out) { return m_query.OnCommand(command, in, out); }
    // Timer and notification messages: 0 before Init succeeded, else -1.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);

    // The map view as the search services see it.
    CMapStatus GetMapStatus() override { return CMapCore::GetMapStatus(); }
    int SetFocus(int layerType, int index, int focus, int extra) override;
    using CMapCore::SetFocus;
    // 102 marks the city in wParam for later download; any other command 0.
    int OnCommand(unsigned int command, unsigned int wParam, int32_t lParam) override;

    // Copies of the tap results (under the hit lock).
    CLayerObjID GetTouchedObject();
    CLayerObjID GetFocusRecord();
    CVArray<CLayerObjID, CLayerObjID&> GetTouchedList();
    // The popup layers' view of the two results; 0 when there is no map control.
    static int CopyHitResults(tagHitBrief& click, tagHitBrief& stored);

    CCalDisMan& GetCalDis() { return m_calDis; }

    static CSearchControl* m_pSearch;
    static CLocationControl* m_pLoc;
    static CUILayerControl* m_pUILayerControl;
    static _VPoint m_LastCenter;
    static int m_nLastLevel;

private:
    void PostLevelUpdateMsgToUI(int flag);
    void PostMapModeUpdateMsgToUI();
    // 1 when the search control took the city request for the square around the centre.
    int AskCurrentCity(const CVPoint& centre, int level);

    std::atomic<int32_t> m_bInit;  // Draw reads it on the GL thread
    std::atomic<int32_t> m_nMode;
    int m_nPendingMode;
    CCalDisMan m_calDis;
    CZVDEQuery m_query;
    CLayerObjID m_touched;
    CLayerObjID m_focus;
    CVArray<CLayerObjID, CLayerObjID&> m_touchedList;
    CVMutex m_hitLock;
    static std::atomic<CMapControl*> m_pInstance;
};

#endif
