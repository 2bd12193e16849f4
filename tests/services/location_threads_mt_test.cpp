// The loader thread's view of the location services: the own-position, popup and friend callbacks
// run on a second thread while the Java thread feeds fixes and compass readings and the sharing
// service's replies rebuild the friend markers (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "../net/NetPeer.h"
#include "CLSControl.h"
#include "CLocationControl.h"
#include "LogsPeer.h"
#include "SharePeer.h"

namespace {

const int g_installed = (logspeer::InstallEnvironment(), 0);

TEST(LocationThreads, CallbacksReadWhileFixesAndRepliesArrive)
{
    TempDir dir;
    logspeer::Device().m_strModulePath = CVString((dir.Path() + "/").c_str());
    logspeer::Device().m_strIMSI = "460001234567890";
    sharepeer::Attach();
    sharepeer::ResetShare();
    CLocationControl location;
    location.Init();
    location.SetLocationMode(4);
    location.EnableCompass(1);
    CLSControl sharing;
    ASSERT_EQ(sharing.Init(&location), 1);
    logspeer::Watch(sharing.GetEngine().GetHttpClient());

    std::atomic<bool> done(false), finished(false);
    std::atomic<int> cycles(0), seen(0);
    std::thread loader([&] {
        for (int i = 0; i < 2000000 && !done.load(); ++i) {
            CLocationParamArray own, popup, friends;
            uint32_t id = 0;
            CLocationControl::GetLocationInfoCallBack(own, id);
            CLocationControl::GetPopLocationInfoCallBack(popup, id);
            CLSControl::GetLSDataCallBack(friends, id);
            seen += friends.GetSize();
            ++cycles;
        }
        finished = true;
    });

    for (int i = 0; i < 20; ++i) {
        sharepeer::FeedFix(1000.0f + i, 2000.0f + 2 * i, (float)(i % 15), (float)(10 * i), 20.0f + i, 3);
        location.GetAppLocation().UpdateGPSData();
        location.SetCompassInfo(1, 5 * i, (uint32_t)i % 4);
        sharepeer::Push("{\"type\": 1, \"errno\": 0, \"fls\": [{\"id\": \"f" + std::to_string(i % 3) +
                        "\", \"st\": 1, \"lon\": " + std::to_string(100 + i) + ", \"lat\": 5}]}");
        sharing.MsgProc(8, 1093, 0);
        ASSERT_EQ(logspeer::Deliver(sharing, E_HTTP_REQ_LOCSHARE, sharing.GetEngine().GetRequestId()),
                  (unsigned)HTTP_NOTIFY_COMPLETE);
        sharing.GetLSData();
    }
    // Let the loader see the last state at least once before it stops.
    int before = cycles.load();
    while (!finished.load() && cycles.load() < before + 2)
        std::this_thread::yield();
    done = true;
    loader.join();
    EXPECT_GT(seen.load(), 0);
    tagLocationInfo last = location.GetLocationInfo();
    EXPECT_EQ(last.x, 1019.0);
    EXPECT_EQ(last.nRadius, 39);
    sharing.UnInit();
    location.SetLocationMode(1);
    sharepeer::Detach();
}

}  // namespace
