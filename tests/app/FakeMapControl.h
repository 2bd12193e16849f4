// A map control face that keeps a view of its own and records every call, for the rules of the
// UI procedures and systems that do not depend on drawing (the real map view is used where they
// do).
#ifndef TESTS_APP_FAKEMAPCONTROL_H
#define TESTS_APP_FAKEMAPCONTROL_H

#include <set>
#include <string>
#include <vector>

#include "CMapControlFace.h"

class FakeMapControl : public CMapControlFace {
public:
    tagViewState view;
    std::set<int> shown;
    std::vector<std::string> calls;
    int mode = 0;
    int animating = 0;
    int screenToWorldOk = 1;
    int clickOnVectorResult = 1;
    int clickOnCompassResult = 0;

    float GetLevel() override { return view.fLevel; }
    void SetLevel(float level) override;
    float GetRotate() override { return view.fRotation; }
    void SetRotate(float rotation) override;
    float GetOverlook() override { return view.fOverlook; }
    void SetOverlook(float overlook) override;
    tagViewState GetViewState() override { return view; }
    void MoveToView(tagViewState& target, unsigned long ms) override;
    void MoveTo(CVPoint from, CVPoint to, unsigned long time) override;
    void MoveTo(_VPoint point) override;
    void MoveTo(const CComplexPt& shape, int last) override;
    float GetZoomToBound(CVRect rect) override;
    void MoveToScrPt(CVPoint point) override;
    int IsAnimating() override { return animating; }
    // A screen point maps to ten map units a pixel, relative to the centre.
    int ScreenToWorld(CVPoint screen, _VPoint& world) override;
    int ScrPtToGeoPoint(CVPoint screen, _VPoint& geo) override;

    int LayersIsShow(int type) override { return shown.count(type) ? 1 : 0; }
    void ShowLayers(int type, int show) override;
    void UpdataLayers(int type) override;
    void ClearLayer(int type) override;
    void ClearUserLayer() override;
    int GetClearUserLayerState() override { return 0; }

    int ClickOverVector(CVPoint point) override;
    int ClickOnVector(CVPoint point) override;
    int ClickOnCompass(CVPoint point) override;
    int DistanceCommand(int command, _VPoint* point) override;

    int SetMapMode(int newMode, int animate) override;
    int GetMapMode() override { return mode; }
    void SetMapTo2D() override;
    void ResetOpenGLRes() override;
    void SetRenderStatus(int status) override;
    void DelMapSatelliteCache(int force) override;
    int SaveScreenBitmap(CVString& path) override;

    // The recorded calls since the last take.
    std::vector<std::string> Take();
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

#endif
