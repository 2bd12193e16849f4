// The route search actions and the route results over the real route system (see AppCoreCalls.h):
// the actions write into the route system's own parameter set, so every value a call leaves out
// stays from the call before (the change, back and city actions repeat the last search by it);
// the results read the view the router handed out. Java thread; no lock.
#include <string.h>

#include "AppCoreCalls.h"
#include "AppUiPeers.h"
#include "CAppMan.h"
#include "CSysConfigMan.h"
#include "CSysInfoNAV.h"
#include "CUiFunManager.h"
#include "CUrlTranslater.h"
#include "CUserFavMan.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "tagFavPoiInfo.h"

namespace {

// Gives null until the UI manager exists. AppCore_NavAction tests this once at its top, and its
// later direct use of g_pUiFunManager relies on that test.
CSysInfoNAV* Nav()
{
    return g_pUiFunManager ? g_pUiFunManager->GetSysManager()->GetNAV() : nullptr;
}

// The node's name field as GBK, cut before a character that would not fit whole.
void SetName(tag_RPNode& node, const CVString& name)
{
    // The node belongs to the kept parameter set, so it is cleared first: an empty name must leave
    // an empty keyword, not the name of the search before.
    memset(node.keyword, 0, sizeof node.keyword);
    if (!name.IsEmpty())
        VUtil_WideCharToMultiByte(0, (const unsigned short*)name, name.GetLength(), node.keyword,
                                  (int)sizeof node.keyword - 1, nullptr, nullptr);
    node.keyword[sizeof node.keyword - 1] = 0;
}

// One end of NavActionSearch: type 0 by name; 1, 2, 3, 4 and 6 by the point; others keep both.
void SetEnd(tag_RPNode& node, int type, const CVString& name, int x, int y)
{
    // The name is written whatever the type is, so an end given by its point carries its name too.
    SetName(node, name);
    if (type == 0) {
        // x and y are left as they were, so after a search by name they may still hold the point
        // of an earlier one; nodeType (2 by name, 1 by point) tells which kind of end it is.
        node.nodeType = 2;
    } else if (type == 1 || type == 2 || type == 3 || type == 4 || type == 6) {
        node.x = x;
        node.y = y;
        node.nodeType = 1;
    }
}

// The route-traffic wish of a car search: the settings' switch wins when on.
void RouteTraffic(CSysInfoNAV_Param& p, const tagBridgeValues& in)
{
    int on = 0;
    CVMainGlobalMan* g = GetGlobalMan();
    // Without a configuration the wish of the search before stays in nTraffic.
    if (!g || !g->m_pSysConfigMan)
        return;
    // A switch of 0 lets the Bundle's "routeits" decide, 1 forces traffic on whatever the Bundle
    // says, and another value leaves nTraffic untouched.
    g->m_pSysConfigMan->GetRTTrafficOpen(on);
    if (on == 0)
        p.nTraffic = in.Int("routeits") == 1 ? 1 : 0;
    else if (on == 1)
        p.nTraffic = 1;
}

// A city the Bundle names (non-zero) replaces the kept one and its use-current flag.
void SetCity(int32_t given, int32_t& city, int32_t& useCurrent)
{
    // A zero changes neither field, so its effect depends on the caller. The new search has just
    // set the flags to 1, so zero means the current city there; the city action does not reset
    // them, so zero keeps the choice of the last search.
    if (given != 0) {
        city = given;
        useCurrent = 0;
    }
}

}  // namespace

// Returns 1 on every path, also without a route system and for an unknown act, so the result does
// not tell whether a search was started.
int AppCore_NavAction(int act, int opt, const tagBridgeValues& in)
{
    CSysInfoNAV* nav = Nav();
    if (!nav)
        return 1;
    // Both are references into the route system. Writing option or p here changes what a later
    // change, back or city action searches with, even when this call starts no search.
    CSysInfoNAV_Param& p = nav->m_param;
    ESysInfoNAV_Option_Item& option = nav->m_nOption;
    switch (act) {
    case 11020203: {
        // The flags go back to 1 before SetCity runs below; in the other order a city named by the
        // Bundle would be overruled by the current one.
        p.useCurCity = p.useStartCity = p.useGoalCity = 1;
        int kind = in.Int("searchtype");
        SetEnd(p.start, in.Int("starttype"), in.Text("startname"), in.Int("startx"), in.Int("starty"));
        SetEnd(p.goal, in.Int("endtype"), in.Text("endname"), in.Int("endx"), in.Int("endy"));
        // Foot sets no plan kind, and an opt outside these three keeps the mode of the last
        // search.
        if (opt == 11020101 || opt == 11020102) {
            option = opt == 11020101 ? NAV_OPT_BUS : NAV_OPT_CAR;
            // Just the low byte of "searchtype" is kept: 3 stays 3, and 259 gives 3 as well.
            p.nPlanKind = (EN_PLAN_KIND)(uint8_t)kind;
        } else if (opt == 11020103) {
            option = NAV_OPT_FOOT;
        }
        SetCity(in.Int("cucityid"), p.curCity, p.useCurCity);
        SetCity(in.Int("startcityid"), p.startCity, p.useStartCity);
        SetCity(in.Int("endcityid"), p.goalCity, p.useGoalCity);
        // The test is on the stored mode, not on opt, so a search that kept the car mode from
        // before also gets its traffic wish.
        if (option == NAV_OPT_CAR)
            RouteTraffic(p, in);
        // A new search goes through the command router, while the actions below call OnSearch on
        // the route system directly. Both get the address of the kept set, not one built for the
        // call.
        g_pUiFunManager->OnCommand(act, option, (intptr_t)&p);
        return 1;
    }
    // Changes the mode or the plan kind and searches again between the kept ends; names, points
    // and cities are not read from the Bundle here.
    case 11020206: {
        int kind = in.Int("searchtype");
        if (opt == 11020102) {
            option = NAV_OPT_CAR;
            // Car takes plan kinds 0 to 2 and bus takes 3 to 6, each falling back to its lowest. A
            // "searchtype" of 5 is thus kept for bus, but becomes 0 for car.
            p.nPlanKind = (EN_PLAN_KIND)(kind >= 0 && kind <= 2 ? kind : 0);
        } else if (opt == 11020103) {
            option = NAV_OPT_FOOT;
        } else if (opt == 11020101) {
            option = NAV_OPT_BUS;
            p.nPlanKind = (EN_PLAN_KIND)(kind >= 3 && kind <= 6 ? kind : 3);
        }
        if (option == NAV_OPT_CAR)
            RouteTraffic(p, in);
        nav->OnSearch(&p, option);
        return 1;
    }
    case 11020207: {
        // City, use-current flag and node of each end must change places together, or an end would
        // be searched in the city of the other. The mode and the plan kind stay, so the way back
        // is searched like the way there.
        std::swap(p.startCity, p.goalCity);
        std::swap(p.useStartCity, p.useGoalCity);
        std::swap(p.start, p.goal);
        nav->OnSearch(&p, option);
        return 1;
    }
    case 11020208: {
        int sx = in.Int("startx"), sy = in.Int("starty"), ex = in.Int("endx"), ey = in.Int("endy");
        // Each end is replaced on its own, and only if both its coordinates are non-zero.
        // Otherwise the whole end stays, and a name given with it is ignored.
        if (sx != 0 && sy != 0) {
            p.start.x = sx;
            p.start.y = sy;
            p.start.nodeType = 1;
            p.startMarker = 4;
            SetName(p.start, in.Text("startname"));
        }
        if (ex != 0 && ey != 0) {
            p.goal.x = ex;
            p.goal.y = ey;
            p.goal.nodeType = 1;
            p.goalMarker = 4;
            SetName(p.goal, in.Text("endname"));
        }
        // Without "bsendnow" the new ends are just stored, and the next action that repeats the
        // search uses them.
        if (in.Int("bsendnow") == 1)
            nav->OnSearch(&p, option);
        return 1;
    }
    case 11020209: {
        // The use-current flags are not reset first, unlike in the new search, so an end without a
        // city in the Bundle keeps its earlier one.
        SetCity(in.Int("startcityid"), p.startCity, p.useStartCity);
        SetCity(in.Int("endcityid"), p.goalCity, p.useGoalCity);
        nav->OnSearch(&p, option);
        return 1;
    }
    default:
        return 1;
    }
}

namespace {

// One route view of a type into the puts; 0 for a type above 7 or an unreadable list row.
int NaviRec(tagBridgeValues& out, int type, CSysInfoNAV_Result* view)
{
    if (type < 0 || type > 7)
        return 0;
    CVString startKey, goalKey;
    view->GetStartKey(startKey);
    view->GetGoalsKey(goalKey);
    if (type <= 3) {
        out.PutString("strkey1", startKey);
        out.PutString("strkey2", goalKey);
        CVArray<CVString, CVString&> steps;
        view->GetNAVListData(steps);
        // The list is given as a begin and end pointer pair, so a size of 0 makes an empty vector
        // and "strkey3" is still put.
        out.PutStrings("strkey3", std::vector<CVString>(steps.GetData(), steps.GetData() + steps.GetSize()));
        int kind = 0;
        view->GetNAVPlanKind(kind);
        out.PutInt("kind", kind);
        // Type 2 is the list of bus plans: it has one length text for each plan and a taxi fare,
        // and returns before the favourite and end-point keys that the single routes get.
        if (type == 2) {
            CVArray<CVString, CVString&> lengths;
            CVString fare;
            view->GetNAVPlanLength(lengths, fare);
            out.PutStrings("lentips",
                           std::vector<CVString>(lengths.GetData(), lengths.GetData() + lengths.GetSize()));
            out.PutString("taxipri", fare);
            return 1;
        }
        // Only there to pick the overload that gives a single length text; its value is not used.
        int unused = 0;
        CVString length;
        view->GetNAVPlanLength(unused, length);
        out.PutString("lentips", length);
        tagFavPathInfo fav;
        int have = 0;
        CUserFavMan* favMan = AppUiPeers().pFav;
        // "havefav" stays 0 when there is no favourites manager or the view cannot build a path
        // record to compare.
        if (favMan && view->BuildToFavPathInfo(fav, nullptr))
            have = favMan->IsFavPathExit(fav) ? 1 : 0;
        out.PutInt("havefav", have);
        out.PutString("startname", startKey);
        out.PutString("endname", goalKey);
        CVPoint s, g;
        view->GetStartCoor(s);
        view->GetGoalsCoor(g);
        // The view's coordinates are divided by 100, and the integer division drops the rest
        // toward zero: 1234567 gives 12345.
        out.PutInt("startx", s.x / 100);
        out.PutInt("starty", s.y / 100);
        out.PutInt("endx", g.x / 100);
        out.PutInt("endy", g.y / 100);
        return 1;
    }
    // Types 4 and 5 are the place and city lists for the start, 6 and 7 the same for the goal. The
    // prefix keeps the keys apart, as in "startpoicap" and "goalspoicap".
    bool goal = type == 6 || type == 7;
    const char* pre = goal ? "goals" : "start";
    std::string p(pre);
    int n = view->GetNAVListSize();
    // Place lists are cut to 10 rows; the city lists further down are given whole.
    if (type == 4 || type == 6) {
        if (n > 10)
            n = 10;
        std::vector<CVString> caps, addrs;
        std::vector<int32_t> xs, ys;
        for (int i = 0; i < n; ++i) {
            CSysInfoDAT_Detail d;
            // All rows are collected before the first put, so a row that cannot be read leaves
            // nothing half written in out.
            if (!view->GetNAVListAt(i, d))
                return 0;
            caps.push_back(d.title);
            addrs.push_back(d.address);
            xs.push_back(d.x);
            ys.push_back(d.y);
        }
        out.PutStrings(p + "poicap", caps);
        out.PutStrings(p + "poiaddr", addrs);
        out.PutInts(p + "x", xs);
        out.PutInts(p + "y", ys);
        return 1;
    }
    std::vector<CVString> names;
    std::vector<int32_t> numbers;
    for (int i = 0; i < n; ++i) {
        CSysInfoDAT_Detail d;
        if (!view->GetNAVListAt(i, d))
            return 0;
        names.push_back(d.title);
        numbers.push_back(d.number);
    }
    out.PutStrings(p + "citykey1", names);
    out.PutInts(p + "citykey2", numbers);
    out.PutString(p + "citykey3", goal ? view->GetEnCityName() : view->GetStCityName());
    out.PutString(p + "citykey4", goal ? goalKey : startKey);
    return 1;
}

// The start or goal choice of an address answer (list kinds 4 and 5, or 6 and 7).
int EndChoice(tagBridgeValues& out, CSysInfoNAV_Result* view, bool goal)
{
    // Always returns 1; the outcome is in the "ret" key: 1 for an end already settled, 3 for
    // places to choose from, 2 for cities to choose from, 0 for neither.
    std::string p = goal ? "goals" : "start";
    int kind = view->GetNAVListDataType();
    if (kind == (goal ? 6 : 4)) {
        // A settled end needs no choice, so just its row 0 is given, with name and point as single
        // values.
        if (goal ? view->IsGoalsDirected() : view->IsStartDirected()) {
            CSysInfoDAT_Record row;
            view->GetNAVListAt(0, row);
            out.PutString(p + "result1", row.title);
            out.PutInt(p + "result2", row.x);
            out.PutInt(p + "result3", row.y);
            out.PutInt(p + "ret", 1);
            return 1;
        }
        tagBridgeValues list;
        // The size is tested here because NaviRec itself answers 1 for an empty place list, and
        // "ret" would then promise a choice of nothing.
        int ok = view->GetNAVListSize() > 0 && NaviRec(list, goal ? 6 : 4, view);
        if (ok)
            out.puts.insert(out.puts.end(), list.puts.begin(), list.puts.end());
        out.PutInt(p + "ret", ok ? 3 : 0);
        return 1;
    }
    tagBridgeValues list;
    int ok = NaviRec(list, goal ? 7 : 5, view);
    if (ok)
        out.puts.insert(out.puts.end(), list.puts.begin(), list.puts.end());
    out.PutInt(p + "ret", ok ? 2 : 0);
    return 1;
}

}  // namespace

namespace {

// Route results by kind: car (20), foot (31), bus plans (14), or the start and goal lists (23).
int NaviGetRecvRet(CSysInfoNAV_Result* view, int a, tagBridgeValues& out)
{
    switch (a) {
    case 20: return NaviRec(out, 0, view);
    case 31: return NaviRec(out, 1, view);
    case 14: return NaviRec(out, 2, view);
    case 23: {
        // The view's own list kind decides which end is asked about; a kind outside 4 to 7 is no
        // choice list and gives 0.
        int kind = view->GetNAVListDataType();
        if (kind == 4 || kind == 5)
            return EndChoice(out, view, false);
        if (kind == 6 || kind == 7)
            return EndChoice(out, view, true);
        return 0;
    }
    default:
        return 1;
    }
}

// One bus plan in detail (kind 18).
int NaviGetViewRec(CSysInfoNAV_Result* view, int a, tagBridgeValues& out)
{
    return a == 18 ? NaviRec(out, 3, view) : 1;
}

// The bus-line report's lines, stops and reasons (kind 19).
int NaviGetRecvBusreport(CSysInfoNAV_Result* view, int a, tagBridgeValues& out)
{
    if (a == 19) {
        CVArray<CVString, CVString&> lines, stops, reasons;
        view->GetBusLineReportData(lines, stops, reasons);
        out.PutStrings("strkey1", std::vector<CVString>(lines.GetData(), lines.GetData() + lines.GetSize()));
        out.PutStrings("strkey2", std::vector<CVString>(stops.GetData(), stops.GetData() + stops.GetSize()));
        out.PutStrings("strkey3", std::vector<CVString>(reasons.GetData(), reasons.GetData() + reasons.GetSize()));
    }
    return 1;
}

}  // namespace

int AppCore_NavResult(int type, intptr_t handle, int a, tagBridgeValues& out)
{
    CSysInfoNAV_Result* view = (CSysInfoNAV_Result*)handle;
    if (!view)
        return 0;
    // An unknown type answers 1 with nothing put. AppCore_ViewResult passes on each type that it
    // does not handle itself, so such types end here.
    switch (type) {
    case 11020204: return NaviGetRecvRet(view, a, out);
    case 11020205: return NaviGetViewRec(view, a, out);
    case 11020212: return NaviGetRecvBusreport(view, a, out);
    default: return 1;
    }
}

// The device summary of a bus report (11020212 with a 17).
int AppCore_BusReportStat(tagBridgeValues& out)
{
    CVMainGlobalMan* g = GetGlobalMan();
    CVString stat;
    if (g && g->m_pUrlTranslater)
        g->m_pUrlTranslater->GetSataInfo(stat);
    // "stat" is put even without a translater, then as an array holding one empty text.
    out.PutStrings("stat", std::vector<CVString>(1, stat));
    return 1;
}
