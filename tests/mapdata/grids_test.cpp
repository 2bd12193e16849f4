// Level grids: the three queries over their tables, the nearest-first comparison and the counters.
#include <gtest/gtest.h>

#include <vector>

#include "CZVMTQSorter.h"
#include "ZVIDGrids.h"

namespace {

// Column 0 of a vector row is the level n whose cell side is 2^(26 - n). Dividing the world's 2^26
// units by columns 3, 5, 7 and 9 in turn must end at that side. With divisions 128, 8, 8 and 8 the
// product is 2^16, which leaves 1024 units, so column 0 must be 16.
TEST(LevelGrids, VectorRowsDivideTheWorldIntoTheirEntitySide)
{
    for (int r = 0; r < ZVMD_ROWS; ++r) {
        int64_t side = 1LL << 26;
        for (int c = 3; c <= 9; c += 2)
            side /= gZVMDLayer[r][c];
        EXPECT_EQ(side, 1LL << (26 - gZVMDLayer[r][0])) << "row " << r;
        EXPECT_EQ(gZVMDLayer[r][3], gZVMDLayer[r][4]);
    }
    // Satellite row r stands for level 19 - r, so the cell side doubles from row to row: 128 units
    // in row 0, 256 in row 1.
    for (int r = 0; r < ZVDD_ROWS; ++r)
        EXPECT_EQ(gZVDDLayer[r][3], 1 << (26 - (19 - r)));
    EXPECT_EQ(gZVIDLayer[4][3], 8192);
    EXPECT_EQ(gZVIDLayer[5][3], 16384);
    EXPECT_EQ(gZVIDLayer[10][0], 10);
}

// The second argument steps to coarser rows, and the request level is then not simply level minus
// step: 16 up 2 and 14 up 1 both end in row 2 with request level 12, while 16 up 1 gives row 1
// with 15. The view level stays the level asked for.
TEST(LevelGrids, VectorQueryCases)
{
    CZVDBIDArray keys;
    CVRect tile(0, 1024, 1024, 0);
    struct Case {
        unsigned short level, up;
        int result;
        int row, request;
    } cases[] = {
        {21, 0, 0, 0, 0}, {2, 0, 0, 0, 0},  {16, 3, 0, 0, 0}, {3, 1, 0, 0, 0},
        {20, 1, 0, 0, 0}, {17, 0, 1, 0, 17}, {16, 2, 1, 2, 12}, {16, 1, 1, 1, 15}, {14, 1, 1, 2, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CZVMDID_Query(c.level, &tile, keys, c.up), c.result) << c.level << " up " << c.up;
        if (!c.result)
            continue;
        // A fatal check, because the lines below index keys[0].
        ASSERT_GE(keys.GetSize(), 1);
        EXPECT_EQ(keys[0].m_cRow, c.row);
        EXPECT_EQ(keys[0].m_cReqLevel, c.request);
        EXPECT_EQ(keys[0].m_cViewLevel, c.level);
        EXPECT_EQ(keys[0].m_cRowLow, gZVMDLayer[c.row][0]);
        EXPECT_EQ(keys[0].m_cDataLevel, gZVMDLayer[c.row][2]);
    }

    ASSERT_EQ(CZVMDID_Query(17, &tile, keys, 0), 1);
    ASSERT_EQ(keys.GetSize(), 1);
    const CZVDBID& k = keys[0];
    // The world's origin lies 64 block sets from the west and south edges, and a row holds 128
    // sets, so the index is 64 * 128 + 64 = 8256. The tile sits in that set's south-west corner,
    // which makes the three inner indices 0.
    EXPECT_EQ(k.m_nBlockSet, 8256);
    EXPECT_EQ(k.m_nBlock, 0);
    EXPECT_EQ(k.m_nParcel, 0);
    EXPECT_EQ(k.m_nEntity, 0);
    EXPECT_EQ(k.m_ulType, 1u);
    EXPECT_EQ(k.m_ucRecType, 4);
    EXPECT_EQ(k.m_cClass, 1);
    EXPECT_TRUE(k.m_rcBound == CVRect(0, 1024, 1024, 0));

    // A null or empty rectangle and one that only touches the world's edge give nothing.
    EXPECT_EQ(CZVMDID_Query(17, nullptr, keys, 0), 0);
    // CVRect takes left, top, right, bottom, so this one has height 5 but no width.
    CVRect empty(5, 5, 5, 0);
    EXPECT_EQ(CZVMDID_Query(17, &empty, keys, 0), 0);
    CVRect touching(ZV_WORLD_HALF, 1024, ZV_WORLD_HALF + 1024, 0);
    EXPECT_EQ(CZVMDID_Query(17, &touching, keys, 0), 0);
    // The last successful query left one key here, so a size of 0 shows that refused queries do
    // not leave old keys for the caller to read.
    EXPECT_EQ(keys.GetSize(), 0);
}

TEST(LevelGrids, EveryVectorIndexIsRowMajorFromTheSouth)
{
    // One entity north-east of the origin at every nesting: dx = dy = one cell of each level.
    CZVDBIDArray keys;
    // Sides in map units: block set 524288, block 65536, parcel 8192, and 1024 for the entity.
    int64_t setSide = (1LL << 26) / 128, blockSide = setSide / 8, parcelSide = blockSide / 8;
    int32_t x = (int32_t)(-ZV_WORLD_HALF + 65 * setSide + blockSide + parcelSide + 1024);
    // y uses other multiples than x (64 sets, 2 blocks, 0 parcels, 3 entities against 65, 1, 1,
    // 1), so swapped axes would give other indices below.
    int32_t y = (int32_t)(-ZV_WORLD_HALF + 64 * setSide + 2 * blockSide + 3 * 1024);
    CVRect r(x, y + 1, x + 1, y);
    ASSERT_EQ(CZVMDID_Query(18, &r, keys, 0), 1);
    ASSERT_EQ(keys.GetSize(), 1);
    // Each index is row times cells per row plus column, with rows counted from the south: 8257,
    // then 17, 1 and 25.
    EXPECT_EQ(keys[0].m_nBlockSet, 64 * 128 + 65);
    EXPECT_EQ(keys[0].m_nBlock, 2 * 8 + 1);
    EXPECT_EQ(keys[0].m_nParcel, 0 * 8 + 1);
    EXPECT_EQ(keys[0].m_nEntity, 3 * 8 + 1);
}

// Cells are numbered from the origin, so those west or south of it have negative numbers: column
// -1 covers -128 to 0. The keys come row by row from the south, and west to east within a row.
TEST(LevelGrids, SatelliteOrderAndNegativeCells)
{
    CZVDBIDArray keys;
    CVRect r(-128, 128, 128, -128);
    ASSERT_EQ(CZVDDID_Query(19, &r, keys, 0), 1);
    ASSERT_EQ(keys.GetSize(), 4);
    const int expect[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(keys[i].m_nColumn, expect[i][0]);
        EXPECT_EQ(keys[i].m_nLine, expect[i][1]);
        EXPECT_EQ(keys[i].m_ulType, 256u);
        EXPECT_EQ(keys[i].m_nBlockSet, 0);
        EXPECT_EQ(keys[i].m_rcBound.left, expect[i][0] * 128);
        EXPECT_EQ(keys[i].m_rcBound.top, expect[i][1] * 128 + 128);
    }
    // For the traffic grid the step is plain subtraction here: level 12 up 2 asks for level 10 in
    // row 10. A step of 3 is refused.
    ASSERT_EQ(CZVIDID_Query(12, &r, keys, 2), 1);
    EXPECT_EQ(keys[0].m_ulType, 16u);
    EXPECT_EQ(keys[0].m_cRow, 10);
    EXPECT_EQ(keys[0].m_cReqLevel, 10);
    EXPECT_EQ(keys[0].m_cDataLevel, 18);
    EXPECT_EQ(CZVIDID_Query(12, &r, keys, 3), 0);
    EXPECT_EQ(CZVDDID_Query(20, &r, keys, 0), 0);
}

// The rectangle covers 121 cells, but the enumeration is cut short. Rows 0 to 8 give 99 keys, row
// 9 gives two (left 0 and 1024) and row 10 gives one. That is the result of an inner loop that
// stops once there are more than 100 keys while the outer loop goes on.
TEST(LevelGrids, ElevenByElevenTilesGive102Keys)
{
    CZVDBIDArray keys;
    CVRect r(0, 11 * 1024, 11 * 1024, 0);
    ASSERT_EQ(CZVMDID_Query(16, &r, keys, 0), 1);
    ASSERT_EQ(keys.GetSize(), 102);
    EXPECT_EQ(keys[99].m_rcBound.bottom, 9 * 1024);
    EXPECT_EQ(keys[100].m_rcBound.left, 1024);
    EXPECT_EQ(keys[101].m_rcBound.bottom, 10 * 1024);
    EXPECT_EQ(keys[101].m_rcBound.left, 0);

    // Sorted nearest first, the 100 kept keys are the nearest to the centre.
    CVPoint centre = ZVRectCentre(r);
    CZVMTQSorter::QSort(keys.GetData(), keys.GetSize(), sizeof(CZVDBID), &centre, CZVMTCallBack_Compare_ID);
    // Neighbours at equal distance compare as 0 and may stand in either order, so the check is for
    // not greater than 0.
    for (int i = 1; i < keys.GetSize(); ++i)
        EXPECT_LE(CZVMTCallBack_Compare_ID(&keys[i - 1], &keys[i], &centre), 0);
}

TEST(LevelGrids, EnumeratorTakesTheWorldItIsGiven)
{
    // An offline package's bound: 16384 units from (12566528, 3244032), two cells of each level.
    CVRect world(12566528, 3244032 + 16384, 12566528 + 16384, 3244032);
    const int32_t divisions[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    CZVDBIDArray keys;
    // The north-east quarter of this small world, 8192 units wide. Halving 16384 four times gives
    // 1024-unit cells, so the quarter holds 8 by 8 keys, all in block set 1 * 2 + 1 = 3.
    CVRect all(world.left + 8192, world.top, world.right, world.bottom + 8192);
    ASSERT_EQ(CZVMDID_GetID(16, &all, 0, 16, 18, 16, world, divisions, keys), 1);
    ASSERT_EQ(keys.GetSize(), 8 * 8);
    const CZVDBID& last = keys[63];
    EXPECT_EQ(keys[0].m_nBlockSet, 3);
    EXPECT_EQ(keys[0].m_nBlock, 0);
    EXPECT_EQ(last.m_nBlockSet, 3);
    EXPECT_EQ(last.m_nBlock, 3);
    EXPECT_EQ(last.m_nParcel, 3);
    EXPECT_EQ(last.m_nEntity, 3);
    EXPECT_EQ(last.m_rcBound.right, world.right);
    // One zero among the divisions must be refused, since the cell sides come from dividing by
    // them.
    const int32_t zero[8] = {2, 2, 0, 2, 2, 2, 2, 2};
    EXPECT_EQ(CZVMDID_GetID(16, &all, 0, 16, 18, 16, world, zero, keys), 0);
    EXPECT_EQ(CZVDDID_GetID(16, &all, 0, 16, 16, 16, world, 0, 1024, keys), 0);
}

TEST(LevelGrids, DistanceComparison)
{
    CZVDBID a, b;
    a.m_rcBound.SetRect(0, 1024, 1024, 0);       // centre (512, 512)
    b.m_rcBound.SetRect(1024, 1024, 2048, 0);    // centre (1536, 512)
    CVPoint centre(1024, 512);
    EXPECT_EQ(CZVMTCallBack_Compare_ID(&a, &b, &centre), 0);
    // From x = 1000 the centre of a is 488 units away and that of b 536, so a sorts first with -1,
    // and swapping the arguments gives 1. A null argument compares as equal.
    centre = CVPoint(1000, 0);
    EXPECT_EQ(CZVDTCallBack_Compare_ID(&a, &b, &centre), -1);
    EXPECT_EQ(CZVITCallBack_Compare_ID(&b, &a, &centre), 1);
    EXPECT_EQ(CZVMTCallBack_Compare_ID(&a, nullptr, &centre), 0);
    EXPECT_EQ(CZVMTCallBack_Compare_ID(&a, &b, nullptr), 0);
    // Arithmetic shifts: the centre of (-3 .. 0) is -2.
    EXPECT_EQ(ZVRectCentre(CVRect(-3, 0, 0, -3)).x, -2);
}

// Reading the statistics hands the counts over and resets them, so the second call reports zeros
// while the package flag is still 1. The exact values 3, 2 and 1 rely on the global counters being
// zero when the test starts.
TEST(LevelGrids, StatisticsClearTheCountersAndKeepTheFlag)
{
    g_bHasOffPackage = 1;
    g_ulOfflineReqNum += 3;
    g_ulOnlinesReqNum += 2;
    g_ulOnCacheReqNum += 1;
    int flag = 0;
    uint32_t off = 0, on = 0, store = 0;
    EXPECT_EQ(CZVMTStatistics_info_log(flag, off, on, store), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(off, 3u);
    EXPECT_EQ(on, 2u);
    EXPECT_EQ(store, 1u);
    EXPECT_EQ(CZVMTStatistics_info_log(flag, off, on, store), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(off + on + store, 0u);
    // The flag is global and outlasts the test, so it is put back for whatever runs next in the
    // same process.
    g_bHasOffPackage = 0;
}

}  // namespace
