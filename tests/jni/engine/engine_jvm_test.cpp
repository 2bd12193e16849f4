// libmapengine.so as the Java application loads it (System.load in a real JVM with -Xcheck:jni),
// over the real application core, with fresh folders and the local map service: the exports before
// a start, the start's messages in order, the start's connection message handed back by the looper
// and handled (the service is asked for the version list), a second start, the message exports,
// an empty popup result, shut-down, the exports after it with hostile Bundles, and a restart.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "../BridgeJava.h"
#include "EngineFixture.h"
#include "TestService.h"

namespace {

using namespace bridgejava;

const int kSomeActs[] = {17, 23, 1001, 220101, 11010203, 11020203, 14020100, 15010100, 16010400,
                         16010600, 20010101, 21010100, 15011216};

class EngineTest : public EngineFixture {
protected:
    static void ExpectInert(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(MsgMapProc(1, 8, 1000, 0), 0);
        EXPECT_EQ(MapProc(4102, 1, 2), 0);
        for (int act : kSomeActs) {
            jobject b = NewBundle();
            PutInt(b, "act", act);
            PutInt(b, "opt", 1403);
            PutThrowing(b, "key");
            PutThrowing(b, "name");
            EXPECT_EQ(SendBundle(b), 0) << act;
            E()->DeleteLocalRef(b);
        }
        for (int type : {8012, 11010203, 11020203, 10010600, 16010400, 11010204})
            EXPECT_EQ(GetNewBundle(type, 0, 0x41414141), nullptr) << type;
        EXPECT_EQ(StaticInt("IsPressedOnPopup", "(II)I", 1, 1), 0);
    }

};

std::vector<std::string> StartMessages(const std::vector<jvmtest::Record>& rec)
{
    std::vector<std::string> out;
    // The offline package manager's notices of its directory files (65289 with 7 or 9) come as its
    // start-up and the service's answers go, not in the start-up order checked here.
    for (const std::string& m : UiMessages(rec))
        if (m.compare(0, 3, "33/") == 0 ||
            (m.compare(0, 6, "65289/") == 0 && m.compare(0, 8, "65289/7/") != 0 && m.compare(0, 8, "65289/9/") != 0))
            out.push_back(m);
    return out;
}

TEST_F(EngineTest, StartMessagesShutDownAndRestart)
{
    ExpectInert("before the start");
    jobject bundle = NewBundle();
    EXPECT_EQ(CallInt(map, "initClass", "(Landroid/os/Bundle;I)I", bundle, 0), 1);
    E()->DeleteLocalRef(bundle);
    CallVoid(map, "RecDeviceDpi", "(III)V", 240, 240, 240);

    // The second round is a start after UI 6 over the kept global record.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first start" : "restart after UI 6");
        jvmtest::DrainRecords();
        ASSERT_EQ(CallInt(map, "InitMapEngine", "(II)I", 480, 800), 1);
        std::vector<jvmtest::Record> rec = jvmtest::DrainRecords();
        EXPECT_EQ(StartMessages(rec), (std::vector<std::string>{"33/0/0", "33/1/0", "65289/6/0"}));
        bool connect = false;
        for (const jvmtest::Record& r : rec)
            connect = connect || (r.method == "MapcallBackProc" && r.args == std::vector<std::string>{"1", "1100", "0", "0"});
        EXPECT_TRUE(connect);

        // A second start while running builds nothing and only says again that it runs.
        ASSERT_EQ(CallInt(map, "InitMapEngine", "(II)I", 480, 800), 1);
        EXPECT_EQ(StartMessages(jvmtest::DrainRecords()), (std::vector<std::string>{"33/1/0"}));

        // The looper hands 1100 back; handling it queues the version list, which the
        // configuration queue fetches from the service on its next tick.
        size_t before = VersionListAsks(), after = before;
        for (int i = 0; i < 240 && after == before; ++i) {
            Pump(250);
            after = VersionListAsks();
        }
        EXPECT_GT(after, before);

        EXPECT_EQ(MsgMapProc(1, 8, 999999, 0), 1);
        EXPECT_EQ(MsgMapProc(2, 4116, 1, 0), 1);
        EXPECT_EQ(MsgMapProc(7, 1, 2, 3), 1);
        EXPECT_EQ(MapProc(9, 0, 0), 0);
        jobject empty = GetNewBundle(8012, 2, 0);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(Size(empty), 0);
        E()->DeleteLocalRef(empty);
        for (int type : {11010203, 11020203, 10010600, 16010400})
            EXPECT_EQ(GetNewBundle(type, 0, 0x41414141), nullptr) << type;

        jvmtest::DrainRecords();
        EXPECT_EQ(MapProc(6, 0, 0), 0);
        std::vector<std::string> ui = UiMessages(jvmtest::DrainRecords());
        ASSERT_FALSE(ui.empty());
        EXPECT_EQ(ui.back(), "6/0/0");
        Pump(100);
        ExpectInert("after UI 6");
    }
}

// The offline actions over the real data engine: the directory that the start-up fetched from the
// service, a city added by its id, and the downloaded-city list it lands in.
TEST_F(EngineTest, OfflineDirectorySearchAndAddedCity)
{
    ASSERT_EQ(StartEngine(), 1);

    // The directory arrives from the service after the start; the province matches by its pinyin.
    jobject found = nullptr;
    for (int i = 0; i < 60; ++i) {
        found = ActBundle(16010300, 0);
        PutString(found, "city", u"yunjiang");
        EXPECT_EQ(SendBundle(found), 1);
        if (Size(found) > 3)
            break;
        E()->DeleteLocalRef(found);
        found = nullptr;
        Pump(250);
    }
    ASSERT_NE(found, nullptr) << "no directory from the service";
    EXPECT_EQ(GetIntArray(found, "type"), (std::vector<int>{1}));
    EXPECT_EQ(GetIntArray(found, "id"), (std::vector<int>{100}));
    jobject cities = GetBundle(found, "bundle0");
    ASSERT_NE(cities, nullptr);
    EXPECT_EQ(GetIntArray(cities, "id"), (std::vector<int>{131, 132}));
    EXPECT_EQ(GetStringArray(cities, "name")[0], "云湖市");
    E()->DeleteLocalRef(cities);
    E()->DeleteLocalRef(found);

    jobject list = ActBundle(16010400, 0);
    EXPECT_EQ(SendBundle(list), 1);
    EXPECT_EQ(GetInt(list, "count"), 0);
    E()->DeleteLocalRef(list);
    jobject add = ActBundle(16010600, 131);
    EXPECT_EQ(SendBundle(add), 1);
    E()->DeleteLocalRef(add);
    list = ActBundle(16010400, 0);
    EXPECT_EQ(SendBundle(list), 1);
    EXPECT_EQ(GetInt(list, "count"), 1);
    EXPECT_EQ(GetIntArray(list, "id"), (std::vector<int>{131}));
    EXPECT_EQ(GetStringArray(list, "pinyin"), (std::vector<std::string>{"yunhu"}));
    E()->DeleteLocalRef(list);

    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// The service actions and the results without a view, over the real services: the account
// cookie through the favourites, an unknown traffic event, the settings' switches, and a WGS-84
// point converted by the location source.
TEST_F(EngineTest, ServiceActionsAndStatusResults)
{
    ASSERT_EQ(StartEngine(), 1);

    jobject b = ActBundle(220101, 22010102);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetString(b, "zquss"), "");
    E()->DeleteLocalRef(b);
    b = ActBundle(220101, 22010101);
    PutString(b, "zquss", u"cookie-1");
    EXPECT_EQ(SendBundle(b), 1);
    E()->DeleteLocalRef(b);
    b = ActBundle(220101, 22010102);
    EXPECT_EQ(SendBundle(b), 1);
    EXPECT_EQ(GetString(b, "zquss"), "cookie-1");
    E()->DeleteLocalRef(b);

    b = ActBundle(21010100, 0);
    PutBytes(b, "uid", "16_nosuchevent");
    EXPECT_EQ(SendBundle(b), 0);
    EXPECT_EQ(Size(b), 4);  // act, opt, uid and "valid" only
    E()->DeleteLocalRef(b);

    b = GetNewBundle(8194, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetInt(b, "deltimespan"), 31536000);
    E()->DeleteLocalRef(b);
    b = GetNewBundle(65288, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Size(b), 7);
    EXPECT_EQ(GetInt(b, "itsopen"), 0);  // traffic is off on every start
    E()->DeleteLocalRef(b);
    b = GetNewBundle(11020211, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetInt(b, "exit") + GetInt(b, "cam") + GetInt(b, "poi"), 0);  // no route kept
    E()->DeleteLocalRef(b);

    // A place Java hands over is kept as result 33 and announced like an answer.
    jvmtest::DrainRecords();
    b = ActBundle(17, 0);
    PutInt(b, "x", 12001);
    PutInt(b, "y", 4000);
    PutString(b, "name", u"会面点");
    EXPECT_EQ(SendBundle(b), 0);
    E()->DeleteLocalRef(b);
    EXPECT_EQ(AwaitUi("2000/33/"), "2000/33/0");
    // No fix yet, no popup shown.
    EXPECT_EQ(StaticObject("GetGPSStatus", "()Landroid/os/Bundle;"), nullptr);
    EXPECT_EQ(StaticInt("IsPressedOnPopup", "(II)I", 240, 400), 0);

    jvmtest::DrainRecords();
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

}  // namespace
