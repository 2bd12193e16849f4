// The map control's timer work against real peers: the current-city check asks the real search
// control, which sends its request through the socket thread to the local map service (whose log
// of requests is read back), and the satellite-cache expiry on the settings record's stored time
// with the real data engine's query.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "CMapControl.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "CZVDEDataEngine.h"
#include "LogsPeer.h"
#include "MapgenPeer.h"
#include "RenderPeer.h"
#include "TestService.h"
#include "VTime.h"
#include "cJSON.h"

namespace {

const int32_t CX = 12000000, CY = 4000000;

// The socket thread, code pages, URL builder, device information and the local map service with
// every endpoint pointed at it, once for the program.
const int g_installed = (logspeer::InstallEnvironment(), 0);

class MapTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetGlobalMan()->m_pSysConfigMan = &config;
        glcheck::SetStub(true);
        CVZGL::ResetViewState();
        CVZGL::VZGLResize(480, 800, 100, 5000, 400);
        map = new CMapControl;
        search.Init(map, nullptr, nullptr);
        CMapControl::m_pSearch = &search;
        CMapStatus s;
        s.fLevel = 12;
        s.ptCenter = {CX, CY, 0};
        s.rcScreen = CVRect(0, 0, 480, 800);
        ASSERT_EQ(map->Init(s, 0, nullptr), 1);
    }
    void TearDown() override
    {
        delete map;
        search.UnInit();
        CMapControl::m_pSearch = nullptr;
        glcheck::SetStub(false);
        GetGlobalMan()->m_pSysConfigMan = nullptr;
    }
    // The current-city requests the service has seen, by their square.
    std::vector<std::string> CityRequests()
    {
        std::string body;
        std::vector<std::string> out;
        if (!service.Get("/_search/counts", &body))
            return out;
        cJSON* counts = cJSON_Parse(body.c_str());
        for (cJSON* c = counts ? counts->child : nullptr; c; c = c->next) {
            std::string path = c->string;
            size_t b = path.find("qt=cen&b=");
            if (b == std::string::npos)
                continue;
            size_t end = path.find("&ie=", b);
            for (int i = 0; i < c->valueint; ++i)
                out.push_back(path.substr(b + 9, end - b - 9));
        }
        cJSON_Delete(counts);
        return out;
    }
    bool WaitForCityRequests(size_t n)
    {
        return renderpeer::MessageSink::WaitFor([&] { return CityRequests().size() >= n; });
    }
    void MoveBy(int32_t dx, int32_t dy)
    {
        CVPoint c = CMapCore::GetCenterGeoPt();
        map->MoveTo(_VPoint{c.x + dx, c.y + dy});
    }
    static std::string Square(int32_t x, int32_t y, int level)
    {
        char text[96];
        snprintf(text, sizeof text, "%d,%d;%d,%d&l=%d", x - 500, y - 500, x + 500, y + 500, level);
        return text;
    }

    testservice::TestService& service = logspeer::Service();
    CSysConfigMan config;
    CSearchControl search;
    CMapControl* map = nullptr;
};

TEST_F(MapTimers, TheCityIsAskedAfterAJumpOrALevelChange)
{
    std::string body;
    ASSERT_TRUE(service.Get("/_search/reset", &body));
    map->UpdateCity();  // the first check only keeps the centre
    EXPECT_EQ(CMapControl::m_LastCenter.x, CX);
    map->UpdateCity();  // then the whole level differs from the kept 0: asked
    ASSERT_TRUE(WaitForCityRequests(1));
    EXPECT_EQ(CMapControl::m_nLastLevel, 12);
    MoveBy(15000, -15000);
    map->UpdateCity();  // not far enough: nothing asked
    MoveBy(1, 0);
    map->MsgProc(8, 1007, 0);  // the timer runs the same check
    ASSERT_TRUE(WaitForCityRequests(2));
    EXPECT_EQ(CityRequests(), (std::vector<std::string>{Square(CX, CY, 12), Square(CX + 15001, CY - 15000, 12)}));
    EXPECT_EQ(CMapControl::m_LastCenter.x, CX + 15001);
    // The centre stays, the whole level changes.
    map->UpdateCity();
    map->SetLevel(13.4f);
    map->UpdateCity();
    ASSERT_TRUE(WaitForCityRequests(3));
    std::vector<std::string> seen = CityRequests();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), Square(CX + 15001, CY - 15000, 13)), seen.end());
    EXPECT_EQ(CMapControl::m_nLastLevel, 13);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST_F(MapTimers, TheSatelliteCacheExpiresOnceAYear)
{
    // The data engine with its satellite store in tmp/ and a store left in the earlier cache
    // folder, which the clean-up removes.
    const std::string dir = TempFolder("satexpiry");
    for (const char* sub : {"/cfg/", "/vmp/", "/tmp/", "/old/"})
        mkdir((dir + sub).c_str(), 0755);
    const std::string oldIndex = dir + "/old/DMTempidx.tmp", oldData = dir + "/old/DMTempdat.tmp";
    WriteFileText(oldIndex, "index");
    WriteFileText(oldData, "data");
    CZVDEDataEngine engine;
    ASSERT_EQ(engine.Init(CVString((dir + "/cfg/").c_str()), CVString((dir + "/vmp/").c_str()),
                          CVString((dir + "/tmp/").c_str()), CVString((dir + "/old/").c_str()), CVSize(480, 800), 1, 0, 0,
                          0),
              1);
    GetGlobalMan()->m_pDataEngine = &engine;

    uint32_t stored = 7;
    config.SetClrSateCacheTime(0);
    map->DelMapSatelliteCache(0);
    config.GetClrSateCacheTime(stored);
    const uint32_t now = V_GetTimeSecs();
    EXPECT_GE(stored, now - 5);  // the first call only keeps the time
    EXPECT_LE(stored, now);
    EXPECT_TRUE(Exists(oldIndex));
    // 364 days later nothing happens; a year and a day later the store is cleaned and the time kept.
    config.SetClrSateCacheTime(now - 364u * 86400u);
    map->DelMapSatelliteCache(0);
    config.GetClrSateCacheTime(stored);
    EXPECT_EQ(stored, now - 364u * 86400u);
    EXPECT_TRUE(Exists(oldData));
    config.SetClrSateCacheTime(now - 366u * 86400u);
    map->DelMapSatelliteCache(0);
    config.GetClrSateCacheTime(stored);
    EXPECT_GE(stored, now);
    EXPECT_FALSE(Exists(oldIndex));
    EXPECT_FALSE(Exists(oldData));

    // Without a data set that serves the command nothing is deleted and the old time stays, so the
    // next check asks again.
    GetGlobalMan()->m_pDataEngine = nullptr;
    config.SetClrSateCacheTime(now - 366u * 86400u);
    map->DelMapSatelliteCache(0);
    config.GetClrSateCacheTime(stored);
    EXPECT_EQ(stored, now - 366u * 86400u);
}

}  // namespace
