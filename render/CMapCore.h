// CMapCore: the map view. It owns the built-in layers and the extension layers, keeps every layer
// in one list whose order is the draw order, runs the loader thread that asks each layer to load
// for the current view, draws a frame on the GL thread, keeps the visible quadrangle and the GL
// matrices in step with the status, answers hit tests and takes screenshots.
//
// Threads: the Java caller's thread runs every operation but Draw (GL thread) and LoadDataThread
// (loader thread). Locks, always in this order: loader lock (one loading cycle), draw lock (one
// frame), list lock (walking the list), then a layer's data lock, then its group lock. Every change
// of the list or of a layer's type takes all three map-view locks; lookups, flag setters and hit
// tests take only the list lock; the loader walks the list under its own lock and a frame under
// the draw lock, which both exclude every structural change. Below them all sits the class-wide
// status lock: short, leaf-most, covering every status setter, every status copy, the animation
// and the whole bound update, so no reader ever sees a status that mixes two updates and no
// conversion reads matrices that belong to another status. No message goes to the UI while any of
// these locks is held. The loader's run, paused, render-status and reported-busy flags are atomic;
// the reported busy state is 0 or 1. The loader sleeps on a condition (its own leaf lock) that a
// release, a stop or the surface's first projection at start signals, so none waits out a sleep.
//
// UpdataLayers takes no lock: it only marks the types to reload, and the loader applies the marks
// at the start of its next cycle, so a layer's data callback (which runs under that layer's data
// lock) may call it. UnInit and the destructor stop and join the loader thread before any layer
// goes away.
#ifndef RENDER_CMAPCORE_H
#define RENDER_CMAPCORE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "CAnimation.h"
#include "CBaseLayer.h"
#include "CCompassLayer.h"
#include "CExtensionLayer.h"
#include "CGeoElement.h"
#include "CGridLayer.h"
#include "CITSRouteLayer.h"
#include "CLocationLayer.h"
#include "CVZGL.h"
#include "CMapStatus.h"
#include "CPoiMarkLayer.h"
#include "CPopupLayer.h"
#include "CTrafficEventLayer.h"
#include "CTrafficLayer.h"
#include "CVArray.h"
#include "CVList.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CVThread.h"
#include "MapCoreCallBacks.h"
#include "tagQuadrangle.h"

class CMapCore {
public:
    CMapCore();
    ~CMapCore();
    CMapCore(const CMapCore&) = delete;
    CMapCore& operator=(const CMapCore&) = delete;

    // 1, or 0 (and nothing started) when the loader thread exists already. callBacks may be null.
    int Init(CMapStatus status, const tagMapCoreCallBacks* callBacks);
    void InitPopupLayer();
    // Stops and joins the loader thread; at once when none runs. 1.
    int UnInit();

    void Draw();
    static uint32_t LoadDataThread(void* mapCore);

    // Status operations. The class-wide ones need no map view object.
    void MoveTo(_VPoint center);
    void ChangeStatus(long x, long y, float level, float rotation, float overlook);
    static void SetLevel(float level);
    static float GetLevel();
    static void SetRotate(float rotation);
    static float GetRotate();
    static void SetOverlook(float overlook);
    static float GetOverlook();
    static CMapStatus GetMapStatus();
    // The corners of the target status: (left, bottom), (left, top), (right, top), (right, bottom).
    static tagQuadrangle GetMapBound();
    static CVPoint GetCenterGeoPt();
    static float GetZoomUnits();
    // The level at which a Mercator rectangle fits the screen, 3..19.
    static float GetZoomToBound(CVRect rect);
    void SetScreenSize(CVRect& screen);
    // Drag by two screen points, then a fling of speed pixels a second.
    void MoveTo(CVPoint p1, CVPoint p2, unsigned long speed, unsigned long duration);
    void MoveTo(CMapStatus& target, unsigned long duration);
    static CMapStatus GetRenderStatus();

    void SetLoaderStates(int release);
    int GetLoaderStates();
    void SetRenderStatus(int status);
    void UpdataMapBound();
    void SaveScreenToLocal(CVString& path);

    CBaseLayer* GetLayer(ELAYERTYPE type);
    int GetLayerPos(ELAYERTYPE type);
    int LayersIsShow(ELAYERTYPE type);
    void ShowLayers(ELAYERTYPE type, int show);
    void SetLayersClickable(ELAYERTYPE type, int clickable);
    void SetFocus(ELAYERTYPE type, unsigned long id, int focus, CLayerObjID* result);
    void UpdataLayers(ELAYERTYPE type);
    void ClearLayer(ELAYERTYPE type);
    int AddLayer(ELAYERTYPE type, ELAYERDRAWTYPE drawType, ELAYEROBJALIGNMENT alignment,
                 PFN_DATASETCALLBACK callback, EEXTENSIONUPDATATYPE flags, unsigned long interval);
    int InsertLayerAt(int pos, ELAYERTYPE type, ELAYERDRAWTYPE drawType, ELAYEROBJALIGNMENT alignment,
                      PFN_DATASETCALLBACK callback, EEXTENSIONUPDATATYPE flags, unsigned long interval);
    int RemoveLayer(ELAYERTYPE type);
    int MoveLayerTo(ELAYERTYPE type, int pos);
    void ShowMapSatellite(int on);
    void ResetOpenGLRes();
    int GetNearlyObjID(ELAYERTYPE type, CVPoint& point, CLayerObjID& result, int radius);
    int GetNearlyObjID(ELAYERTYPE type, CVPoint& point, CVArray<CLayerObjID, CLayerObjID&>& results, int radius);

    // Lists a layer that the caller owns and keeps alive until DetachLayer (a layer the map view
    // does not build itself); 1 when listed.
    int AttachLayer(CBaseLayer* layer);
    void DetachLayer(CBaseLayer* layer);

    // The last busy state told to the UI (0 or 1).
    void SetReportedBusy(int busy) { m_nReportedBusy = busy ? 1 : 0; }
    int GetReportedBusy() const { return m_nReportedBusy; }

    // UI message through the engine window of the global manager; nothing without one.
    static void PostUIMessage(unsigned int message, unsigned int wParam, int32_t lParam);
    static CVMutex& StatusLock();

    static CMapStatus m_mapStatus;
    static CMapStatus m_mapRenderStatus;
    static CAnimation m_Animation;
    static std::atomic<uint32_t> m_iBackGroudMipmapTextrue;
    static std::atomic<uint32_t> m_iRoadHatMipmapDefaultTextrue;
    static std::atomic<uint32_t> m_iRoadMipmapDefaultTextrue;
    static std::atomic<uint32_t> m_iRoadHaloMipmapDefaultTextrue;
    static std::atomic<uint32_t> m_iRoadHaloHatMipmapDefaultTextrue;

    CVList<CBaseLayer*, CBaseLayer*> m_layerList;
    CVArray<CExtensionLayer*, CExtensionLayer*> m_arrExtension;
    CVMutex m_drawLock;
    CVMutex m_loaderLock;
    CVMutex m_listLock;
    CGridLayer m_gridLayer;
    CTrafficLayer m_trafficLayer;
    CTrafficEventLayer m_trafficEventLayer;
    CITSRouteLayer m_itsRouteLayer;
    CPoiMarkLayer m_poiMarkLayer;
    CLocationLayer m_locationLayer;
    CPopupLayer m_locationPopupLayer;
    CLocationLayer m_sharedLocationLayer;
    CPopupLayer m_sharedPopupLayer;
    CPopupLayer m_popupLayer;
    CCompassLayer m_compassLayer;
    CVString m_strScreenShotPath;  // under the status lock
    CVThread m_loaderThread;
    std::atomic<int32_t> m_bRun;
    std::atomic<int32_t> m_bPaused;
    std::atomic<int32_t> m_nRenderStatus;
    std::atomic<int32_t> m_nReportedBusy;

private:
    // Loader lock, draw lock and list lock, in that order, for a structural change.
    class StructureHold {
    public:
        explicit StructureHold(CMapCore& core);
        ~StructureHold();

    private:
        CMapCore& m_core;
    };

    static void SetField(float CMapStatus::*field, float value);
    static bool FlatBound(const CMapStatus& status, const _VPoint* screen, _VPoint3* world);
    static float FarCut(const CMapStatus& status, const _VPoint* screen, const CVZGL::ViewState& gl);
    enum { kViewTiles = 100 };  // the most tiles one query of the data engine answers for a view
    static float GetField(float CMapStatus::*field);
    int FindLayer(ELAYERTYPE type, CBaseLayer** layer);
    CExtensionLayer* FindExtension(CBaseLayer* layer);
    void ConfigureExtension(CExtensionLayer* layer, ELAYERTYPE type, ELAYERDRAWTYPE drawType,
                            ELAYEROBJALIGNMENT alignment, PFN_DATASETCALLBACK callback,
                            EEXTENSIONUPDATATYPE flags, unsigned long interval);
    CExtensionLayer* NewExtension();
    void ApplyReloadMarks();
    void ReportBusy(int busy);
    void StopLoader();
    // The loader's sleep, paused or between cycles: at most one sleep, cut short by a release, a
    // stop, or the first frame with a projection while the start view's rest is still owed, so
    // that none of these waits out a sleep.
    void LoaderSleep();
    void WakeLoader();
    // The view a map starts on has rested already: it is the saved one, where the map was left,
    // or the default one nobody has moved. A layer that loads only once the view has rested (the
    // labels) loads for it as soon as the view's corners come from the surface's projection
    // (labels are placed on the screen, which needs it), rather than a rest interval after the
    // loader first saw it; a view that moves from there on waits for its rest as ever.
    void GiveStartViewRest();
    void LoadDefaultTextrues();
    void DrawLayers(CMapStatus& status, bool screenshot);
    int SaveScreenShot(CVString& path);
    void MarkBusy();

    static uint32_t m_nBoundProjection;    // the projection the render status' corners were made with
    // Bit t of the 256: reload the first layer of type t (a type is a byte); bit 0: all layers.
    std::atomic<uint64_t> m_nReloadMarks[4];
    uint32_t m_nIdleTick;                 // loader thread only
    bool m_bIdleTimer;                    // loader thread only
    bool m_bLoaderRunning;                // caller's thread only: started and not yet joined
    std::mutex m_wakeLock;                // leaf: guards m_bWake only
    std::condition_variable m_wake;
    bool m_bWake;                         // a release or stop since the loader last waited
    std::atomic<bool> m_bStartViewOwed;   // GiveStartViewRest still to do (cleared by the loader)
    tagMapCoreCallBacks m_callBacks;
};

#endif
