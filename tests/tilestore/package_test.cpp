// The two tile package layouts read incrementally: records matched to the tiles asked by position,
// cut to the tiles asked and to 100, bodies complete only inside the bytes received, and the
// satellite header's body area and offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CZVBinaryPackage.h"
#include "VBytes.h"

namespace {

std::string W(int32_t v)
{
    unsigned char b[4];
    VPutLE32(b, (uint32_t)v);
    return std::string((const char*)b, 4);
}

std::vector<CZVDBID> Tiles(int n)
{
    std::vector<CZVDBID> t((size_t)n);
    for (int i = 0; i < n; ++i) {
        t[(size_t)i].m_cClass = 1;
        t[(size_t)i].m_nEntity = i;
        t[(size_t)i].m_nLine = i;
    }
    return t;
}

template <class P>
void Ask(P& p, std::vector<CZVDBID>& tiles)
{
    std::vector<CZVDBID*> ptrs;
    for (auto& t : tiles)
        ptrs.push_back(&t);
    p.SetRequest(ptrs.data(), (int)ptrs.size());
}

TEST(TilePackageTest, VectorRecordsArriveInOrderAndAreCutToTheTilesAsked)
{
    std::vector<CZVDBID> tiles = Tiles(3);
    CZVMDBinaryPackage p;
    Ask(p, tiles);
    std::string data = W(4) + W(5) + W(0) + W(-1) + W(0) + W(7) + W(0) + W(-2) + W(0) + "AAAAA" + "BBBBBBB";
    struct Step {
        size_t bytes;
        int complete;
    } steps[] = {{4, 0}, {36, 0}, {40, 0}, {41, 2}, {47, 2}, {48, 3}};
    for (const Step& s : steps) {
        p.Read(data.data(), (uint32_t)s.bytes);
        EXPECT_EQ(s.complete, p.m_nComplete) << s.bytes;
    }
    // Four announced, three asked: the fourth belongs to no tile.
    EXPECT_EQ(3, p.m_nRecords);
    EXPECT_TRUE(p.IsComplete());
    EXPECT_EQ(std::string("BBBBBBB"), std::string(p.m_pBodies[2], 7));
    EXPECT_EQ(1, p.IsHaveInvalidIdx());
    EXPECT_EQ(1, p.IsHaveLoadedData(&tiles[2]));
    CZVDBID other = tiles[0];
    other.m_nEntity = 77;
    EXPECT_EQ(0, p.IsHaveSendedData(&other));
    // A negative count is a damaged package.
    CZVMDBinaryPackage bad;
    Ask(bad, tiles);
    std::string neg = W(-3) + W(0);
    bad.Read(neg.data(), (uint32_t)neg.size());
    EXPECT_EQ(1, bad.m_bDamaged);
    EXPECT_EQ(0, bad.m_nComplete);
    // More than 100 tiles are never asked in one package.
    std::vector<CZVDBID> many = Tiles(120);
    CZVMDBinaryPackage big;
    Ask(big, many);
    EXPECT_EQ(100, big.m_nRequested);
}

TEST(TilePackageTest, SatelliteBodiesLieAtTheirOffsetsInTheBodyArea)
{
    std::vector<CZVDBID> tiles = Tiles(3);
    CZVDDBinaryPackage p;
    Ask(p, tiles);
    // Area at 32 (8 + 8 x 3): record 0 at offset 4 (4 bytes), record 1 none, record 2 at 0 (4 bytes).
    std::string data = W(32) + W(3) + W(4) + W(4) + W(-1) + W(-1) + W(0) + W(4) + "CCCC" + "DDDD";
    p.Read(data.data(), 36);
    EXPECT_EQ(0, p.m_nComplete);  // record 0 is not in yet
    p.Read(data.data(), (uint32_t)data.size());
    EXPECT_EQ(3, p.m_nComplete);
    EXPECT_EQ(std::string("DDDD"), std::string(p.m_pBodies[0], 4));
    EXPECT_EQ(nullptr, p.m_pBodies[1]);
    EXPECT_EQ(std::string("CCCC"), std::string(p.m_pBodies[2], 4));
    // A body area that starts inside the record table is damaged.
    CZVDDBinaryPackage bad;
    Ask(bad, tiles);
    std::string inside = W(16) + W(3) + std::string(40, '\0');
    bad.Read(inside.data(), (uint32_t)inside.size());
    EXPECT_EQ(1, bad.m_bDamaged);
}

}  // namespace
