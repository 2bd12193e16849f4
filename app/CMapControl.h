// CMapControl: the application's face of the map view. It is the map view (CMapCore) with what
// the application adds: its overlay layers and their data callbacks, the map modes, the rules for
// level, rotation and overlook, the level and mode notices to Java after every frame, the distance
// tool and the data-engine query through which the UI reaches the map data.
//
// Built here: Init, UnInit and Draw, the forwarders to the map view, the rotation, overlook, level
// and move rules, the layer switches, back-to-north-up, and the free map mode (0). The follow
// modes, taps on objects, the city check and the cache-size commands come with the map control's
// own work; until then SetMapMode keeps the mode for 1 and 2 and taps take nothing.
//
// Threads: Draw (and the two notices it posts) on the GL thread; everything else on the Java
// thread. No lock of its own: the map view locks its list and status. The notice values are
// touched only by Draw. Each notice is posted after the map view's Draw returned, so no message
// leaves under a map-view lock.
#ifndef APP_CMAPCONTROL_H
#define APP_CMAPCONTROL_H

#include <stdint.h>

#include "CCalDisMan.h"
#include "CMapControlFace.h"
#include "CMapCore.h"
#include "CZVDEQuery.h"

class CSearchControl;
class CLocationControl;
class CUILayerControl;

// 0 free map; 1 follow the own position; 2 follow with the heading; -1 (request only) the next mode.
enum EMAPMODETYPE { MAPMODE_FREE = 0, MAPMODE_FOLLOW = 1, MAPMODE_HEADING = 2, MAPMODE_NEXT = -1 };

class CMapControl : public CMapCore, public CMapControlFace {
public:
    CMapControl();
    ~CMapControl() override;

    // Pending mode = mode; the map view starts (loader thread paused); the overlay and popup layers
    // are listed. The map view's result.
    int Init(CMapStatus status, int mode, const tagMapCoreCallBacks* callBacks);
    int UnInit();
    // Nothing before Init succeeded; else one frame, then the level and mode notices.
    void Draw();
    int IsInitialised() const { return m_bInit; }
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
    void MoveToScrPt(CVPoint point) override;
    int IsAnimating() override { return m_Animation.IsRunning(); }
    int ScreenToWorld(CVPoint screen, _VPoint& world) override;
    int ScrPtToGeoPoint(CVPoint screen, _VPoint& geo) override;
    float GetZoomToBound(CVRect rect);
    void ZoomToBound(CVRect rect) { SetLevel(GetZoomToBound(rect)); }
    int GetZoomLevel() { return (int)(GetLevel() + 0.5f); }

    int LayersIsShow(int type) override { return CMapCore::LayersIsShow((ELAYERTYPE)type); }
    // Type 2 switches the base map to satellite; showing a route hides the bus line and back.
    void ShowLayers(int type, int show) override;
    void UpdataLayers(int type) override { CMapCore::UpdataLayers((ELAYERTYPE)type); }
    void ClearLayer(int type) override { CMapCore::ClearLayer((ELAYERTYPE)type); }
    // Hides, then clears, the user layers 14, 12, 15, 10, 11, 16, 19.
    void ClearUserLayer() override;
    int GetClearUserLayerState() override;

    int ClickOverVector(CVPoint point) override;
    int ClickOnVector(CVPoint point) override;
    int ClickOnCompass(CVPoint point) override;
    int DistanceCommand(int command, _VPoint* point) override { return m_calDis.OnCommand(command, point); }

    int SetMapMode(int mode, int animate) override;
    int GetMapMode() override { return m_nMode; }
    int GetPendingMode() const { return m_nPendingMode; }
    void SetMapTo2D() override;
    void ResetOpenGLRes() override { CMapCore::ResetOpenGLRes(); }
    void SetRenderStatus(int status) override { CMapCore::SetRenderStatus(status); }
    void DelMapSatelliteCache(int force) override;
    // Clears the temporary map-tile store (data-engine command 302).
    int DelMapCache() { return OnCommand(302, nullptr, nullptr); }
    int SaveScreenBitmap(CVString& path) override;

    // The data-engine command front (the map control's own query); -1 for a command the data
    // engine does not serve.
    int OnCommand(int command, void* in, void** out) { return m_query.OnCommand(command, in, out); }
    // Timer and notification messages: 0 before Init succeeded, else -1.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);

    CCalDisMan& GetCalDis() { return m_calDis; }

    static CSearchControl* m_pSearch;
    static CLocationControl* m_pLoc;
    static CUILayerControl* m_pUILayerControl;

private:
    void PostLevelUpdateMsgToUI(int flag);
    void PostMapModeUpdateMsgToUI();

    int m_bInit;
    int m_nMode;
    int m_nPendingMode;
    CCalDisMan m_calDis;
    CZVDEQuery m_query;
    CLayerObjID m_touched;
    CLayerObjID m_focus;
    CVArray<CLayerObjID, CLayerObjID&> m_touchedList;
};

#endif
