// The location source's conversions that need no Java side: WGS-84 degrees to the map's Mercator
// point (with and without the offset transform) and the cell history text.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "../mapdata/StyleFixtures.h"
#include "CAppLocation.h"
#include "MapCoord.h"

namespace {

using stylefix::Narrow;

TEST(LocationSource, DegreesToMapPoints)
{
    CAppLocation source;
    // Without the offset: the second offset, then the projection.
    _VDPoint plain = source.Coordinate_encryptEx(116.404f, 39.915f, 0);
    _VDPoint ll = {(double)116.404f, (double)39.915f}, shifted = ll;
    zq_encrypt(ll, &shifted);
    _VDPoint expected = ll2mc(shifted);
    EXPECT_DOUBLE_EQ(plain.x, expected.x);
    EXPECT_DOUBLE_EQ(plain.y, expected.y);
    // With it: a point of the transform's validity box moves by less than a few hundred metres, and
    // to the same place on the first call as on every later one, whatever ran in between.
    _VDPoint offset = source.Coordinate_encryptEx(116.404f, 39.915f, 1);
    double moved = hypot(offset.x - plain.x, offset.y - plain.y);
    EXPECT_GT(moved, 1.0);
    EXPECT_LT(moved, 2000.0);
    for (int i = 0; i < 3; ++i) {
        source.Coordinate_encryptEx(116.5f + i, 39.0f, 1);
        _VDPoint again = source.Coordinate_encryptEx(116.404f, 39.915f, 1);
        EXPECT_DOUBLE_EQ(again.x, offset.x) << i;
        EXPECT_DOUBLE_EQ(again.y, offset.y) << i;
    }
    // Negative degrees reach the transform as 0 (rejected there), never as an undefined conversion.
    CAppLocation west;
    _VDPoint a = west.Coordinate_encryptEx(-73.98f, 40.75f, 1);
    _VDPoint b = west.Coordinate_encryptEx(-73.98f, 40.75f, 0);
    EXPECT_DOUBLE_EQ(a.x, b.x);
    EXPECT_DOUBLE_EQ(a.y, b.y);
    EXPECT_LT(a.x, 0);
}

TEST(LocationSource, CellHistory)
{
    CAppLocation source;
    struct Step {
        const char* text;
        const char* result;
    };
    const Step steps[] = {
        {"A", ""},                    // one text: nothing yet
        {"A", ""},
        {"B", "A|2;B|1;3"},
        {"B", "A|2;B|2;3"},
        {"C", "A|2;B|2;C|1;3"},
        {"D", "B|2;C|1;D|1;3"},       // the oldest goes
        {"", ""},                     // cleared
        {"E", ""},
    };
    for (const Step& s : steps) {
        source.CLTUpdate(CVString(s.text));
        EXPECT_EQ(Narrow(source.GetCellResult()), s.result) << s.text;
    }
}

}  // namespace
