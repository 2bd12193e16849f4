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
//
// CExtensionLayerT holds it all over its data type, so that the route-with-traffic layer
// (CITSRouteLayer over CITSRouteData) shares the buffers, load cycle, points and hit tests and
// replaces only how a focused element is found and how the ribbons are drawn.
#ifndef RENDER_CEXTENSIONLAYER_H
#define RENDER_CEXTENSIONLAYER_H

#include <atomic>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CExtensionData.h"
#include "CGeoElement.h"
#include "CLayerDataCallBack.h"

template <class TData>
class CExtensionLayerT : public CBaseLayer, public CLayerDataCallBack<PFN_DATASETCALLBACK> {
public:
    CExtensionLayerT();
    ~CExtensionLayerT() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long id, int focus, CLayerObjID* result) override;
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    void ClearLayer() override;

    // The icons of one element. states: whether the icon states are set (Textrue.h), shared by the
    // run of icons of a frame; set on the first icon drawn, the caller takes them back at the end.
    void DrawPointGeoElement(CGeoElement3D& element, CMapStatus& status, int focused, bool& states);
    virtual void DrawLineGeoElement(TData* data, CMapStatus& status);
    virtual void DrawFocusLineGeoElement(CGeoElement3D& focus, TData* data, CMapStatus& status);
    void DrawAreaGeoElement() {}
    void DrawTextGeoElement() {}

    // The map control's integer level: the target level + 0.5, truncated.
    static int ZoomLevel();

    CGeoElement3D m_focus;  // index < 0 or a kind other than 1 (point) or 2 (line): no focus
    CGeoElement3D m_drawFocus;  // GL thread only: the focus the frames draw
    TData m_data[2];
    CDataControl m_dataControl;

protected:
    // Under the data lock: the position of the element SetFocus(id) focuses; -1 for none.
    virtual int FocusPosition(CVArray<CGeoElement3D, CGeoElement3D&>& elements, unsigned long id);
    bool FocusIs(int kind) const { return m_drawFocus.m_attr.m_nIndex >= 0 && m_drawFocus.m_attr.m_nKind == kind; }
    // GL thread: rebuilds the front ribbons after a change of the rounded level when the data lock
    // is free at once; the data to draw.
    TData* RebuildForLevel(TData* data, CMapStatus& status);
    // GL thread: the state every ribbon draw needs, the draw of one key's range, and the reset.
    void BeginKeys();
    void DrawKeyRange(TData* data, const tagDrawKey& key, CMapStatus& status);
    void EndKeys();

private:
    // Both under the data lock.
    void ClearFocus();
    void FocusChanged() { ++m_nFocusVersion; }
    // GL thread.
    void SnapFocus();
    // Hit candidate test; d is the truncated distance.
    bool Hittable(const CGeoElement3D& e, CVPoint& point, int level, uint32_t& d) const;
    void FillHit(CLayerObjID& hit, const CGeoElement3D& e, uint32_t distance);
    // Under the data lock: onHit(element, distance) for every point within the radius, in order;
    // 0 when the layer answers no hit test or has no shown data.
    template <class F>
    int WalkHits(CVPoint& point, unsigned long radius, F onHit);
    std::atomic<uint32_t> m_nFocusVersion{0};
    uint32_t m_nDrawnFocusVersion = 0;  // GL thread only
    void DrawKeys(TData* data, CMapStatus& status, int onlyOrdinal, int skipOrdinal, const float* colour);
};

class CExtensionLayer : public CExtensionLayerT<CExtensionData> {};

extern template class CExtensionLayerT<CExtensionData>;

#endif
