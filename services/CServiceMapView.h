// CServiceMapView: the map control as the search services see it. The application core's map
// control implements it and hands it to the search control at Init; the services include no header
// above them. Every call runs on the thread of its caller (the Java thread for requests and
// answers); GetMapStatus and UpdataLayers are also safe from the loader thread's layer callbacks,
// which is why the interface promises nothing more than those two there.
#ifndef SERVICES_CSERVICEMAPVIEW_H
#define SERVICES_CSERVICEMAPVIEW_H

#include "CComplexPt.h"
#include "CMapStatus.h"

class CServiceMapView {
public:
    virtual ~CServiceMapView() {}
    virtual CMapStatus GetMapStatus() = 0;
    // The view's bound in hundredths of map units.
    virtual tagMBR GetViewBound() = 0;
    virtual int LayersIsShow(int layerType) = 0;
    virtual void ShowLayers(int layerType, int show) = 0;
    // Marks the layer for reloading on the loader's next cycle.
    virtual void UpdataLayers(int layerType) = 0;
    virtual int SetFocus(int layerType, int index, int focus, int extra) = 0;
    // Command 102 takes the city code of the position's reverse geocoding in wParam.
    virtual int OnCommand(unsigned int command, unsigned int wParam, int32_t lParam) = 0;
};

#endif
