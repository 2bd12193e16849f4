// New map data reaches the Java side: the answer to a view's request is stored and announced as
// engine message 65289 with wParam 11 through the engine window's MapcallBackProc (a real JVM with
// the stand-in Java classes), once per answer; the same view again sends and announces nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../vi/JvmHarness.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDEQuery.h"
#include "EnginePeer.h"
#include "TileFixture.h"
#include "VJavaCall.h"

namespace {

int32_t EngineProc(void*, unsigned int, unsigned int, uint32_t)
{
    return 0;
}

int NewDataMessages(const std::vector<jvmtest::Record>& records)
{
    int n = 0;
    for (const jvmtest::Record& r : records)
        if (r.method == "MapcallBackProc" && r.args.size() == 4 && r.args[0] == "1" && r.args[1] == "65289" &&
            r.args[2] == "11" && r.args[3] == "0")
            ++n;
    return n;
}

TEST(DataEngineJavaTest, StoredTilesAreAnnouncedOnceAndARepeatSendsNothing)
{
    ASSERT_NE(jvmtest::Vm(), nullptr);
    g_pJavaVM = jvmtest::Vm();
    g_jEngineObject = jvmtest::NewAppObject();
    ASSERT_NE(g_jEngineObject, nullptr);

    std::string error;
    ASSERT_TRUE(EngineEnv::Up(&error, true)) << error;
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, EngineProc, EngineProc, 0, nullptr), 1);
    GetGlobalMan()->m_pVWnd = &wnd;
    jvmtest::DrainRecords();
    TileRequests();

    int cx, cy;
    SampleCityCentre(cx, cy);
    tagQuadrangle view = ViewQuad(cx, cy, 2160, 3840);
    CZVDEQuery q;
    CVArray<CZVDBID, CZVDBID&> ids;
    ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 1));
    ASSERT_TRUE(EngineEnv::WaitIdle());
    EXPECT_EQ(1u, TileRequests().size());
    EXPECT_EQ(1, NewDataMessages(jvmtest::DrainRecords()));

    CVArray<CZVDBID, CZVDBID&> again;
    ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, again, 1));
    ASSERT_TRUE(EngineEnv::WaitIdle());
    EXPECT_EQ(0u, TileRequests().size());
    EXPECT_EQ(0, NewDataMessages(jvmtest::DrainRecords()));

    GetGlobalMan()->m_pVWnd = nullptr;
    EngineEnv::Down();
    EXPECT_EQ(jvmtest::TakeOutput().find("WARNING"), std::string::npos);
}

}  // namespace
