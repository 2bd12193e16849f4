// The application core started for real: a JVM with -Xcheck:jni and the stand-in Java side, fresh
// folders, the local map service, InitZorqaMap, engine messages handed back by the Java side's
// queue on the test's thread (MsgMapProc), and shut-down by UI message 6 through the window's UI
// procedure. Checks the start-up messages, the settings kept and reset across starts, the data
// folders by density, the caches, the connection-ready cycle in the service's log, the routing of
// notifications and timers through the real manager, gestures on the real map view, traffic and
// satellite switched on over the sample city and drawn on a GL pbuffer, route alerts ending with
// a shut-down, and that restarts run one timer, loader and socket thread, with no message to Java
// under an engine lock.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AlertPeer.h"
#include "AppCallJournal.h"
#include "AppUiPeers.h"
#include "CAppMan.h"
#include "CCommonEngine.h"
#include "CLogEngine.h"
#include "CLogNavEngine.h"
#include "CResultKeeper.h"
#include "CSysUserDataMan.h"
#include "CVMem.h"
#include "CZVDCUserdatRecord.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataMap.h"
#include "CZVDEQuery.h"
#include "CZVMDDataTMP.h"
#include "CUiFunManager.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "CodePageEnv.h"
#include "GLBench.h"
#include "JvmHarness.h"
#include "MapgenData.h"
#include "ProcessCounts.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "TileFixture.h"
#include "UIWndProc.h"
#include "VJavaCall.h"
#include "VTime.h"
#include "ZorqaMapMain.h"
#include "TestTempDir.h"

namespace {

std::atomic<int> g_heldLockCalls{0};
void HeldLockHook(int, int) { ++g_heldLockCalls; }

jobject g_engineObject = nullptr;
testservice::TestService* g_service = nullptr;

jint JNICALL MsgMapProc(JNIEnv*, jclass, jint type, jint message, jint wParam, jint lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    void* window = g ? g->m_pVWnd : nullptr;
    if (type == 1)
        return CAppMan::EngineMsgProc(window, (unsigned)message, (unsigned)wParam, (uint32_t)lParam);
    if (type == 2)
        return UIWndProc(window, (unsigned)message, (unsigned)wParam, (uint32_t)lParam);
    return 0;
}

// Hands the queued engine messages back on this thread for about ms milliseconds.
void Pump(int ms)
{
    JNIEnv* env = jvmtest::Env();
    jclass cls = env->GetObjectClass(g_engineObject);
    jmethodID pump = env->GetMethodID(cls, "pump", "(J)I");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        env->CallIntMethod(g_engineObject, pump, (jlong)50);
        if (env->ExceptionCheck())
            env->ExceptionClear();
    }
    env->DeleteLocalRef(cls);
}

// Hands the queued engine messages back until done() holds (at most ms); false on time-out.
template <class DONE>
bool PumpUntil(DONE done, int ms = 60000)
{
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < until;) {
        if (done())
            return true;
        Pump(50);
    }
    return done();
}

struct Ui {
    int message, w, l;
    bool operator==(const Ui& o) const { return message == o.message && w == o.w && l == o.l; }
};

// The UI messages Java received since the last call, without the per-frame and busy notices.
std::vector<Ui> UiMessages(bool all = false)
{
    std::vector<Ui> out;
    for (const jvmtest::Record& r : jvmtest::DrainRecords()) {
        if (r.method != "callBackProc" || r.args.size() != 3)
            continue;
        Ui u{std::stoi(r.args[0]), std::stoi(r.args[1]), std::stoi(r.args[2])};
        if (!all && (u.message == 505 || u.message == 513 || u.message == 39 || u.message == 8))
            continue;
        out.push_back(u);
    }
    return out;
}

// The offline package manager announces the directory files it installs or finds (65289 with 7
// or 9) as its own start-up and the service's answers go; the checks on the start-up and shut-down
// order leave those out.
std::vector<Ui> WithoutOfflineNotices(std::vector<Ui> ui)
{
    ui.erase(std::remove_if(ui.begin(), ui.end(),
                            [](const Ui& u) { return u.message == 65289 && (u.w == 7 || u.w == 9); }),
             ui.end());
    return ui;
}


std::string Text(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

std::atomic<uint32_t> g_fakeNow{0};
uint32_t FakeTick() { return g_fakeNow.load(); }

// Runs the map view's animation to its end on a fake clock.
void FinishAnimation()
{
    g_fakeNow = V_GetTickCount();
    V_SetTickSource(&FakeTick);
    g_fakeNow += 5000;
    CMapCore::m_Animation.Run();
    V_SetTickSource(nullptr);
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

std::string ServiceLog(testservice::TestService* service = nullptr)
{
    std::string body;
    (service ? service : g_service)->Get("/_log?clear=1", &body);
    return body;
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

class AppCore : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        g_engineObject = jvmtest::NewHostObject(&MsgMapProc);
        ASSERT_NE(g_engineObject, nullptr);
        g_pJavaVM = jvmtest::Vm();
        g_jEngineObject = g_engineObject;
        g_service = new testservice::TestService;
        ASSERT_TRUE(g_service->Start());
        JNI_SetHeldLockHook(&HeldLockHook);
    }

    static void TearDownTestSuite()
    {
        // The engine stays built (its objects live until the process ends); the service must not.
        if (g_gpsrun.load())
            ZorqaMapShutDown();
        if (g_service) {
            g_service->Stop();
            delete g_service;
            g_service = nullptr;
        }
    }

    void SetUp() override
    {
        std::string tmplPath = TestTempDir::Template("appcore_");
        char* tmpl = &tmplPath[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* sub : {"/module/", "/sd/", "/cache/", "/cache2/"})
            mkdir((root + sub).c_str(), 0755);
        CopyFile(CodePageFolder() + "MP.dat", root + "/module/MP.dat");
        CopyFile(CodePageFolder() + "WP.dat", root + "/module/WP.dat");
        jvmtest::ClearSettings();
        jvmtest::SetSetting("GetModuleFileName", (root + "/module").c_str());
        jvmtest::SetSetting("GetSDCardPath", (root + "/sd/").c_str());
        jvmtest::SetSetting("GetCachePath", (root + "/cache").c_str());
        jvmtest::SetSetting("getSecondCachePath", (root + "/cache2").c_str());
        SetAllServiceAddresses(CVString(g_service->BaseUrl().c_str()));
        // An installed navigation module, so that its update check has a version to compare.
        jvmtest::SetSetting("checkProgrameVersion", "1.0.0");
        g_nDensityDpi = 180;
        jvmtest::DrainRecords();
        TakeJournal();
        ServiceLog();
    }

    void TearDown() override
    {
        if (g_gpsrun.load())
            ShutDown();
        EXPECT_EQ(g_heldLockCalls.load(), 0) << "a message went to Java with an engine lock held";
        EXPECT_EQ(jvmtest::TakeOutput().find("WARNING"), std::string::npos);
        std::string rm = "rm -rf '" + root + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }

    CAppMan* App() { return GetGlobalMan()->m_pAppMan; }

    void Start()
    {
        ASSERT_EQ(InitZorqaMap(480, 800), 1);
        CVZGL::VZGLResize(480, 800, 100, 5000, 400);
    }

    // UI message 6 as Java sends it.
    void ShutDown()
    {
        JNIEnv* env = jvmtest::Env();
        jclass cls = env->FindClass("com/zorqa/ZorqaMap/AndroidJni");
        jmethodID proc = env->GetStaticMethodID(cls, "MsgMapProc", "(IIII)I");
        env->CallStaticIntMethod(cls, proc, 2, 6, 0, 0);
        if (env->ExceptionCheck())
            env->ExceptionClear();
        env->DeleteLocalRef(cls);
    }

    int CheckConfig(const std::string& expectations)
    {
        const char* src = getenv("ME_SOURCE_DIR");
        std::string script = std::string(src ? src : ".") + "/tests/vi/config_dat.py";
        std::string cmd = "python3 '" + script + "' '" + root + "/module/config.dat' " + expectations;
        return system(cmd.c_str());
    }

    std::string root;
};

TEST_F(AppCore, StartUpMessagesSettingsAndShutDown)
{
    Start();
    // The stored location mode (GPS) asks Java to start GPS.
    EXPECT_EQ(WithoutOfflineNotices(UiMessages()),
              (std::vector<Ui>{{5000, 1, 0}, {33, 0, 0}, {33, 1, 0}, {65289, 6, 0}}));
    CAppMan* app = App();
    EXPECT_EQ(GetGlobalMan()->m_pSysConfigMan, &app->m_sysConfigMan);
    EXPECT_EQ(GetGlobalMan()->m_pDataEngine, &app->m_dataEngine);
    int on = -1;
    app->m_sysConfigMan.GetMapCacheAutoUpdate(on);
    EXPECT_EQ(on, 1);  // the first start turns it on
    std::string cfg = root + "/module/cfg/l/";
    EXPECT_EQ(Text(app->GetCfgFolder()), cfg);
    EXPECT_EQ(app->GetScreenType(), 1);
    EXPECT_EQ(app->m_mapControl.GetPendingMode(), 1);  // no saved view: the given mode

    // The connection-ready cycle: both version checks, and the version file on the next queue tick
    // (its timer runs every 5 s).
    std::string log;
    std::vector<Ui> outcome;
    auto checked = [&] {
        return std::any_of(outcome.begin(), outcome.end(), [](const Ui& u) { return u.message >= 2004 && u.message <= 2009; });
    };
    EXPECT_TRUE(PumpUntil([&] {
        log += ServiceLog();
        for (const Ui& u : UiMessages())
            outcome.push_back(u);
        return Count(log, "\"path\": \"/s/UpdateInfo.php\"") >= 2 && log.find("VerDatset.dat") != std::string::npos &&
               checked() && app->m_userDataMan.GetVerDatsetEngine().GetServer().GetSize() == 3;
    }));
    // Each check comes through the relay form and then to the version service itself.
    EXPECT_EQ(Count(log, "\"path\": \"/s/UpdateInfo.php\""), 2);  // the application and the navigation module
    EXPECT_NE(log.find("zorqa.nav"), std::string::npos);
    EXPECT_NE(log.find("VerDatset.dat"), std::string::npos);
    // The service offers a newer application: the checker's outcome (2004 to 2009) reaches Java.
    EXPECT_TRUE(checked());
    // The downloaded version list reached the user data through the queue's loader.
    EXPECT_EQ(app->m_userDataMan.GetVerDatsetEngine().GetServer().GetSize(), 3);

    // Caches: 12289 with 0 closes them, with 1 opens them again; the favourites come back.
    tagFavPoiInfo place;
    place.name[0] = (unsigned short)'p';
    ASSERT_EQ(app->m_userFavMan.AddFavPoi(place), 1);
    CGridDataCache& favPoi = app->m_userFavMan.PoiStore().Cache();
    CVString key("k1");
    unsigned char blob[4] = {1, 2, 3, 4};
    OSPostWndProc(12289, 0, 0);
    EXPECT_EQ(favPoi.AddToGridDataCache(key, blob, 4, 1), 0);
    OSPostWndProc(12289, 1, 0);
    EXPECT_EQ(app->m_userFavMan.GetPoiDataSize(), 1);
    EXPECT_EQ(favPoi.AddToGridDataCache(key, blob, 4, 1), 1);
    struct stat st;
    EXPECT_EQ(stat((root + "/module/favpoicache.Index").c_str(), &st), 0);
    // The POI favourites store reopens with its own 400 entries: 300 stored ones all come back
    // (beside the favourite and the store's two version words).
    for (int i = 1; i < 300; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "k%d", i + 1);
        ASSERT_EQ(favPoi.AddToGridDataCache(CVString(name), blob, 4, 1), 1) << i;
    }
    OSPostWndProc(12289, 0, 0);
    OSPostWndProc(12289, 1, 0);
    EXPECT_EQ(favPoi.GetGridKeyCount(), 303);
    EXPECT_EQ(app->m_userFavMan.GetPoiDataSize(), 1);

    // What the next start must find: a turned, tilted view in mode 0, traffic and satellite on,
    // auto-update off.
    app->m_mapControl.SetRotate(30);
    app->m_mapControl.SetOverlook(-20);
    app->m_mapControl.SetMapMode(0, 0);
    app->m_sysConfigMan.SetRTTrafficOpen(1);
    app->m_sysConfigMan.SetSateLayerOpen(1);
    app->m_sysConfigMan.SetMapCacheAutoUpdate(0);
    ShutDown();
    EXPECT_EQ(g_gpsrun.load(), 0);
    // GPS stops with the location control, and again as the mode becomes "off".
    EXPECT_EQ(WithoutOfflineNotices(UiMessages()), (std::vector<Ui>{{5000, 0, 0}, {5000, 0, 0}, {6, 0, 0}}));
    EXPECT_EQ(CheckConfig("complete=1010 w6=0 w7=0 w9=0 w26=1 w34=1 w33=0 w22=1"), 0);
    // The Java side's first-start action clears the first-start word.
    {
        std::fstream f(root + "/module/config.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(64 + 22 * 4);
        const char zero[4] = {0, 0, 0, 0};
        f.write(zero, 4);
    }

    Start();
    app = App();
    app->m_sysConfigMan.GetMapCacheAutoUpdate(on);
    EXPECT_EQ(on, 0);  // a later start keeps the stored 0
    app->m_sysConfigMan.GetRTTrafficOpen(on);
    EXPECT_EQ(on, 0);
    app->m_sysConfigMan.GetSateLayerOpen(on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(app->m_mapControl.GetPendingMode(), 1);  // the saved mode 0 starts as 1
    EXPECT_FLOAT_EQ(app->m_mapControl.GetRotate(), 0);
    EXPECT_FLOAT_EQ(app->m_mapControl.GetOverlook(), 0);
}

TEST_F(AppCore, DensityChoosesTheDataFolders)
{
    g_nDensityDpi = 181;
    Start();
    std::string cfg = root + "/module/cfg/h/";
    EXPECT_EQ(Text(App()->GetCfgFolder()), cfg);
    std::string vmp = root + "/sd/vmp/h/";
    EXPECT_EQ(Text(App()->GetVmpFolder()), vmp);
    EXPECT_EQ(App()->GetScreenType(), 2);
}

TEST_F(AppCore, MessagesReachTheirOwnersThroughTheManager)
{
    Start();
    Pump(1500);
    UiMessages();
    ServiceLog();
    void* wnd = GetGlobalMan()->m_pVWnd;
    // A failure of the search client's request reaches the search control, which tells Java; the
    // same failure with a wParam of 0x10B (above 20 as a whole) and one of the usage log reach no one.
    CAppMan::EngineMsgProc(wnd, 1004, 0, 3);
    CAppMan::EngineMsgProc(wnd, 1004, 0x10B, 3);
    CAppMan::EngineMsgProc(wnd, 1004, 4, 9);
    // The one message Java gets; a barrier message posted after them arrives behind it, so
    // nothing else came from the three.
    GetGlobalMan()->m_pVWnd->PostMessage(EMSGTYPE_UI, 7777, 1, 2);
    std::vector<Ui> told;
    EXPECT_TRUE(PumpUntil([&] {
        for (const Ui& u : UiMessages())
            told.push_back(u);
        return !told.empty() && told.back() == Ui{7777, 1, 2};
    }));
    EXPECT_EQ(told, (std::vector<Ui>{{2000, 0, 2}, {7777, 1, 2}}));
    // The usage log's timer sends its counters to the log service.
    CAppMan::EngineMsgProc(wnd, 8, 1002, 0);
    std::string usage;
    EXPECT_TRUE(PumpUntil([&] { return (usage += ServiceLog()).find("/net.gif") != std::string::npos; }));
    CAppMan::EngineMsgProc(wnd, 2000, 20, 0);
    EXPECT_EQ(App()->m_searchControl.GetRouteKind(), 0);
    CAppMan::EngineMsgProc(wnd, 2000, 14, 0);
    EXPECT_EQ(App()->m_searchControl.GetRouteKind(), 3);

    CAppMan::EngineMsgProc(wnd, 8, 1005, 77);
    std::vector<Ui> ui = UiMessages(true);
    EXPECT_NE(std::find(ui.begin(), ui.end(), Ui{8, 1005, 77}), ui.end());

    // While a newer version is known only the navigation module is checked.
    GetGlobalMan()->m_nNewVersionKnown = 1;
    CAppMan::EngineMsgProc(wnd, 1100, 0, 0);
    GetGlobalMan()->m_nNewVersionKnown = 0;
    std::string log;
    EXPECT_TRUE(PumpUntil([&] {
        log += ServiceLog();
        return Count(log, "\"path\": \"/s/UpdateInfo.php\"") >= 1 && log.find("zorqa.nav") != std::string::npos;
    }));
    EXPECT_EQ(Count(log, "\"path\": \"/s/UpdateInfo.php\""), 1);
    EXPECT_NE(log.find("zorqa.nav"), std::string::npos);

    // The UI router: utility codes are the bridge's.
    EXPECT_EQ(g_pUiFunManager->OnCommand(15010100, 0, 0), 0);

    // The map control's own query reaches the data engine (the tile store's size).
    EXPECT_GE(App()->m_mapControl.OnCommand(301, nullptr, nullptr), 0);

    // Result kinds: a place search without a keyword hides the background points and leaves the
    // results; with one, the background layer shows and the map zooms to the result's bound.
    CMapControl& map = App()->m_mapControl;
    CVPoint before = CMapCore::GetCenterGeoPt();
    CAppDataRef empty;
    tag_PoiRst* none = NewRecord<tag_PoiRst>(empty, APP_RESULT_POI_LIST);
    none->addrSearchFlag = 0;
    ASSERT_EQ(CResultKeeper::Keep(APP_RESULT_POI_LIST, empty), 1);
    map.ShowLayers(14, 1);
    map.ShowLayers(12, 1);
    CAppMan::EngineMsgProc(wnd, 2000, 21, 0);
    EXPECT_EQ(map.LayersIsShow(14), 0);
    EXPECT_EQ(map.LayersIsShow(12), 1);
    EXPECT_EQ(CMapCore::GetCenterGeoPt().x, before.x);  // nothing to zoom to: the view stays
    // Two places (points in hundredths of map units) with a keyword and the background flag.
    CAppDataRef found;
    tag_PoiRst* places = NewRecord<tag_PoiRst>(found, APP_RESULT_POI_LIST);
    places->addrSearchFlag = 0;
    strcpy(places->keyword, "cafe");
    places->commonSearchFlag = 1;
    for (_VPoint p : {_VPoint{1200000000, 400000000}, _VPoint{1200200000, 400100000}}) {
        tag_PoiInfo poi;
        poi.geo = CComplexPt(p);
        places->pois.Add(poi);
    }
    ASSERT_EQ(CResultKeeper::Keep(APP_RESULT_POI_LIST, found), 1);
    CAppMan::EngineMsgProc(wnd, 2000, 11, 0);
    EXPECT_EQ(map.LayersIsShow(14), 1);
    CVPoint centre = CMapCore::GetCenterGeoPt();
    EXPECT_EQ(centre.x, 12001000);
    EXPECT_EQ(centre.y, 4000500);
    map.SetMapMode(0, 0);
    CAppMan::EngineMsgProc(wnd, 2000, 18, 0);  // no bound: the map only becomes free
    EXPECT_EQ(map.GetMapMode(), 0);

    // Render status 1 posts busy 39 with 1.
    OSPostWndProc(4116, 0, 0);
    UiMessages(true);
    OSPostWndProc(4116, 5, 0);
    ui = UiMessages(true);
    EXPECT_NE(std::find(ui.begin(), ui.end(), Ui{39, 1, 0}), ui.end());
}

// Offline commands of the UI router reach the offline package manager through the data engine's
// query. The city directory that the start fetches from the service is in use as soon as it is
// installed, so 16010600 with 131 adds the service's city 131 to the user cities without a restart
// (and the hot city list fetched after it is the one 16010200 hands out);
// after a restart the list keeps it and the directory read at start adds its neighbour 132.
TEST_F(AppCore, TheRouterAddsAUserCity)
{
    Start();
    auto installed = [this] {
        CZVDEDataCfg* cfg = App()->m_dataEngine.GetCfg();
        for (int i = 0; i < 60 && !cfg->m_directory.GetAt(131); ++i)
            Pump(100);
        return cfg->m_directory.GetAt(131) != nullptr;
    };
    ASSERT_TRUE(installed());
    // The hot city list downloaded after the directory is the one the router hands out (command
    // 101), not the empty one read at start.
    auto hotCities = [] {
        void* list = nullptr;
        if (g_pUiFunManager->OnCommand(16010200, 0, (intptr_t)&list) != 1 || !list)
            return -1;
        return static_cast<CZVDCDirectoryRecordArray*>(list)->GetSize();
    };
    for (int i = 0; i < 60 && hotCities() <= 0; ++i)
        Pump(100);
    EXPECT_EQ(hotCities(), 2);
    auto userCity = [this](int city) {
        void* out = nullptr;
        if (App()->m_mapControl.OnCommand(201, &city, &out) != 1 || !out)
            return 0;
        return ((CZVDCUserdatRecord*)out)->m_local.m_nId;
    };
    void* out = nullptr;
    EXPECT_EQ(userCity(131), 0);
    EXPECT_EQ(g_pUiFunManager->OnCommand(16010600, 131, (intptr_t)&out), 1);
    EXPECT_EQ(userCity(131), 131);
    ShutDown();
    Start();
    EXPECT_EQ(userCity(131), 131);
    EXPECT_EQ(userCity(132), 0);
    EXPECT_EQ(g_pUiFunManager->OnCommand(16010600, 132, (intptr_t)&out), 1);
    EXPECT_EQ(userCity(132), 132);
    EXPECT_EQ(g_pUiFunManager->OnCommand(16010600, 999, (intptr_t)&out), 0);  // not in the directory
}

// The user data is the real manager: registered, its replays kept by the search control, its
// cache cleaning answered by the data engine's tile store.
TEST_F(AppCore, UserDataReachesTheSearchControlAndTheTileStore)
{
    Start();
    CAppMan* app = App();
    EXPECT_EQ(CSysUserDataMan::Registered(), &app->m_userDataMan);
    EXPECT_EQ(CResultKeeper::Registered(), static_cast<CResultKeeper*>(&app->m_searchControl));
    CAppDataRef ref;
    strcpy(NewRecord<tag_PoiRst>(ref, APP_RESULT_POI_LIST)->keyword, "replayed");
    EXPECT_EQ(CResultKeeper::Keep(APP_RESULT_POI_LIST, ref), 1);
    EXPECT_EQ(ref.UseCount(), 2);
    tag_PoiRst* shown = (tag_PoiRst*)app->m_searchControl.GetSearchResult(APP_RESULT_POI_LIST);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->keyword, "replayed");

    CGridDataCache& store = app->m_dataEngine.GetMap()->GetDataset().GetTMP().GetStore();
    unsigned char blob[4] = {1, 2, 3, 4};
    ASSERT_EQ(store.AddToGridDataCache(CVString("tile"), blob, 4, 1), 1);
    ASSERT_EQ(store.IsExistGridDataCache(CVString("tile")), 1);
    EXPECT_EQ(app->m_userDataMan.CleanCache(ECACHETYPE_MAP), 1);
    // The engine runs: its loader may store a tile of its own right after the cleaning.
    EXPECT_EQ(store.IsExistGridDataCache(CVString("tile")), 0);
    EXPECT_EQ(app->m_userDataMan.CleanCache(ECACHETYPE_SATELLITE), 1);
    EXPECT_EQ(app->m_userDataMan.CleanCache(6), 0);

    ShutDown();
    EXPECT_EQ(CResultKeeper::Registered(), nullptr);
    // A stopped control still shows what it kept; the next start's new manager lets it go.
    Start();
    EXPECT_EQ(ref.UseCount(), 1);
    EXPECT_EQ(CResultKeeper::Registered(), static_cast<CResultKeeper*>(&App()->m_searchControl));
}

// A tile answer of the local map service left in the HTTP client (its request lock was held while
// it came, as when the loader holds it) is taken by the map data set only through the manager's
// routing: (1004, 0x10E) is dropped and stores nothing, (1003, 0x10E) reaches the data set as
// request type 14, which stores the records and announces new map data.
TEST_F(AppCore, ATileAnswerReachesTheMapDataSetByTheLowByte)
{
    Start();
    Pump(1500);
    CAppMan* app = App();
    CZVMDDataTMP& tiles = app->m_dataEngine.GetMap()->GetDataset().GetTMP();
    // Two tiles far outside the view, so the loader asks for none of them meanwhile.
    CVPoint c = CMapCore::GetCenterGeoPt();
    tagQuadrangle quad;
    const int32_t x = c.x + 200000, y = c.y + 200000, half = 300;
    quad.pt[0] = {x - half, y - half};
    quad.pt[1] = {x - half, y + half};
    quad.pt[2] = {x + half, y + half};
    quad.pt[3] = {x + half, y - half};
    CZVDEQuery query;
    CVArray<CZVDBID, CZVDBID&> ids;
    ASSERT_EQ(query.GetIDSet(EZVDE_QUERY_MAP, 17, &quad, ids, 0), 1);
    ASSERT_GT(ids.GetSize(), 0);
    std::vector<CZVDBID*> list;
    for (int i = 0; i < ids.GetSize() && i < 2; ++i)
        list.push_back(&ids[i]);
    auto stored = [&](const CZVDBID& id) {
        CVString key;
        id.GetMapCID(key);
        int n = 0;
        unsigned char* r = tiles.GetStore().AskForGridDataCache(key, n);
        CVMem::Deallocate(r);
        return r != nullptr;
    };
    for (CZVDBID* id : list)
        ASSERT_FALSE(stored(*id));
    UiMessages();

    uint32_t id = 0;
    tiles.GetRequestLock().Lock();
    ASSERT_EQ(tiles.Request(list.data(), (int)list.size()), 1);
    id = tiles.GetRequestId();
    // The whole answer is in the client once it is idle with bytes to read.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((tiles.GetHttpClient().IsBusy(nullptr) || tiles.GetHttpClient().GetValidDataSize() <= 0) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tiles.GetRequestLock().Unlock();
    ASSERT_GT(tiles.GetHttpClient().GetValidDataSize(), 0);

    CVWnd* wnd = GetGlobalMan()->m_pVWnd;
    app->NetMsgProc(wnd, 1004, 0x10E, id);
    for (CZVDBID* t : list)
        EXPECT_FALSE(stored(*t));
    app->NetMsgProc(wnd, 1003, 0x10E, id);
    for (CZVDBID* t : list)
        EXPECT_TRUE(stored(*t));
    int announced = 0;
    for (const jvmtest::Record& r : jvmtest::DrainRecords())
        announced += r.method == "MapcallBackProc" && r.args.size() == 4 && r.args[1] == "65289" && r.args[2] == "11";
    EXPECT_EQ(announced, 1);
}

TEST_F(AppCore, GesturesOnTheRealMapView)
{
    Start();
    ResetGestureState();
    CMapControl& map = App()->m_mapControl;
    auto pack = [](int x, int y) { return (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16); };
    CVPoint c0 = CMapCore::GetCenterGeoPt();
    OSPostWndProc(3, 0, pack(100, 100));
    OSPostWndProc(3, 0, pack(200, 200));  // a move without a down: no drag
    EXPECT_EQ(CMapCore::GetCenterGeoPt().x, c0.x);
    OSPostWndProc(4, 0, pack(100, 100));
    OSPostWndProc(34, 300, pack(300, 300));  // a fling right after a down: nothing
    OSPostWndProc(3, 0, pack(110, 100));  // the first move only records
    EXPECT_EQ(CMapCore::GetCenterGeoPt().x, c0.x);
    OSPostWndProc(3, 0, pack(160, 100));
    EXPECT_NE(CMapCore::GetCenterGeoPt().x, c0.x);
    OSPostWndProc(5, 0, pack(160, 100));

    map.SetLevel(19);
    OSPostWndProc(4096, 0, 0);
    EXPECT_FLOAT_EQ(map.GetMapStatus().fLevel, 19.0f);
    FinishAnimation();
    EXPECT_FLOAT_EQ(map.GetMapStatus().fLevel, 19.0f);
    map.SetLevel(3.4f);
    OSPostWndProc(4097, 0, 0);
    FinishAnimation();
    EXPECT_FLOAT_EQ(map.GetMapStatus().fLevel, 3.0f);
    map.SetLevel(10);
    OSPostWndProc(8193, 2, 25000);
    EXPECT_TRUE(map.IsAnimating());
    FinishAnimation();
    EXPECT_FLOAT_EQ(map.GetMapStatus().fLevel, 12.5f);
    OSPostWndProc(5, 0, 0);

    map.SetLevel(10);
    UiMessages(true);
    OSPostWndProc(8193, 1, 30);
    EXPECT_FLOAT_EQ(map.GetRotate(), 0.0f);
    OSPostWndProc(8193, 1, 365);
    EXPECT_FLOAT_EQ(map.GetRotate(), 5.0f);
    OSPostWndProc(8193, 1, 0);
    OSPostWndProc(8193, 1, 0);
    std::vector<Ui> ui = UiMessages(true);
    EXPECT_EQ(std::count(ui.begin(), ui.end(), Ui{518, 0, 0}), 1);
    EXPECT_TRUE(map.LayersIsShow(18));
}

TEST_F(AppCore, RestartsRunOneThreadOfEachKind)
{
    const char* kinds[] = {"VTimer", "VLoader", "VSocket"};
    for (int round = 0; round < 3; ++round) {
        Start();
        for (const char* k : kinds)
            EXPECT_EQ(ThreadsNamed(k), 1) << k << " round " << round;
        Pump(200);
        if (round == 2)
            break;
        ShutDown();
        for (const char* k : kinds)
            EXPECT_EQ(ThreadsNamed(k), 0) << k << " after 6, round " << round;
        std::vector<Ui> ui = UiMessages();
        ASSERT_FALSE(ui.empty());
        EXPECT_EQ(ui.back(), (Ui{6, 0, 0}));
    }
    // Timer 1000 is armed once on the one timer thread.
    int entries = 0;
    for (int32_t i = 0; i < iTimerSize; ++i)
        entries += pTimerID[i].id == 1000;
    EXPECT_EQ(entries, 1);
}

TEST_F(AppCore, TheGLThreadDrawsThroughAShutDown)
{
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread gl([&] {
        while (!stop.load()) {
            CVZGL::RenderThread(GetGlobalMan()->m_pZGL);
            ++frames;
        }
    });
    while (frames.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ShutDown();
    int after = frames.load();
    while (frames.load() < after + 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    gl.join();
    std::vector<Ui> ui = UiMessages();
    ASSERT_FALSE(ui.empty());
    EXPECT_EQ(ui.back(), (Ui{6, 0, 0}));
}

int ArmedTimers(uint32_t id)
{
    int n = 0;
    for (int32_t i = 0; i < iTimerSize; ++i)
        n += pTimerID[i].id == id;
    return n;
}

// The interval of the one table entry of id, 0 when there is none.
uint32_t TimerPeriod(uint32_t id)
{
    for (int32_t i = 0; i < iTimerSize; ++i)
        if (pTimerID[i].id == id)
            return pTimerID[i].interval;
    return 0;
}

// The timers the controls arm when the engine window exists: each once, with its period; the log
// and configuration engines started without a window arm nothing.
TEST_F(AppCore, TheEngineWindowCarriesTheControlsTimers)
{
    Start();
    const struct {
        uint32_t id, period;
    } armed[] = {{1000, 1000}, {1002, 300000}, {1004, 5000}, {1007, 2000}, {1009, 600000}};
    for (const auto& t : armed) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(ArmedTimers(t.id), 1);
        EXPECT_EQ(TimerPeriod(t.id), t.period);
    }
    EXPECT_EQ(ArmedTimers(1008), 0);  // only while a route alert runs

    CVWnd* wnd = GetGlobalMan()->m_pVWnd;
    for (const auto& t : armed)
        wnd->KillTimer(t.id);
    GetGlobalMan()->m_pVWnd = nullptr;
    {
        CLogEngine usage;
        CLogNavEngine nav;
        CCommonEngine config;
        EXPECT_EQ(usage.Init(), 1);
        EXPECT_EQ(nav.Init(), 1);
        EXPECT_EQ(config.Init(), 1);
        for (const auto& t : armed)
            EXPECT_EQ(ArmedTimers(t.id), 0) << t.id;
        usage.UnInit();
    }
    GetGlobalMan()->m_pVWnd = wnd;
}

// Route alerts end with the manager: started on a kept car route (timer 1008), they let the route
// and the timer go at UI 6, and a restart arms no 1008 of the old engine.
TEST_F(AppCore, ShutDownStopsTheRouteAlerts)
{
    Start();
    CAppDataRef route = alertpeer::MakeRoute({{1, {{0, 0}, {0, 200000}}}}, {});
    App()->m_searchControl.TransDataAndSave(route, APP_RESULT_CAR_ROUTE);
    ASSERT_EQ(App()->m_routeAlertEngine.Start(), 1);
    EXPECT_EQ(ArmedTimers(1008), 1);
    const long held = route.UseCount();
    ShutDown();
    EXPECT_EQ(ArmedTimers(1008), 0);
    EXPECT_EQ(route.UseCount(), held - 1) << "the alerts still hold the route";
    Start();
    EXPECT_EQ(ArmedTimers(1008), 0);
    EXPECT_EQ(App()->m_routeAlertEngine.IsRunning(), 0);
    Pump(1500);
}

// How many engine messages 65289 with this wParam (new data of a kind) Java was handed since the
// last look; the other records go.
int NewDataNotices(unsigned int kind)
{
    int n = 0;
    for (const jvmtest::Record& r : jvmtest::DrainRecords())
        n += r.method == "MapcallBackProc" && r.args.size() == 4 && r.args[1] == "65289" &&
             r.args[2] == std::to_string(kind);
    return n;
}

// Frames until two in a row, half a second of engine messages apart, are the same picture.
glbench::Image SettledFrame(glbench::GLBench& gl)
{
    glbench::Image last;
    for (int i = 0; i < 40; ++i) {
        CVZGL::RenderThread(GetGlobalMan()->m_pZGL);
        glbench::Image now = gl.Read();
        if (!last.rgba.empty() && glbench::CountDifferentPixels(last, now, 0) == 0)
            return now;
        last = now;
        Pump(500);
    }
    return last;
}

// Pixels of the 160 x 160 box at the frame's centre (the sample city at level 12) whose green
// stands out over red and blue.
int GreenPixels(const glbench::Image& image)
{
    int n = 0;
    for (int y = image.height / 2 - 80; y < image.height / 2 + 80; ++y)
        for (int x = image.width / 2 - 80; x < image.width / 2 + 80; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            n += p[1] > p[0] + 20 && p[1] > p[2] + 20;
        }
    return n;
}

// Traffic and satellite switched on as Java switches them (UI 4098 and 4114 with 1) over the
// sample city: the manager hands the traffic and satellite data sets their answers, which they
// store and announce (65289 with 21 and 31), and the frame on a GL pbuffer changes where the
// traffic lines and the satellite images are drawn.
TEST_F(AppCore, TrafficAndSatelliteSwitchedOnDrawTheServicesData)
{
    ASSERT_FALSE(SampleCityDir().empty());
    ASSERT_TRUE(SampleCityLive());
    testservice::TestService city;
    ASSERT_TRUE(city.Start(SampleCityDir()));
    SetAllServiceAddresses(CVString(city.BaseUrl().c_str()));
    // Installed with the application: styles, resource pack and the city directory.
    const std::string cfg = root + "/module/cfg/l";
    int st = 0;
    ASSERT_TRUE(GenerateStylesAndPack(cfg));
    RunMapgen("cfg --out '" + cfg + "'", &st);
    ASSERT_EQ(st, 0);

    glbench::GLBench gl;
    std::string error;
    ASSERT_TRUE(gl.Open(480, 800, &error)) << error;
    Start();
    CMapControl& map = App()->m_mapControl;
    int cx = 0, cy = 0;
    SampleCityCentre(cx, cy);
    map.SetMapMode(0, 0);
    map.MoveTo(_VPoint{cx, cy});
    map.SetLevel(15);
    const glbench::Image plain = SettledFrame(gl);
    NewDataNotices(21);
    ServiceLog(&city);

    OSPostWndProc(4098, 1, 0);
    EXPECT_EQ(map.LayersIsShow(3), 1);
    int notices = 0;
    for (int i = 0; i < 40 && notices == 0; ++i) {
        Pump(250);
        notices = NewDataNotices(21);
    }
    EXPECT_GT(notices, 0) << "no traffic answer reached the traffic data set";
    EXPECT_NE(ServiceLog(&city).find("qt=vtra"), std::string::npos);
    const glbench::Image traffic = SettledFrame(gl);
    EXPECT_GT(glbench::CountDifferentPixels(plain, traffic, 8), 500u) << "no traffic drawn";

    // The sample city has satellite images at levels 11 to 13.
    OSPostWndProc(4098, 0, 0);
    map.SetLevel(12);
    const glbench::Image vector12 = SettledFrame(gl);
    NewDataNotices(31);
    OSPostWndProc(4114, 1, 0);
    EXPECT_EQ(map.LayersIsShow(2), 1);
    notices = 0;
    for (int i = 0; i < 40 && notices == 0; ++i) {
        Pump(250);
        notices = NewDataNotices(31);
    }
    EXPECT_GT(notices, 0) << "no satellite answer reached the satellite data set";
    EXPECT_NE(ServiceLog(&city).find("/sat/"), std::string::npos);
    const glbench::Image satellite = SettledFrame(gl);
    // The city's images are green fields; the vector map and the empty satellite background are not.
    EXPECT_GT(GreenPixels(satellite), 160 * 160 / 2) << "no satellite drawn";
    EXPECT_LT(GreenPixels(vector12), 160 * 160 / 10);

    ShutDown();
    gl.Close();
    SetAllServiceAddresses(CVString(g_service->BaseUrl().c_str()));
}

} // namespace
