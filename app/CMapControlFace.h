// CMapControlFace: the map control as the UI window procedure, the gesture procedure and the UI
// systems use it. CMapControl implements it over the map view; the procedures never see the view
// itself, so their rules (point unpacking, level clamps, gesture state, layer switches) are the
// same whatever draws the map.
//
// Every operation runs on the Java caller's thread.
#ifndef APP_CMAPCONTROLFACE_H
#define APP_CMAPCONTROLFACE_H

#include <stdint.h>

#include "CComplexPt.h"
#include "CVRect.h"
#include "CVString.h"

// The parts of a map status that the procedures read and move to.
struct tagViewState {
    float fLevel;
    float fRotation;
    float fOverlook;
    int32_t x;  // centre, map units
    int32_t y;
    tagViewState() : fLevel(0), fRotation(0), fOverlook(0), x(0), y(0) {}
};

class CMapControlFace {
public:
    virtual ~CMapControlFace() {}

    virtual float GetLevel() = 0;
    virtual void SetLevel(float level) = 0;
    virtual float GetRotate() = 0;
    virtual void SetRotate(float rotation) = 0;
    virtual float GetOverlook() = 0;
    virtual void SetOverlook(float overlook) = 0;
    virtual tagViewState GetViewState() = 0;
    // Animated move to the view over ms milliseconds (the level clamped to 3..20).
    virtual void MoveToView(tagViewState& view, unsigned long ms) = 0;
    // Drag by two screen points, continued as a fling over time ms.
    virtual void MoveTo(CVPoint from, CVPoint to, unsigned long time) = 0;
    // Jump to a map point.
    virtual void MoveTo(_VPoint point) = 0;
    // Animated move to a shape's point (hundredths of map units): a line's last point with last set.
    virtual void MoveTo(const CComplexPt& shape, int last) = 0;
    // The level at which a map rectangle fits the screen (18 for a rectangle without area).
    virtual float GetZoomToBound(CVRect rect) = 0;
    virtual void MoveToScrPt(CVPoint point) = 0;
    virtual int IsAnimating() = 0;
    // A screen point to a map point relative to the view centre (the GL camera's unprojection);
    // 0 when the point is off the map plane.
    virtual int ScreenToWorld(CVPoint screen, _VPoint& world) = 0;
    // A screen point to an absolute map point; 0 when it cannot be converted.
    virtual int ScrPtToGeoPoint(CVPoint screen, _VPoint& geo) = 0;

    virtual int LayersIsShow(int type) = 0;
    virtual void ShowLayers(int type, int show) = 0;
    virtual void UpdataLayers(int type) = 0;
    virtual void ClearLayer(int type) = 0;
    virtual void ClearUserLayer() = 0;
    virtual int GetClearUserLayerState() = 0;

    virtual int ClickOverVector(CVPoint point) = 0;
    virtual int ClickOnVector(CVPoint point) = 0;
    virtual int ClickOnCompass(CVPoint point) = 0;
    // The distance tool's command (CCalDisMan::OnCommand) with an optional map point.
    virtual int DistanceCommand(int command, _VPoint* point) = 0;

    virtual int SetMapMode(int mode, int animate) = 0;
    virtual int GetMapMode() = 0;
    virtual void SetMapTo2D() = 0;
    virtual void ResetOpenGLRes() = 0;
    virtual void SetRenderStatus(int status) = 0;
    virtual void DelMapSatelliteCache(int force) = 0;
    virtual int SaveScreenBitmap(CVString& path) = 0;
};

#endif
