// The application and navigation-module update checks in a real JVM: version answers and package
// parts from the local map service's update routes, with their faults; the callbacks are the
// calls the stand-in Java side records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CVMainGlobalMan.h"
#include "CVersionUpdate.h"
#include "CodePageEnv.h"
#include "JvmHarness.h"
#include "NetPeer.h"
#include "ServicePeer.h"
#include "VJavaCall.h"

namespace {

// Drives the update checkers against the local service and compares the messages they send into
// Java, each written as its arguments joined by spaces, such as "2004 501 0". The network client
// puts its notices in a queue through OnNotice, and Pump hands them to MsgProc on the test's own
// thread, so a checker handles them only while Pump runs. Each test sets the service's answer or
// fault first, then starts a check and pumps to its answer, and only then starts a download and
// pumps again. Reading the messages drains the recorder, so a message is seen once. The service
// and the code-page tables last for the whole suite, while SetUp resets the service, the settings
// and the version flags.
std::vector<std::string> Messages()
{
    std::vector<std::string> out;
    for (const jvmtest::Record& r : jvmtest::DrainRecords()) {
        if (r.method != "callBackProc")
            continue;
        std::string line;
        for (const std::string& a : r.args)
            line += (line.empty() ? "" : " ") + a;
        out.push_back(line);
    }
    return out;
}

class UpdateTest : public ::testing::Test {
protected:
    // The VM and the engine object are set before any checker exists, as the callbacks go through
    // them. CodePageEnv creates the global record if there is none, and SetUp later writes to that
    // record.
    static void SetUpTestSuite()
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        g_pJavaVM = jvmtest::Vm();
        g_jEngineObject = jvmtest::NewAppObject();
        ASSERT_NE(g_jEngineObject, nullptr);
        codes = new CodePageEnv;
        std::string error;
        ASSERT_TRUE(servicepeer::Start(&error, true, nullptr)) << error;
    }
    static void TearDownTestSuite()
    {
        servicepeer::Stop();
        delete codes;
    }
    // Clears what an earlier test may have left. Records and notices go after the service reset,
    // so that Pump starts with both queues empty and cannot end on an old message.
    void SetUp() override
    {
        ASSERT_TRUE(codes->Loaded());
        Get("/_update/reset");
        jvmtest::ClearSettings();
        // Points the application's folder at this test's own temporary directory; the path is
        // given with its closing slash.
        jvmtest::SetSetting("GetModuleFileName", (dir.Path() + "/").c_str());
        jvmtest::DrainRecords();
        servicepeer::ClearNotices();
        GetGlobalMan()->m_nNewVersionKnown = 0;
        GetGlobalMan()->m_nVersionParsed = 0;
    }
    static std::string Get(const std::string& path) { return servicepeer::Get(path); }
    // Hands the checker its notices until a message that ends what it does (a check answer, a
    // digest verdict, a failure); calls onMessage for each callback on the way.
    template <class F>
    std::vector<std::string> Pump(CVersionUpdate& up, F onMessage)
    {
        std::vector<std::string> seen;
        // The limit turns a lost notice into a test failure instead of an endless wait.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            for (const std::string& m : Messages()) {
                seen.push_back(m);
                onMessage(m);
                int msg = 0, w = 0, l = 0;
                sscanf(m.c_str(), "%d %d %d", &msg, &w, &l);
                // Progress messages don't end the loop: 502 and 515 leave 8 when divided by 13,
                // while 501 and 514 leave 7. A download therefore ends by its third number (255 or
                // 256) or by message 2000. The return drops whatever followed in the same drained
                // batch, so the last element is the message that ended the wait.
                if (msg == 2000 || w % 13 == 7 /* 501, 514 */ || l == 255 || l == 256)
                    return seen;
            }
            servicepeer::Notice n;
            if (servicepeer::NextNotice(n, 20))
                up.MsgProc(n.message, n.wParam, n.lParam);
        }
        ADD_FAILURE() << "no end";
        return seen;
    }
    std::vector<std::string> Pump(CVersionUpdate& up)
    {
        return Pump(up, [](const std::string&) {});
    }
    // Must run before the first request: it connects the client to the notice queue that Pump
    // reads, and without it Pump would get nothing to hand on.
    void Prepare(CVersionUpdate& up, int sockets = 1)
    {
        up.Client().Init(sockets, 20480, 1);
        up.Client().SetEventCallBack(servicepeer::OnNotice);
    }

    static CodePageEnv* codes;
    TempDir dir;
};

CodePageEnv* UpdateTest::codes;

// The expected results place the current version at 3.1: "3.1.0" equals it, "4." counts as 4.0 and
// is newer, and "3..1" counts as 3.0.1 and is older. The extension matters as much as the number,
// in either letter case, so 3.1.1 as a zip is not offered.
TEST_F(UpdateTest, NewerVersionsOnlyForApkPackages)
{
    struct Case {
        const char* version;
        const char* ext;
        bool newer;
    } cases[] = {
        {"3.1.1", "zorqa.APK", true}, {"3.1", "zorqa.apk", false},  {"3.1.0", "zorqa.apk", false},
        {"3.2", "zorqa.apk", true},    {"4", "zorqa.apk", true},     {"3.1.1", "zorqa.zip", false},
        {"3.1.1.00000000000", "zorqa.apk", false},  // 17 characters
        // Empty parts count as 0 (the piece cut from them has no text at all).
        {"3.", "zorqa.apk", false},    {"", "zorqa.apk", false},     {"3..1", "zorqa.apk", false},
        {"4.", "zorqa.apk", true},     {"3.1.", "zorqa.apk", false}, {".", "zorqa.apk", false},
    };
    for (const Case& c : cases) {
        Get(std::string("/_update/set?kind=app&version=") + c.version + "&ext=" + c.ext);
        // An earlier newer case leaves this at 1, which would spoil the check of the next case
        // that is not newer.
        GetGlobalMan()->m_nNewVersionKnown = 0;
        CVersionUpdate up;
        Prepare(up);
        ASSERT_EQ(up.NewVersionCheck(), 1);
        std::vector<std::string> got = Pump(up);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.newer ? "2004 501 160000" : "2004 501 0") << c.version << c.ext;
        EXPECT_EQ(up.IsNewVersion(), c.newer ? 1 : 0);
        EXPECT_EQ(GetGlobalMan()->m_nNewVersionKnown, c.newer ? 1 : 0);
        EXPECT_EQ(GetGlobalMan()->m_nVersionParsed, 1);
    }
}

// One download call fetches all four parts, and progress runs over the whole package: the finished
// parts plus the current part's percentage, divided by 4. A digest that differs from the file's,
// even just in letter case, ends in 256 instead of 255.
TEST_F(UpdateTest, FourPartsWithProgressAndDigest)
{
    struct Case {
        const char* md5;
        int verdict;
    } cases[] = {{"good", 255}, {"0123456789abcdef0123456789abcdef", 256}, {"upper", 256}};
    for (const Case& c : cases) {
        std::string md5 = c.md5;
        if (md5 == "upper") {
            std::string state = Get("/_update/state");
            // The 8 skips the searched text itself, so the 32 characters taken are the digest's.
            size_t at = state.find("\"app\": \"") + 8;
            md5 = state.substr(at, 32);
            for (char& ch : md5)
                ch = (char)toupper((unsigned char)ch);
        }
        Get("/_update/set?kind=app&md5=" + md5);
        // Holds part 3 back halfway so that its progress message is certain to be seen: (200 + 50)
        // / 4 gives 62. The callback below releases it on that message.
        Get("/_update/fault?kind=app&part=3&apply=pause:1");
        CVersionUpdate up;
        Prepare(up);
        ASSERT_EQ(up.NewVersionCheck(), 1);
        // Uses up the check's answer. If it were left, the next Pump would stop at 501 before the
        // download had begun.
        Pump(up);
        ASSERT_EQ(up.DownLoadVersionUpFile(), 1);
        int part = 1;
        std::vector<std::string> got = Pump(up, [&](const std::string& m) {
            int msg = 0, w = 0, l = 0;
            sscanf(m.c_str(), "%d %d %d", &msg, &w, &l);
            if (m == "2004 502 62")
                Get("/_update/release");
            // A multiple of 25 marks a finished part, so 50 moves the count on to part 3.
            if (l < 255 && l % 25 == 0 && l > 0) {
                part = l / 25 + 1;
            } else if (l < 255) {
                // Within a part, progress may reach at most 90 percent of it: 22 in part 1, 72 in
                // part 3.
                EXPECT_LE(l, (100 * (part - 1) + 90) / 4) << "before part " << part << " completes";
            }
        });
        auto has = [&](const std::string& m) { return std::find(got.begin(), got.end(), m) != got.end(); };
        EXPECT_TRUE(has("2004 502 25") && has("2004 502 50") && has("2004 502 75")) << c.md5;
        EXPECT_TRUE(has("2004 502 62")) << "half of part 3";
        EXPECT_EQ(got.back(), "2004 502 " + std::to_string(c.verdict)) << c.md5;
        EXPECT_EQ(up.DownLoadVersionUpFile(), 0) << "nothing after the last part";
        // Lets go of a pause that is still held if 62 never came, so it can't stall the next case.
        Get("/_update/release");
    }
}

// A failed part ends the download with message 2000, and the next call goes on to the digest
// verdict. The times values let the fault run out during the first call: the answer without a
// length has to be served three times, a bad status once.
TEST_F(UpdateTest, FailedPartsAreReportedAndAskedAgain)
{
    struct Case {
        int part;
        const char* fault;
        int times;
    } cases[] = {{2, "status:500", 1}, {4, "nolength:1", 3}, {1, "status:404", 1}};
    for (const Case& c : cases) {
        Get("/_update/reset");
        Get("/_update/fault?kind=app&part=" + std::to_string(c.part) + "&times=" + std::to_string(c.times) +
            "&apply=" + c.fault);
        CVersionUpdate up;
        Prepare(up);
        ASSERT_EQ(up.NewVersionCheck(), 1);
        Pump(up);
        ASSERT_EQ(up.DownLoadVersionUpFile(), 1);
        EXPECT_EQ(Pump(up).back(), "2000 502 2") << c.fault;
        ASSERT_EQ(up.DownLoadVersionUpFile(), 1) << "the failed part is asked again";
        EXPECT_EQ(Pump(up).back(), "2004 502 255") << c.fault;
    }
}

// The package address names another host, so the check itself fails with code 3, no new version is
// noted and a download can't start.
TEST_F(UpdateTest, AnswersOffTheServiceAreRefused)
{
    Get("/_update/set?kind=app&file=http://127.0.0.2:9/elsewhere/");
    CVersionUpdate up;
    Prepare(up);
    ASSERT_EQ(up.NewVersionCheck(), 1);
    EXPECT_EQ(Pump(up).back(), "2000 501 3");
    EXPECT_EQ(up.IsNewVersion(), 0);
    EXPECT_EQ(up.DownLoadVersionUpFile(), 0);
}

// The module's version comes from the host's settings, which SetUp has cleared, so the first
// checker refuses to start. The setting is made before the second one is constructed.
TEST_F(UpdateTest, NavigationModuleAgainstTheInstalledVersion)
{
    CNavVersionUpdate none;
    Prepare(none);
    EXPECT_EQ(none.NewVersionCheck(), 0) << "no installed version known";

    jvmtest::SetSetting("checkProgrameVersion", "1.9");
    CNavVersionUpdate up;
    Prepare(up);
    ASSERT_EQ(up.NewVersionCheck(), 1);
    EXPECT_EQ(Pump(up).back(), "2009 514 60000") << "force 2";
    Get("/_update/fault?kind=nav&part=1&apply=status:500");
    ASSERT_EQ(up.DownLoadVersionUpFile(), 1);
    EXPECT_EQ(Pump(up).back(), "2000 515 2");
    ASSERT_EQ(up.DownLoadVersionUpFile(), 1);
    EXPECT_EQ(Pump(up).back(), "2009 515 255");

    // The same checker is used again after its finished download; raising the installed version to
    // the offered one turns the answer from 2009 to 2007 with 0.
    up.SetInstalledVersion(CVString("2.0.0"));
    ASSERT_EQ(up.NewVersionCheck(), 1);
    EXPECT_EQ(Pump(up).back(), "2007 514 0") << "the same version is not newer";
}

}  // namespace
