// The vector map data set and the query handle over a store filled with the sample city's tiles:
// the ids of a view and their reuse, fallback tiles, drawable tiles compared with the generator's
// thinned dumps, labels merged across tiles, the object caches' eviction, and every refusal and
// route of the query handle and the engine.
#include <gtest/gtest.h>

#include <math.h>
#include <zlib.h>

#include <algorithm>

#include "../vi/CodePageEnv.h"
#include "CVMainGlobalMan.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CZVDEDataMap.h"
#include "CZVDEQuery.h"
#include "CZVMTClipper.h"
#include "EntityDump.h"
#include "MapgenPeer.h"
#include "VBytes.h"
#include "ZVIDGrids.h"

namespace {

std::string Text(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s.GetAt(i);
    return out;
}

std::string Cid(const CZVDBID& id)
{
    CVString s;
    id.GetMapCID(s);
    return Text(s);
}

class DataMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pages.Loaded());
        ASSERT_FALSE(CityDir().empty());
        std::string d = TempFolder("datamap");
        ASSERT_EQ(1, engine.Init(CVString((d + "/cfg/h/").c_str()), CVString((d + "/vmp/h/").c_str()),
                                 CVString((d + "/tmp/").c_str()), CVString(), CVSize(1080, 1920), 2, 10485760, 0, 0));
        GetGlobalMan()->m_pDataEngine = &engine;
        // city.json is UTF-8, which the engine's GBK JSON reader is not for: take the two numbers.
        std::vector<unsigned char> bytes = ReadFileVector(CityDir() + "/city.json");
        std::string doc(bytes.begin(), bytes.end());
        size_t at = doc.find("\"version\":");
        ASSERT_NE(std::string::npos, at);
        version = (uint32_t)strtoul(doc.c_str() + at + 10, nullptr, 10);
        at = doc.find("\"centre\":[");
        ASSERT_NE(std::string::npos, at);
        char* end = nullptr;
        cx = (int)strtol(doc.c_str() + at + 10, &end, 10);
        cy = (int)strtol(end + 1, nullptr, 10);
        engine.GetCfg()->m_version.m_rcdLocal.m_nData = (int32_t)version;
        for (const std::string& f : TileFiles(CityDir())) {
            std::string name = f.substr(f.rfind('/') + 1);
            Store(name.substr(0, name.size() - 4));
        }
    }
    void TearDown() override { GetGlobalMan()->m_pDataEngine = nullptr; }

    CZVMDDataTMP& Tmp() { return engine.GetMap()->GetDataset().GetTMP(); }
    void Store(const std::string& cid)
    {
        std::vector<unsigned char> e = ReadFileVector(CityDir() + "/tiles/" + cid + ".bin");
        uLongf n = compressBound(e.size());
        std::vector<unsigned char> r(16 + n);
        compress2(r.data() + 16, &n, e.data(), e.size(), 9);
        r.resize(16 + n);
        VPutLE32(r.data(), version);
        VPutLE32(r.data() + 4, 1000);
        VPutLE32(r.data() + 8, (uint32_t)e.size());
        VPutLE32(r.data() + 12, (uint32_t)n);
        Tmp().GetStore().AddToGridDataCache(CVString(cid.c_str()), r.data(), (int)r.size(), 1);
    }
    tagQuadrangle View(int level, int pixelsX = 1080, int pixelsY = 1920)
    {
        int unit = 1 << (18 - level);
        tagQuadrangle q;
        int w = pixelsX * unit / 2, h = pixelsY * unit / 2;
        q.pt[0] = {cx - w, cy - h};
        q.pt[1] = {cx - w, cy + h};
        q.pt[2] = {cx + w, cy + h};
        q.pt[3] = {cx + w, cy - h};
        return q;
    }

    CodePageEnv pages;
    CZVDEDataEngine engine;
    CZVDEQuery query;
    uint32_t version = 0;
    int cx = 0, cy = 0;
};

TEST_F(DataMapTest, IdsOfAViewNearestFirstReusedAndNotAskedWhenHeld)
{
    tagQuadrangle view = View(17);
    CVArray<CZVDBID, CZVDBID&> ids, again;
    ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 1));
    ASSERT_GT(ids.GetSize(), 4);
    CVPoint c(cx, cy);
    for (int i = 1; i < ids.GetSize(); ++i)
        EXPECT_LE(CZVMTCallBack_Compare_ID(&ids[i - 1], &ids[i], &c), 0) << i;
    EXPECT_EQ(0u, Tmp().GetRequestId());  // every tile is held: nothing is asked
    ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, 17, &view, again, 0));
    ASSERT_EQ(ids.GetSize(), again.GetSize());
    for (int i = 0; i < ids.GetSize(); ++i)
        EXPECT_TRUE(ids[i] == again[i]);
    // A non-empty array, a null or flat quadrangle and type -1 are refused.
    EXPECT_EQ(0, query.GetIDSet(EZVDE_QUERY_MAP, 17, &view, again, 0));
    EXPECT_EQ(ids.GetSize(), again.GetSize());
    CVArray<CZVDBID, CZVDBID&> none;
    tagQuadrangle flat = view;
    for (auto& p : flat.pt)
        p.x = cx;
    EXPECT_EQ(0, query.GetIDSet(EZVDE_QUERY_MAP, 17, &flat, none, 0));
    EXPECT_EQ(0, query.GetIDSet(EZVDE_QUERY_MAP, 17, nullptr, none, 0));
    EXPECT_EQ(0, query.GetIDSet(EZVDE_QUERY_NONE, 17, &view, none, 0));
    // Vector map with satellite: the satellite tiles first, then the vector tiles.
    CVArray<CZVDBID, CZVDBID&> both;
    ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAPDOM, 17, &view, both, 0));
    ASSERT_GT(both.GetSize(), ids.GetSize());
    EXPECT_EQ(both[0].m_ulType, (uint32_t)ZVDB_KIND_SATELLITE);
    EXPECT_TRUE(both[both.GetSize() - ids.GetSize()] == ids[0]);
    // A full screen at level 16 is cut to the 100 nearest tiles.
    tagQuadrangle wide = View(15, 1080, 1920);
    ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, 16, &wide, none, 0));
    EXPECT_EQ(100, none.GetSize());
    // Tiles the store lacks are asked for (the request fails without a network, which is fine).
    Tmp().GetStore().RemoveAtGridData(CVString(Cid(ids[0]).c_str()), 1);
    engine.GetMap()->GetDataset().GetCache().Release();
    tagQuadrangle moved = View(17);
    moved.pt[0].x -= 1;
    none.RemoveAll();
    ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, 17, &moved, none, 1));
    EXPECT_EQ(1u, Tmp().GetRequestId());
}

TEST_F(DataMapTest, RotatedViewsKeepExactlyTheTilesTheyTouch)
{
    for (int level : {16, 17, 18}) {
        for (int degrees : {0, 17, 30, 45, 60, 89}) {
            double a = degrees * 3.14159265358979 / 180, unit = 1 << (18 - level);
            double hw = 1080 * unit / 2, hh = 1920 * unit / 2;
            double c[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
            tagQuadrangle q;
            CVPoint poly[4];
            for (int i = 0; i < 4; ++i) {
                q.pt[i].x = cx + (int)lround(c[i][0] * cos(a) - c[i][1] * sin(a));
                q.pt[i].y = cy + (int)lround(c[i][0] * sin(a) + c[i][1] * cos(a));
                poly[i] = CVPoint(q.pt[i].x, q.pt[i].y);
            }
            CVRect bound;
            ASSERT_EQ(1, ZVQuadBound(&q, bound));
            CVArray<CZVDBID, CZVDBID&> all, ids;
            CZVMDID_Query((unsigned short)level, &bound, all, 0);
            std::vector<std::string> expected;
            for (int i = 0; i < all.GetSize(); ++i)
                if (CZVMTClipper::IsBoundIntersect(&all[i].m_rcBound, poly, 4))
                    expected.push_back(Cid(all[i]));
            ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, (unsigned short)level, &q, ids, 0));
            std::vector<std::string> got;
            for (int i = 0; i < ids.GetSize(); ++i)
                got.push_back(Cid(ids[i]));
            if (expected.size() <= 100) {
                std::sort(expected.begin(), expected.end());
                std::sort(got.begin(), got.end());
                EXPECT_EQ(expected, got) << level << " " << degrees;
            } else {
                EXPECT_EQ(100u, got.size());
            }
        }
    }
}

TEST_F(DataMapTest, DrawableTilesAreTheGeneratorsThinnedDumpsOfTheirBackgrounds)
{
    for (int level : {17, 14}) {
        SCOPED_TRACE(level);
        tagQuadrangle view = View(level, 400, 400);
        CVArray<CZVDBID, CZVDBID&> ids;
        ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, (unsigned short)level, &view, ids, 0));
        CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_MAP, ids.GetData(), ids.GetSize());
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(ids.GetSize(), set->GetData().GetSize());
        EXPECT_EQ(level, set->GetLevel());
        for (int i = 0; i < ids.GetSize(); ++i) {
            std::string file = CityDir() + "/tiles/" + Cid(ids[i]) + ".bin";
            JsonPtr theirs = ParseJson(Mapgen("read '" + file + "' --level " + std::to_string(level)));
            ASSERT_TRUE(theirs);
            // Only the background kinds (lines, surfaces, buildings, images) are drawable, in order.
            cJSON* layers = cJSON_GetObjectItem(theirs.get(), "layers");
            std::vector<const cJSON*> backs;
            for (const cJSON* l = layers ? layers->child : nullptr; l; l = l->next) {
                int kind = cJSON_GetObjectItem((cJSON*)l, "kind")->valueint;
                if (kind == 4 || kind == 7 || kind == 8 || kind == 9)
                    backs.push_back(l);
            }
            CZVDBEntiy* mine = set->GetData()[i];
            EXPECT_TRUE(mine->GetID() == ids[i]);
            JsonPtr dump = ParseJson(DumpEntity(*mine, 0));
            cJSON* ours = cJSON_GetObjectItem(dump.get(), "layers");
            ASSERT_EQ((int)backs.size(), cJSON_GetArraySize(ours)) << Cid(ids[i]);
            int k = 0;
            for (const cJSON* l = ours->child; l; l = l->next, ++k)
                EXPECT_EQ("", JsonDiff(l, backs[(size_t)k])) << Cid(ids[i]) << " layer " << k;
        }
        // Each tile has an entity of its own: the same query again gives the same thinned content.
        std::string first = DumpEntity(*set->GetData()[0], 0);
        set = query.GetBacks(EZVDE_QUERY_MAP, ids.GetData(), ids.GetSize());
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(first, DumpEntity(*set->GetData()[0], 0));
        // Roads over satellite images: an image layer first, then the lines.
        set = query.GetBacks(EZVDE_QUERY_MAPDOM, ids.GetData(), ids.GetSize());
        ASSERT_NE(nullptr, set);
        ASSERT_GT(set->GetData()[0]->GetSize(), 0);
        EXPECT_EQ(9, set->GetData()[0]->GetData()[0]->GetType());
    }
    CZVDBID one;
    EXPECT_EQ(nullptr, query.GetBacks(EZVDE_QUERY_MAP, nullptr, 1));
    EXPECT_EQ(nullptr, query.GetBacks(EZVDE_QUERY_MAP, &one, 0));
    EXPECT_EQ(nullptr, query.GetBacks(EZVDE_QUERY_NONE, &one, 1));
}

TEST_F(DataMapTest, LabelsOfAViewMergeRoadNamesAcrossTiles)
{
    tagQuadrangle view = View(17);
    CZVDBEntiySet* set = query.GetLable(EZVDE_QUERY_MAP, 17, &view, EZVDE_LABEL_ALL);
    ASSERT_NE(nullptr, set);
    int merged = 0, points = 0;
    for (int i = 0; i < set->GetData().GetSize(); ++i) {
        CZVDBEntiy* e = set->GetData()[i];
        for (int k = 0; k < e->GetSize(); ++k) {
            CZVDBGeoLayer* layer = e->GetData()[k];
            for (int s = 0; s < layer->GetSize(); ++s) {
                int n = layer->GetData()[s]->GetData().GetSize();
                (layer->GetType() == 6 ? merged : points) += layer->GetType() == 6 || layer->GetType() == 3 ? n : 0;
            }
        }
    }
    int cxmin = view.pt[0].x, cymin = view.pt[0].y, cxmax = view.pt[2].x, cymax = view.pt[2].y;
    char rect[96];
    snprintf(rect, sizeof rect, "%d,%d,%d,%d", cxmin, cymax, cxmax, cymin);
    JsonPtr theirs = ParseJson(Mapgen("labels --tiles '" + CityDir() + "' --level 17 --rect " + rect));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(cJSON_GetArraySize(theirs.get()), merged);
    EXPECT_GT(merged, 0);
    EXPECT_GT(points, 0);
    // Points only, names only; refusals.
    EXPECT_NE(nullptr, query.GetLable(EZVDE_QUERY_MAP, 17, &view, EZVDE_LABEL_POI));
    EXPECT_NE(nullptr, query.GetLable(EZVDE_QUERY_MAPDOM, 17, &view, EZVDE_LABEL_ARC));
    EXPECT_EQ(nullptr, query.GetLable(EZVDE_QUERY_MAP, 17, &view, (EZVDELabelType)256));
    EXPECT_EQ(nullptr, query.GetLable(EZVDE_QUERY_MAP, 17, &view, EZVDE_LABEL_NONE));
    EXPECT_EQ(nullptr, query.GetLable(EZVDE_QUERY_ITS, 17, &view, EZVDE_LABEL_POI));
    EXPECT_EQ(nullptr, query.GetLable(EZVDE_QUERY_MAP, 17, nullptr, EZVDE_LABEL_ALL));
}

TEST_F(DataMapTest, FallbackTilesComeFromTheCoarsestHeldRow)
{
    tagQuadrangle view = View(17);
    CVArray<CZVDBID, CZVDBID&> ids, fallback;
    ASSERT_EQ(1, query.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 0));
    // The rows 1 and 2 up hold tiles over the view: only the coarser row's come back, nearest first.
    ASSERT_EQ(1, query.GetIDTab(EZVDE_QUERY_MAP, 17, &view, ids, fallback));
    ASSERT_GT(fallback.GetSize(), 0);
    EXPECT_LE(fallback.GetSize(), 10);
    int row = fallback[0].m_cRow;
    for (int i = 0; i < fallback.GetSize(); ++i)
        EXPECT_EQ(row, fallback[i].m_cRow);
    CVArray<CZVDBID, CZVDBID&> up3;
    CVRect bound(view.pt[0].x, view.pt[1].y, view.pt[2].x, view.pt[0].y);
    CZVMDID_Query(17, &bound, up3, 3);
    EXPECT_EQ(up3.GetSize() > 0 ? up3[0].m_cRow : row, row);
    // Without held coarser tiles, or at level 20 (no coarser row within reach), there are none.
    CVArray<CZVDBID, CZVDBID&> empty;
    ASSERT_EQ(1, query.GetIDTab(EZVDE_QUERY_MAP, 17, &view, empty, fallback));
    EXPECT_EQ(0, fallback.GetSize());
    ASSERT_EQ(1, query.GetIDTab(EZVDE_QUERY_MAP, 20, &view, ids, fallback));
    EXPECT_EQ(0, fallback.GetSize());
    EXPECT_EQ(0, query.GetIDTab(EZVDE_QUERY_MAP, 17, nullptr, ids, fallback));
}

TEST_F(DataMapTest, CommandsRoutesAndTheEnginesRefusals)
{
    struct Case {
        int action;
        int expected;
    } cases[] = {{-1, -1}, {110, -1}, {303, -1}, {400, 0}, {405, -1}, {501, 1}, {502, -1}, {103, 1}, {109, 0},
                 {100, 0},  {210, 0},  {300, 0},  {302, 1}};
    for (const Case& k : cases)
        EXPECT_EQ(k.expected, query.OnCommand(k.action, nullptr, nullptr)) << k.action;
    int on = 1;
    EXPECT_EQ(1, query.OnCommand(300, &on, nullptr));
    EXPECT_EQ(0, query.OnCommand(301, nullptr, nullptr));  // cleaned above: nothing stored

    // Notifications reach the application core's procedure only when everything is there.
    static int calls;
    calls = 0;
    auto proc = [](CAppMan*, CVWnd*, unsigned int, unsigned int, uint32_t) -> int32_t {
        ++calls;
        return 7;
    };
    CVMainGlobalMan* g = GetGlobalMan();
    EXPECT_EQ(0, CZVDEDataEngine::MsgProc(EMSGTYPE_ENGINE, 1003, 14, 1));  // no application core
    char app = 0;
    g->m_pAppMan = (CAppMan*)&app;
    EXPECT_EQ(0, CZVDEDataEngine::MsgProc(EMSGTYPE_ENGINE, 1003, 14, 1));  // no procedure
    g->m_pfnNetMsgProc = proc;
    for (unsigned int code : {1000u, 1009u, 1100u, 1102u, 1120u})
        EXPECT_EQ(7, CZVDEDataEngine::MsgProc(EMSGTYPE_ENGINE, code, 14, 1)) << code;
    for (unsigned int code : {999u, 1010u, 1103u, 1119u})
        EXPECT_EQ(0, CZVDEDataEngine::MsgProc(EMSGTYPE_ENGINE, code, 14, 1)) << code;
    EXPECT_EQ(5, calls);
    // A failing Init keeps what is there; Release makes every query and command refuse.
    EXPECT_EQ(0, engine.Init(CVString("a/"), CVString("b/"), CVString("c/"), CVString(), CVSize(1080, 0), 2, 1, 1, 1));
    EXPECT_NE(nullptr, engine.GetMap());
    engine.Release();
    EXPECT_EQ(0, CZVDEDataEngine::MsgProc(EMSGTYPE_ENGINE, 1003, 14, 1));
    EXPECT_EQ(-1, query.OnCommand(301, nullptr, nullptr));
    tagQuadrangle view = View(17);
    CVArray<CZVDBID, CZVDBID&> ids;
    EXPECT_EQ(0, query.GetIDSet(EZVDE_QUERY_MAP, 17, &view, ids, 0));
    g->m_pfnNetMsgProc = nullptr;
    g->m_pAppMan = nullptr;
}

TEST(ObjectCacheTest, EvictionOfTheThreeKinds)
{
    auto key = [](int i, int row) {
        CZVDBID k;
        k.m_ucRecType = 4;
        k.m_cClass = 1;
        k.m_cRow = (int8_t)row;
        k.m_nEntity = i;
        return k;
    };
    auto has = [](auto& cache, const CZVDBID& k) {
        for (int i = 0; i < cache.GetCount(); ++i)
            if (cache.m_aElements[i].m_key == k)
                return true;
        return false;
    };
    // 17 elements over a capacity of 16: the 10 newest are detailed, 3 older ones have row 2.
    CZVMDCache map;
    map.Init(16);
    for (int i = 0; i < 17; ++i)
        map.Push(key(i, i == 1 || i == 3 || i == 5 ? 2 : 0), VNew<CZVDBEntiy>());
    EXPECT_EQ(nullptr, map.Requst(key(99, 0)));
    EXPECT_EQ(14, map.GetCount());
    for (int i : {1, 3, 5})
        EXPECT_FALSE(has(map, key(i, 2)));
    // Without coarse rows the oldest element goes, never the one found.
    CZVMDCache plain;
    plain.Init(2);
    CZVDBEntiy* first = VNew<CZVDBEntiy>();
    plain.Push(key(0, 0), first);
    plain.Push(key(1, 0), VNew<CZVDBEntiy>());
    plain.Push(key(2, 0), VNew<CZVDBEntiy>());
    EXPECT_EQ(first, plain.Query(key(0, 0)));
    EXPECT_EQ(2, plain.GetCount());
    EXPECT_FALSE(has(plain, key(1, 0)));
    // A second push of a key adds an element; the newer is found, and RemoveAt takes the newer.
    CZVDBEntiy* newer = VNew<CZVDBEntiy>();
    plain.Push(key(0, 0), newer);
    EXPECT_EQ(newer, plain.Query(key(0, 0)));
    EXPECT_EQ(1, plain.RemoveAt(key(0, 0)));
    EXPECT_EQ(first, plain.Query(key(0, 0)));
    EXPECT_EQ(0, plain.Push(key(5, 0), nullptr));
    // Traffic: a push over capacity drops the oldest other than the pushed one.
    CZVIDCache its;
    its.Init(2);
    for (int i = 0; i < 3; ++i)
        its.Push(key(i, 0), VNew<CZVDBEntiy>());
    EXPECT_EQ(2, its.GetCount());
    EXPECT_FALSE(has(its, key(0, 0)));
    // A cache without capacity takes nothing (the object stays the caller's).
    CZVMDCache closed;
    CZVDBEntiy* kept = VNew<CZVDBEntiy>();
    EXPECT_EQ(0, closed.Push(key(0, 0), kept));
    VDelete(kept);
}

}  // namespace
