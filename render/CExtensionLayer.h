// CExtensionLayer: an overlay layer whose elements a control supplies through a data callback
// (search results, routes, bus lines, favourites, the focused place, the distance tool); created
// by CMapCore::AddLayer. Lines are drawn as coloured ribbons, points as icons facing the viewer,
// and one focused element above the rest in its focus style.
//
// Threads and locks: Req and the callback run on the loader thread under the data lock (waiting);
// SetFocus, the hit tests and ClearLayer run on the caller's thread and wait for the same lock;
// Draw runs on the GL thread and only tries it. The ribbons of the shown buffer follow the rounded
// level: the GL thread rebuilds them only when it gets the data lock at once, else it draws the
// ribbons it has for that frame, so a rebuild never races a hit test or SetFocus and a frame never
// waits for a load. The focus element lives under the data lock; every change of it counts up a
// version, and the GL thread draws from its own copy, refreshed when the version moved and the
// data lock is free at once (the copy of a focused line keeps no geometry: only its key is drawn).
#ifndef RENDER_CEXTENSIONLAYER_H
#define RENDER_CEXTENSIONLAYER_H

#include <atomic>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CExtensionData.h"
#include "CGeoElement.h"
#include "CShellLayer.h"

class CExtensionLayer : public CBaseLayer, public CLayerDataCallBack<PFN_DATASETCALLBACK> {
public:
    CExtensionLayer();
    ~CExtensionLayer() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long id, int focus, CLayerObjID* result) override;
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    void ClearLayer() override;

    void DrawPointGeoElement(CGeoElement3D& element, CMapStatus& status, int focused);
    void DrawLineGeoElement(CExtensionData* data, CMapStatus& status);
    void DrawFocusLineGeoElement(CGeoElement3D& focus, CExtensionData* data, CMapStatus& status);
    void DrawAreaGeoElement() {}
    void DrawTextGeoElement() {}

    // The map control's integer level: the target level + 0.5, truncated.
    static int ZoomLevel();

    CGeoElement3D m_focus;  // index < 0 or a kind other than 1 (point) or 2 (line): no focus
    CGeoElement3D m_drawFocus;  // GL thread only: the focus the frames draw
    CExtensionData m_data[2];
    CDataControl m_dataControl;

private:
    // Both under the data lock.
    void ClearFocus();
    void FocusChanged() { ++m_nFocusVersion; }
    // GL thread.
    void SnapFocus();
    bool FocusIs(int kind) const { return m_drawFocus.m_attr.m_nIndex >= 0 && m_drawFocus.m_attr.m_nKind == kind; }
    // Hit candidate test; d is the truncated distance.
    bool Hittable(const CGeoElement3D& e, CVPoint& point, int level, uint32_t& d) const;
    void FillHit(CLayerObjID& hit, const CGeoElement3D& e, uint32_t distance);
    // Under the data lock: onHit(element, distance) for every point within the radius, in order;
    // 0 when the layer answers no hit test or has no shown data.
    template <class F>
    int WalkHits(CVPoint& point, unsigned long radius, F onHit);
    std::atomic<uint32_t> m_nFocusVersion{0};
    uint32_t m_nDrawnFocusVersion = 0;  // GL thread only
    void DrawKeys(CExtensionData* data, CMapStatus& status, int onlyOrdinal, int skipOrdinal, const float* colour);
};

#endif
