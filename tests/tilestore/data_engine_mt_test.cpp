// The data engine with the real HTTP client on the socket thread against the local map service
// serving the sample city: the one request a view makes and its exact URL, the 20480-byte ranges of a
// large answer, every fault of the service leaving a store whose records all decode, and the clean
// command and message 1100 of the Java caller's thread racing the loader and socket threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CVMem.h"
#include "CZVDEDataEngine.h"
#include "CZVDEDataMap.h"
#include "CZVDEQuery.h"
#include "CZVMDDataTMP.h"
#include "EnginePeer.h"
#include "TileFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// A full view of 1080 x 1920 pixels at a level, around a point of the city.
tagQuadrangle View(int level, int dx = 0, int dy = 0)
{
    int cx, cy;
    SampleCityCentre(cx, cy);
    int unit = 1 << (18 - level);
    return ViewQuad(cx + dx, cy + dy, 1080 * unit, 1920 * unit);
}

// Every id of the view has a record in the store, and each decodes or is the empty mark.
::testing::AssertionResult StoreConsistent(const CVArray<CZVDBID, CZVDBID&>& ids, bool all)
{
    CZVMDDataTMP& store = EngineEnv::Store();
    for (int i = 0; i < ids.GetSize(); ++i) {
        CVString key(CidOf(ids[i]).c_str());
        int n = 0;
        unsigned char* r = store.GetStore().AskForGridDataCache(key, n);
        if (!r) {
            if (all)
                return ::testing::AssertionFailure() << "no record for " << CidOf(ids[i]);
            continue;
        }
        bool whole = CZVMDDataTMP::IsWholeRecord(r, n);
        CVMem::Deallocate(r);
        if (!whole)
            return ::testing::AssertionFailure() << "broken record for " << CidOf(ids[i]);
        CZVDBEntiy* e = store.Query(&ids[i], 0);
        bool ok = e && (e->m_ulStateA || e->GetSize() > 0);
        VDelete(e);
        if (!ok && all)
            return ::testing::AssertionFailure() << "record of " << CidOf(ids[i]) << " does not decode";
    }
    return ::testing::AssertionSuccess();
}

void CleanStore()
{
    CZVDEQuery q;
    ASSERT_EQ(1, q.OnCommand(302, nullptr, nullptr));
    ServiceControl("/_tiles/reset");
    TileRequests();
}

TEST(DataEngineTest, AViewMakesOneRequestWithItsTilesNearestFirst)
{
    CleanStore();
    CZVDEQuery q;
    tagQuadrangle view = View(17);
    CVArray<CZVDBID, CZVDBID&> ids;
    ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 1));
    ASSERT_GT(ids.GetSize(), 0);
    ASSERT_TRUE(EngineEnv::WaitIdle());
    std::vector<ServiceLogEntry> log = TileRequests();
    ASSERT_EQ(1u, log.size());
    std::string keys, versions;
    for (int i = 0; i < ids.GetSize(); ++i) {
        keys += (i ? "," : "") + RidOf(ids[i]);
        versions += i ? ",0" : "0";
    }
    EXPECT_EQ("/vmap/high/?qt=vUnit&c=" + keys + "&v=" + versions + "&fv=1000" + EngineEnv::Suffix(), log[0].target);
    EXPECT_TRUE(StoreConsistent(ids, true));

    // The same view, and another level of the same rows, ask for nothing more.
    CVArray<CZVDBID, CZVDBID&> again;
    ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, again, 1));
    again.RemoveAll();
    ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 18, &view, again, 1));
    ASSERT_TRUE(EngineEnv::WaitIdle());
    EXPECT_EQ(0u, TileRequests().size());
    // The drawable tiles come from the store.
    CZVDBEntiySet* set = q.GetBacks(EZVDE_QUERY_MAP, ids.GetData(), ids.GetSize());
    ASSERT_NE(nullptr, set);
    EXPECT_GT(set->GetData().GetSize(), 0);
}

TEST(DataEngineTest, ALargeAnswerArrivesIn20480ByteRanges)
{
    CleanStore();
    ASSERT_TRUE(ServiceControl("/_tiles/config?raw=1"));
    CZVDEQuery q;
    tagQuadrangle view = View(16);
    CVArray<CZVDBID, CZVDBID&> ids;
    ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 16, &view, ids, 1));
    ASSERT_TRUE(EngineEnv::WaitIdle());
    std::vector<ServiceLogEntry> log = TileRequests();
    ASSERT_GE(log.size(), 2u);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[0].target, log[i].target);
        ASSERT_TRUE(log[i].headers.count("Range")) << i;
    }
    std::set<std::string> ranges;
    for (const ServiceLogEntry& e : log)
        ranges.insert(e.headers.at("Range"));
    EXPECT_TRUE(ranges.count("bytes=0-20479"));
    EXPECT_TRUE(ranges.count("bytes=20480-40959"));
    EXPECT_TRUE(StoreConsistent(ids, true));
    ServiceControl("/_tiles/reset");
}

TEST(DataEngineTest, EveryFaultLeavesAStoreThatDecodes)
{
    struct Case {
        const char* fault;
        bool complete;  // every tile arrives in the faulty round already
    } cases[] = {
        {"short=2", true},        {"count=500", false},        {"count=3", false},
        {"badmark=1", false},     {"badzip=1", false},         {"longraw=1", false},
        {"apply=cut:3000", false}, {"apply=status:500", false}, {"apply=norange:1", true},
        {"apply=badlen:-7", false},
    };
    for (const Case& k : cases) {
        CleanStore();
        ASSERT_TRUE(ServiceControl(std::string("/_tiles/fault?times=1&") + k.fault)) << k.fault;
        CZVDEQuery q;
        tagQuadrangle view = View(17, 4096, 0);
        CVArray<CZVDBID, CZVDBID&> ids;
        ASSERT_EQ(1, q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 1)) << k.fault;
        ASSERT_TRUE(EngineEnv::WaitIdle()) << k.fault;
        EXPECT_TRUE(StoreConsistent(ids, k.complete)) << k.fault;
        // Later views ask for what is missing until every tile is there.
        for (int round = 0; round < 4; ++round) {
            ids.RemoveAll();
            q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 1);
            ASSERT_TRUE(EngineEnv::WaitIdle()) << k.fault;
        }
        EXPECT_TRUE(StoreConsistent(ids, true)) << k.fault;
    }
    ServiceControl("/_tiles/reset");
}

TEST(DataEngineTest, CleanAndConnectionReadyRaceTheLoaderAndSocketThreads)
{
    CleanStore();
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        CZVDEQuery q;
        int round = 0;
        while (!stop) {
            tagQuadrangle view = View(16 + round % 3, (round % 5) * 2048, 0);
            CVArray<CZVDBID, CZVDBID&> ids, missing, fallback;
            if (q.GetIDSet(EZVDE_QUERY_MAP, (unsigned short)(16 + round % 3), &view, ids, 1)) {
                q.GetBacks(EZVDE_QUERY_MAP, ids.GetData(), ids.GetSize());
                missing.Copy(ids);
                q.GetIDTab(EZVDE_QUERY_MAP, (unsigned short)(16 + round % 3), &view, missing, fallback);
                q.GetLable(EZVDE_QUERY_MAP, (unsigned short)(16 + round % 3), &view, EZVDE_LABEL_ALL);
            }
            ++round;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    CZVDEQuery q;
    for (int i = 0; i < 60; ++i) {
        if (i % 3 == 0)
            EXPECT_EQ(1, q.OnCommand(302, nullptr, nullptr));
        else
            EngineEnv::Route(nullptr, nullptr, 1100, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    stop = true;
    loader.join();
    ASSERT_TRUE(EngineEnv::WaitIdle());
    CVArray<CZVDBID, CZVDBID&> ids;
    tagQuadrangle view = View(17);
    q.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 0);
    EXPECT_TRUE(StoreConsistent(ids, false));
}

}  // namespace
