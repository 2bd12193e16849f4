// The loader thread's readers against the Java thread's writers: builders copy the shown lists and
// kept routes while new answers are kept, and the background request is built while searches are
// sent on the same client. Meant for ThreadSanitizer as much as for the results.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <chrono>
#include <thread>

#include "../net/HttpClientPeer.h"
#include "../net/PlaceTestUtil.h"
#include "CSearchControl.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "ServiceAddress.h"
#include "TestService.h"

namespace {

// Passed as both callbacks when the background test creates its window; the notices that test acts
// on reach it through Collect instead.
int32_t Ignore(void*, unsigned int, unsigned int, uint32_t) { return 0; }

// Guards g_notices, which Collect fills and the search loop empties.
std::mutex g_lock;
std::deque<std::pair<unsigned int, uint32_t>> g_notices;  // message, id of the search client

// Only queues the notice, so that MsgProc later runs on the test's own thread and not inside the
// post. lParam carries the client id that MsgProc gets back as its last argument.
void Collect(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (type != EMSGTYPE_ENGINE || wParam != E_HTTP_REQ_SEARCH || message == 2000)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_notices.push_back({message, (uint32_t)lParam});
}

// Place i gets distance i, so a reader of a whole list of 7 adds 0 + 1 + ... + 6 = 21. The
// returned reference adopts the raw pointer along with its destruct callback, so nothing is
// deleted here.
CAppDataRef List(int places)
{
    tag_PoiRst* r = VNew<tag_PoiRst>();
    for (int i = 0; i < places; ++i) {
        tag_PoiInfo p;
        p.distance = i;
        r->pois.Add(p);
    }
    r->page = 1;
    return CAppDataRef::Adopt(r, APP_RESULT_POI_LIST, APPDataDestructCallBack);
}

TEST(ResultThreadsTest, BuildersReadWhileAnswersAreKept)
{
    CSearchControl control;
    control.Init();
    std::atomic<bool> stop(false);
    std::atomic<long> seen(0);
    std::thread loader([&] {
        while (!stop) {
            // These references keep the list and the route alive for this pass even if the writer
            // replaces both meanwhile.
            CAppDataRef shown = control.GetSearchResultRef(APP_RESULT_POI_LIST);
            CAppDataRef route = control.GetSearchResultRef(APP_RESULT_FOOT_ROUTE);
            // The build runs outside the lock on its own references.
            if (tag_PoiRst* r = shown.As<tag_PoiRst>())
                for (int i = 0; i < r->pois.GetSize(); ++i)
                    seen += r->pois[i].distance;
            if (tag_CarRouteRst* c = route.As<tag_CarRouteRst>())
                seen += c->route.distance;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // List sizes run from 1 to 7 and start over: i = 6 keeps 7 places, i = 7 keeps one.
        control.TransDataAndSave(List(1 + i % 7), APP_RESULT_POI_LIST);
        // A car route structure is kept under the foot route type, which is why the loader casts
        // that result to tag_CarRouteRst.
        tag_CarRouteRst* c = VNew<tag_CarRouteRst>();
        c->route.distance = i;
        control.TransDataAndSave(CAppDataRef::Adopt(c, APP_RESULT_FOOT_ROUTE, APPDataDestructCallBack),
                                 APP_RESULT_FOOT_ROUTE);
    }
    stop = true;
    // The loader holds control and the counters by reference, so it must have ended before UnInit
    // and before they leave scope.
    loader.join();
    // No distance is negative, so the sum stays at or above 0 however many passes the loader made.
    EXPECT_GE(seen.load(), 0);
    control.UnInit();
}

// A route of steps (each a two-point line) with one traffic step per step; no steps without path.
CAppDataRef CarRoute(int steps, int shift, bool path)
{
    tag_CarRouteRst* r = VNew<tag_CarRouteRst>();
    r->route.trafficDigest = CVString(shift % 2 ? "a" : "b");
    r->route.trafficFlag = 1;
    // With path false the loop never runs, whatever steps says, and the route keeps only its
    // digest and flag.
    for (int i = 0; path && i < steps; ++i) {
        tag_LinkSteps s;
        CVPointArray pts;
        pts.Add(_VPoint{100000 + i * 1000 + shift, 200000});
        pts.Add(_VPoint{101000 + i * 1000 + shift, 200500});
        s.path.AddPart(&pts);
        // The second point is larger on both axes, so the two points are already the box's low and
        // high corners. For i = 2 and shift 5, x runs from 102005 to 103005.
        s.path.m_mbr = tagMBR{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
        r->route.steps.Add(s);
        CTipInfoArray tips;
        // An empty entry keeps stepTips the same length as steps.
        r->route.stepTips.Add(tips);
        tag_LinkItsSteps its;
        its.ends.Add(0);
        its.statuses.Add(i % 4);
        r->route.trafficSteps.Add(its);
    }
    return CAppDataRef::Adopt(r, APP_RESULT_CAR_ROUTE, APPDataDestructCallBack);
}

TEST(ResultThreadsTest, RouteLayersBuildWhileRoutesAreReplaced)
{
    CSearchControl control;
    control.Init();
    std::atomic<bool> stop(false);
    std::atomic<long> elements(0);
    std::thread loader([&] {
        // Lives outside the loop, so whatever the callback leaves in it goes into the next pass,
        // whereas unused starts at 0 each time.
        uint32_t word = 0;
        while (!stop) {
            tagDataset route, its;
            uint32_t unused = 0;
            CSearchControl::GetRouteVectorDataCallBack(route, unused);
            CSearchControl::GetItsRouteVectorDataCallBack(its, word);
            CVRect bound;
            control.GetSearchResultBound(APP_RESULT_BUS_ROUTE, bound);
            elements += route.arrElements.GetSize() + its.arrElements.GetSize();
        }
    });
    const int kinds[] = {0, 1, 3};
    for (int i = 0; i < 1000; ++i) {
        // Every third route is empty: i = 3 asks for 4 steps but gets none, while i = 4 gets 5.
        control.TransDataAndSave(CarRoute(1 + i % 5, i, i % 3 != 0), APP_RESULT_CAR_ROUTE);
        CAppDataRef foot = CarRoute(2, i, true);
        control.TransDataAndSave(foot, APP_RESULT_FOOT_ROUTE);
        tag_BusRouteRst* bus = VNew<tag_BusRouteRst>();
        tag_BusRoute scheme;
        CBusLineArray lines;
        CBusTransStopArray stops;
        tag_BusLine line;
        tag_BusTransStop stop0, stop1;
        lines.Add(line);
        stops.Add(stop0);
        stops.Add(stop1);
        scheme.legGroups.Add(lines);
        scheme.stopGroups.Add(stops);
        bus->schemes.Add(scheme);
        control.TransDataAndSave(CAppDataRef::Adopt(bus, APP_RESULT_BUS_ROUTE, APPDataDestructCallBack),
                                 APP_RESULT_BUS_ROUTE);
        // Kind 0 falls on the same passes as the car route without steps; kinds 1 and 3 go with
        // routes that have some.
        control.SetRouteKind(kinds[i % 3]);
        // Each bus result holds a single scheme, so on odd passes the index points past the end of
        // its list.
        control.SetBusSchemeIndex(i % 2);
    }
    stop = true;
    loader.join();
    EXPECT_GE(elements.load(), 0);
    control.UnInit();
}

TEST(ResultThreadsTest, BackgroundRequestsWhileSearchesAreSent)
{
    CodePageEnv* codes = nullptr;
    SocketThreadEnv::Up();
    codes = new CodePageEnv;
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, Ignore, Ignore, 0, nullptr), 1);
    GetGlobalMan()->m_pVWnd = &wnd;
    CVWnd::SetPostSink(Collect);
    CUrlTranslater urls;
    GetGlobalMan()->m_pUrlTranslater = &urls;
    testservice::TestService service;
    ASSERT_TRUE(service.Start());
    SetAllServiceAddresses(CVString(service.BaseUrl().c_str()));
    {
        CSearchControl control;
        control.Init();
        std::atomic<bool> stop(false);
        std::thread loader([&] {
            CMapStatus st;
            st.fLevel = 17;
            int dx = 0;
            while (!stop) {
                // The view moves 300 per pass and is 1200 wide, so consecutive views overlap but
                // are never the same.
                st.ptCenter.x = 1000 + (dx += 300);
                for (int i = 0; i < 4; ++i) {
                    st.ptBound[i].x = st.ptCenter.x + ((i >= 2) ? 600 : -600);
                    st.ptBound[i].y = (i == 1 || i == 2) ? 600 : -600;
                }
                // These calls use the control's own engine on the loader thread while OneSearch
                // runs on the test's thread.
                control.Engine().CalPOIBkgQurry(st);
                control.Engine().CalPOIBkgURLArr(st);
                CVString kw("bkg");
                int missing = 0;
                control.GetPoiBkgDataFromCache(kw, missing);
                control.GetPoiBkgDataFromNet(kw);
            }
        });
        for (int i = 0; i < 200; ++i) {
            CVString kw(("k" + std::to_string(i)).c_str());
            CVMapStringToString extra;
            control.OneSearch(nullptr, kw, extra, 2900, 0, 10);
            // Answers that arrived meanwhile are handled as the Java thread would.
            std::deque<std::pair<unsigned int, uint32_t>> arrived;
            {
                std::lock_guard<std::mutex> hold(g_lock);
                // Swapping empties the queue in one short hold. MsgProc then runs without g_lock,
                // so a notice posted during it can be queued; Collect would otherwise block on a
                // mutex its own thread holds.
                arrived.swap(g_notices);
            }
            for (auto& n : arrived)
                control.MsgProc(n.first, 0, n.second);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop = true;
        loader.join();
        // One id for each of the 200 searches is the lower bound.
        EXPECT_GE(control.GetSearchId(), 200u);
        control.UnInit();
    }
    // The global manager points at locals of this test, so both pointers are cleared before those
    // go out of scope.
    GetGlobalMan()->m_pUrlTranslater = nullptr;
    GetGlobalMan()->m_pVWnd = nullptr;
    CVWnd::SetPostSink(nullptr);
    ResetServiceAddresses();
    SocketThreadEnv::Down();
    delete codes;
}

}  // namespace
