// Helpers of the UI systems' tests: a real search control (AppUiPeers().pSearch) whose kept results
// a test fills with canned records, optionally talking to the local map service over the socket
// thread so that the requests the systems send can be read from the service's log; and builders
// of the canned records.
#ifndef TESTS_APP_SEARCHPEER_H
#define TESTS_APP_SEARCHPEER_H

#include <string>
#include <vector>

#include "../net/PlaceTestUtil.h"
#include "CSearchControl.h"
#include "CUrlTranslater.h"
#include "CVWnd.h"
#include "RouteResult.h"

namespace testservice {
class TestService;
}

class SearchPeer {
public:
    // online: the socket thread, a window and the local map service as the control's peers.
    explicit SearchPeer(bool online = false);
    ~SearchPeer();
    bool Ready() const;

    CSearchControl& Control() { return m_control; }
    // Keeps a record as the control's result of a kind.
    void Keep(int kind, const CAppDataRef& record) { m_control.KeepResult((EN_APP_RESULT_TYPE)kind, record); }
    // A new record of a kind; place lists (11, 12, 21, 22) are copied when kept and car routes (20)
    // kept as shown only with their steps, so those are kept with Keep once filled; every other
    // kind may be filled after KeepNew.
    template <class T>
    static CAppDataRef New(int kind, T*& rec)
    {
        CAppDataRef ref;
        rec = NewRecord<T>(ref, (EN_APP_RESULT_TYPE)kind);
        return ref;
    }
    template <class T>
    T* KeepNew(int kind)
    {
        CAppDataRef ref;
        T* rec = NewRecord<T>(ref, (EN_APP_RESULT_TYPE)kind);
        Keep(kind, ref);
        return rec;
    }

    // Online only: forgets the service's log, then the search URLs it received (path and query),
    // waiting until at least n arrived.
    void ResetLog();
    std::vector<std::string> Urls(size_t n = 1);
    // Waits (a few seconds at most) until a URL holding part arrived; the one found, or "".
    std::string WaitUrl(const std::string& part);
    // The UI messages the control posted so far (message, wParam, lParam), then forgets them.
    static std::vector<std::vector<int>> TakePosted();

private:
    CodePageEnv* m_codes;
    bool m_online;
    CVWnd m_wnd;
    CUrlTranslater* m_urls;
    testservice::TestService* m_service;
    CSearchControl m_control;
};

// Canned records.
namespace canned {

tag_PoiInfo Place(const std::string& name, const std::string& uid, int x, int y, int poiType = 0);
// A car route of n steps, each with a start, end and list text and a two-point path.
void CarRoute(tag_CarRouteRst& r, int steps);
// A bus plan of the given lines (names and types) with one transfer stop more than lines; walks
// of walkFirst metres before the first line and 50 after the others.
tag_BusRoute BusPlan(const std::vector<std::pair<std::string, int>>& lines, int walkFirst = 50);

}  // namespace canned

#endif
