// CCompassLayer: the compass shown while the map is turned or tilted (type 18); it decides its own
// visibility.
#ifndef RENDER_CCOMPASSLAYER_H
#define RENDER_CCOMPASSLAYER_H

#include "CShellLayer.h"

class CCompassLayer : public CShellLayer, public CLayerDataCallBack<PFN_COMPASSCALLBACK> {};

#endif
