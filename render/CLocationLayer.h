// CLocationLayer: the own position (type 7) or the positions friends share (type 8), as markers
// from a data callback kept in a double buffer of CLocationData.
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread; the buffers live under the data control's lock. Drawing and hit tests arrive with a later
// change; until then it draws nothing and answers no hit test.
#ifndef RENDER_CLOCATIONLAYER_H
#define RENDER_CLOCATIONLAYER_H

#include "CDataControl.h"
#include "CLocationData.h"
#include "CShellLayer.h"

class CLocationLayer : public CShellLayer, public CLayerDataCallBack<PFN_LOCATIONCALLBACK> {
public:
    CLocationLayer();

    // Releases both buffers.
    void ClearLayer() override;

    CGeoElement3D m_focus;  // the layer has no focus
    CLocationData m_data[2];
    CDataControl m_dataControl;
};

#endif
