// Place, bus-line and station answers of the local map service through the shipped library: a long
// keyword answer is cut to one page of rows while "count" keeps the server's total, a priced bus line
// gives its texts, and a subway station's extended detail (getNewBundle(11010205, 6, -1)) its lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../BridgeJava.h"
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

class SearchAnswersTest : public EngineFixture {};

TEST_F(SearchAnswersTest, LongAnswersArePagedAndBusLineTextsFormatted)
{
    ASSERT_EQ(StartEngine(), 1);
    Pump(200);
    int r = 0;
    E()->DeleteLocalRef(SendAct(11010203, 11010101, [](jobject b) {
        PutString(b, "key", u"连锁");
        PutInt(b, "reccount", 25);
    }, r));
    ASSERT_EQ(r, 1);
    ASSERT_EQ(AwaitUi("2000/11/"), "2000/11/0");
    jobject b = GetNewBundle(11010204, 11, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetInt(b, "count"), 25);
    std::vector<std::string> names = GetStringArray(b, "strkey1");
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "连锁1店");
    EXPECT_EQ(names[9], "连锁10店");
    std::vector<std::string> uids = GetStringArray(b, "strkey4"), addrs = GetStringArray(b, "strkey2");
    ASSERT_EQ(uids.size(), 10u);
    ASSERT_EQ(addrs.size(), 10u);
    EXPECT_EQ(uids[0] + " " + uids[9], "c001 c010");
    EXPECT_EQ(addrs[0] + " " + addrs[9], "连锁路1号 连锁路10号");
    // Only the first branch has extension texts: the second's elements stay null.
    for (auto [key, first] : std::vector<std::pair<const char*, std::string>>{
             {"placename", "cater"}, {"placerate", "4.5"}, {"price", "88"}, {"premium_flag", "1"},
             {"placeimage", "<null>"}}) {
        std::vector<std::string> ext = GetStringArray(b, key);
        ASSERT_EQ(ext.size(), 10u) << key;
        EXPECT_EQ(ext[0], first) << key;
        EXPECT_EQ(ext[1], "<null>") << key;
    }
    for (const char* key : {"strkey3", "x", "y", "acc_flag"})
        EXPECT_EQ(GetIntArray(b, key).size(), 10u) << key;
    E()->DeleteLocalRef(b);

    ASSERT_EQ(SendUid(11010105, "line150"), 1);
    ASSERT_EQ(AwaitUi("2000/18/"), "2000/18/0");
    b = GetNewBundle(11010204, 18, 0);
    ASSERT_NE(b, nullptr);
    std::vector<std::string> stations = GetStringArray(b, "strkey1");
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(stations[2], "3  湖畔站");
    EXPECT_EQ(GetStringArray(b, "strkey2"), (std::vector<std::string>{"06:00", "22:00", "1.50元", "是", "<null>"}));
    E()->DeleteLocalRef(b);

    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// A detail request for a station of two lines that the subway table lacks.
TEST_F(SearchAnswersTest, SubwayStationLinesOutsideTheTableGetShortNamesAndColoursByPosition)
{
    ASSERT_EQ(StartEngine(), 1);
    Pump(200);
    ASSERT_EQ(SendUid(11010101, "s010"), 1);
    ASSERT_EQ(AwaitUi("2000/6/"), "2000/6/0");

    jobject b = GetNewBundle(11010205, 6, -1);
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
