// The texts of a route view: the step list with its row table and share text, the length and fare
// line, the bus-line error report, share links and the favourite and history records.
#include <stdio.h>
#include <string.h>

#include "CJsonObjParser.h"
#include "CRoadPathHisMan.h"
#include "CSearchControl.h"
#include "CSysInfoNAV.h"
#include "CSysInfoNAV_Result.h"
#include "CSysInfoPOI_Result.h"
#include "CSysUserDataMan.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "tagFavPoiInfo.h"

namespace {

// Turns the answer held by a route view into display strings and saved records. GetNAVListData
// fills the caller's list and the row table side by side, so that a list index also finds the
// cursor state and position of that row, and it leaves the share text in m_strShare for
// GetNAVShareMMS. The bus-step paths call WholePlan first, since they index stops one past the
// current ride. Saving, default naming and looking up a favourite all go through BuildHistory,
// which makes a fresh record from the answer at the current position. The view must have been
// prepared with InitNAVListData, otherwise these calls return 0.
CVString Gbk(const char* field) { return CVString(field); }
CVString U(const char16_t* text) { return CVString((const unsigned short*)text); }

const char16_t kFontOpen[] = u"<font color=\"#000000\">";
// Also the closing mark that SharePieces searches for.
const char16_t kFontClose[] = u"</font>";

CVString Bold(const CVString& keyword) { return U(kFontOpen) + keyword + U(kFontClose); }

CVString Number(int n)
{
    // 16 bytes hold the longest 32-bit value, "-2147483648", with its terminator.
    char buf[16];
    snprintf(buf, sizeof buf, "%d", n);
    return CVString(buf);
}

CVString Fare(int yuan) { return U(u"打车约") + Number(yuan) + U(u"元"); }

CVString TimeAndDistance(int seconds, int metres)
{
    CVString time, dist;
    FormatTimeString(seconds, time);
    FormatDisString(metres, dist);
    return time + U(u"/") + dist;
}

// text[from, to) with both ends held inside the text; empty when the range is empty.
CVString Slice(const CVString& text, int from, int to)
{
    int n = text.GetLength();
    if (from < 0)
        from = 0;
    if (to > n)
        to = n;
    // With a text of 5 units, the range 3 to 9 is cut to 3 to 5 and gives 2 units, while 6 to 9
    // gives an empty string.
    return from < to ? text.Mid(from, to - from) : CVString("");
}

// The two share pieces of a line text: the name before "</font></b>" (after its last ">") and the
// parenthesised part after it, up to the next "</font>"; a missing mark gives an empty piece.
void SharePieces(const CVString& text, CVString& name, CVString& extra)
{
    // Both are cleared first, so each early way out leaves empty pieces and nothing from an
    // earlier line.
    name = CVString("");
    extra = CVString("");
    int mark = text.Find((const unsigned short*)u"</font></b>");
    if (mark < 0)
        return;
    // The search for ">" covers only the text before the mark, so it finds the end of the tag that
    // opens the name and not one inside the closing tags.
    CVString before = Slice(text, 0, mark);
    int gt = before.ReverseFind('>');
    if (gt >= 0)
        name = Slice(before, gt + 1, before.GetLength());
    // 11 is the length of "</font></b>", so the rest begins right after the mark.
    CVString after = Slice(text, mark + 11, text.GetLength());
    int open = after.Find('(');
    int close = after.Find((const unsigned short*)kFontClose);
    // The piece keeps its "(" and stops before the closing tag. If the tag comes before the "(",
    // Slice sees a reversed range and gives an empty piece.
    if (open >= 0 && close >= 0)
        extra = Slice(after, open, close);
}

void FillNode(tagFavNode& node, const tag_BusRouteNode& end, int city, uint8_t nodeType)
{
    CopyUnitsCut(node.uid, tagFavNode::UID_UNITS, Gbk(end.uid), 32);
    CopyUnitsCut(node.name, tagFavNode::NAME_UNITS, Gbk(end.keyword), 100);
    node.cityid = city;
    // The first point of the shape's first part stands for the whole end.
    _VPoint p = end.pt.GetPartPt(0, 0);
    // The division comes before the cast, so with integer coordinates the last two digits are
    // dropped: 1234567 becomes 12345.
    node.geoptx = (double)(p.x / 100);
    node.geopty = (double)(p.y / 100);
    node.type = nodeType;
}

CVString Prefix(ESysNavDatType type)
{
    switch (type) {
    case ESYSNAV_CAR: return U(u"自驾：");
    case ESYSNAV_FOOT: return U(u"步行：");
    // Both callers of DefaultName let only car, walking and bus-step views through, so this case
    // stands for bus steps.
    default: return U(u"公交：");
    }
}

} // namespace

// The return value doesn't tell whether list was filled: the bus-plan case adds its names and
// still returns 0.
int CSysInfoNAV_Result::GetNAVListData(CVArray<CVString, CVString&>& list)
{
    list.RemoveAll();
    m_strShare = CVString("");
    if (!m_pRecord)
        return 0;
    switch (m_eType) {
    case ESYSNAV_CAR:
    case ESYSNAV_FOOT: {
        tag_CarRouteRst* c = Car();
        // Rebuilt in step with list: a route with 3 steps gives 5 entries in both, the start,
        // positions 1 to 3 and the goal.
        m_rows.RemoveAll();
        CVString start = Gbk(c->start.keyword), goal = Gbk(c->end.keyword);
        CVString row = Bold(start);
        list.Add(row);
        tag_RtIndexInfo e;
        e.state = NAV_STATE_START;
        m_rows.Add(e);
        for (int i = 0; i < c->route.steps.GetSize(); ++i) {
            list.Add(c->route.steps[i].instructions);
            e.state = NAV_STATE_STEP;
            // Car and walking steps count from 1, while the bus rides below count from 0.
            e.pos = i + 1;
            m_rows.Add(e);
        }
        row = Bold(goal);
        list.Add(row);
        e.state = NAV_STATE_GOAL;
        // e is reused, so the last step's position has to be cleared for the goal row.
        e.pos = 0;
        m_rows.Add(e);
        int unused = 0;
        CVString length;
        GetNAVPlanLength(unused, length);
        m_strShare = U(u"从") + start + U(u"到") + goal + U(u"， 全程约") + length;
        return 1;
    }
    case ESYSNAV_BUS_PLANS: {
        tag_BusRouteRst* b = Bus();
        for (int i = 0; i < b->schemes.GetSize(); ++i) {
            // A plan without lines still adds an empty name, which keeps list indexes equal to
            // plan indexes.
            CVString name;
            if (b->schemes[i].legGroups.GetSize() > 0)
                name = BusPlanName(b->schemes[i].legGroups[0], (const unsigned short*)u"→");
            list.Add(name);
        }
        return 0;  // the plan list leaves the row table alone
    }
    case ESYSNAV_BUS_STEPS: {
        CBusLineArray* lines;
        CBusTransStopArray* stops;
        // Checked before the row table is cleared, so a plan that is refused leaves the old table
        // in place. Success also means one stop more than lines, which keeps every [i + 1] below
        // in range.
        if (!WholePlan(lines, stops))
            return 0;
        tag_BusRouteRst* b = Bus();
        tag_BusRoute* plan = Plan();
        m_rows.RemoveAll();
        tag_RtIndexInfo e;
        auto add = [&](const CVString& text, uint8_t state, int pos) {
            // Add takes a non-const reference, so the text needs a local copy.
            CVString t = text;
            list.Add(t);
            e.state = state;
            e.pos = pos;
            m_rows.Add(e);
        };
        // The digit before "|" gives the kind of row: 0 start, 1 goal, 2 walk, 3 rail ride, 4
        // other ride.
        add(U(u"0|") + Bold(Gbk(b->start.keyword)), NAV_STATE_START, 0);
        // A walk distance of 10 or less gets no row, 11 does. Row indexes therefore don't follow
        // from ride indexes, and m_rows is what maps them.
        if ((*stops)[0].walkDistance > 10)
            add(U(u"2|") + (*stops)[0].walkText, NAV_STATE_BOARD, 0);
        for (int i = 0; i < lines->GetSize(); ++i) {
            int t = (*lines)[i].vehicleType;
            bool rail = t == 1 || t == 12 || t == 13 || t == 14;
            add(U(rail ? u"3|" : u"4|") + (*lines)[i].instructions, NAV_STATE_STEP, i);
            // Stop i + 1 is where ride i ends, so its walk follows that ride. Two rides with all
            // three walks give 7 rows: start, walk 0, ride 0, walk 1, ride 1, walk 2, goal.
            if ((*stops)[i + 1].walkDistance > 10)
                add(U(u"2|") + (*stops)[i + 1].walkText, NAV_STATE_BOARD, i + 1);
        }
        add(U(u"1|") + Bold(Gbk(b->end.keyword)), NAV_STATE_GOAL, 0);

        CVString share;
        // One pass per ride, since the last stop only ends a ride.
        for (int i = 0; i + 1 < stops->GetSize(); ++i) {
            tag_BusTransStop& s = (*stops)[i];
            CVString board = Gbk(s.boardName);
            // Boarding at the stop where the last ride ended needs only the word for changing. The
            // first ride, or a stop with another name, has to name the stop.
            if (i == 0 || Gbk(s.alightName).Compare((const unsigned short*)board) != 0)
                share += U(u"到") + board + U(u"坐");
            else
                share += U(u"换");
            // The names from all leg groups for ride i are strung together. A group with fewer
            // rides is skipped here, as WholePlan speaks only for the first one.
            for (int g = 0; g < plan->legGroups.GetSize(); ++g) {
                if (i >= plan->legGroups[g].GetSize())
                    continue;
                CVString name, extra;
                SharePieces(plan->legGroups[g][i].instructions, name, extra);
                share += name;
                share += extra;
            }
            share += U(u"到") + Gbk((*stops)[i + 1].alightName) + U(u"，");
        }
        // Each ride ends in a comma, so the last one is taken off. The length check covers a text
        // that stayed empty.
        if (share.GetLength() > 0)
            share.Delete(share.GetLength() - 1);
        m_strShare = share;
        return 1;
    }
    case ESYSNAV_START_PLACES: case ESYSNAV_START_CITIES: case ESYSNAV_GOAL_PLACES: case ESYSNAV_GOAL_CITIES: {
        int n = GetNAVListSize();
        for (int i = 0; i < n; ++i) {
            // A new row on each pass keeps one entry's title from carrying over into the next.
            CSysInfoDAT_Record row;
            GetNAVListAt(i, row);
            list.Add(row.title);
        }
        return 1;
    }
    case ESYSNAV_SHARE: {
        // For this type the record is a plain CVString and not a route structure, so the cast
        // holds only under this case.
        CVString link = *(CVString*)m_pRecord;
        list.Add(link);
        return 1;
    }
    default:
        return 0;
    }
}

// The first argument is never written. It only tells this overload from the one that lists all
// plans.
int CSysInfoNAV_Result::GetNAVPlanLength(int&, CVString& text)
{
    if (tag_CarRouteRst* c = Car()) {
        text = TimeAndDistance(c->route.duration, c->route.distance);
        // The fare is added only within one city, with a known price and below 150000: a distance
        // of 149999 shows it, 150000 does not.
        if (c->startCity.code == c->endCity.code && c->route.taxiPrice > 0 && c->route.distance < 150000)
            text += U(u"/") + Fare(c->route.taxiPrice);
        return 1;
    }
    if (m_eType == ESYSNAV_BUS_STEPS && Bus()) {
        tag_BusRoute* plan = Plan();
        if (!plan)
            return 0;
        text = TimeAndDistance(plan->duration, plan->distance) + U(u"/") + Fare(Bus()->taxiPrice);
        return 1;
    }
    return 0;
}

int CSysInfoNAV_Result::GetNAVPlanLength(CVArray<CVString, CVString&>& lengths, CVString& fare)
{
    if (m_eType != ESYSNAV_BUS_PLANS || !Bus())
        return 0;
    tag_BusRouteRst* b = Bus();
    fare = Fare(b->taxiPrice);
    for (int i = 0; i < b->schemes.GetSize(); ++i) {
        CVString t = TimeAndDistance(b->schemes[i].duration, b->schemes[i].distance);
        // lengths is added to and not cleared, so its indexes match the plans only if the caller
        // passes an empty array.
        lengths.Add(t);
    }
    return 1;
}

int CSysInfoNAV_Result::GetBusLineReportData(CVArray<CVString, CVString&>& lines,
                                             CVArray<CVString, CVString&>& stations,
                                             CVArray<CVString, CVString&>& info)
{
    if (!Bus())
        return 0;
    CBusLineArray* legs;
    CBusTransStopArray* stops;
    if (!WholePlan(legs, stops))
        return 0;
    CVString city = Gbk(Bus()->currentCity.name);
    info.Add(city);
    // stat is added even when it stayed empty, so info gets the city and then this entry on each
    // successful call.
    CVString stat;
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pUrlTranslater)
        g->m_pUrlTranslater->GetSataInfo(stat);
    info.Add(stat);
    const CVString none = U(u"无"), wrong = U(u"位置有误");
    for (int i = 0; i < legs->GetSize(); ++i) {
        tag_BusLine& leg = (*legs)[i];
        // Types other than 0 and 1 add nothing to the report. Type 1 adds stations only, type 0
        // lines as well.
        if (leg.vehicleType != 0 && leg.vehicleType != 1)
            continue;
        CVString board = Gbk((*stops)[i].boardName);
        CVString alight = Gbk((*stops)[i].alightName);
        CVString nextAlight = Gbk((*stops)[i + 1].alightName);
        if (leg.vehicleType == 0) {
            CVString name = Gbk(leg.name);
            // Each line name is reported twice, once with the boarding stop and once with the stop
            // where the ride ends.
            CVString t = board + none + name;
            lines.Add(t);
            t = nextAlight + none + name;
            lines.Add(t);
            // Further line names stand in brackets in the instruction text: ">(12,34)</font>,"
            // gives the pieces "12" and "34", so four more entries.
            int mark = leg.instructions.Find((const unsigned short*)u")</font>,");
            if (mark >= 0) {
                CVString part = Slice(leg.instructions, 0, mark);
                int open = part.Find((const unsigned short*)u">(");
                // Skips both characters of ">(".
                if (open >= 0)
                    part = Slice(part, open + 2, part.GetLength());
                int from = 0;
                for (;;) {
                    int comma = part.Find(',', from);
                    CVString piece = Slice(part, from, comma < 0 ? part.GetLength() : comma);
                    t = board + none + piece;
                    lines.Add(t);
                    t = nextAlight + none + piece;
                    lines.Add(t);
                    // The last piece has no comma after it, so it is added before the loop ends.
                    if (comma < 0)
                        break;
                    from = comma + 1;
                }
            }
        }
        // The boarding stop is listed only if its name differs from the stop where the traveller
        // arrived. For a ride from A to B with arrival at A, only B is added, by the check below.
        if (board.Compare((const unsigned short*)alight) != 0) {
            CVString t = board + wrong;
            stations.Add(t);
        }
        if (nextAlight.Compare((const unsigned short*)board) != 0) {
            CVString t = nextAlight + wrong;
            stations.Add(t);
        }
    }
    return 1;
}

int CSysInfoNAV_Result::GetNAVShareUrl(intptr_t requester)
{
    CSearchControl* sc = UiSearchControl();
    if (!sc)
        return 0;
    void* who = (void*)requester;
    CVPoint s, g;
    CVString sk, gk;
    int city = 0;
    // Car() also serves walking routes, so the type is tested too; a walking route gets no link
    // and returns 0.
    if (m_eType == ESYSNAV_CAR && Car()) {
        tag_CarRouteRst* c = Car();
        GetStartCoor(s);
        GetGoalsCoor(g);
        GetStartKey(sk);
        GetGoalsKey(gk);
        _VDPoint a = {(double)s.x, (double)s.y}, b = {(double)g.x, (double)g.y};
        return sc->GetCarRouteSharUrl(who, c->currentCity.code, c->startCity.code, c->endCity.code, a, b, sk, gk);
    }
    if (m_eType == ESYSNAV_BUS_STEPS && Bus()) {
        GetCuCityCode(city);
        GetStartCoor(s);
        GetGoalsCoor(g);
        GetStartKey(sk);
        GetGoalsKey(gk);
        _VDPoint a = {(double)s.x, (double)s.y}, b = {(double)g.x, (double)g.y};
        // The plan number sent counts from 1: position 0 goes out as 1.
        return sc->GetBusRouteSharUrl(who, city, a, b, sk, gk, m_nPos + 1);
    }
    return 0;
}

int CSysInfoNAV_Result::BuildToFavPathInfo(tagFavPathInfo& fav, unsigned short* name)
{
    // These point into the control's record, so they are used only within this call and their
    // texts are copied into fav.
    const tag_BusRouteNode* start;
    const tag_BusRouteNode* goal;
    int city, planKind;
    CVString key;
    if (tag_CarRouteRst* c = Car()) {
        start = &c->start;
        goal = &c->end;
        city = c->currentCity.code;
        planKind = c->planKind;
        key = c->cacheKey;
    } else if (m_eType == ESYSNAV_BUS_STEPS && Bus()) {
        tag_BusRouteRst* b = Bus();
        start = &b->start;
        goal = &b->end;
        city = b->currentCity.code;
        planKind = b->planKind;
        key = b->cacheKey;
    } else {
        return 0;
    }
    FillNode(fav.sfavnode, *start, city, m_pOwnerParam ? m_pOwnerParam->start.nodeType : 0);
    FillNode(fav.efavnode, *goal, city, m_pOwnerParam ? m_pOwnerParam->goal.nodeType : 0);
    // Path types are 0 for car, 1 for bus and 2 for walking.
    fav.pathtype = m_eType == ESYSNAV_CAR ? 0 : m_eType == ESYSNAV_BUS_STEPS ? 1 : 2;
    fav.plankind = planKind;
    fav.curcityid = city;
    // Counts from 0, unlike the plan number in the share link.
    fav.busidx = m_eType == ESYSNAV_BUS_STEPS ? m_nPos : 0;
    CopyUnitsCut(fav.key, tagFavPathInfo::KEY_UNITS, key, 32);
    CVString title = name ? CVString(name) : DefaultName(Gbk(start->keyword), Gbk(goal->keyword));
    CopyUnitsCut(fav.pathname, tagFavPathInfo::NAME_UNITS, title, tagFavPathInfo::MAX_NAME);
    return 1;
}

CVString CSysInfoNAV_Result::DefaultName(const CVString& start, const CVString& goal) const
{
    return Prefix(m_eType) + start + U(u"-") + goal;
}

int CSysInfoNAV_Result::BuildHistory(CNaviPathHis& record)
{
    // Fails when no user data is registered. The callers rely on this when they use Registered()
    // unchecked after a successful build.
    CSysUserDataMan* user = CSysUserDataMan::Registered();
    if (!user)
        return 0;
    CRoadPathHisMan& his = user->GetRoadPathHisMan();
    int built;
    if (m_eType == ESYSNAV_CAR && Car())
        built = his.BuildCarRouteToFavoPath(Car(), Car()->planKind, record);
    else if (m_eType == ESYSNAV_FOOT && Car())
        built = his.BuildFootRouteToFavoPath(Car(), record);
    else if (m_eType == ESYSNAV_BUS_STEPS && Bus())
        built = his.BuildBusRouteToFavoPath(Bus(), m_nPos, Bus()->planKind, record);
    else
        return 0;
    if (built <= 0)
        return 0;
    // The title uses the names in the finished record, not those of the answer.
    CVString title = DefaultName(CVString(record.startName), CVString(record.goalName));
    unsigned short units[CNaviPathHis::NAME_UNITS];
    CopyUnitsCut(units, CNaviPathHis::NAME_UNITS, title, CNaviPathHis::MAX_NAME);
    record.SetName(units);
    return 1;
}

int CSysInfoNAV_Result::SaveToFavorite(unsigned short* name)
{
    CNaviPathHis record;
    if (!BuildHistory(record))
        return 0;
    // A given name replaces the default one that BuildHistory has set; null keeps it.
    if (name)
        record.SetName(name);
    return CSysUserDataMan::Registered()->GetRoadPathHisMan().AddNaviPath(&record);
}

int CSysInfoNAV_Result::GetFavDefautName(unsigned short* buffer)
{
    if (!buffer)
        return 0;
    CNaviPathHis record;
    if (!BuildHistory(record))
        return 0;
    // The caller's buffer must have room for CNaviPathHis::NAME_UNITS units.
    CopyUnitsCut(buffer, CNaviPathHis::NAME_UNITS, CVString(record.name), CNaviPathHis::MAX_NAME);
    return 1;
}

int CSysInfoNAV_Result::IsHaveFavorite(CVString& name)
{
    CNaviPathHis record;
    if (!BuildHistory(record))
        return 0;
    CRoadPathHisMan& his = CSysUserDataMan::Registered()->GetRoadPathHisMan();
    // A record built from the current route serves as the search key.
    int index = his.IsNaviPathExist(&record);
    CNaviPathHis* first = nullptr;
    int count = his.GetNaviPathContent(first);
    // The index is checked against the fetched list before use, and name stays untouched when
    // nothing matches.
    if (index < 0 || !first || index >= count)
        return 0;
    // This is the name stored with the favourite, which may differ from the default name of the
    // record just built.
    name = CVString(first[index].name);
    return 1;
}
