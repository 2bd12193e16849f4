// CExtensionLayer: an overlay layer whose elements a control supplies through a data callback
// (search results, routes, bus lines, favourites, the distance tool); created by CMapCore::AddLayer.
#ifndef RENDER_CEXTENSIONLAYER_H
#define RENDER_CEXTENSIONLAYER_H

#include "CShellLayer.h"

class CExtensionLayer : public CShellLayer, public CLayerDataCallBack<PFN_DATASETCALLBACK> {};

#endif
