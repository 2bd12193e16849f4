// Tile keys: the empty key, equality without the view level, the three same-request tests and the
// six texts.
#include <gtest/gtest.h>

#include <string>

#include "CVString.h"
#include "CZVDBID.h"
#include "CZVDCPhone.h"
#include "NarrowText.h"

namespace {

// Builds a map key with type 1, record type 4 and class 1. Version, traffic numbers, column and
// line keep their constructor values. Row and level are cut to 8 bits, and the view level is set
// equal to the request level.
CZVDBID MapKey(int row, int request, int set, int block, int parcel, int entity)
{
    CZVDBID k;
    k.m_ulType = 1;
    k.m_ucRecType = 4;
    k.m_cClass = 1;
    k.m_cRow = (int8_t)row;
    k.m_cReqLevel = (int8_t)request;
    k.m_cViewLevel = (int8_t)request;
    k.m_nBlockSet = set;
    k.m_nBlock = block;
    k.m_nParcel = parcel;
    k.m_nEntity = entity;
    k.m_rcBound.SetRect(0, 1024, 1024, 0);
    return k;
}

TEST(ScreenType, ZeroUntilSetThenKept)
{
    // Nothing in this program sets it before this test.
    EXPECT_EQ(CZVDCPhone::GetScreenType(), 0);
    EXPECT_EQ(CZVDCPhone::SetScreenType(1), 1);
    EXPECT_EQ(CZVDCPhone::GetScreenType(), 1);
    // The setting is static, so 0 is restored; otherwise the first expectation would fail when the
    // test is repeated in one process.
    CZVDCPhone::SetScreenType(0);
}

TEST(TileKey, EmptyKeyHasRowAndViewLevel255)
{
    CZVDBID k = MapKey(3, 11, 1, 2, 3, 4);
    k.Init();
    // The field is a signed byte, so the cast is needed to see -1 as 255.
    EXPECT_EQ((uint8_t)k.m_cRow, 255);
    EXPECT_EQ((uint8_t)k.m_cViewLevel, 255);
    EXPECT_EQ(k.m_ulVersion, 0u);
    EXPECT_EQ(k.m_cClass, 0);
    EXPECT_EQ(k.m_nEntity, 0);
    EXPECT_TRUE(k.m_rcBound.IsRectEmpty());
    // Equality skips the view level, which is why that field has its own check above.
    EXPECT_TRUE(k == CZVDBID());
}

TEST(TileKey, EqualityIgnoresOnlyTheViewLevel)
{
    CZVDBID a = MapKey(0, 17, 8256, 0, 0, 0);
    CZVDBID b = a;
    b.m_cViewLevel = 20;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    CZVDBID c = b;
    EXPECT_EQ(c.m_cViewLevel, 20);  // a copy keeps its own view level
    EXPECT_TRUE(a == a);

    // Every other field makes a difference.
    auto differs = [&](auto change) {
        // Each change is made to a fresh copy of a, so a difference can come only from the one
        // field changed.
        CZVDBID d = a;
        change(d);
        return a != d;
    };
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_ulVersion = 7; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_ulTrafficA = 1; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_ulTrafficB = 1; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_ulType = 16; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_ucRecType = 3; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_cRowLow = 16; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_cDataLevel = 18; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_cReqLevel = 16; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_nColumn = 1; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_nLine = 1; }));
    EXPECT_TRUE(differs([](CZVDBID& d) { d.m_rcBound.top = 2048; }));
}

// Map requests compare the class and the entity number but not column and line; satellite requests
// do the reverse; traffic requests add both traffic numbers to the satellite rule. Version and
// request level count in all three, row and view level in none.
TEST(TileKey, SameRequestTests)
{
    CZVDBID a = MapKey(0, 17, 8256, 1, 2, 3);
    // These values differ from those the cases write, so each change below is a real one.
    a.m_ulTrafficA = 5;
    a.m_ulTrafficB = 6;
    a.m_nColumn = 9;
    a.m_nLine = -4;
    EXPECT_TRUE(a.IsEMapRID(&a));
    EXPECT_TRUE(a.IsEDOMRID(&a));
    EXPECT_TRUE(a.IsEITSRID(&a));
    EXPECT_FALSE(a.IsEMapRID(nullptr));

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(CZVDBID&);
        int map, sat, traffic;
    } cases[] = {
        {"view level", [](CZVDBID& d) { d.m_cViewLevel = 3; }, 1, 1, 1},
        {"row", [](CZVDBID& d) { d.m_cRow = 5; }, 1, 1, 1},
        {"version", [](CZVDBID& d) { d.m_ulVersion = 2; }, 0, 0, 0},
        {"request level", [](CZVDBID& d) { d.m_cReqLevel = 18; }, 0, 0, 0},
        {"class", [](CZVDBID& d) { d.m_cClass = 2; }, 0, 1, 1},
        {"entity", [](CZVDBID& d) { d.m_nEntity = 4; }, 0, 1, 1},
        {"column", [](CZVDBID& d) { d.m_nColumn = 1; }, 1, 0, 0},
        {"line", [](CZVDBID& d) { d.m_nLine = 1; }, 1, 0, 0},
        {"traffic A", [](CZVDBID& d) { d.m_ulTrafficA = 1; }, 1, 1, 0},
        {"traffic B", [](CZVDBID& d) { d.m_ulTrafficB = 1; }, 1, 1, 0},
    };
    for (const Case& c : cases) {
        CZVDBID b = a;
        c.change(b);
        EXPECT_EQ(a.IsEMapRID(&b), c.map) << c.what;
        EXPECT_EQ(a.IsEDOMRID(&b), c.sat) << c.what;
        EXPECT_EQ(a.IsEITSRID(&b), c.traffic) << c.what;
    }
}

// The map texts are a leading 1, two digits for the row (CID) or the request level (RID), four for
// the block set and two each for block, parcel and entity. Row 7, set 12, block 3, parcel 5 gives
// 1 07 0012 03 05 00. Padding zeros go before a minus sign, so -3 becomes 00-3 and not -003 as
// printf would write it.
TEST(TileKey, Texts)
{
    CVString s;
    struct MapCase {
        int row, request, set, block, parcel, entity;
        const char* cid;
        const char* rid;
    } maps[] = {
        {0, 16, 0, 0, 0, 0, "1000000000000", "1160000000000"},
        {7, 7, 12, 3, 5, 0, "1070012030500", "1070012030500"},
        {0, 17, 8256, 0, 0, 0, "1008256000000", "1178256000000"},
        {1, 13, 123456, 63, 7, 0, "101123456630700", "113123456630700"},  // wider than its field
        {2, 12, -3, 0, 0, 0, "10200-3000000", "11200-3000000"},          // keeps its sign
    };
    for (const MapCase& c : maps) {
        CZVDBID k = MapKey(c.row, c.request, c.set, c.block, c.parcel, c.entity);
        ASSERT_EQ(k.GetMapCID(s), 1);
        EXPECT_EQ(Narrow(s), c.cid);
        ASSERT_EQ(k.GetMapRID(s), 1);
        EXPECT_EQ(Narrow(s), c.rid);
    }

    CZVDBID k;
    k.m_ulVersion = 20121;
    k.m_cReqLevel = 19;
    k.m_nColumn = -1;
    k.m_nLine = 42;
    k.m_ulTrafficA = 300;
    k.m_ulTrafficB = 77;
    // Old content shows that the text calls replace the string and do not append to it.
    s = "old text";
    EXPECT_EQ(k.GetVer(s), 1);
    EXPECT_EQ(Narrow(s), "20121");
    EXPECT_EQ(k.GetDOMCID(s), 1);
    EXPECT_EQ(Narrow(s), "19_-1_42");
    EXPECT_EQ(k.GetDOMRID(s), 1);
    EXPECT_EQ(Narrow(s), "-1_42");
    EXPECT_EQ(k.GetITSCID(s), 1);
    EXPECT_EQ(Narrow(s), "19_-1_42");
    EXPECT_EQ(k.GetITSRID(s), 1);
    // After column and line come the request level, then traffic B (77) and then traffic A (300);
    // B stands before A.
    EXPECT_EQ(Narrow(s), "-1_42_19,77,300");
}

}  // namespace
