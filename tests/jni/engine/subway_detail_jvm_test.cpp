// The extended detail of a subway station over the real application core: a detail request to the
// local map service for a station of two lines that the subway table lacks, then getNewBundle(11010205,
// 6, -1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../BridgeJava.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

class SubwayDetailTest : public EngineFixture {};

TEST_F(SubwayDetailTest, LinesOutsideTheTableGetShortNamesAndColoursByPosition)
{
    ASSERT_EQ(StartEngine(), 1);
    Pump(200);
    jobject b = NewBundle();
    PutInt(b, "act", 11010203);
    PutInt(b, "opt", 11010101);
    PutBytes(b, "uid", "s010");
    ASSERT_EQ(SendBundle(b), 1);
    E()->DeleteLocalRef(b);
    ASSERT_EQ(AwaitUi("2000/6/"), "2000/6/0");

    b = GetNewBundle(11010205, 6, -1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetInt(b, "ntype"), 1);
    // Header white; then 255 - k | k << 8 | k << 16 with k = 30 times the line's position.
    EXPECT_EQ(GetIntArray(b, "strkey1"), (std::vector<int>{16777215, 255, 225 | 30 << 8 | 30 << 16}));
    EXPECT_EQ(GetStringArray(b, "strkey2"), (std::vector<std::string>{"", "10", "机"}));
    EXPECT_EQ(GetStringArray(b, "strkey3"), (std::vector<std::string>{"行驶方向", "到巴沟", "到T3"}));
    EXPECT_EQ(GetStringArray(b, "strkey4"), (std::vector<std::string>{"首班车", "05:10", "06:00"}));
    EXPECT_EQ(GetStringArray(b, "strkey5"), (std::vector<std::string>{"末班车", "--:--", "22:30"}));
    EXPECT_EQ(GetStringArray(b, "strkey6"), (std::vector<std::string>{"A口"}));
    EXPECT_EQ(GetStringArray(b, "strkey7"), (std::vector<std::string>{"西北"}));
    E()->DeleteLocalRef(b);
    // The station's row: a stop of type 3 with its passing line.
    b = GetNewBundle(11010205, 6, 0);
    EXPECT_EQ(GetString(b, "strkey1"), "示例站");
    EXPECT_EQ(GetInt(b, "poitype"), 3);
    EXPECT_EQ(GetStringArray(b, "arypasslineuid"), (std::vector<std::string>{"l10"}));
    E()->DeleteLocalRef(b);

    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

}  // namespace
