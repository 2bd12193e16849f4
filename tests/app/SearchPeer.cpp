/*
 * Sets up a search control for tests, either offline or against a test service, and builds canned
 * search results. Online, messages posted through the window are gathered by Collect, and the
 * requested addresses are read back from the service's counts. The constructor puts the
 * surroundings in place before the control starts, and the destructor stops the control before
 * removing them. The canned builders use none of this and fill the result structures directly.
 */
#include "SearchPeer.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "../net/HttpClientPeer.h"
#include "AppUiPeers.h"
#include "CVMainGlobalMan.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "cJSON.h"

namespace {

int32_t Ignore(void*, unsigned int, unsigned int, uint32_t) { return 0; }

std::mutex g_postLock;
std::vector<std::vector<int>> g_posted;

void Collect(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    // Messages of the engine type are left out, so TakePosted shows just the other types.
    if (type == EMSGTYPE_ENGINE)
        return;
    std::lock_guard<std::mutex> hold(g_postLock);
    g_posted.push_back({(int)message, (int)wParam, (int)lParam});
}

}  // namespace

SearchPeer::SearchPeer(bool online) : m_codes(nullptr), m_online(online), m_urls(nullptr), m_service(nullptr)
{
    // Started before the parts that may use sockets and stopped after the control and the service
    // are gone.
    if (online)
        SocketThreadEnv::Up();
    m_codes = new CodePageEnv;
    if (online) {
        m_wnd.CreateVWindow(&m_wnd, Ignore, Ignore, 0, nullptr);
        GetGlobalMan()->m_pVWnd = &m_wnd;
        CVWnd::SetPostSink(Collect);
        m_urls = new CUrlTranslater;
        GetGlobalMan()->m_pUrlTranslater = m_urls;
        m_service = new testservice::TestService;
        // A failed start leaves the addresses as they were and is not reported here, so a test
        // should ask Ready first.
        if (m_service->Start())
            SetAllServiceAddresses(CVString(m_service->BaseUrl().c_str()));
    }
    m_control.Init();
    AppUiPeers().pSearch = &m_control;
    // Messages posted during Init are discarded, so the first take by a test holds just its own.
    TakePosted();
}

SearchPeer::~SearchPeer()
{
    AppUiPeers().pSearch = nullptr;
    m_control.UnInit();
    if (m_online) {
        delete m_service;
        ResetServiceAddresses();
        // The global pointer is cleared before the translator is deleted, so it does not point at
        // freed memory.
        GetGlobalMan()->m_pUrlTranslater = nullptr;
        delete m_urls;
        GetGlobalMan()->m_pVWnd = nullptr;
        CVWnd::SetPostSink(nullptr);
        SocketThreadEnv::Down();
    }
    delete m_codes;
}

bool SearchPeer::Ready() const { return m_codes->Loaded() && (!m_online || (m_service && !m_service->BaseUrl().empty())); }

void SearchPeer::ResetLog()
{
    std::string ignored;
    if (m_service)
        m_service->Get("/_search/reset", &ignored);
}

std::vector<std::string> SearchPeer::Urls(size_t n)
{
    std::vector<std::string> out;
    // Reads up to 100 times, 50 ms apart, until n addresses are there. When time runs out the
    // shorter list is returned, so callers must check its size; n = 0 stops after the first read,
    // and offline the list is empty at once.
    for (int tries = 0; m_service && tries < 100; ++tries) {
        out.clear();
        std::string body;
        if (m_service->Get("/_search/counts", &body)) {
            cJSON* root = cJSON_Parse(body.c_str());
            // Each member's name is an address and its value a count, so a count of 2 for "/a" and
            // 1 for "/b" gives "/a", "/a", "/b". The list is grouped by address and does not show
            // the order of the requests.
            for (cJSON* e = root ? root->child : nullptr; e; e = e->next)
                for (int i = 0; i < e->valueint; ++i)
                    out.push_back(e->string);
            cJSON_Delete(root);
        }
        if (out.size() >= n)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
}

std::string SearchPeer::WaitUrl(const std::string& part)
{
    // Gives the first address containing the part, or an empty string after about five seconds
    // without one.
    for (int tries = 0; tries < 100; ++tries) {
        for (const std::string& u : Urls(0))
            if (u.find(part) != std::string::npos)
                return u;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
}

std::vector<std::vector<int>> SearchPeer::TakePosted()
{
    std::lock_guard<std::mutex> hold(g_postLock);
    std::vector<std::vector<int>> out;
    out.swap(g_posted);
    return out;
}

namespace canned {

using placetest::SetField;

namespace {

CComplexPt Pt(int x, int y)
{
    _VPoint p = {x, y};
    return CComplexPt(p);
}

CComplexPt Line(int x0, int y0, int x1, int y1)
{
    CComplexPt c(_VPoint{x0, y0});
    _VPoint p = {x1, y1};
    c.AddPartPt(0, p);
    return c;
}

}  // namespace

tag_PoiInfo Place(const std::string& name, const std::string& uid, int x, int y, int poiType)
{
    tag_PoiInfo p;
    SetField(p.name, name);
    SetField(p.uid, uid);
    p.geo = Pt(x, y);
    p.poiType = poiType;
    p.mappedType = int2PoiType(poiType);
    return p;
}

void CarRoute(tag_CarRouteRst& r, int steps)
{
    SetField(r.start.keyword, "S");
    SetField(r.end.keyword, "G");
    r.start.pt = Pt(100, 200);
    r.end.pt = Pt(9900, 9800);
    // The steps form a chain along y = 200: step 0 runs from x 100 to 1100 and step 1 from 1100 to
    // 2100, each starting where the one before ended. They are appended, so calling this twice on
    // one result adds a second chain.
    for (int i = 0; i < steps; ++i) {
        tag_LinkSteps s;
        s.startLocation = Pt(1000 * i + 100, 200);
        s.endLocation = Pt(1000 * (i + 1) + 100, 200);
        s.path = Line(1000 * i + 100, 200, 1000 * (i + 1) + 100, 200);
        s.startInstructions = placetest::Wide("from" + std::to_string(i));
        s.endInstructions = placetest::Wide("to" + std::to_string(i));
        s.instructions = placetest::Wide("step" + std::to_string(i));
        r.route.steps.Add(s);
    }
}

tag_BusRoute BusPlan(const std::vector<std::pair<std::string, int>>& lines, int walkFirst)
{
    tag_BusRoute plan;
    CBusLineArray legs;
    CBusTransStopArray stops;
    for (size_t i = 0; i < lines.size(); ++i) {
        tag_BusLine l;
        SetField(l.name, lines[i].first);
        l.vehicleType = lines[i].second;
        l.path = Line(100 * (int)i, 0, 100 * (int)i + 100, 0);
        l.instructions = placetest::Wide("<b><font>" + lines[i].first + "</font></b>(x)</font>");
        legs.Add(l);
    }
    // There is one stop more than there are lines, the last standing after the final leg: two
    // lines give stops 0, 1 and 2. Stop 1 alights at x = 100, where leg 0 ends, and boards at 110.
    for (size_t i = 0; i <= lines.size(); ++i) {
        tag_BusTransStop s;
        SetField(s.boardName, "B" + std::to_string(i));
        SetField(s.alightName, "A" + std::to_string(i));
        s.boardPt = Pt(100 * (int)i + 10, 0);
        s.alightPt = Pt(100 * (int)i, 0);
        // walkFirst sets just the walk to the first stop; the later ones are 50.
        s.walkDistance = i == 0 ? walkFirst : 50;
        s.walkText = placetest::Wide("walk" + std::to_string(i));
        s.boardText = placetest::Wide("board" + std::to_string(i));
        s.arrivalText = placetest::Wide("ride" + std::to_string(i));
        stops.Add(s);
    }
    plan.legGroups.Add(legs);
    plan.stopGroups.Add(stops);
    // Distance and duration are fixed, whatever lines were given.
    plan.distance = 3000;
    plan.duration = 1200;
    return plan;
}

}  // namespace canned
