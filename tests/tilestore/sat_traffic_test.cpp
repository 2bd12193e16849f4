// Satellite images, real-time traffic and traffic events against the local map service: the data
// engine asks for them on the real socket thread, stores the answers and builds the entities the
// layers draw. Pixels are compared with djpeg's decoding of the same files; traffic styles with what
// the generator says a tile holds at the service's state step.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CommandOutput.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoMEventLable.h"
#include "CZVDEDataDOM.h"
#include "CZVDEDataEngine.h"
#include "CZVDEDataITS.h"
#include "CZVDEQuery.h"
#include "EnginePeer.h"
#include "LiveDataFixture.h"
#include "MapDataWords.h"
#include "TileFixture.h"
#include "cJSON.h"

namespace {

std::mutex g_postLock;
std::vector<unsigned int> g_posts;  // wParam of every 65289 posted to the engine window

void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t)
{
    if (type == EMSGTYPE_ENGINE && message == 65289) {
        std::lock_guard<std::mutex> hold(g_postLock);
        g_posts.push_back(wParam);
    }
}

int Posted(unsigned int wParam)
{
    std::lock_guard<std::mutex> hold(g_postLock);
    return (int)std::count(g_posts.begin(), g_posts.end(), wParam);
}

// djpeg's RGB rows of a JPEG file (the PPM body).
std::string Djpeg(const std::string& path)
{
    std::string out = CommandOutput("djpeg -pnm '" + path + "' 2>/dev/null");
    // "P6\n256 256\n255\n"
    size_t at = 0;
    for (int lines = 0; lines < 3 && at < out.size(); ++at)
        if (out[at] == '\n')
            ++lines;
    return out.substr(at);
}

std::string Pixels(const CZVDBEntiy* e)
{
    if (!e || e->GetSize() != 3 || e->GetData()[0]->GetType() != ZVDB_GEO_IMAGE || e->GetData()[1]->GetSize() != 0 ||
        e->GetData()[2]->GetSize() != 0 || e->GetData()[0]->GetSize() != 1)
        return "";
    const CZVDBGeoObjSet* s = e->GetData()[0]->GetData()[0];
    if (s->GetData().GetSize() != 1)
        return "";
    const CZVDBGeoImage* img = (const CZVDBGeoImage*)s->GetData()[0];
    uint32_t w = 0, h = 0, b = 0;
    const char* px = img->GetData(&w, &h, &b);
    if (!px || w != 256 || h != 256 || b != 24)
        return "";
    return std::string(px, img->GetLength());
}

std::string Cid(const CZVDBID& k, bool traffic = false)
{
    CVString s;
    if (traffic)
        k.GetITSCID(s);
    else
        k.GetDOMCID(s);
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

std::string Rid(const CZVDBID& k)
{
    CVString s;
    k.GetITSRID(s);
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

struct Json {
    cJSON* p;
    explicit Json(const std::string& text) : p(cJSON_Parse(text.c_str())) {}
    ~Json() { cJSON_Delete(p); }
};

std::string Control(const std::string& path)
{
    std::string body;
    int status = 0;
    EngineEnv::Service().Get(path, &body, &status);
    return status == 200 ? body : "";
}

std::vector<int> EntityStyles(const CZVDBEntiy* e)
{
    std::vector<int> out;
    for (int l = 0; e && l < e->GetSize(); ++l) {
        const CZVDBGeoLayer* layer = e->GetData()[l];
        for (int s = 0; s < layer->GetSize(); ++s)
            for (int k = 0; k < layer->GetData()[s]->GetData().GetSize(); ++k)
                if (layer->GetData()[s]->GetData()[k])
                    out.push_back((int)layer->GetData()[s]->GetStyle());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> ExpectedStyles(const CZVDBID& k, int step, int* shapeTag = nullptr)
{
    Json j(RunMapgen("its --city '" + SampleCityDir() + "' --rid '" + Rid(k) + "' --step " + std::to_string(step)));
    std::vector<int> out;
    cJSON* styles = j.p ? cJSON_GetObjectItem(j.p, "styles") : nullptr;
    for (int i = 0; styles && i < cJSON_GetArraySize(styles); ++i)
        out.push_back(cJSON_GetArrayItem(styles, i)->valueint);
    if (shapeTag && j.p)
        *shapeTag = cJSON_GetObjectItem(j.p, "shape_tag")->valueint;
    return out;
}

int RelayRequests()
{
    int n = 0;
    for (const ServiceLogEntry& e : ServiceLog(EngineEnv::Service()))
        n += e.query.count("qt") && e.query.at("qt") == "rg";
    return n;
}

class LiveData : public LiveDataFixture {
protected:
    static void SetUpTestSuite() { StartLive(Sink); }
    void SetUp() override
    {
        ASSERT_TRUE(up);
        ASSERT_TRUE(ServiceControl("/_sat/reset"));
        ASSERT_TRUE(ServiceControl("/_its/reset"));
        SampleCityCentre(cx, cy);
        ServiceLog(EngineEnv::Service());
    }
    CZVDEDataDOM* Dom() { return EngineEnv::Engine()->GetDOM(); }
    CZVDEDataITS* Its() { return EngineEnv::Engine()->GetITS(); }
    int cx = 0, cy = 0;
    CZVDEQuery query;
};


TEST_F(LiveData, SatelliteTilesComeThroughTheRelayAndDecodeAsDjpegDoes)
{
    tagQuadrangle view = ViewQuad(cx, cy, 8192, 8192);
    CVArray<CZVDBID, CZVDBID&> ids, asking;
    int before = Posted(31);
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_DOM, 13, &view, ids, 0), 1);
    ASSERT_EQ(ids.GetSize(), 4);
    // One of the four has no imagery at the service: it is stored as the default image.
    ASSERT_TRUE(ServiceControl("/_sat/config?noimagery=" + Cid(ids[3])));
    ASSERT_EQ(RelayRequests(), 0);
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_DOM, 13, &view, asking, 1), 1);
    ASSERT_TRUE(EngineEnv::WaitIdle(30000, &Dom()->GetDataset().GetTMP().GetHttpClient()));
    EXPECT_GE(RelayRequests(), 1);
    Json state(Control("/_sat/state"));
    ASSERT_TRUE(state.p);
    // One request, fetched as ranged blocks of 20480 bytes over the client's connections: the service
    // makes the whole answer for each block's GET, so it logs the request once a block.
    cJSON* asked = cJSON_GetObjectItem(state.p, "asked");
    ASSERT_GE(cJSON_GetArraySize(asked), 1);
    const int total = Dom()->GetDataset().GetTMP().GetHttpClient().GetResContentTotalSize();
    EXPECT_GT(total, 20480);
    EXPECT_EQ(cJSON_GetArraySize(asked), (total + 20479) / 20480);
    cJSON* first = cJSON_GetArrayItem(asked, 0);
    for (int i = 1; i < cJSON_GetArraySize(asked); ++i)
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetArrayItem(asked, i)), 4);
    ASSERT_EQ(cJSON_GetArraySize(first), 4);
    EXPECT_EQ(std::string(cJSON_GetArrayItem(first, 0)->valuestring), Cid(ids[0]));  // nearest first
    EXPECT_GE(Posted(31), before + 1);

    std::string defaultPixels;
    {
        CMapResMan* res = GetGlobalMan()->m_pMapResMan;
        CVString name("SatEmptyMap.jpeg");
        int n = res->GetResPackFile().GetFileLength(name);
        ASSERT_GT(n, 0);
        std::string jpeg((size_t)n, '\0');
        ASSERT_EQ(res->GetResPackFile().ReadFileContent(name, (unsigned char*)&jpeg[0], n), 1);
        std::string path = EngineEnv::Folder() + "/default.jpeg";
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(jpeg.data(), 1, jpeg.size(), f);
        fclose(f);
        defaultPixels = Djpeg(path);
        ASSERT_EQ(defaultPixels.size(), 256u * 256 * 3);
    }
    for (int i = 0; i < 4; ++i) {
        CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_DOM, &ids[i], 1);
        ASSERT_NE(set, nullptr) << i;
        ASSERT_EQ(set->GetData().GetSize(), 1);
        std::string want = i == 3 ? defaultPixels : Djpeg(SampleCityDir() + "/sat/" + Cid(ids[i]) + ".jpg");
        ASSERT_EQ(want.size(), 256u * 256 * 3);
        EXPECT_TRUE(Pixels(set->GetData()[0]) == want) << Cid(ids[i]);
    }
    // Three tiles in one call: the one-entity cache frees each entity when the next is decoded, and
    // the set still holds every one whole (the sanitizer build reads them).
    CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_DOM, ids.GetData(), 3);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetData().GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Pixels(set->GetData()[i]) == Djpeg(SampleCityDir() + "/sat/" + Cid(ids[i]) + ".jpg")) << i;

    // Everything is held: the same view asks for nothing more.
    CVArray<CZVDBID, CZVDBID&> again;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_DOM, 13, &view, again, 1), 1);
    EXPECT_EQ(RelayRequests(), 0);
    // Connection-ready notifications repeat the last request once; a new request allows one again.
    // (So far one request was asked; the service may have logged it once a connection it used.)
    Json prior(Control("/_sat/state"));
    int askedOnce = cJSON_GetArraySize(cJSON_GetObjectItem(prior.p, "asked"));
    Dom()->MsgProc(15, 1100, 15, 0);
    Dom()->MsgProc(15, 1100, 15, 0);
    ASSERT_TRUE(EngineEnv::WaitIdle(30000, &Dom()->GetDataset().GetTMP().GetHttpClient()));
    Json after(Control("/_sat/state"));
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(after.p, "asked")), 2 * askedOnce);
    EXPECT_GT(query.OnCommand(500, nullptr, nullptr), 0);
    EXPECT_EQ(query.OnCommand(501, nullptr, nullptr), 1);
    EXPECT_EQ(query.OnCommand(500, nullptr, nullptr), 0);
}

TEST_F(LiveData, AnAreaWithoutImageryShowsTheDefaultImageAndAsksNothing)
{
    // Far from every city of the directory.
    tagQuadrangle view = ViewQuad(-20000000, -12000000, 8192, 8192);
    CVArray<CZVDBID, CZVDBID&> ids;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_DOM, 13, &view, ids, 1), 1);
    ASSERT_GE(ids.GetSize(), 1);
    CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_DOM, &ids[0], 1);
    ASSERT_NE(set, nullptr);
    std::string px = Pixels(set->GetData()[0]);
    EXPECT_EQ(px.size(), 256u * 256 * 3);
    EXPECT_TRUE(EngineEnv::WaitIdle(5000, &Dom()->GetDataset().GetTMP().GetHttpClient()));
    EXPECT_EQ(RelayRequests(), 0);
    Json state(Control("/_sat/state"));
    EXPECT_EQ(cJSON_GetObjectItem(state.p, "answers")->valueint, 0);
}

TEST_F(LiveData, TrafficShapesFirstThenStateRefreshesAfterTheInterval)
{
    g_bItsSwitchToShow = 1;
    tagQuadrangle view = ViewQuad(cx, cy, 16384, 16384);
    CVArray<CZVDBID, CZVDBID&> ids;
    int before = Posted(21);
    EXPECT_EQ(query.GetIDSet(EZVDE_QUERY_ITS, 16, &view, ids, 1), 1);
    EXPECT_EQ(ids.GetSize(), 0);  // nothing stored yet: all asked, none shown
    ASSERT_TRUE(EngineEnv::WaitIdle(30000, &Its()->GetDataset().GetHttpClient()));
    EXPECT_GE(Posted(21), before + 1);
    // The statistics suffix goes with the first request after the layer was shown, once.
    std::vector<ServiceLogEntry> log = ServiceLog(EngineEnv::Service());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].query["qt"], "vtra");
    EXPECT_EQ(log[0].query["stat"], "1");
    EXPECT_EQ(log[0].query["c"], "131");
    EXPECT_EQ(g_bItsSwitchToShow.load(), 0);

    now += 10;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_ITS, 16, &view, ids, 1), 1);
    ASSERT_EQ(ids.GetSize(), 4);
    std::vector<int> shapeTags;
    for (int i = 0; i < ids.GetSize(); ++i) {
        int tag = 0;
        std::vector<int> want = ExpectedStyles(ids[i], 0, &tag);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ((int)ids[i].m_ulTrafficB, tag);
        EXPECT_EQ(ids[i].m_ulTrafficA, 1u);
        CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_ITS, &ids[i], 1);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(EntityStyles(set->GetData()[0]), want) << Cid(ids[i], true);
        shapeTags.push_back(tag);
    }
    // Within the interval the same view is answered from the last set and asks nothing.
    CVArray<CZVDBID, CZVDBID&> same;
    now += 10;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_ITS, 16, &view, same, 1), 1);
    EXPECT_EQ(same.GetSize(), 4);
    EXPECT_TRUE(ServiceLog(EngineEnv::Service()).empty());
    EXPECT_EQ(query.OnCommand(403, nullptr, nullptr), 180);

    // After the interval the tiles are asked again with their tags; the answer carries states only.
    ASSERT_TRUE(ServiceControl("/_its/config?step=1"));
    now += 181;
    CVArray<CZVDBID, CZVDBID&> stale;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_ITS, 16, &view, stale, 1), 1);
    ASSERT_TRUE(EngineEnv::WaitIdle(30000, &Its()->GetDataset().GetHttpClient()));
    Json state(Control("/_its/state"));
    cJSON* tiles = cJSON_GetObjectItem(state.p, "tiles");
    ASSERT_EQ(cJSON_GetArraySize(tiles), 2);
    cJSON* second = cJSON_GetArrayItem(tiles, 1);
    int withTags = 0;
    for (int i = 0; i < cJSON_GetArraySize(second); ++i) {
        std::string rid = cJSON_GetArrayItem(second, i)->valuestring;
        for (int t : shapeTags)
            withTags += rid.find("," + std::to_string(t) + ",1") != std::string::npos;
    }
    EXPECT_EQ(withTags, 4);
    now += 1;
    CVArray<CZVDBID, CZVDBID&> fresh;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_ITS, 16, &view, fresh, 1), 1);
    ASSERT_EQ(fresh.GetSize(), 4);
    for (int i = 0; i < fresh.GetSize(); ++i) {
        // The view is answered from the set computed before the refresh came in; the store has the
        // refresh's state tag.
        CZVDBEntiy* built = Its()->GetDataset().GetTMP().Query(&fresh[i]);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->m_id.m_ulTrafficA, 2u);
        VDelete(built);
        CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_ITS, &fresh[i], 1);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(EntityStyles(set->GetData()[0]), ExpectedStyles(fresh[i], 1)) << Cid(fresh[i], true);
    }
    // Count 3: every entity stays whole although the tile cache keeps only one.
    CZVDBEntiySet* three = query.GetBacks(EZVDE_QUERY_ITS, fresh.GetData(), 3);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->GetData().GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(EntityStyles(three->GetData()[i]), ExpectedStyles(fresh[i], 1));
}

TEST_F(LiveData, EventsComeOnlyForCitiesWithTheEventFlag)
{
    // The demo city (131, traffic flags 1) and its eastern neighbour (132, flags 2).
    tagQuadrangle view = ViewQuad(cx + 8192, cy, 32768, 16384);
    int before = Posted(21);
    CZVDBEntiySet* none = query.GetLable(EZVDE_QUERY_ITS, 14, &view, EZVDE_LABEL_ALL);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetData().GetSize(), 0);
    ASSERT_TRUE(EngineEnv::WaitIdle(30000, &Its()->GetDataset().GetHttpClient()));
    Json state(Control("/_its/state"));
    cJSON* events = cJSON_GetObjectItem(state.p, "events");
    ASSERT_EQ(cJSON_GetArraySize(events), 1);
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetArrayItem(events, 0), 0)->valueint, 132);
    EXPECT_GE(Posted(21), before + 1);

    CZVDBEntiySet* set = query.GetLable(EZVDE_QUERY_ITS, 14, &view, (EZVDELabelType)256);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetData().GetSize(), 1);
    CZVDBGeoLayer* layer = nullptr;
    ASSERT_EQ(set->GetData()[0]->GetLabel(ZVDB_GEO_MEVENTLABLE, layer), 1);
    ASSERT_EQ(layer->GetSize(), 1);
    CZVDBGeoObjSet* labels = layer->GetData()[0];
    ASSERT_EQ(labels->GetData().GetSize(), 3);
    std::string key = ((CZVDBGeoMEventLable*)labels->GetData()[0])->GetKey();
    EXPECT_EQ(key.substr(0, 4), "132_");
    void* out = nullptr;
    EXPECT_EQ(query.OnCommand(402, (void*)key.c_str(), &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(((CZVDBGeoMEventLable*)out)->m_ulCity, 132u);
    EXPECT_EQ(query.OnCommand(404, nullptr, nullptr), 240);
    EXPECT_EQ(query.GetLable(EZVDE_QUERY_ITS, 14, &view, EZVDE_LABEL_POI), nullptr);
}

}  // namespace
