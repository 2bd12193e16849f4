// tagQuadrangle: the visible area of a map view as four corner points in Mercator metres, in the
// order the map view computes them: (left, bottom), (left, top), (right, top), (right, bottom).
// A plain value shared by the renderer and the data engine's queries; no locks.
#ifndef MAPDATA_TAGQUADRANGLE_H
#define MAPDATA_TAGQUADRANGLE_H

#include "CVRect.h"

struct tagQuadrangle {
    CVPoint pt[4];
};

#endif
