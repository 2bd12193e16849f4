/*
 * Holds the route parameters, starts route requests from them and prepares the views through which
 * the answers are read. OnSearch first completes the city codes in the given set and then sends
 * the request for the chosen option. Once an answer is there, OnResult binds the view of the asked
 * type to the control's record and may update the subway flag. Both bus types share one view, so
 * the plan position chosen in the plans also selects the plan whose steps are shown.
 */
#include "CSysInfoNAV.h"

#include <stdlib.h>
#include <string.h>

#include "CSearchControl.h"
#include "CSysInfoPOI_Result.h"
#include "VNumeric.h"

CSysInfoNAV::CSysInfoNAV() : m_byte(0xFF), m_nOption(0), m_bSearch(0), m_bHasSubway(0), m_nSearches(0)
{
    for (CSysInfoNAV_Result& v : m_views)
        v.SetOwnerParam(&m_param);
}

int CSysInfoNAV::OnSearch(CSysInfoNAV_Param* param, ESysInfoNAV_Option_Item item)
{
    if (!param)
        return 0;
    // Counted before the search control is looked up, so a request that fails below counts too.
    ++m_nSearches;
    m_bSearch = 0;
    CSearchControl* sc = UiSearchControl();
    if (!sc)
        return 0;
    CSysInfoNAV_Param& p = *param;
    if (p.useCurCity || p.useStartCity || p.useGoalCity) {
        tag_CityQueryRst city;
        // With a use flag set the current city is required, and without it no request goes out.
        // One query serves all three codes.
        if (!sc->GetCurrentCityInfo(city))
            return 0;
        if (p.useCurCity)
            p.curCity = city.code;
        if (p.useStartCity)
            p.startCity = city.code;
        if (p.useGoalCity)
            p.goalCity = city.code;
    } else if (p.curCity <= 1) {
        // Here the look-up is optional: if it fails, curCity keeps its value and the request is
        // still sent.
        tag_CityQueryRst city;
        if (sc->GetCurrentCityInfo(city))
            p.curCity = city.code;
    }
    void* who = (void*)p.requester;
    switch (item) {
    case NAV_OPT_CAR:
        return sc->RoutePlanByCar(who, p.curCity, p.startCity, p.goalCity, p.start, p.goal, p.nPlanKind, p.nTraffic,
                                  0);
    case NAV_OPT_FOOT:
        return sc->RoutePlanByFoot(who, p.curCity, p.startCity, p.goalCity, p.start, p.goal);
    case NAV_OPT_BUS:
        return sc->RoutePlanByBus(who, p.start, p.goal, p.nPlanKind, p.curCity);
    default:
        return 0;
    }
}

CSysInfoNAV_Result* CSysInfoNAV::View(ESysNavDatType type)
{
    switch (type) {
    case ESYSNAV_START_PLACES: return &m_views[0];
    case ESYSNAV_START_CITIES: return &m_views[1];
    case ESYSNAV_GOAL_PLACES: return &m_views[2];
    case ESYSNAV_GOAL_CITIES: return &m_views[3];
    case ESYSNAV_BUS_PLANS: case ESYSNAV_BUS_STEPS: return &m_views[4];
    case ESYSNAV_CAR: return &m_views[5];
    case ESYSNAV_FOOT: return &m_views[6];
    case ESYSNAV_SHARE: return &m_views[7];
    default: return nullptr;
    }
}

CSysInfoNAV_Result* CSysInfoNAV::OnResult(ESysNavDatType type)
{
    CSysInfoNAV_Result* view = View(type);
    // A failed preparation gives null but leaves the view's earlier record and type in place.
    if (!view || !view->InitNAVListData(type))
        return nullptr;
    if (type == ESYSNAV_BUS_PLANS || type == ESYSNAV_BUS_STEPS) {
        int kind = 0;
        if (view->GetNAVPlanKind(kind) && kind == PLAN_KIND_DEFAULT) {
            // The plans view alone reports the subway flag; the steps view reads the same answer.
            CSysInfoNAV_Result probe = *view;
            // The type changes on the copy alone, so the view returned below keeps the type that
            // was asked for.
            probe.InitNAVListData(ESYSNAV_BUS_PLANS);
            m_bHasSubway = probe.IsHaveSubWay();
        }
    }
    return view;
}

int CSysInfoNAV::GetOption(ESysInfoNAV_Option_Item item, CVString& text)
{
    static const char16_t* kNames[3] = {u"公交", u"自驾", u"步行"};
    if (item > 2)
        return 0;
    text = CVString((const unsigned short*)kNames[item]);
    return 1;
}

int CSysInfoNAV::GetOption(CVArray<ESysInfoNAV_Option_Item, ESysInfoNAV_Option_Item&>& items)
{
    items.RemoveAll();
    for (ESysInfoNAV_Option_Item i = 0; i < 3; ++i)
        items.Add(i);
    return 1;
}

namespace {

int NodeValid(const tag_RPNode& n)
{
    // The node type says which field identifies the place. For type 1 a zero in either coordinate
    // means unset, so (0, 5) is not valid.
    switch (n.nodeType) {
    case 1: return n.x != 0 && n.y != 0;
    case 0: return n.uid[0] != 0;
    case 2: return n.keyword[0] != 0;
    default: return 0;
    }
}

int NodeInvalid(tag_RPNode& n, uint8_t& marker)
{
    marker = 0xFF;
    // Type 2 with an empty keyword is what makes NodeValid answer 0; the old point and uid stay
    // but no longer count.
    n.nodeType = 2;
    memset(n.keyword, 0, sizeof n.keyword);
    return 1;
}

} // namespace

int CSysInfoNAV::IsStartValid() const { return NodeValid(m_param.start); }
int CSysInfoNAV::IsGoalsValid() const { return NodeValid(m_param.goal); }
int CSysInfoNAV::EnStartInvalid() { return NodeInvalid(m_param.start, m_param.startMarker); }
int CSysInfoNAV::EnGoalsInvalid() { return NodeInvalid(m_param.goal, m_param.goalMarker); }

int CSysInfoNAV::IsParamClose() const
{
    const tag_RPNode& s = m_param.start;
    const tag_RPNode& g = m_param.goal;
    if (s.nodeType != g.nodeType)
        return 0;
    uint8_t a = m_param.startMarker, b = m_param.goalMarker;
    // Two markers of 1 or 2 count as close without a look at the points, provided the node types
    // agree.
    if ((a == 1 || a == 2) && (b == 1 || b == 2))
        return 1;
    if (s.nodeType != 1)
        return 0;
    int dx = VTruncToInt32(s.x - g.x), dy = VTruncToInt32(s.y - g.y);
    // The test is a box, not a circle: dx 10 with dy -10 is close, dx 11 with dy 0 is not.
    return abs(dx) <= 10 && abs(dy) <= 10 ? 1 : 0;
}
