// CTrafficLayer: the real-time traffic lines (type 3).
#ifndef RENDER_CTRAFFICLAYER_H
#define RENDER_CTRAFFICLAYER_H

#include "CShellLayer.h"

class CTrafficLayer : public CShellLayer {};

#endif
