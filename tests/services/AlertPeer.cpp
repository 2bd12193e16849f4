/*
 * Builds the inputs of the route-alert tests and captures what the engine posts in answer. Plans
 * become a heap-allocated route record owned by a CAppDataRef, a fix goes straight into the words
 * of g_GPSInfo, and UI posts reach a mutex-guarded list through Sink until Take drains it.
 * AlertEnv has to exist first, as it creates the global record and gives it a window. A UiMessages
 * object then keeps the capture switched on for its own lifetime.
 */
#include "AlertPeer.h"

#include <string.h>

#include <mutex>

#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VJavaCall.h"

namespace alertpeer {

namespace {

std::mutex g_lock;
std::vector<std::string> g_messages;

void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (type != EMSGTYPE_UI)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_messages.push_back(std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
}

// The address alone matters: it gives g_wnd a non-null handle without a window being created.
int g_windowHandle = 0;
CVWnd g_wnd;
// Does nothing because g_wnd has static storage and must not be deleted by the release hook.
void KeepWnd(CVWnd*) {}

// Copies the bits of the float; a plain assignment would convert the value to an integer and lose
// the fraction.
void SetFloat(int word, float f) { memcpy(&g_GPSInfo[word], &f, sizeof f); }

}  // namespace

tag_TipInfo MakeTip(int kind, const std::u16string& text, int32_t x, int32_t y, int32_t limit, int32_t side)
{
    tag_TipInfo tip;
    tip.kind = kind;
    tip.text = Str(text);
    tip.location = CComplexPt(_VPoint{x, y});
    tip.speed = limit;
    tip.position = side;
    return tip;
}

CAppDataRef MakeRoute(const std::vector<StepPlan>& steps, const std::vector<TipPlan>& tips)
{
    tag_CarRouteRst* r = VNew<tag_CarRouteRst>();
    r->total = 1;
    for (const StepPlan& s : steps) {
        tag_LinkSteps step;
        step.type = s.roadType;
        CVPointArray pts;
        for (const _VPoint& p : s.path)
            pts.Add(p);
        step.path.AddPart(&pts);
        step.path.m_type = VECTOR_TYPE_LINE;
        r->route.steps.Add(step);
        // An empty tip list per step keeps stepTips parallel to steps, so t.step can index it
        // below; t.step must name an existing step.
        CTipInfoArray none;
        r->route.stepTips.Add(none);
    }
    for (const TipPlan& t : tips) {
        tag_TipInfo tip = MakeTip(t.kind, t.text, t.x, t.y, t.limit, t.side);
        r->route.stepTips[t.step].Add(tip);
    }
    return CAppDataRef::Adopt(r, APP_RESULT_CAR_ROUTE, APPDataDestructCallBack);
}

void FeedFix(double x, double y, float direction, float speed, float radius, int source)
{
    SetFloat(0, (float)x);
    SetFloat(1, (float)y);
    SetFloat(2, direction);
    SetFloat(3, speed);
    // Word 4 is skipped and keeps whatever it held.
    SetFloat(5, radius);
    g_GPSInfo[7] = (uint32_t)source;
}

std::u16string U16(const CVString& s)
{
    const unsigned short* p = s;
    std::u16string out;
    for (int i = 0; p && i < s.GetLength(); ++i)
        out.push_back((char16_t)p[i]);
    return out;
}

CVString Str(const std::u16string& s)
{
    std::vector<unsigned short> units(s.begin(), s.end());
    units.push_back(0);
    return CVString(units.data());
}

AlertEnv::AlertEnv()
{
    InitGlobalData();
    g_wnd.m_hWnd = &g_windowHandle;
    GetGlobalMan()->m_pVWnd = &g_wnd;
    GetGlobalMan()->m_pfnReleaseWnd = KeepWnd;
}

AlertEnv::~AlertEnv() { UnInitGlobalData(); }

UiMessages::UiMessages()
{
    Take();
    CVWnd::SetPostSink(&Sink);
}

UiMessages::~UiMessages() { CVWnd::SetPostSink(nullptr); }

std::vector<std::string> UiMessages::Take()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> out;
    out.swap(g_messages);
    return out;
}

CMapStatus FocusView::GetMapStatus() { return CMapStatus(); }

tagMBR FocusView::GetViewBound() { return tagMBR{0, 0, 0, 0}; }

int FocusView::SetFocus(int layerType, int index, int, int)
{
    focus.push_back(std::to_string(layerType) + ":" + std::to_string(index));
    return 1;
}

}  // namespace alertpeer
