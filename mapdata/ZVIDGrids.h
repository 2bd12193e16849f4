// The three tile grids (vector map, satellite, traffic): their level tables, the queries that turn a
// view level and rectangle into the keys of the tiles covering it, the nearest-first comparison of
// keys, and the request counters of the usage log.
//
// The enumerators (the *_GetID functions) take the world rectangle and its divisions as arguments and
// derive every cell size from them, so that the grid of the whole world (2^26 units a side, tiles
// aligned to its left and bottom edges) and the grid of an offline package's own bound share one
// code path.
//
// Threads: the tables are constant and the enumerators touch only the caller's array. The counters
// are relaxed atomics: incremented on the loader and socket threads, read and cleared on the Java
// caller's thread; an exchange clears them, so no increment is lost between the read and the clear.
#ifndef MAPDATA_ZVIDGRIDS_H
#define MAPDATA_ZVIDGRIDS_H

#include <stdint.h>

#include <atomic>

#include "CVArray.h"
#include "CVRect.h"
#include "CZVDBID.h"

typedef CVArray<CZVDBID, CZVDBID&> CZVDBIDArray;

// The world square: -2^25 .. 2^25 in x and y.
#define ZV_WORLD_HALF 33554432

enum { ZVMD_ROWS = 12, ZVDD_ROWS = 17, ZVID_ROWS = 11 };

// Vector map rows: smallest view level, largest, data level, block sets across and down, blocks
// across and down a block set, parcels across and down a block, entities across and down a parcel.
extern const int32_t gZVMDLayer[ZVMD_ROWS][11];
// Satellite and traffic rows: smallest level, largest, data level, tile width, tile height.
extern const int32_t gZVDDLayer[ZVDD_ROWS][5];
extern const int32_t gZVIDLayer[ZVID_ROWS][5];

// The world rectangle (left -2^25, top 2^25, right 2^25, bottom -2^25).
CVRect ZVWorldRect();

// Keys of the tiles of a view level over rect, moved up rows towards coarser data (0 for the view's
// own tiles). keys is emptied first; 1 when at least one key was produced.
int CZVMDID_Query(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up);
int CZVDDID_Query(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up);
int CZVIDID_Query(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up);

// Vector enumerator over world, divided as divisions[0..7] (columns 3 to 10 of a row). Each row of
// tiles stops once more than 100 keys exist; the next row still adds its first tile. maxKeys above 0
// ends the whole enumeration once that many keys exist: a package's own divisions may cut its bound
// into cells of one unit, and a caller that wants a single key must not walk millions of rows.
int CZVMDID_GetID(unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel, int requestLevel,
                  const CVRect& world, const int32_t divisions[8], CZVDBIDArray& keys, int maxKeys = 0);
// 1 when a grid of divisions[0..7] over bound has no more entities across, nor down, than the
// engine has tiles of dataLevel over that bound (rounded up). A finer grid cannot answer a lookup
// (one tile would span several entities) and only multiplies the keys a lookup walks.
int CZVMDID_GridFitsTiles(const CVRect& bound, int dataLevel, const int32_t divisions[8]);
// Satellite and traffic enumerators: square tiles of tileWidth x tileHeight aligned to world.
int CZVDDID_GetID(unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel, int requestLevel,
                  const CVRect& world, int32_t tileWidth, int32_t tileHeight, CZVDBIDArray& keys);
int CZVIDID_GetID(unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel, int requestLevel,
                  const CVRect& world, int32_t tileWidth, int32_t tileHeight, CZVDBIDArray& keys);

// Nearest-first comparison of two keys (a, b) to a CVPoint centre (the context): the Manhattan
// distance of each bound's centre; -1, 0 or 1; 0 when any pointer is null.
int CZVMTCallBack_Compare_ID(const void* a, const void* b, const void* centre);
int CZVDTCallBack_Compare_ID(const void* a, const void* b, const void* centre);
int CZVITCallBack_Compare_ID(const void* a, const void* b, const void* centre);

// The centre of a rectangle as the comparison computes it: left + ((right - left) >> 1), and so on.
CVPoint ZVRectCentre(const CVRect& r);

extern std::atomic<uint32_t> g_ulOfflineReqNum;   // tiles served from offline packages
extern std::atomic<uint32_t> g_ulOnCacheReqNum;   // tiles served from the temporary store
extern std::atomic<uint32_t> g_ulOnlinesReqNum;   // tiles received from the service
extern std::atomic<int> g_bHasOffPackage;         // a downloaded city package exists

// Copies the flag and the three counters (flag, offline, online, store) and clears the counters; 1.
int CZVMTStatistics_info_log(int& hasOffPackage, uint32_t& offlineHits, uint32_t& onlineRequests,
                             uint32_t& storeHits);

#endif
