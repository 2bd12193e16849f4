// Without an event callback the client's notifications go out as engine messages through the engine
// window, which calls the Java side's MapcallBackProc on the socket thread: checked with a real JVM
// and the stand-in Java classes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../vi/JvmHarness.h"
#include "CHttpClient.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "CVWnd.h"
#include "HttpClientPeer.h"
#include "TestService.h"
#include "VJavaCall.h"

namespace {

// Ignores its arguments; it only fills the two procedure slots of CreateVWindow, since the test
// watches the Java side.
int32_t EngineProc(void*, unsigned int, unsigned int, uint32_t)
{
    return 0;
}

TEST(HttpClientMessageTest, NotificationsArriveAsEngineMessages)
{
    ASSERT_NE(jvmtest::Vm(), nullptr);
    g_pJavaVM = jvmtest::Vm();
    g_jEngineObject = jvmtest::NewAppObject();
    ASSERT_NE(g_jEngineObject, nullptr);

    SocketThreadEnv::Up(false);
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, EngineProc, 0, nullptr), 1);
    GetGlobalMan()->m_pVWnd = &wnd;
    testservice::TestService service;
    ASSERT_TRUE(service.Start());
    // Discards calls recorded during set-up, so the loop below collects only what follows.
    jvmtest::DrainRecords();

    {
        // The inner scope destroys the client while the window and the socket thread are still up.
        CHttpClient client;
        client.SetRequestType(E_HTTP_REQ_CONFIG);
        // Turns on progress notices, which the check for 1002 just before 1003 relies on.
        client.SetNeedReceicedMSG(1);
        client.Init(1, 20480, 0);
        uint32_t id = 4242;
        CVString url((service.BaseUrl() + "/gen/3000").c_str());
        ASSERT_EQ(client.RequestGet(url, id, 0), 1);
        std::vector<jvmtest::Record> calls;
        // Up to 500 rounds of 10 ms, about 5 s; a time-out also falls through to the checks below.
        for (int i = 0; i < 500; ++i) {
            // Draining empties the recorder, so matches from each round are gathered in calls.
            for (const jvmtest::Record& r : jvmtest::DrainRecords())
                if (r.method == "MapcallBackProc")
                    calls.push_back(r);
            if (!calls.empty() && calls.back().args.size() > 1 && calls.back().args[1] == "1003")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(calls.empty());
        for (const jvmtest::Record& r : calls) {
            ASSERT_EQ(r.args.size(), 4u);
            EXPECT_EQ(r.args[0], "1");   // engine message
            EXPECT_EQ(r.args[2], "9");   // the request type
            EXPECT_EQ(r.args[3], "4242");
        }
        // With a single call, size() - 2 would wrap round to a huge index.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.back().args[1], "1003");
        EXPECT_EQ(calls[calls.size() - 2].args[1], "1002");
        EXPECT_EQ(client.GetValidDataSize(), 3000);
    }
    // wnd is a local, so the global pointer must not outlive it.
    GetGlobalMan()->m_pVWnd = nullptr;
    SocketThreadEnv::Down();
    EXPECT_EQ(jvmtest::TakeOutput().find("WARNING"), std::string::npos);
}

}  // namespace
