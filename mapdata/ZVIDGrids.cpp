/*
 * Maps a view level and rectangle to tile keys for three grids, by a table lookup and one shared
 * walk. A query picks the row holding the level, steps towards coarser rows and passes that row's
 * numbers to its enumerator. The enumerator settles the tile size; Enumerate then clips, aligns
 * and visits the tiles, calling a lambda that writes the grid's own numbering into the key. The
 * bounds stored in the keys are what the distance comparison later measures. Apart from the usage
 * counters and the package flag, no state is kept.
 */
#include "ZVIDGrids.h"

// Each row cuts the world into 2^(smallest level) tiles a side, the product of its four "across"
// columns: levels 16 to 20 give 128 * 8 * 8 * 8 = 65536 tiles of 1024 units. Rows must run from
// finest to coarsest without gaps, because moving up adds to the row index and
// CZVMDID_GridFitsTiles takes its clamping limits from the first and last rows.
const int32_t gZVMDLayer[ZVMD_ROWS][11] = {
    {16, 20, 18, 128, 128, 8, 8, 8, 8, 8, 8},
    {13, 15, 15, 16, 16, 8, 8, 8, 8, 8, 8},
    {12, 12, 12, 8, 8, 8, 8, 8, 8, 8, 8},
    {11, 11, 11, 4, 4, 8, 8, 8, 8, 8, 8},
    {10, 10, 10, 2, 2, 8, 8, 8, 8, 8, 8},
    {9, 9, 9, 2, 2, 4, 4, 8, 8, 8, 8},
    {8, 8, 8, 2, 2, 2, 2, 8, 8, 8, 8},
    {7, 7, 7, 2, 2, 1, 1, 8, 8, 8, 8},
    {6, 6, 6, 2, 2, 1, 1, 4, 4, 8, 8},
    {5, 5, 5, 2, 2, 1, 1, 2, 2, 8, 8},
    {4, 4, 4, 2, 2, 1, 1, 1, 1, 8, 8},
    {3, 3, 3, 2, 2, 1, 1, 1, 1, 4, 4},
};

// A side of 2^(26 - level) units splits the 2^26 world into 2^level tiles: 128 units at level 19,
// 8388608 at level 3.
#define SAT_ROW(level) {level, level, level, 1 << (26 - level), 1 << (26 - level)}
const int32_t gZVDDLayer[ZVDD_ROWS][5] = {
    SAT_ROW(19), SAT_ROW(18), SAT_ROW(17), SAT_ROW(16), SAT_ROW(15), SAT_ROW(14),
    SAT_ROW(13), SAT_ROW(12), SAT_ROW(11), SAT_ROW(10), SAT_ROW(9),  SAT_ROW(8),
    SAT_ROW(7),  SAT_ROW(6),  SAT_ROW(5),  SAT_ROW(4),  SAT_ROW(3),
};
#undef SAT_ROW

// The data level is 18 in every row, so neighbouring rows may share a tile size and differ only in
// their levels; the side doubles from level 15 down.
const int32_t gZVIDLayer[ZVID_ROWS][5] = {
    {20, 20, 18, 8192, 8192},   {19, 19, 18, 8192, 8192},   {18, 18, 18, 8192, 8192},
    {17, 17, 18, 8192, 8192},   {16, 16, 18, 8192, 8192},   {15, 15, 18, 16384, 16384},
    {14, 14, 18, 16384, 16384}, {13, 13, 18, 16384, 16384}, {12, 12, 18, 16384, 16384},
    {11, 11, 18, 16384, 16384}, {10, 10, 18, 16384, 16384},
};

std::atomic<uint32_t> g_ulOfflineReqNum(0);
std::atomic<uint32_t> g_ulOnCacheReqNum(0);
std::atomic<uint32_t> g_ulOnlinesReqNum(0);
std::atomic<int> g_bHasOffPackage(0);

// The order is left, top, right, bottom, and y grows northwards, so top is the larger y.
CVRect ZVWorldRect() { return CVRect(-ZV_WORLD_HALF, ZV_WORLD_HALF, ZV_WORLD_HALF, -ZV_WORLD_HALF); }

namespace {

// Row of a table whose level range holds level; -1 when none.
template <size_t N, size_t C>
int FindRow(const int32_t (&table)[N][C], unsigned short level)
{
    for (size_t r = 0; r < N; ++r)
        if (table[r][0] <= level && table[r][1] >= level)
            return (int)r;
    return -1;
}

// The part every enumeration shares: refusal, the prepared key, clipping and alignment. Calls
// fill(key, x, y) for every tile south to north, west to east; x and y are the tile's left and
// bottom. Cells are computed in 64 bits so that a rectangle at the world's top edge cannot wrap.
// maxKeys above 0 ends the enumeration at that many keys.
template <class Fill>
int Enumerate(CVRect* rect, const CVRect& world, int64_t tileW, int64_t tileH, CZVDBID& key, CZVDBIDArray& keys,
              Fill fill, int maxKeys = 0)
{
    keys.SetSize(0, 16);
    if (!rect || rect->IsRectEmpty() || tileW <= 0 || tileH <= 0)
        return 0;
    if (rect->left > world.right || rect->right < world.left || rect->bottom > world.top || rect->top < world.bottom)
        return 0;
    int64_t x0 = rect->left > world.left ? rect->left : world.left;
    int64_t x1 = rect->right < world.right ? rect->right : world.right;
    int64_t y0 = rect->bottom > world.bottom ? rect->bottom : world.bottom;
    int64_t y1 = rect->top < world.top ? rect->top : world.top;
    // The offset from the world's edge is never negative after clipping, so the remainder rounds
    // down even for negative coordinates: with 1024-unit tiles, x0 = -100 has remainder 924 and
    // starts at -1024.
    int64_t xs = x0 - (x0 - world.left) % tileW;
    int64_t ys = y0 - (y0 - world.bottom) % tileH;
    for (int64_t y = ys; y < y1; y += tileH) {
        for (int64_t x = xs; x < x1; x += tileW) {
            fill(key, x, y);
            // The bound is the whole tile, not the part inside the rectangle, so distances do not
            // depend on how the view cuts it.
            key.m_rcBound.SetRect((int32_t)x, (int32_t)(y + tileH), (int32_t)(x + tileW), (int32_t)y);
            keys.Add(key);
            if (maxKeys > 0 && keys.GetSize() >= maxKeys)
                return 1;
            // This leaves the inner loop only. A view 40 tiles wide and 5 high gets 40 + 40 + 21
            // keys from its first three rows, then one from each of the last two: 103 in all.
            if (keys.GetSize() > 100)
                break;
        }
    }
    return keys.GetSize() > 0;
}

// Sets the fields that stay the same throughout one enumeration; the lambdas add only the tile's
// position. Rows and levels are narrowed to 8 signed bits, so they must stay below 128.
void PrepareKey(CZVDBID& key, uint32_t kind, int recType, unsigned short level, int row, int rowLow, int dataLevel,
                int requestLevel)
{
    key.m_ulType = kind;
    key.m_ucRecType = (uint8_t)recType;
    key.m_cClass = 1;
    key.m_cRow = (int8_t)row;
    key.m_cRowLow = (int8_t)rowLow;
    key.m_cDataLevel = (int8_t)dataLevel;
    key.m_cReqLevel = (int8_t)requestLevel;
    key.m_cViewLevel = (int8_t)level;
}

int SquareGetID(uint32_t kind, unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel,
                int requestLevel, const CVRect& world, int32_t tileW, int32_t tileH, CZVDBIDArray& keys)
{
    CZVDBID key;
    PrepareKey(key, kind, 0, level, row, rowLow, dataLevel, requestLevel);
    // Columns and lines are signed and count from the world's centre: 65536-unit tiles run from
    // -512 to 511. The division is exact because the world's edges are multiples of every table
    // tile size. Enumerate refuses a zero size before this can divide by it.
    return Enumerate(rect, world, tileW, tileH, key, keys, [&](CZVDBID& k, int64_t x, int64_t y) {
        k.m_nColumn = (int32_t)(x / tileW);
        k.m_nLine = (int32_t)(y / tileH);
    });
}

template <size_t N>
int SquareQuery(const int32_t (&table)[N][5], uint32_t kind, unsigned short level, CVRect* rect, CZVDBIDArray& keys,
                unsigned short up)
{
    if (!rect || rect->IsRectEmpty())
        return 0;
    int row = FindRow(table, level);
    if (row < 0)
        return 0;
    size_t j = (size_t)row + up;
    if (j >= N)
        return 0;
    // The view's own row is asked for at the view level itself, a coarser row at its largest
    // level: satellite level 12 with up = 2 lands on the level 10 row and requests 10.
    int request = up == 0 ? level : table[j][1];
    return SquareGetID(kind, level, rect, (int)j, table[j][0], table[j][2], request, ZVWorldRect(), table[j][3],
                       table[j][4], keys);
}

int CompareByDistance(const void* a, const void* b, const void* centre)
{
    if (!a || !b || !centre)
        return 0;
    const CVPoint& c = *(const CVPoint*)centre;
    // Differences are taken in 64 bits, since two 32-bit coordinates can lie further apart than 32
    // bits hold.
    auto distance = [&](const CZVDBID& k) {
        CVPoint m = ZVRectCentre(k.m_rcBound);
        int64_t dx = (int64_t)c.x - m.x;
        int64_t dy = (int64_t)c.y - m.y;
        return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    };
    int64_t da = distance(*(const CZVDBID*)a);
    int64_t db = distance(*(const CZVDBID*)b);
    return da < db ? -1 : (da > db ? 1 : 0);
}

}  // namespace

// Odd sizes round towards the left and bottom: edges -3 and 2 give -3 + (5 >> 1) = -1.
CVPoint ZVRectCentre(const CVRect& r)
{
    return CVPoint((int32_t)(r.left + (((int64_t)r.right - r.left) >> 1)),
                   (int32_t)(r.bottom + (((int64_t)r.top - r.bottom) >> 1)));
}

int CZVMDID_GetID(unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel, int requestLevel,
                  const CVRect& world, const int32_t d[8], CZVDBIDArray& keys, int maxKeys)
{
    // Emptied before the division checks, whose early returns never reach Enumerate.
    keys.SetSize(0, 16);
    for (int i = 0; i < 8; ++i)
        if (d[i] <= 0)
            return 0;
    int64_t ww = (int64_t)world.right - world.left;
    int64_t wh = (int64_t)world.top - world.bottom;
    // Each size is cut from the one before, so a positive entity size proves the larger ones
    // positive too, and the lambda's divisors cannot be zero. Levels 16 to 20 give 524288, 65536,
    // 8192 and 1024 units.
    int64_t setW = ww / d[0], setH = wh / d[1];
    int64_t blockW = setW / d[2], blockH = setH / d[3];
    int64_t parcelW = blockW / d[4], parcelH = blockH / d[5];
    int64_t entW = parcelW / d[6], entH = parcelH / d[7];
    if (entW <= 0 || entH <= 0)
        return 0;
    CZVDBID key;
    PrepareKey(key, ZVDB_KIND_MAP, 4, level, row, rowLow, dataLevel, requestLevel);
    int64_t left = world.left, bottom = world.bottom;
    return Enumerate(rect, world, entW, entH, key, keys, [&](CZVDBID& k, int64_t x, int64_t y) {
        // Offsets from the south-west corner keep all four numbers non-negative; each counts row
        // by row inside its parent cell. At levels 16 to 20 the tile at x = 9216, y = 1024 is
        // block set 64 * 128 + 64 = 8256, block 0, parcel 1 and entity 1 * 8 + 1 = 9.
        int64_t dx = x - left, dy = y - bottom;
        k.m_nBlockSet = (int32_t)((dy / setH) * d[0] + dx / setW);
        k.m_nBlock = (int32_t)(((dy % setH) / blockH) * d[2] + (dx % setW) / blockW);
        k.m_nParcel = (int32_t)(((dy % blockH) / parcelH) * d[4] + (dx % blockW) / parcelW);
        k.m_nEntity = (int32_t)(((dy % parcelH) / entH) * d[6] + (dx % parcelW) / entW);
    }, maxKeys);
}

int CZVMDID_GridFitsTiles(const CVRect& bound, int dataLevel, const int32_t d[8])
{
    for (int i = 0; i < 8; ++i)
        if (d[i] <= 0)
            return 0;
    // The engine's tile at that data level: the row holding it as a view level, clamped to the
    // table's finest and coarsest rows.
    unsigned short level = (unsigned short)(dataLevel < gZVMDLayer[ZVMD_ROWS - 1][0] ? gZVMDLayer[ZVMD_ROWS - 1][0]
                                            : dataLevel > gZVMDLayer[0][1]          ? gZVMDLayer[0][1]
                                                                                    : dataLevel);
    int row = FindRow(gZVMDLayer, level);
    if (row < 0)
        return 0;
    const int32_t* t = &gZVMDLayer[row][3];
    CVRect world = ZVWorldRect();
    int64_t tileW = ((int64_t)world.right - world.left) / ((int64_t)t[0] * t[2] * t[4] * t[6]);
    int64_t tileH = ((int64_t)world.top - world.bottom) / ((int64_t)t[1] * t[3] * t[5] * t[7]);
    if (tileW <= 0 || tileH <= 0)
        return 0;
    int64_t w = (int64_t)bound.right - bound.left, h = (int64_t)bound.top - bound.bottom;
    // Rounded up: a bound 10000 units wide at data level 18 spans (10000 + 1023) / 1024 = 10
    // tiles, so 10 entities across fit and 11 do not. An empty bound spans none and is refused, as
    // the divisions are at least 1.
    int64_t tilesAcross = (w + tileW - 1) / tileW, tilesDown = (h + tileH - 1) / tileH;
    int64_t across = (int64_t)d[0] * d[2] * d[4] * d[6], down = (int64_t)d[1] * d[3] * d[5] * d[7];
    return across <= tilesAcross && down <= tilesDown ? 1 : 0;
}

int CZVDDID_GetID(unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel, int requestLevel,
                  const CVRect& world, int32_t tileWidth, int32_t tileHeight, CZVDBIDArray& keys)
{
    return SquareGetID(ZVDB_KIND_SATELLITE, level, rect, row, rowLow, dataLevel, requestLevel, world, tileWidth,
                       tileHeight, keys);
}

int CZVIDID_GetID(unsigned short level, CVRect* rect, int row, int rowLow, int dataLevel, int requestLevel,
                  const CVRect& world, int32_t tileWidth, int32_t tileHeight, CZVDBIDArray& keys)
{
    return SquareGetID(ZVDB_KIND_TRAFFIC, level, rect, row, rowLow, dataLevel, requestLevel, world, tileWidth,
                       tileHeight, keys);
}

int CZVMDID_Query(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up)
{
    keys.SetSize(0, 16);
    if (!rect || rect->IsRectEmpty())
        return 0;
    int row = FindRow(gZVMDLayer, level);
    if (row < 0)
        return 0;
    int j = row + up;
    if (j >= ZVMD_ROWS)
        return 0;
    // Coarser data may stand in for a view at most 4 levels past its row's largest: with up = 1,
    // level 19 may use the row of 13 to 15, but level 20 may not.
    if (up > 0 && level > gZVMDLayer[j][1] + 4)
        return 0;
    int request = up == 0 ? level : gZVMDLayer[j][1];
    return CZVMDID_GetID(level, rect, j, gZVMDLayer[j][0], gZVMDLayer[j][2], request, ZVWorldRect(),
                         &gZVMDLayer[j][3], keys);
}

int CZVDDID_Query(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up)
{
    // SquareQuery can refuse before Enumerate empties the array, and old keys would then remain.
    keys.SetSize(0, 16);
    return SquareQuery(gZVDDLayer, ZVDB_KIND_SATELLITE, level, rect, keys, up);
}

int CZVIDID_Query(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up)
{
    keys.SetSize(0, 16);
    return SquareQuery(gZVIDLayer, ZVDB_KIND_TRAFFIC, level, rect, keys, up);
}

int CZVMTCallBack_Compare_ID(const void* a, const void* b, const void* centre) { return CompareByDistance(a, b, centre); }
int CZVDTCallBack_Compare_ID(const void* a, const void* b, const void* centre) { return CompareByDistance(a, b, centre); }
int CZVITCallBack_Compare_ID(const void* a, const void* b, const void* centre) { return CompareByDistance(a, b, centre); }

int CZVMTStatistics_info_log(int& hasOffPackage, uint32_t& offlineHits, uint32_t& onlineRequests, uint32_t& storeHits)
{
    // The flag is only read, as it describes a state and not a count. The counters are exchanged
    // one after another, so they are not a snapshot of a single instant; a later increment counts
    // towards the next call.
    hasOffPackage = g_bHasOffPackage.load(std::memory_order_relaxed);
    offlineHits = g_ulOfflineReqNum.exchange(0, std::memory_order_relaxed);
    onlineRequests = g_ulOnlinesReqNum.exchange(0, std::memory_order_relaxed);
    storeHits = g_ulOnCacheReqNum.exchange(0, std::memory_order_relaxed);
    return 1;
}
