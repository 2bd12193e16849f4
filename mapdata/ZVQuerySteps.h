// Steps that the data sets' queries share. No state, no locks.
//  - ZVKeepViewTiles: of the tiles that a grid gives for a view's bounding rectangle, keep those that
//    meet the view's quadrangle, nearest to the rectangle's centre first, at most max of them;
//  - ZVKeepEntity: puts an entity of a one-entity cache into an answer set so that it outlives the
//    cache's next query: a copy while more tiles follow, a reference for the last one.
#ifndef MAPDATA_ZVQUERYSTEPS_H
#define MAPDATA_ZVQUERYSTEPS_H

#include "CVArray.h"
#include "CVRect.h"
#include "CZVDBEntiySet.h"
#include "CZVDBID.h"
#include "tagQuadrangle.h"

typedef int (*PFN_ZVCompareID)(const void* a, const void* b, const void* centre);

// The number of tiles kept (ids is cut to them).
int ZVKeepViewTiles(const tagQuadrangle* quad, const CVRect& bound, CVArray<CZVDBID, CZVDBID&>& ids,
                    PFN_ZVCompareID compare, int max);

// 1 when the set took the entity (or its copy).
int ZVKeepEntity(CZVDBEntiySet& set, CZVDBEntiy* entity, int more);

#endif
