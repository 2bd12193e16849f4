// Place and bus-line answers of the local map service through the shipped library: a long keyword
// answer is cut to one page of rows while "count" keeps the server's total, and a priced bus line
// gives its texts.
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
    for (const char* key : {"strkey3", "x", "y", "acc_flag"})
        EXPECT_EQ(GetIntArray(b, key).size(), 10u) << key;
    E()->DeleteLocalRef(b);

    jobject line = NewBundle();
    PutInt(line, "act", 11010203);
    PutInt(line, "opt", 11010105);
    PutBytes(line, "uid", "line150");
    ASSERT_EQ(SendBundle(line), 1);
    E()->DeleteLocalRef(line);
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

}  // namespace
