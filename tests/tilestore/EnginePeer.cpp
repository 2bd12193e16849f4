/*
 * Runs a complete map data engine inside the test process against the local test service. Up
 * builds the service, the global record's slots, a temporary folder and the engine, in that order,
 * because the engine already sends requests while it starts. Answers come back through Route,
 * which hands them to the engine's map, DOM or ITS data. Everything lives in one static State that
 * the accessors read, so they are of use only between Up and Down. The remaining helpers wait for
 * downloads to settle and read or steer the service.
 */
#include "EnginePeer.h"

#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../vi/CodePageEnv.h"
#include "CHttpClient.h"
#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CMapResMan.h"
#include "CZVDEDataDOM.h"
#include "CZVDEDataITS.h"
#include "CZVDEDataMap.h"
#include "NetPeer.h"
#include "ServiceAddress.h"
#include "TileFixture.h"

namespace {

// Owns all that Up creates; the global record gets only raw pointers to these objects, so Down
// must clear those before the objects go.
struct State {
    std::unique_ptr<CodePageEnv> pages;
    std::unique_ptr<testservice::TestService> service;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<CSysInfo> info;
    std::unique_ptr<CUrlTranslater> urls;
    std::unique_ptr<CMapResMan> res;
    std::unique_ptr<CZVDEDataEngine> engine;
    char app = 0;  // the application manager is only passed through
};

State& S()
{
    static State s;
    return s;
}

}  // namespace

// Installed as the global record's network procedure. The low byte of wParam picks the receiver:
// 13 and 14 go to the map, 15 to the DOM data, 16 to the ITS data, and other values are dropped.
int32_t EngineEnv::Route(CAppMan*, CVWnd*, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    CZVDEDataEngine* engine = S().engine.get();
    CZVDEDataMap* map = engine ? engine->GetMap() : nullptr;
    // Up installs this procedure before Init runs, so a notice may come while there is no map to
    // take it.
    if (!map)
        return 0;
    CZVDEDataDOM* dom = engine->GetDOM();
    CZVDEDataITS* its = engine->GetITS();
    // This code is not meant for one receiver: whatever wParam holds, it is passed on under each
    // of the four types, so the map gets it twice.
    if (code == 1100) {
        map->MsgProc(13, code, wParam, lParam);
        map->MsgProc(14, code, wParam, lParam);
        if (dom)
            dom->MsgProc(15, code, wParam, lParam);
        if (its)
            its->MsgProc(16, code, wParam, lParam);
        return 0;
    }
    // For these three codes the whole wParam must be below 21, not just its low byte. A wParam of
    // 269 (0x10D) is dropped here, while under code 1000 it counts as type 13 and reaches the map.
    if (code >= 1004 && code <= 1006) {
        if (wParam >= 21)
            return 0;
    } else if (!((code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1009) || code == 1120)) {
        return 0;
    }
    unsigned int type = wParam & 0xFF;
    if (type == 13 || type == 14)
        map->MsgProc((int)type, code, wParam, lParam);
    else if (type == 15 && dom)
        dom->MsgProc((int)type, code, wParam, lParam);
    else if (type == 16 && its)
        its->MsgProc((int)type, code, wParam, lParam);
    return 0;
}

// Returns false at the first step that fails and undoes nothing: what was built so far stays in
// State and in the global record until Down releases it.
bool EngineEnv::Up(std::string* error, bool withJvm, bool liveData)
{
    State& s = S();
    SocketThreadEnv::Up(!withJvm);
    s.pages.reset(new CodePageEnv);
    if (!s.pages->Loaded() || SampleCityDir().empty()) {
        if (error)
            *error = "no code pages or no sample city";
        return false;
    }
    if (liveData && !SampleCityLive()) {
        if (error)
            *error = "no satellite tiles";
        return false;
    }
    s.service.reset(new testservice::TestService);
    if (!s.service->Start(SampleCityDir(), error))
        return false;
    // The addresses must be set before the engine exists, or its first requests would not go to
    // the local service. Satellite, traffic and relay are redirected only with liveData.
    SetServiceAddress(SVC_VECTOR_MAP, CVString(s.service->BaseUrl().c_str()));
    if (liveData) {
        SetServiceAddress(SVC_SATELLITE, CVString(s.service->BaseUrl().c_str()));
        SetServiceAddress(SVC_TRAFFIC, CVString(s.service->BaseUrl().c_str()));
        CHttpClient::SetRelayServiceAddress(CVString(s.service->BaseUrl().c_str()));
    }
    CVMainGlobalMan* g = GetGlobalMan();
    s.info.reset(new CSysInfo);
    s.info->m_versionInfo.nScreenWidth = 1080;
    s.info->m_versionInfo.nScreenHeight = 1920;
    s.info->m_versionInfo.nXDpi = 480;
    s.info->m_versionInfo.nYDpi = 480;
    s.urls.reset(new CUrlTranslater);
    g->m_pSysInfo = s.info.get();
    g->m_pUrlTranslater = s.urls.get();
    s.dir.reset(new TempDir);
    const std::string& d = s.dir->Path();
    // The local data version is the sample city's, given as the stored version file the engine
    // loads at start-up (setting it afterwards would race the socket thread's version answer).
    mkdir((d + "/cfg").c_str(), 0755);
    // mkdir makes one level at a time, so the parent folder has to come first.
    mkdir((d + "/cfg/h").c_str(), 0755);
    if (FILE* f = fopen((d + "/cfg/h/DVVersion.cfg").c_str(), "wb")) {
        fprintf(f, "{\"d\":%d,\"maps\":0,\"itss\":0,\"doms\":0,\"c\":0,\"v_rsc\":0,\"h\":0}", (int)SampleCityVersion());
        fputc(0, f);
        fclose(f);
    }
    if (liveData) {
        int st = 0;
        RunMapgen("cfg --out '" + d + "/cfg/h'", &st);
        RunMapgenScript("respack.py", "build '" + d + "/res'");
        s.res.reset(new CMapResMan);
        // st tells only how the cfg run ended; the resource pack is judged by whether it can be
        // opened.
        if (st != 0 || !s.res->InitResPackFile(CVString((d + "/res/").c_str()))) {
            if (error)
                *error = "no city directory or resource pack";
            return false;
        }
        g->m_pMapResMan = s.res.get();
    }
    s.engine.reset(new CZVDEDataEngine);
    // The engine's start-up already asks the service (the offline packages' version list), and
    // its answer arrives on the socket thread: the slots it reads are set before that.
    g->m_pDataEngine = s.engine.get();
    g->m_pAppMan = (CAppMan*)&s.app;
    g->m_pfnNetMsgProc = Route;
    if (!s.engine->Init(CVString((d + "/cfg/h/").c_str()), CVString((d + "/vmp/h/").c_str()),
                        CVString((d + "/tmp/").c_str()), CVString((d + "/tmp2/").c_str()), CVSize(1080, 1920), 2,
                        10485760, 10485760, 10485760)) {
        if (error)
            *error = "engine Init failed";
        return false;
    }
    // Proves that Init took its version from the file written above, so that tests do not run on
    // with another data version.
    if (s.engine->GetCfg()->m_version.m_rcdLocal.m_nData != (int32_t)SampleCityVersion()) {
        if (error)
            *error = "the stored data version was not loaded";
        return false;
    }
    return true;
}

// Also fits after an Up that stopped halfway, since resetting an empty pointer does nothing.
void EngineEnv::Down()
{
    State& s = S();
    // The socket thread first: a tile answer still arriving goes through the global record's
    // network procedure into the data engine, both of which are torn down below.
    if (CVSocketMan* man = SocketThreadEnv::Man()) {
        man->UnInitSocketMan();
        man->StopThreadForTest();
    }
    CVMainGlobalMan* g = GetGlobalMan();
    if (g) {
        // The slots are emptied while their objects still exist, so the record never points at a
        // destroyed one.
        g->m_pfnNetMsgProc = nullptr;
        g->m_pAppMan = nullptr;
        g->m_pDataEngine = nullptr;
        g->m_pUrlTranslater = nullptr;
        g->m_pSysInfo = nullptr;
        g->m_pMapResMan = nullptr;
    }
    // The engine was built last and goes first, ahead of the resource manager, translator and
    // system info that were put in place for it.
    s.engine.reset();
    s.res.reset();
    s.urls.reset();
    s.info.reset();
    s.service.reset();
    s.pages.reset();
    s.dir.reset();
    ResetServiceAddresses();
    SocketThreadEnv::Down();
}

CZVDEDataEngine* EngineEnv::Engine()
{
    return S().engine.get();
}

// Needs an engine that has its map, as neither pointer is checked; Engine() by contrast may return
// null.
CZVMDDataTMP& EngineEnv::Store()
{
    return S().engine->GetMap()->GetDataset().GetTMP();
}

testservice::TestService& EngineEnv::Service()
{
    return *S().service;
}

const std::string& EngineEnv::Folder()
{
    return S().dir->Path();
}

// Returns true once each poll over at least 300 ms has found the client not busy, so a short gap
// between two requests does not pass for the end. If it is idle at 0 ms, busy at 200 and idle
// again from 250, the result comes at about 550. A limit ms of 300 or less leaves practically no
// room for success.
bool EngineEnv::WaitIdle(int ms, CHttpClient* client)
{
    auto start = std::chrono::steady_clock::now();
    auto idleSince = start;
    bool idle = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
        // Without a client given, the tile store's own one is watched.
        bool busy = (client ? *client : Store().GetHttpClient()).IsBusy(nullptr) != 0;
        auto now = std::chrono::steady_clock::now();
        if (busy) {
            idle = false;
        } else if (!idle) {
            idle = true;
            idleSince = now;
        } else if (now - idleSince >= std::chrono::milliseconds(300)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string EngineEnv::Suffix()
{
    CVString s;
    S().urls->GetPhoneInfoUrl(s, 1);
    std::string out;
    // Each character is cut to one byte, so only ASCII text comes through unchanged.
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s.GetAt(i);
    return out;
}

std::vector<ServiceLogEntry> TileRequests(bool clear)
{
    std::vector<ServiceLogEntry> out;
    // A request without qt counts as a tile, as does qt=vUnit; another qt value is left out. The
    // count test comes first because at() throws on a missing key.
    for (const ServiceLogEntry& e : ServiceLog(EngineEnv::Service(), clear))
        if (e.path.compare(0, 6, "/vmap/") == 0 && (!e.query.count("qt") || e.query.at("qt") == "vUnit"))
            out.push_back(e);  // the offline package manager's version and file requests are not tiles
    return out;
}

bool ServiceControl(const std::string& pathAndQuery)
{
    std::string body;
    int status = 0;
    // Get also succeeds for answers such as 404, so the status has to be compared as well.
    return EngineEnv::Service().Get(pathAndQuery, &body, &status) && status == 200;
}
