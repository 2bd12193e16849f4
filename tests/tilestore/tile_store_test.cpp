// The online tile store with a scripted HTTP client: the answer bytes are handed in piece by piece as
// the socket thread would, so every parse path is reached exactly: split records, a short package and
// its resume, stale request ids, the one repeat, busy locks, empty and unchanged tiles, damaged
// records. The records are the sample city's tiles.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "../vi/CodePageEnv.h"
#include "CVMem.h"
#include "CZVDEDataCfg.h"
#include "CZVMDDataTMP.h"
#include "NetPeer.h"
#include "ServiceAddress.h"
#include "TileFixture.h"
#include "VBytes.h"
#include "ZVIDGrids.h"

namespace {

// The store with its HTTP exchange scripted by the test.
class ScriptedStore : public CZVMDDataTMP {
public:
    struct Sent {
        std::string url;
        uint32_t id;
    };
    std::vector<Sent> sent;
    std::vector<int> repeats;  // noRange of each repeat
    int posts = 0;
    int sendResult = 1;
    std::string pending;

    void Feed(const std::string& bytes) { pending += bytes; }

protected:
    int SendGet(CVString& url, uint32_t id) override
    {
        std::string u;
        for (int i = 0; i < url.GetLength(); ++i)
            u += (char)url.GetAt(i);
        sent.push_back({u, id});
        return sendResult;
    }
    int ReceivedSize() override { return (int)pending.size(); }
    int IsRequestRunning() override { return 1; }
    int ReceiveData(unsigned char* out, int n) override
    {
        int k = n < (int)pending.size() ? n : (int)pending.size();
        memcpy(out, pending.data(), (size_t)k);
        pending.erase(0, (size_t)k);
        return k;
    }
    void RepeatRequest(int noRange) override { repeats.push_back(noRange); }
    void PostNewData() override { ++posts; }
};

// Holds a lock on another thread until released.
class LockHolder {
public:
    explicit LockHolder(CVMutex& m) : m_(m), t_([this] {
        m_.Lock();
        held_ = true;
        while (!release_)
            std::this_thread::yield();
        m_.Unlock();
    })
    {
        while (!held_)
            std::this_thread::yield();
    }
    ~LockHolder() { Release(); }
    void Release()
    {
        release_ = true;
        if (t_.joinable())
            t_.join();
    }

private:
    CVMutex& m_;
    std::atomic<bool> held_{false}, release_{false};
    std::thread t_;
};

class TileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.Loaded());
        ASSERT_FALSE(SampleCityDir().empty());
        SetServiceAddress(SVC_VECTOR_MAP, CVString("http://127.0.0.1:8101"));
        std::string d = dir.Path();
        ASSERT_EQ(1, cfg.Init(CVString((d + "/cfg/").c_str()), CVString((d + "/vmp/").c_str()),
                              CVString((d + "/tmp/").c_str())));
        version = SampleCityVersion();
        cfg.m_version.m_rcdLocal.m_nData = (int32_t)version;
        buffer.Init(0x40000);
        cache.Init(16);
        ASSERT_EQ(1, store.Init(CVString((d + "/tmp/").c_str()), CVString((d + "/other/").c_str()), &cfg, &buffer,
                                &cache, 2, 2000, 10485760));
        // Sixteen tiles of the city's centre at level 17, nearest to the centre last (as GetIDSet
        // hands them to a request).
        int cx, cy;
        SampleCityCentre(cx, cy);
        CVRect r(cx - 2048, cy + 2048, cx + 2048, cy - 2048);
        ASSERT_EQ(1, CZVMDID_Query(17, &r, ids, 0));
        for (int i = 0; i < ids.GetSize(); ++i)
            if (!TileEntity(CidOf(ids[i])).empty())
                tiles.push_back(&ids[i]);
        ASSERT_GE(tiles.size(), 5u);
    }
    void TearDown() override { ResetServiceAddresses(); }

    std::string Record(int i, bool packed = true) { return TileRecord(TileEntity(CidOf(*tiles[i])), version, packed); }
    // The stored record of a tile, or "<none>".
    std::string Stored(const CZVDBID& id)
    {
        int n = 0;
        unsigned char* p = store.GetStore().AskForGridDataCache(CVString(CidOf(id).c_str()), n);
        if (!p)
            return "<none>";
        std::string s((const char*)p, (size_t)n);
        CVMem::Deallocate(p);
        return s;
    }
    // Requests tiles[first .. first + n) (listed farthest first, so the URL runs from the last back).
    uint32_t Ask(int first, int n)
    {
        std::vector<CZVDBID*> list(tiles.begin() + first, tiles.begin() + first + n);
        EXPECT_EQ(1, store.Request(list.data(), n));
        return store.sent.empty() ? 0 : store.sent.back().id;
    }
    void Put(const CZVDBID& id, const std::string& record)
    {
        CVString key(CidOf(id).c_str());
        store.GetStore().RemoveAtGridData(key, 1);
        store.GetStore().AddToGridDataCache(key, (const unsigned char*)record.data(), (int)record.size(), 1);
    }

    CodePageEnv env;
    TempDir dir;
    CZVDEDataCfg cfg;
    CZVDBBuffer buffer;
    CZVMDCache cache;
    ScriptedStore store;
    uint32_t version = 0;
    CVArray<CZVDBID, CZVDBID&> ids;
    std::vector<CZVDBID*> tiles;
};

TEST_F(TileStoreTest, RecordsSplitAcrossNotificationsEmptyAndUnchangedTiles)
{
    // An older record of tile 0 that the answer says is unchanged.
    std::string old = Record(0);
    VPutLE32((unsigned char*)&old[0], 3);
    Put(*tiles[0], old);
    uint32_t id = Ask(0, 4);
    ASSERT_EQ(1u, store.sent.size());
    // Asking again for tiles that are all outstanding sends nothing.
    std::vector<CZVDBID*> part(tiles.begin() + 1, tiles.begin() + 3);
    EXPECT_EQ(0, store.Request(part.data(), 2));
    EXPECT_EQ("http://127.0.0.1:8101/vmap/high/?qt=vUnit&c=" + RidOf(*tiles[3]) + "," + RidOf(*tiles[2]) + "," +
                  RidOf(*tiles[1]) + "," + RidOf(*tiles[0]) + "&v=0,0,0,0&fv=1000",
              store.sent[0].url);
    // Records in request order: tile 3 and 2 with bodies, tile 1 empty, tile 0 unchanged.
    std::string package = TilePackage({{0, Record(3)}, {0, Record(2, false)}, {-1, ""}, {-2, ""}});
    size_t cut = 4 + 4 * 8 + Record(3).size() + 10;  // inside the second body
    store.Feed(package.substr(0, cut));
    store.MsgProc(1002, 14, id);
    EXPECT_EQ(Record(3), Stored(*tiles[3]));
    EXPECT_EQ("<none>", Stored(*tiles[2]));
    EXPECT_EQ(1, store.posts);
    store.Feed(package.substr(cut));
    store.MsgProc(1003, 14, id);
    EXPECT_EQ(Record(2, false), Stored(*tiles[2]));
    EXPECT_EQ(std::string(1, '\0'), Stored(*tiles[1]));
    EXPECT_EQ(Record(0), Stored(*tiles[0]));  // re-stamped with the current version
    EXPECT_EQ(2, store.posts);
    EXPECT_EQ(1u, store.sent.size());

    // Decoding on demand: the empty tile, a presence query, a full decode of raw and packed records.
    CZVDBEntiy* e = store.Query(tiles[1], 0);
    ASSERT_NE(nullptr, e);
    EXPECT_NE(0u, e->m_ulStateA);
    VDelete(e);
    e = store.Query(tiles[3], 1);
    ASSERT_NE(nullptr, e);
    EXPECT_NE(0u, e->m_ulStateB);
    EXPECT_EQ(0, e->GetSize());
    VDelete(e);
    for (int i : {2, 3}) {
        e = store.Query(tiles[i], 0);
        ASSERT_NE(nullptr, e) << i;
        EXPECT_GT(e->GetSize(), 0) << i;
        VDelete(e);
    }
    // Once answered, the tiles are no longer outstanding.
    std::vector<CZVDBID*> same(tiles.begin(), tiles.begin() + 4);
    EXPECT_EQ(1, store.Request(same.data(), 4));
}

TEST_F(TileStoreTest, AShortPackageIsAskedOnAtOnceAndOldAnswersAreIgnored)
{
    ASSERT_GE(tiles.size(), 6u);
    uint32_t first = Ask(5, 1);
    uint32_t id = Ask(0, 5);  // replaces the first request
    ASSERT_GT(id, first);
    store.Feed(TilePackage({{0, Record(5)}}));
    store.MsgProc(1003, 14, first);
    EXPECT_EQ("<none>", Stored(*tiles[5]));
    EXPECT_EQ(TilePackage({{0, Record(5)}}).size(), store.pending.size());  // left in the client
    store.pending.clear();
    // 2 of 5 records: the last three are asked for at once, in their order, with a new id.
    store.Feed(TilePackage({{0, Record(4)}, {0, Record(3)}}));
    store.MsgProc(1003, 14, id);
    EXPECT_EQ(Record(4), Stored(*tiles[4]));
    EXPECT_EQ(Record(3), Stored(*tiles[3]));
    ASSERT_EQ(3u, store.sent.size());
    EXPECT_EQ(id + 1, store.sent[2].id);
    EXPECT_NE(std::string::npos, store.sent[2].url.find("c=" + RidOf(*tiles[2]) + "," + RidOf(*tiles[1]) + "," +
                                                        RidOf(*tiles[0]) + "&v=0,0,0&fv=1000"));
    // An answer of the replaced request now is old too.
    store.Feed(TilePackage({{0, Record(2)}, {0, Record(1)}, {0, Record(0)}}));
    store.MsgProc(1003, 14, id);
    EXPECT_EQ("<none>", Stored(*tiles[2]));
    store.MsgProc(1003, 14, id + 1);
    EXPECT_EQ(Record(2), Stored(*tiles[2]));
    EXPECT_EQ(Record(1), Stored(*tiles[1]));
    EXPECT_EQ(Record(0), Stored(*tiles[0]));
}

TEST_F(TileStoreTest, RepeatsOnceAndStartsTheAnswerAgain)
{
    uint32_t id = Ask(0, 2);
    std::string package = TilePackage({{0, Record(1)}, {0, Record(0)}});
    store.Feed(package.substr(0, 30));
    store.MsgProc(1002, 14, id);
    store.MsgProc(1008, 14, id);
    store.MsgProc(1008, 14, id);
    store.MsgProc(1100, 14, 0);
    ASSERT_EQ(std::vector<int>{1}, store.repeats);
    // The repeated answer comes from its first byte.
    store.Feed(package);
    store.MsgProc(1003, 14, id);
    EXPECT_EQ(Record(1), Stored(*tiles[1]));
    EXPECT_EQ(Record(0), Stored(*tiles[0]));
    // A new request may be repeated once again.
    Ask(2, 1);
    store.MsgProc(1120, 14, 0);
    store.MsgProc(1100, 14, 0);
    EXPECT_EQ((std::vector<int>{1, 0}), store.repeats);
}

TEST_F(TileStoreTest, BusyLocksLeaveTheAnswerOrDropTheRecord)
{
    uint32_t id = Ask(0, 2);
    store.Feed(TilePackage({{0, Record(1)}, {0, Record(0)}}));
    {
        LockHolder busy(store.GetRequestLock());
        store.MsgProc(1002, 14, id);
    }
    EXPECT_EQ("<none>", Stored(*tiles[1]));
    EXPECT_FALSE(store.pending.empty());
    {
        LockHolder busy(store.GetStoreLock());
        store.MsgProc(1003, 14, id);
    }
    EXPECT_TRUE(store.pending.empty());
    EXPECT_EQ("<none>", Stored(*tiles[1]));
    EXPECT_EQ("<none>", Stored(*tiles[0]));
    EXPECT_EQ(0, store.posts);
    // A later request asks for them again.
    store.Request(std::vector<CZVDBID*>(tiles.begin(), tiles.begin() + 2).data(), 2);
    EXPECT_EQ(2u, store.sent.size());
}

TEST_F(TileStoreTest, DamagedRecordsAndPackages)
{
    struct Case {
        const char* what;
        std::string body;
    };
    std::string good = Record(0);
    std::string badMark = good, pastBody = good, longRaw = good, packedNotShorter = good;
    VPutLE32((unsigned char*)&badMark[4], 7);
    VPutLE32((unsigned char*)&pastBody[12], (uint32_t)good.size());  // packed stream beyond the body
    VPutLE32((unsigned char*)&longRaw[8], 17 * 1024 * 1024);
    VPutLE32((unsigned char*)&packedNotShorter[12], VGetLE32((const unsigned char*)&good[8]));
    Case cases[] = {{"second word not 1000", badMark},
                    {"packed bytes past the body", pastBody},
                    {"raw length above 16 MiB", longRaw},
                    {"packed not below raw", packedNotShorter},
                    {"shorter than the header", good.substr(0, 12)}};
    for (const Case& k : cases) {
        store.posts = 0;
        uint32_t id = Ask(0, 2);
        // One good record with the damaged one: the good one is stored and announced.
        store.Feed(TilePackage({{0, Record(1)}, {0, k.body}}));
        store.MsgProc(1003, 14, id);
        EXPECT_EQ(Record(1), Stored(*tiles[1])) << k.what;
        EXPECT_EQ("<none>", Stored(*tiles[0])) << k.what;
        EXPECT_EQ(1, store.posts) << k.what;
        store.GetStore().RemoveAtGridData(CVString(CidOf(*tiles[1]).c_str()), 1);
    }
    // A package that announces more records than were asked for is cut to the tiles asked.
    uint32_t id = Ask(0, 2);
    store.Feed(TilePackage({{0, Record(1)}, {0, Record(0)}, {0, Record(2)}}, 3));
    store.MsgProc(1003, 14, id);
    EXPECT_EQ(Record(0), Stored(*tiles[0]));
    EXPECT_EQ("<none>", Stored(*tiles[2]));
    EXPECT_EQ(5u + 1u, store.sent.size());  // no resume
    // A negative count is no package.
    id = Ask(3, 1);
    store.Feed(TilePackage({{0, Record(3)}}, -5));
    store.MsgProc(1003, 14, id);
    EXPECT_EQ("<none>", Stored(*tiles[3]));

    // Records that reach the store damaged are refused when read, and deleted unless only their
    // packing is inconsistent (then they stay, as nothing was decoded).
    Put(*tiles[4], packedNotShorter);
    EXPECT_EQ(nullptr, store.Query(tiles[4], 0));
    EXPECT_EQ(packedNotShorter, Stored(*tiles[4]));
    std::string badZip = good;
    for (size_t i = 18; i < badZip.size(); ++i)
        badZip[i] ^= 0x5A;
    Put(*tiles[4], badZip);
    EXPECT_EQ(nullptr, store.Query(tiles[4], 0));
    EXPECT_EQ("<none>", Stored(*tiles[4]));
    Put(*tiles[4], longRaw);
    EXPECT_EQ(nullptr, store.Query(tiles[4], 0));
    EXPECT_EQ("<none>", Stored(*tiles[4]));
}

TEST_F(TileStoreTest, RandomlyDamagedAnswersInRandomPiecesStoreOnlyWholeRecords)
{
    std::mt19937 rng(11);
    std::string good = TilePackage({{0, Record(4)}, {-1, ""}, {0, Record(3)}, {-2, ""}, {0, Record(2, false)}});
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int flips = 1 + (int)(rng() % 6);
        for (int k = 0; k < flips; ++k) {
            size_t at = rng() % (rng() % 2 ? 48 : bytes.size());  // the table half of the time
            bytes[at] = (char)(rng() & 0xFF);
        }
        if (rng() % 4 == 0)
            bytes.resize(rng() % bytes.size());
        uint32_t id = Ask(0, 5);
        size_t at = 0;
        while (at < bytes.size()) {
            size_t n = 1 + rng() % 700;
            store.Feed(bytes.substr(at, n));
            at += n;
            store.MsgProc(at >= bytes.size() ? 1003 : 1002, 14, id);
        }
        for (int i = 0; i < 5; ++i) {
            std::string r = Stored(*tiles[i]);
            if (r != "<none>") {
                ASSERT_TRUE(CZVMDDataTMP::IsWholeRecord((const unsigned char*)r.data(), (int)r.size())) << round;
            }
            store.GetStore().RemoveAtGridData(CVString(CidOf(*tiles[i]).c_str()), 1);
        }
        store.pending.clear();
    }
}

TEST_F(TileStoreTest, StaleRecordsAndCommands)
{
    std::string stale = Record(0);
    VPutLE32((unsigned char*)&stale[0], version + 5);
    Put(*tiles[0], stale);
    CZVDBEntiy* e = store.Query(tiles[0], 0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0, e->GetSize());
    EXPECT_EQ(0u, e->m_ulStateA);
    EXPECT_EQ(0u, e->m_ulStateB);
    EXPECT_EQ(version + 5, e->m_id.m_ulVersion);
    VDelete(e);
    int off = 0;
    EXPECT_EQ(0, store.OnCommand(300, nullptr, nullptr));
    EXPECT_EQ(1, store.OnCommand(300, &off, nullptr));
    e = store.Query(tiles[0], 0);
    ASSERT_NE(nullptr, e);
    EXPECT_GT(e->GetSize(), 0);
    VDelete(e);
    EXPECT_EQ(0, store.OnCommand(303, nullptr, nullptr));

    // Size is the data file less block 0; clean empties the store and the other folder's files.
    int size = store.OnCommand(301, nullptr, nullptr);
    EXPECT_EQ(store.GetStore().GetGridSize() - 2048, size);
    EXPECT_GT(size, 0);
    mkdir((dir.Path() + "/other").c_str(), 0755);
    ASSERT_TRUE(WriteFile(dir.Path() + "/other/DTTempidx.tmp", "x"));
    ASSERT_TRUE(WriteFile(dir.Path() + "/other/DTTempdat.tmp", "x"));
    CZVDBEntiy* cached = VNew<CZVDBEntiy>();
    cache.Push(*tiles[0], cached);
    EXPECT_EQ(1, store.OnCommand(302, nullptr, nullptr));
    EXPECT_EQ(0, cache.GetCount());
    EXPECT_EQ("<none>", Stored(*tiles[0]));
    EXPECT_EQ(0, store.OnCommand(301, nullptr, nullptr));
    EXPECT_EQ(-1, access((dir.Path() + "/other/DTTempidx.tmp").c_str(), F_OK));
    EXPECT_EQ(-1, access((dir.Path() + "/other/DTTempdat.tmp").c_str(), F_OK));
    // A request the client refuses leaves nothing outstanding.
    store.sendResult = 0;
    std::vector<CZVDBID*> one(tiles.begin(), tiles.begin() + 1);
    EXPECT_EQ(0, store.Request(one.data(), 1));
    store.sendResult = 1;
    EXPECT_EQ(1, store.Request(one.data(), 1));
}

}  // namespace
