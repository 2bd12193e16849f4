// CITSRouteLayer: the planned route coloured by traffic (type 11).
#ifndef RENDER_CITSROUTELAYER_H
#define RENDER_CITSROUTELAYER_H

#include "CShellLayer.h"

class CITSRouteLayer : public CShellLayer, public CLayerDataCallBack<PFN_DATASETCALLBACK> {};

#endif
