// CTrafficEventLayer: the traffic events (type 6).
#ifndef RENDER_CTRAFFICEVENTLAYER_H
#define RENDER_CTRAFFICEVENTLAYER_H

#include "CShellLayer.h"

class CTrafficEventLayer : public CShellLayer {};

#endif
