// CUILayerControl: the UI overlays (place popups, shared-position popups, the compass). Only its
// frame is here: the map control it serves (its first field), the compass position, and the popup
// tap test, which takes no tap until the popups are built; the popup and compass data come with
// the overlay work.
//
// Java thread.
#ifndef APP_CUILAYERCONTROL_H
#define APP_CUILAYERCONTROL_H

#include "CVRect.h"

class CMapControl;

class CUILayerControl {
public:
    CUILayerControl() : m_pMapControl(nullptr), m_nCompassX(0), m_nCompassY(0) {}
    virtual ~CUILayerControl() {}

    CMapControl* m_pMapControl;

    void SetCompassPos(int x, int y)
    {
        m_nCompassX = x;
        m_nCompassY = y;
    }
    // 1 when a popup took the tap.
    int ClickPopupProc(CVPoint) { return 0; }
    int UnInit() { return 1; }

    int m_nCompassX;
    int m_nCompassY;
};

#endif
