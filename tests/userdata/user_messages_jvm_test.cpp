// The messages the user-data layer sends to the Java side, seen by the stand-in Java classes in a
// real JVM: UI message 520 after an installed "PlaceField.dat", and message 2000 after a history
// replay (found: to the UI and the engine with status 0; not found: to the UI with status 11).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CResultKeeper.h"
#include "CSysUserDataMan.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CodePageEnv.h"
#include "JvmHarness.h"
#include "NetPeer.h"
#include "RouteFixtures.h"
#include "UserFilesPeer.h"
#include "VJavaCall.h"

namespace {

// Runs configuration loading and history replays, then compares the whole ordered list of messages
// that reached Java, so an extra or missing one fails as well. Messages pass through the global
// record's window and the engine object, both set once for the suite. Each test drains old records
// first, acts, and reads the recorder, which empties it. After each test the JVM's captured output
// must hold no warning.
int32_t Ignore(void*, unsigned int, unsigned int, uint32_t) { return 0; }
// Registered as the Java side's native method, because a call from the looper to an unregistered
// one would throw. It drops the message.
jint JNICALL NoMsgMapProc(JNIEnv*, jclass, jint, jint, jint, jint) { return 0; }

// Accepts each result by returning 1 but stores no reference, so it doesn't prolong the result's
// life.
class Keeper : public CResultKeeper {
public:
    int KeepResult(EN_APP_RESULT_TYPE, const CAppDataRef&) override { return 1; }
};

// "method a b c" of every message call since the last drain.
std::vector<std::string> Messages()
{
    std::vector<std::string> out;
    for (const jvmtest::Record& r : jvmtest::DrainRecords()) {
        if (r.method != "callBackProc" && r.method != "MapcallBackProc")
            continue;
        // The method name stays in the line because it alone tells a UI call from an engine call
        // with the same numbers.
        std::string line = r.method;
        for (const std::string& a : r.args)
            line += " " + a;
        out.push_back(line);
    }
    return out;
}

class UserMessagesTest : public ::testing::Test {
protected:
    // CodePageEnv comes before the window is stored, since it creates the global record when none
    // exists.
    static void SetUpTestSuite()
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        engine = jvmtest::NewHostObject(&NoMsgMapProc);
        ASSERT_NE(engine, nullptr);
        g_pJavaVM = jvmtest::Vm();
        g_jEngineObject = engine;
        codes = new CodePageEnv;
        ASSERT_EQ(wnd.CreateVWindow(&wnd, Ignore, Ignore, 0, nullptr), 1);
        GetGlobalMan()->m_pVWnd = &wnd;
    }
    static void TearDownTestSuite()
    {
        // The record must drop its pointer to the window before CodePageEnv goes, which may take
        // the record with it. The null check covers a set-up that stopped before the record was
        // made.
        if (GetGlobalMan())
            GetGlobalMan()->m_pVWnd = nullptr;
        delete codes;
        codes = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(codes && codes->Loaded());
        jvmtest::DrainRecords();
        // Throws away earlier JVM output, so TearDown judges only what this test caused.
        jvmtest::TakeOutput();
    }
    void TearDown() override
    {
        std::string out = jvmtest::TakeOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    static jobject engine;
    static CVWnd wnd;
    static CodePageEnv* codes;
    TempDir dir;
};

jobject UserMessagesTest::engine;
CVWnd UserMessagesTest::wnd;
CodePageEnv* UserMessagesTest::codes;

TEST_F(UserMessagesTest, InstalledPlaceFieldsAreAnnounced)
{
    CSysUserDataMan man;
    man.Init(userfiles::Folder(dir.Path()));
    char bad[] = "not json";
    // The length leaves out the terminating zero: 8 for "not json". Text that can't be parsed
    // returns 0 and must send nothing.
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 92, bad, (int)sizeof bad - 1), 0);
    EXPECT_TRUE(Messages().empty());
    char fields[] = "{\"version\": 8}";
    EXPECT_EQ(CSysUserDataMan::ConfigLoader(&man, 92, fields, (int)sizeof fields - 1), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"callBackProc 520 0 0"});
}

TEST_F(UserMessagesTest, HistoryReplaysReportTheirOutcome)
{
    CSysUserDataMan man;
    CVString folder = userfiles::Folder(dir.Path());
    man.Init(folder);
    // Asserted before the keeper is registered, so that stopping here can't leave a pointer to a
    // dead local object behind.
    ASSERT_EQ(man.GetRoadPathHisMan().LoadRoadPathHisMan(folder), 1);
    std::string car = routefix::CarAnswer();
    CVString key;
    // Fills in key, under which the car route can be found again.
    man.GetRoadPathHisMan().GetCache().AddCache(CVString("car"), (const unsigned char*)car.data(), (int)car.size(), key);
    Keeper keeper;
    CResultKeeper::Register(&keeper);
    CNaviPathHis route;
    route.routeKind = CNaviPathHis::ROUTE_CAR;
    route.SetKey(key);
    EXPECT_EQ(route.OnSearch(), 1);
    route.routeKind = CNaviPathHis::ROUTE_FOOT;
    // A well-formed key with no entry behind it, so the search fails on the lookup.
    route.SetKey(CHisCacheEngine::MakeKey(CVString("never stored")));
    EXPECT_EQ(route.OnSearch(), 0);
    tagCPOIInfo place;
    place.kind = tagCPOIInfo::KIND_RGC;
    // This key does lead to a stored route, yet a place search with it must find nothing.
    place.SetKey(key);
    EXPECT_EQ(place.OnSearch(), 0);
    // The keeper is a local object and has to be unregistered before it goes out of scope.
    CResultKeeper::Unregister(&keeper);
    // A found route sends two messages, a failed search just one to the UI. The second number
    // differs by kind: 20 for car, 31 for foot, 44 for the place.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"callBackProc 2000 20 0", "MapcallBackProc 1 2000 20 0",
                                                    "callBackProc 2000 31 11", "callBackProc 2000 44 11"}));
}

}  // namespace
