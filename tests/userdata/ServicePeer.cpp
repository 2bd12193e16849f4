/*
 * Sets up the engine's network globals around a local test service and passes socket-thread
 * notices to the test thread. Start creates the objects, publishes them in the global manager and
 * then starts the service, so it must run before Service, Get, Post or Stop. OnNotice fills a
 * queue that NextNotice empties, both under g_lock. The queue and the type filter are not touched
 * by Start or Stop, so a test resets them with ClearNotices and ListenTo.
 */
#include "ServicePeer.h"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "CDNSCache.h"
#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVSocketMan.h"
#include "NetPeer.h"
#include "ServiceAddress.h"

namespace servicepeer {
namespace {

testservice::TestService* g_service = nullptr;
CVSocketMan* g_man = nullptr;
CDNSCache* g_cache = nullptr;
CUrlTranslater* g_urls = nullptr;
CSysInfo* g_info = nullptr;
CVWnd* g_wnd = nullptr;

std::mutex g_lock;
std::condition_variable g_cv;
std::deque<Notice> g_notices;
int g_type = -1;

int Ignore(void*, unsigned int, unsigned int, unsigned int) { return 0; }

}  // namespace

bool Start(std::string* error, bool sysInfo, PFN_VPOSTSINK sink)
{
    signal(SIGPIPE, SIG_DFL);
    if (!GetGlobalMan())
        InitGlobalData();
    CVMainGlobalMan* g = GetGlobalMan();
    g_cache = new CDNSCache;
    g_man = new CVSocketMan;
    g_urls = new CUrlTranslater;
    g->m_pDNSCache = g_cache;
    // The globals are published before InitSocketMan runs, so whatever it starts already finds
    // them set.
    g->m_pSocketMan = g_man;
    g->m_pUrlTranslater = g_urls;
    if (sysInfo) {
        g_info = new CSysInfo;
        g->m_pSysInfo = g_info;
    }
    if (sink) {
        g_wnd = new CVWnd;
        if (g_wnd->CreateVWindow(g_wnd, Ignore, Ignore, 0, nullptr) != 1)
            return false;
        CVWnd::SetPostSink(sink);
        g->m_pVWnd = g_wnd;
    }
    g_man->SetSocketMax(16);
    g_man->InitSocketMan();
    g_service = new testservice::TestService;
    if (!g_service->Start(std::string(), error))
        return false;
    return SetAllServiceAddresses(CVString(g_service->BaseUrl().c_str())) == 1;
}

void Stop()
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g_man) {
        // The socket manager is shut down and its thread stopped first, while the objects it may
        // use still exist; only then are the globals cleared and the objects deleted.
        g_man->UnInitSocketMan();
        g_man->StopThreadForTest();
    }
    g->m_pSocketMan = nullptr;
    g->m_pDNSCache = nullptr;
    g->m_pUrlTranslater = nullptr;
    if (g_info)
        g->m_pSysInfo = nullptr;
    if (g_wnd) {
        g->m_pVWnd = nullptr;
        CVWnd::SetPostSink(nullptr);
    }
    delete g_man;
    delete g_cache;
    delete g_urls;
    delete g_info;
    delete g_wnd;
    delete g_service;
    // Back to null, so that a second Stop deletes nothing twice and the checks above skip what a
    // later Start does not create.
    g_man = nullptr;
    g_cache = nullptr;
    g_urls = nullptr;
    g_info = nullptr;
    g_wnd = nullptr;
    g_service = nullptr;
    ResetServiceAddresses();
}

testservice::TestService& Service() { return *g_service; }

std::string Get(const std::string& path)
{
    std::string body;
    int status = 0;
    bool ok = g_service->Get(path, &body, &status);
    // A failure comes back as text naming the path, so a comparison with the expected body fails
    // with a readable message.
    return ok && status == 200 ? body : std::string("GET failed: ") + path;
}

bool Post(const std::string& path, const std::string& bytes)
{
    std::string req = "POST " + path + " HTTP/1.0\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
    std::string answer;
    return Exchange((unsigned short)g_service->Port(), req, answer);
}

void ListenTo(int requestType)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_type = requestType;
}

int32_t OnNotice(EMSGTYPE, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        // A negative g_type lets every notice through; otherwise wParam must equal it. The filter
        // acts on arrival, so ListenTo does not remove notices already queued.
        if (g_type >= 0 && (int)wParam != g_type)
            return 0;
        g_notices.push_back({message, wParam, lParam});
    }
    g_cv.notify_all();
    return 0;
}

void ClearNotices()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_notices.clear();
}

bool NextNotice(Notice& out, int ms)
{
    std::unique_lock<std::mutex> g(g_lock);
    // The predicate makes a notice queued before the call return at once and sends a spurious
    // wakeup back to waiting.
    if (!g_cv.wait_for(g, std::chrono::milliseconds(ms), [] { return !g_notices.empty(); }))
        return false;
    out = g_notices.front();
    g_notices.pop_front();
    return true;
}

}  // namespace servicepeer
