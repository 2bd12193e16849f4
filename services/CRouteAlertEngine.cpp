/*
 * Runs the route alerts from a window timer: each tick matches the car to the route, then speaks
 * at most one sentence, which is an off-route notice, the closing message or one due tip. Start
 * takes a counted reference to the kept car route and lends its steps and tips to the matcher and
 * the scanner; Stop takes them back. A tick that finds another route kept stops the alerts.
 */
#include "CRouteAlertEngine.h"

#include <stdlib.h>

#include "CSearchControl.h"
#include "CSysOSAPI.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "RouteAlertUtil.h"

namespace {

using routealert::Text;

const char16_t kOffRoute[] = u"已偏离规划路线，路线提醒暂停";
const char16_t kRouteEnd[] = u"当前路线的提醒播报已结束，可退出当前状态。";

// The car route the search control keeps now (an empty reference without a control or a route).
CAppDataRef KeptCarRoute()
{
    CSearchControl* control = CSearchControl::GetInstance();
    return control ? control->GetSearchResultRef(APP_RESULT_CAR_ROUTE) : CAppDataRef();
}

CVWnd* Window()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pVWnd : nullptr;
}

}  // namespace

CRouteAlertEngine::CRouteAlertEngine() : m_bOffRoute(0) {}

CRouteAlertEngine::~CRouteAlertEngine() {}

int CRouteAlertEngine::AttachAppLocation(CAppLocation* location) { return m_roadMatch.AttachAppLocation(location); }

int CRouteAlertEngine::Start()
{
    CAppDataRef route = KeptCarRoute();
    tag_CarRouteRst* rst = route.As<tag_CarRouteRst>();
    if (!rst)
        return 0;
    // Held before the matcher and the scanner receive pointers into the route, which stay valid
    // just as long as this reference.
    m_route = route;
    m_roadMatch.InitLinkData(&rst->route.steps);
    m_tipScan.InitTipInfoData(&rst->route.stepTips);
    if (CVWnd* wnd = Window())
        wnd->SetTimer(TIMER_ID, TIMER_PERIOD);
    return 1;
}

int CRouteAlertEngine::Stop()
{
    m_bOffRoute = 0;
    m_roadMatch.ReleaseLinkData();
    m_tipScan.ReleaseTipInfoData();
    if (CVWnd* wnd = Window())
        wnd->KillTimer(TIMER_ID);
    // Released last, after both users have let go of their pointers into the route.
    m_route.Release();
    return 1;
}

int CRouteAlertEngine::SetAlertNodeType(int exits, int cameras, int pois)
{
    m_tipScan.SetAlertNodeType(exits, cameras, pois);
    return 1;
}

int CRouteAlertEngine::GetAlertNodeNum(int& exits, int& cameras, int& pois)
{
    StopOnNewRoute();
    return m_tipScan.GetAlertNodeNum(exits, cameras, pois);
}

int CRouteAlertEngine::MsgProc(unsigned int message, unsigned int wParam, int32_t)
{
    if (message == MSG_TIMER && wParam == TIMER_ID)
        AlertProc();
    return 0;
}

bool CRouteAlertEngine::StopOnNewRoute()
{
    if (m_route.IsEmpty())
        return false;
    CAppDataRef kept = KeptCarRoute();
    // Compares the objects, not their contents: the same trip searched again counts as new, and so
    // does having no kept route.
    if (kept.Get() == m_route.Get())
        return false;
    Stop();
    return true;
}

void CRouteAlertEngine::Speak(const CVString& text) { PlayTTSText(text); }

void CRouteAlertEngine::AlertProc()
{
    // A timer message already on its way when the alerts stopped finds nothing to do.
    if (m_route.IsEmpty() || StopOnNewRoute())
        return;
    tagMatchPt point;
    int step = 0;
    // Matching comes before the playing check, so the position is still followed while a sentence
    // is being spoken.
    const int result = m_roadMatch.GetRoadMatchPt(point, step);
    if (result == CRoadMatch::NO_FIX || m_soundEngine.IsPlaying())
        return;
    if (result == CRoadMatch::OFF_ROUTE) {
        // One notice per departure: the flag is cleared once the car is matched again, or by Stop.
        if (!m_bOffRoute) {
            m_bOffRoute = 1;
            Speak(Text(kOffRoute));
        }
        return;
    }
    if (result == CRoadMatch::ROUTE_END)
        m_tipScan.DropPassedTips(point, step);
    if (result == CRoadMatch::ROUTE_END && m_tipScan.GetUnplayedTipInfoCount(step) == 0) {
        Speak(Text(kRouteEnd));
        Stop();
        return;
    }
    m_bOffRoute = 0;

    CTipInfoArray due;
    if (!m_tipScan.GetScanList(point, due, step) || due.GetSize() == 0) {
        due.RemoveAll();
        ++step;
        // A tip early in the next step may already be within range. The raised step also serves
        // the marking below; past the last step the scan returns 0.
        if (!m_tipScan.GetScanList(point, due, step) || due.GetSize() == 0)
            return;
    }
    // Within 60 degrees of the heading, the largest kind wins; the first among equals.
    int chosen = -1;
    for (int i = 0; i < due.GetSize(); ++i) {
        _VPoint at = due[i].location.GetPartPt(0, 0);
        double angle = CRoadTipScan::GetIncludedAngle(at.x, at.y, point.x, point.y, point.direction);
        int whole = VTruncToInt32(angle);
        if (abs(whole) > 60)
            continue;
        // A camera (1) beats an exit (0) even if the exit is nearer. The loser stays unplayed and
        // can be chosen on a later tick.
        if (chosen < 0 || due[i].kind > due[chosen].kind)
            chosen = i;
    }
    if (chosen < 0)
        return;
    tag_TipInfo& tip = due[chosen];
    CVString sentence;
    m_tipScan.GetSpeechToPlay(point, tip, sentence, step, nullptr);
    Speak(sentence);
    m_tipScan.SetPlayedTipInfos(tip, step, tip.tipIndex);
    m_tipScan.SetTipListIndex(step);
}
