/*
 * Reads the search control's route answers as rows for lists, details and the map. InitNAVListData
 * has to succeed first: it keeps the control's record pointer and a type, and Car, Bus and Addr
 * cast the pointer by that type or give null, which the other methods branch on. The current row
 * is m_nState together with m_nPos or m_nStep; SetNAVListPos sets it, Walk moves it, and CanStep
 * tries a move and puts it back. m_rows translates list indices into such states and positions.
 */
#include "CSysInfoNAV_Result.h"

#include <string.h>

#include "AppUiPeers.h"
#include "CMapControlFace.h"
#include "CRoadPathHisMan.h"
#include "CSearchControl.h"
#include "CSysInfoNAV.h"
#include "CSysInfoPOI_Result.h"

namespace {

CVString Gbk(const char* field) { return CVString(field); }

_VPoint FirstPoint(const CComplexPt& geo) { return geo.GetPartPt(0, 0); }

// A shape can have no part at all or a first part without points, so both sizes are tested.
bool HasPoint(const CComplexPt& geo) { return geo.GetPartSize() > 0 && geo.GetPartContentSize(0) > 0; }

bool InRange(int i, int size) { return i >= 0 && i < size; }

void Focus(int index)
{
    if (CSearchControl* sc = UiSearchControl())
        sc->SetRouteIndex(index);
}

} // namespace

// Joins the lines of a plan into one title. With " -> " as sep, "45(A-B)" of vehicle type 0 and
// "地铁1号线(C-D)" give "45路 -> 地铁1号线": the brackets are cut, "45" gets 路, and the second name already
// ends in 线.
CVString BusPlanName(const CBusLineArray& lines, const unsigned short* sep)
{
    static const unsigned short kLine = u'线', kRoad = u'路';
    CVString out;
    for (int i = 0; i < lines.GetSize(); ++i) {
        CVString name = Gbk(lines[i].name);
        // The cut is made at the first ASCII bracket; a full-width one stays in the name.
        int cut = name.Find('(');
        if (cut >= 0)
            name = name.Left(cut);
        int n = name.GetLength();
        // n == 0 has to be tested before name[n - 1] is read. A type 0 line without a name comes
        // out as "路" alone.
        if (lines[i].vehicleType == 0 && (n == 0 || (name[n - 1] != kLine && name[n - 1] != kRoad))) {
            unsigned short road[2] = {kRoad, 0};
            name += road;
        }
        if (i > 0)
            out += sep;
        out += name;
    }
    return out;
}

CSysInfoNAV_Result::CSysInfoNAV_Result()
    : m_eType(ESYSNAV_EMPTY), m_nPage(0), m_pRecord(nullptr), m_nPos(0), m_nStep(0), m_nState(NAV_STATE_NONE),
      m_strShare(""), m_pOwnerParam(nullptr)
{
}

tag_CarRouteRst* CSysInfoNAV_Result::Car() const
{
    // Car and walking answers have the same layout. The type test keeps a bus or address record
    // from being read through this cast.
    return m_pRecord && (m_eType == ESYSNAV_CAR || m_eType == ESYSNAV_FOOT) ? (tag_CarRouteRst*)m_pRecord : nullptr;
}

tag_BusRouteRst* CSysInfoNAV_Result::Bus() const
{
    return m_pRecord && (m_eType == ESYSNAV_BUS_PLANS || m_eType == ESYSNAV_BUS_STEPS) ? (tag_BusRouteRst*)m_pRecord
                                                                                         : nullptr;
}

tag_RouteAddrRst* CSysInfoNAV_Result::Addr() const
{
    // The range test relies on the four address types standing next to each other in the enum,
    // from start places to goal cities.
    return m_pRecord && m_eType >= ESYSNAV_START_PLACES && m_eType <= ESYSNAV_GOAL_CITIES ? (tag_RouteAddrRst*)m_pRecord
                                                                                          : nullptr;
}

// Gives the plan at m_nPos with its first line group and first stop group; a group the plan lacks
// comes back as null. Callers pass null for a group they don't need. When the answer is null the
// two outputs are not written, so a caller must test the answer before it reads them.
tag_BusRoute* CSysInfoNAV_Result::Plan(CBusLineArray** lines, CBusTransStopArray** stops) const
{
    tag_BusRouteRst* bus = Bus();
    if (!bus || !InRange(m_nPos, bus->schemes.GetSize()))
        return nullptr;
    tag_BusRoute& plan = bus->schemes[m_nPos];
    if (lines)
        *lines = plan.legGroups.GetSize() > 0 ? &plan.legGroups[0] : nullptr;
    if (stops)
        *stops = plan.stopGroups.GetSize() > 0 ? &plan.stopGroups[0] : nullptr;
    return &plan;
}

void CSysInfoNAV_Result::GetPlanCounts(int& lines, int& stops) const
{
    CBusLineArray* l = nullptr;
    CBusTransStopArray* s = nullptr;
    lines = 0;
    stops = 0;
    if (!Plan(&l, &s))
        return;
    lines = l ? l->GetSize() : 0;
    stops = s ? s->GetSize() : 0;
}

bool CSysInfoNAV_Result::WholePlan(CBusLineArray*& lines, CBusTransStopArray*& stops) const
{
    lines = nullptr;
    stops = nullptr;
    if (!Plan(&lines, &stops) || !lines || !stops)
        return false;
    // A whole plan has one stop record more than it has lines: 2 lines need 3 stops, while 2 lines
    // with 2 stops are turned down.
    return lines->GetSize() >= 1 && stops->GetSize() >= 1 && stops->GetSize() == lines->GetSize() + 1;
}

int CSysInfoNAV_Result::InitNAVListData(ESysNavDatType type)
{
    // Both bus types map to kind 14 and the four address types to kind 23, so the types of one
    // group read the same answer and differ in which part of it they show.
    int kind;
    switch (type) {
    case ESYSNAV_CAR: kind = 20; break;
    case ESYSNAV_FOOT: kind = 31; break;
    case ESYSNAV_BUS_PLANS: case ESYSNAV_BUS_STEPS: kind = 14; break;
    case ESYSNAV_START_PLACES: case ESYSNAV_START_CITIES: case ESYSNAV_GOAL_PLACES: case ESYSNAV_GOAL_CITIES:
        kind = 23;
        break;
    case ESYSNAV_SHARE: kind = 500; break;
    default: return 0;
    }
    CSearchControl* sc = UiSearchControl();
    void* rec = sc ? sc->GetSearchResult((EN_APP_RESULT_TYPE)kind) : nullptr;
    if (!rec)
        return 0;
    // Position and state are not reset here. That lets the plan picked under the plans type stay
    // selected when the shared bus view is prepared again for the steps.
    m_pRecord = rec;
    m_eType = type;
    return 1;
}

// ---- simple questions ----

int CSysInfoNAV_Result::IsHaveSubWay()
{
    // Under the steps type the answer is 0, although that type reads the same bus record.
    return m_eType == ESYSNAV_BUS_PLANS && Bus() ? Bus()->vehicleType1Flag : 0;
}

int CSysInfoNAV_Result::IsStartDirected() { return Addr() ? Addr()->info.startPrioFlag : 0; }
int CSysInfoNAV_Result::IsGoalsDirected() { return Addr() ? Addr()->info.endPrioFlag : 0; }
int CSysInfoNAV_Result::IsStartCityList() { return Addr() ? Addr()->info.startCitiesFlag : 0; }
int CSysInfoNAV_Result::IsGoalsCityList() { return Addr() ? Addr()->info.endCitiesFlag : 0; }

// Collects city, keyword and shape of one end from whichever answer is bound. Only END_START
// selects the start; END_CURRENT takes the goal's name, keyword and shape and differs from the
// goal in the city code. The shape points into the record, so it must not outlive it. On 0 nothing
// in out has been written.
int CSysInfoNAV_Result::End(int which, tagNavEnd& out) const
{
    bool start = which == END_START;
    if (tag_CarRouteRst* c = Car()) {
        const tag_CityInfo& city = start ? c->startCity : c->endCity;
        const tag_BusRouteNode& node = start ? c->start : c->end;
        out.cityCode = which == END_CURRENT ? c->currentCity.code : city.code;
        out.cityName = Gbk(city.name);
        out.keyword = Gbk(node.keyword);
        out.shape = &node.pt;
        return 1;
    }
    if (tag_BusRouteRst* b = Bus()) {  // one city for the whole bus answer
        const tag_BusRouteNode& node = start ? b->start : b->end;
        out.cityCode = b->currentCity.code;
        out.cityName = Gbk(b->currentCity.name);
        out.keyword = Gbk(node.keyword);
        out.shape = &node.pt;
        return 1;
    }
    if (tag_RouteAddrRst* a = Addr()) {
        out.cityCode = which == END_CURRENT ? a->currentCity.code : start ? a->info.startCityCode : a->info.endCityCode;
        out.cityName = Gbk(start ? a->info.startCityName : a->info.endCityName);
        out.keyword = Gbk(start ? a->info.startKeyword : a->info.endKeyword);
        // The address answer gives no shape for its ends, so Coor and EndRow answer 0 for it.
        out.shape = nullptr;
        return 1;
    }
    return 0;
}

int CSysInfoNAV_Result::CityCode(int which, int& code) const
{
    tagNavEnd e;
    if (!End(which, e))
        return 0;
    code = e.cityCode;
    return 1;
}

int CSysInfoNAV_Result::Keyword(int which, CVString& key) const
{
    tagNavEnd e;
    if (!End(which, e))
        return 0;
    key = e.keyword;
    return 1;
}

int CSysInfoNAV_Result::Coor(int which, CVPoint& pt) const
{
    tagNavEnd e;
    if (!End(which, e) || !e.shape)
        return 0;
    _VPoint p = FirstPoint(*e.shape);
    // Shapes hold hundredths: an x of 1234500 becomes 12345.
    pt.x = p.x / 100;
    pt.y = p.y / 100;
    return 1;
}

CVString CSysInfoNAV_Result::CityName(int which) const
{
    tagNavEnd e;
    return End(which, e) ? e.cityName : CVString("");
}

int CSysInfoNAV_Result::GetNAVPlanKind(int& kind)
{
    if (tag_CarRouteRst* c = Car()) {
        kind = c->planKind;
        return 1;
    }
    if (tag_BusRouteRst* b = Bus()) {
        kind = b->planKind;
        return 1;
    }
    if (tag_RouteAddrRst* a = Addr()) {
        // Walking answers 1 without writing kind, so the value the caller put in beforehand
        // counts; GetNAVPlanParam starts it at 0.
        switch (a->info.planKind) {  // the route kind byte: 0 car, 1 bus, 2 walking
        case 1: kind = 3; return 1;
        case 0: kind = 0; return 1;
        case 2: return 1;
        default: return 0;
        }
    }
    return 0;
}

int CSysInfoNAV_Result::GetNAVPlanOption(ESysInfoNAV_Option_Item* item)
{
    if (!item || !m_pRecord)
        return 0;
    switch (m_eType) {
    case ESYSNAV_CAR: *item = NAV_OPT_CAR; return 1;
    case ESYSNAV_FOOT: *item = NAV_OPT_FOOT; return 1;
    case ESYSNAV_BUS_PLANS: case ESYSNAV_BUS_STEPS: *item = NAV_OPT_BUS; return 1;
    case ESYSNAV_START_PLACES: case ESYSNAV_START_CITIES: case ESYSNAV_GOAL_PLACES: case ESYSNAV_GOAL_CITIES:
    case ESYSNAV_SHARE: {
        // The share link's answer carries no route kind byte; the address answer's is read.
        CSearchControl* sc = UiSearchControl();
        tag_RouteAddrRst* a = Addr() ? Addr() : sc ? (tag_RouteAddrRst*)sc->GetSearchResult((EN_APP_RESULT_TYPE)23)
                                                   : nullptr;
        if (!a)
            return 0;
        switch (a->info.planKind) {
        case 0: *item = NAV_OPT_CAR; return 1;
        case 1: *item = NAV_OPT_BUS; return 1;
        case 2: *item = NAV_OPT_FOOT; return 1;
        default: return 0;
        }
    }
    default:
        return 0;
    }
}

// Writes the answer's plan kind, cities and ends back into a parameter set, in the form OnSearch
// takes. A city code or keyword that the answer cannot give leaves the caller's value alone.
int CSysInfoNAV_Result::GetNAVPlanParam(CSysInfoNAV_Param* param)
{
    if (!param || !m_pRecord || m_eType > ESYSNAV_GOAL_CITIES)
        return 0;
    int kind = 0;
    if (!GetNAVPlanKind(kind))
        kind = 0;
    param->nPlanKind = (EN_PLAN_KIND)kind;
    int code = 0;
    if (GetCuCityCode(code))
        param->curCity = code;
    if (GetStCityCode(code))
        param->startCity = code;
    if (GetEnCityCode(code))
        param->goalCity = code;
    // The codes copied above have to stand. With a use flag still set, OnSearch would replace them
    // with the current city's code.
    param->useCurCity = param->useStartCity = param->useGoalCity = 0;
    CVString key;
    if (GetStartKey(key))
        SetGbkField(key, param->start.keyword, sizeof param->start.keyword);
    if (GetGoalsKey(key))
        SetGbkField(key, param->goal.keyword, sizeof param->goal.keyword);
    // Types up to the bus steps in enum order take points from the answer and become type 1 nodes.
    // The later ones are left with a keyword and become type 2, which NodeValid checks by that
    // keyword.
    if (m_eType <= ESYSNAV_BUS_STEPS) {
        CVPoint s, g;
        GetStartCoor(s);
        GetGoalsCoor(g);
        param->start.x = s.x;
        param->start.y = s.y;
        param->goal.x = g.x;
        param->goal.y = g.y;
        param->start.nodeType = param->goal.nodeType = 1;
    } else {
        param->start.nodeType = param->goal.nodeType = 2;
    }
    return 1;
}

// ---- rows ----

int CSysInfoNAV_Result::GetNAVListSize()
{
    // Each step adds its end to the start of the first one, so 3 steps make 4 rows, 0 to 3.
    if (tag_CarRouteRst* c = Car())
        return c->route.steps.GetSize() + 1;
    if (m_eType == ESYSNAV_BUS_PLANS && Bus())
        return Bus()->schemes.GetSize();
    if (m_eType == ESYSNAV_BUS_STEPS && Bus())
        return m_rows.GetSize();
    if (tag_RouteAddrRst* a = Addr()) {
        switch (m_eType) {
        case ESYSNAV_START_PLACES: return a->startPois.GetSize();
        case ESYSNAV_START_CITIES: return a->startCities.GetSize();
        case ESYSNAV_GOAL_PLACES: return a->endPois.GetSize();
        // Addr lets four types through and three are handled above, so this is the goal cities.
        default: return a->endCities.GetSize();
        }
    }
    return 0;
}

void CSysInfoNAV_Result::CarRow(int row, CSysInfoDAT_Record& out, bool shape)
{
    tag_CarRouteRst* c = Car();
    CVArray<tag_LinkSteps, tag_LinkSteps&>& steps = c->route.steps;
    // Row 0 is the start of step 0 and row k the end of step k - 1; with 3 steps, row 3 reads
    // steps[2]. The caller has to keep row between 0 and the step count.
    if (row == 0) {
        out.SetPoint(steps[0].startLocation);
        out.title = steps[0].startInstructions;
        if (shape)
            out.shape = steps[0].path;
        return;
    }
    out.SetPoint(steps[row - 1].endLocation);
    out.title = steps[row - 1].endInstructions;
    // The path belongs to the step at the current position m_nPos, not to row. When m_nPos equals
    // the step count no step follows, and the shape stays unset.
    if (shape && InRange(m_nPos, steps.GetSize()))
        out.shape = steps[m_nPos].path;
}

void CSysInfoNAV_Result::BusRidingRow(int stop, CSysInfoDAT_Record& out, bool shape)
{
    CBusLineArray* lines;
    CBusTransStopArray* stops;
    // The result is not tested, so callers must have obtained the stops through Plan and checked
    // stop against them first.
    Plan(&lines, &stops);
    tag_BusTransStop& s = (*stops)[stop];
    out.title = s.arrivalText;
    out.SetPoint(s.alightPt);
    // A whole plan has one line fewer than stops, so the last stop gets a text and a point but no
    // path.
    if (shape && lines && stop < lines->GetSize())
        out.shape = (*lines)[stop].path;
}

void CSysInfoNAV_Result::BusBoardingRow(int stop, CSysInfoDAT_Record& out, bool shape)
{
    CBusTransStopArray* stops;
    Plan(nullptr, &stops);
    tag_BusTransStop& s = (*stops)[stop];
    out.title = s.boardText;
    out.SetPoint(s.boardPt);
    if (shape)
        out.shape = s.walkPath;
}

int CSysInfoNAV_Result::EndRow(bool start, CSysInfoDAT_Record& row, bool needPoint) const
{
    tagNavEnd e;
    // With needPoint set, an end whose shape is empty is refused before row is touched; without it
    // the shape is handed on as it is.
    if (!End(start ? END_START : END_GOAL, e) || !e.shape || (needPoint && !HasPoint(*e.shape)))
        return 0;
    row.SetPoint(*e.shape);
    row.title = e.keyword;
    return 1;
}

int CSysInfoNAV_Result::CarListAt(int i, CSysInfoDAT_Record& row, bool shape)
{
    if (i >= Car()->route.steps.GetSize() + 1)
        return 0;
    // While the current row is the start or the goal, that end is the answer for whatever i passed
    // the bound above.
    if (m_nState == NAV_STATE_START || m_nState == NAV_STATE_GOAL)
        return EndRow(m_nState == NAV_STATE_START, row, false);
    CarRow(i, row, shape);
    return 1;
}

int CSysInfoNAV_Result::GetNAVListAt(int i, CSysInfoDAT_Record& row)
{
    if (!m_pRecord || i < 0)
        return 0;
    if (Car())
        return CarListAt(i, row, true);
    if (m_eType == ESYSNAV_BUS_PLANS && Bus()) {
        tag_BusRouteRst* b = Bus();
        // A plan without a line group has nothing to build a title from, so it answers 0 although
        // its index is valid.
        if (i >= b->schemes.GetSize() || b->schemes[i].legGroups.GetSize() < 1)
            return 0;
        CBusLineArray& lines = b->schemes[i].legGroups[0];
        row.title = BusPlanName(lines, (const unsigned short*)u" -> ");
        if (lines.GetSize() > 0)
            row.SetPoint(lines[0].path);
        return 1;
    }
    if (m_eType == ESYSNAV_BUS_STEPS && Bus()) {
        CBusTransStopArray* stops;
        if (!Plan(nullptr, &stops) || !stops || stops->GetSize() < 1)
            return 0;
        // Under the steps type i does not choose the row; the current state and step do. The step
        // is clamped to the stops: with 3 stops, 5 becomes 2 and -1 becomes 0. The size test above
        // makes 0 a valid index.
        int s = m_nStep < stops->GetSize() - 1 ? m_nStep : stops->GetSize() - 1;
        if (s < 0)
            s = 0;
        switch (m_nState) {
        case NAV_STATE_STEP: BusRidingRow(s, row, true); return 1;
        case NAV_STATE_BOARD: BusBoardingRow(s, row, true); return 1;
        case NAV_STATE_START:
        case NAV_STATE_GOAL:
            return EndRow(m_nState == NAV_STATE_START, row, true);
        default: return 0;
        }
    }
    if (tag_RouteAddrRst* a = Addr()) {
        if (m_eType == ESYSNAV_START_PLACES || m_eType == ESYSNAV_GOAL_PLACES) {
            CVArray<tag_RPAddrPoi, tag_RPAddrPoi&>& pois = m_eType == ESYSNAV_START_PLACES ? a->startPois : a->endPois;
            if (i >= pois.GetSize())
                return 0;
            row.title = Gbk(pois[i].name);
            row.SetPoint(pois[i].geo);
            return 1;
        }
        CVArray<tag_CityInfo, tag_CityInfo&>& cities = m_eType == ESYSNAV_START_CITIES ? a->startCities : a->endCities;
        if (i >= cities.GetSize())
            return 0;
        row.title = Gbk(cities[i].name);
        // A num of 12 turns "北京" into "北京(12)"; 0 leaves the bare name.
        if (cities[i].num != 0) {
            CVString n;
            n.Format((const unsigned short*)CVString("(%d)"), cities[i].num);
            row.title += n;
        }
        return 1;
    }
    return 0;
}

int CSysInfoNAV_Result::GetNAVListAt(int i, CSysInfoDAT_Detail& d)
{
    if (!m_pRecord || i < 0)
        return 0;
    if (Car())
        return CarListAt(i, d, false);
    if (m_eType == ESYSNAV_BUS_STEPS && Bus()) {
        if (i >= m_rows.GetSize())
            return 0;
        CBusTransStopArray* stops;
        if (!Plan(nullptr, &stops) || !stops || stops->GetSize() < 1)
            return 0;
        // Unlike the record overload, this one takes the row from m_rows[i], so any step can be
        // read without changing the current one.
        int pos = m_rows[i].pos;
        int last = stops->GetSize() - 1;
        switch (m_rows[i].state) {
        case NAV_STATE_STEP: {
            // Takes the stop after pos, held at the last one: with 3 stops, pos 1 reads stop 2 and
            // pos 2 stays at 2.
            int s = pos + 1 < last ? pos + 1 : last;
            BusRidingRow(s, d, false);
            return 1;
        }
        case NAV_STATE_BOARD:
            if (!InRange(pos, stops->GetSize()))
                return 0;
            BusBoardingRow(pos, d, false);
            return 1;
        case NAV_STATE_START:
        case NAV_STATE_GOAL:
            return EndRow(m_rows[i].state == NAV_STATE_START, d, true);
        default: return 0;
        }
    }
    if (tag_RouteAddrRst* a = Addr()) {
        if (m_eType == ESYSNAV_START_PLACES || m_eType == ESYSNAV_GOAL_PLACES) {
            CVArray<tag_RPAddrPoi, tag_RPAddrPoi&>& pois = m_eType == ESYSNAV_START_PLACES ? a->startPois : a->endPois;
            if (i >= pois.GetSize())
                return 0;
            tag_RPAddrPoi& p = pois[i];
            d.title = Gbk(p.name);
            d.SetPoint(p.geo);
            d.caption = d.title;
            d.address = Gbk(p.addr);
            d.uid = Gbk(p.uid);
            return 1;
        }
        CVArray<tag_CityInfo, tag_CityInfo&>& cities = m_eType == ESYSNAV_START_CITIES ? a->startCities : a->endCities;
        if (i >= cities.GetSize())
            return 0;
        // The cast picks the record overload, which builds the title with the count; without it
        // this method would call itself without end. The caption below gets the name without the
        // count.
        if (!GetNAVListAt(i, (CSysInfoDAT_Record&)d))
            return 0;
        d.caption = Gbk(cities[i].name);
        d.number = cities[i].code;
        return 1;
    }
    // Bus plans have no detail of their own and are filled through the record overload; here too
    // the cast prevents a recursion.
    return GetNAVListAt(i, (CSysInfoDAT_Record&)d);
}

// ---- walkers ----

// The walk of the step list that the car and the bus steps share: next(pos, state) names the row
// after the current one in the walk's direction (WALK_ROW), or says that the walk cannot move
// (WALK_NONE) or passes the start or the goal (WALK_END), which then becomes the current row.
// Rows without text are passed over; at is the position the map focuses.
template <class NEXT, class BUILD>
int CSysInfoNAV_Result::Walk(int dir, CSysInfoDAT_Record& row, int focus, int32_t& at, NEXT next, BUILD build)
{
    for (;;) {
        int pos = 0;
        uint8_t state = NAV_STATE_STEP;
        int kind = next(pos, state);
        // This can come up in the first round alone, since a passed-over row leaves a state from
        // which both walks go on. So a refused walk has changed neither the position nor row.
        if (kind == WALK_NONE)
            return 0;
        if (kind == WALK_END) {
            m_nState = dir > 0 ? NAV_STATE_GOAL : NAV_STATE_START;
            // In the bus walk at refers to m_nStep itself, so Focus below receives 0. In the car
            // walk at is m_nPos, which keeps its last row.
            m_nStep = 0;
            // The result is ignored: reaching the end counts as a move and answers 1 even if that
            // end has nothing to fill row with.
            EndRow(dir < 0, row, false);
            if (focus)
                Focus(at);
            return 1;
        }
        // State and position are stored before the text is known because next reads them again. If
        // they were set only for shown rows, a row without text would be produced over and over.
        m_nState = state;
        at = pos;
        // Each round builds into a fresh record, so nothing of a passed-over row reaches the
        // caller's row.
        CSysInfoDAT_Record r;
        build(pos, state, r);
        if (r.title.IsEmpty())
            continue;  // a row without text is not shown
        row = r;
        if (focus)
            Focus(at);
        return 1;
    }
}

int CSysInfoNAV_Result::CarStep(int dir, CSysInfoDAT_Record& row, int focus)
{
    int steps = Car()->route.steps.GetSize();
    auto next = [this, dir, steps](int& pos, uint8_t&) {
        if (dir > 0) {
            if (m_nState == NAV_STATE_GOAL)
                return WALK_NONE;
            // With 2 steps the forward walk gives rows 0, 1 and 2; position 3 is past the step
            // count and becomes the goal. A view without a state yet begins at row 0, like one
            // standing at the start.
            pos = (m_nState == NAV_STATE_START || m_nState == NAV_STATE_NONE) ? 0 : m_nPos + 1;
            return pos > steps ? WALK_END : WALK_ROW;
        }
        if (m_nState == NAV_STATE_START)
            return WALK_NONE;
        // Backward from the goal the walk re-enters at the last row, whose number equals the step
        // count. From row 0 it reaches -1, which becomes the start.
        pos = m_nState == NAV_STATE_GOAL ? steps : m_nPos - 1;
        return pos < 0 ? WALK_END : WALK_ROW;
    };
    return Walk(dir, row, focus, m_nPos, next,
                [this](int pos, uint8_t, CSysInfoDAT_Record& r) { CarRow(pos, r, false); });
}

int CSysInfoNAV_Result::BusStep(int dir, CSysInfoDAT_Record& row, int focus)
{
    CBusTransStopArray* stops;
    if (!Plan(nullptr, &stops) || !stops)
        return 0;
    int last = stops->GetSize() - 1;
    auto next = [this, dir, last](int& stop, uint8_t& state) {
        if (dir > 0) {
            // Each stop gives a boarding row and then a riding row. With last = 1 the order is
            // start, board 0, ride 0, board 1, ride 1, goal: from ride 1 the next stop is 2, which
            // is past last.
            switch (m_nState) {
            case NAV_STATE_STEP: stop = m_nStep + 1; state = NAV_STATE_BOARD; break;
            case NAV_STATE_BOARD: stop = m_nStep; state = NAV_STATE_STEP; break;
            case NAV_STATE_START: stop = 0; state = NAV_STATE_BOARD; break;
            // Covers the goal and also a view without a state, so the bus walk needs a position
            // set first, where the car walk starts by itself.
            default: return WALK_NONE;
            }
            return stop > last ? WALK_END : WALK_ROW;
        }
        // The exact mirror of the forward order: ride before board at each stop, beginning with
        // the ride of the last stop. Before board 0 the stop is -1, which becomes the start.
        switch (m_nState) {
        case NAV_STATE_STEP: stop = m_nStep; state = NAV_STATE_BOARD; break;
        case NAV_STATE_BOARD: stop = m_nStep - 1; state = NAV_STATE_STEP; break;
        case NAV_STATE_GOAL: stop = last; state = NAV_STATE_STEP; break;
        default: return WALK_NONE;
        }
        return stop < 0 ? WALK_END : WALK_ROW;
    };
    return Walk(dir, row, focus, m_nStep, next, [this](int stop, uint8_t state, CSysInfoDAT_Record& r) {
        if (state == NAV_STATE_BOARD)
            BusBoardingRow(stop, r, true);
        else
            BusRidingRow(stop, r, true);
    });
}

int CSysInfoNAV_Result::Step(int dir, CSysInfoDAT_Record& row, int focus)
{
    if (Car())
        return CarStep(dir, row, focus);
    if (m_eType == ESYSNAV_BUS_STEPS && Bus())
        return BusStep(dir, row, focus);
    return 0;
}

int CSysInfoNAV_Result::GetNAVListNext(CSysInfoDAT_Record& row, int focus)
{
    return Step(1, row, focus);
}

int CSysInfoNAV_Result::GetNAVListPrev(CSysInfoDAT_Record& row, int focus)
{
    return Step(-1, row, focus);
}

int CSysInfoNAV_Result::CanStep(int dir)
{
    // Makes a real step without focus and then restores the fields Step can write, so neither the
    // map nor the current row changes. A field newly changed by the walk has to be saved here as
    // well.
    int pos = m_nPos, step = m_nStep;
    uint8_t state = m_nState;
    CSysInfoDAT_Record scratch;
    int r = Step(dir, scratch, 0);
    m_nPos = pos;
    m_nStep = step;
    m_nState = state;
    return r;
}

int CSysInfoNAV_Result::IsHaveListNext()
{
    return CanStep(1);
}

int CSysInfoNAV_Result::IsHaveListPrev()
{
    return CanStep(-1);
}

int CSysInfoNAV_Result::GetNAVListPos()
{
    if (!m_pRecord)
        return 0;
    int size = m_rows.GetSize();
    // The reverse of SetNAVListPos: searches m_rows for the row whose state and position equal the
    // current ones. A car position uses m_nPos, a bus position m_nStep.
    if (Car() || m_eType == ESYSNAV_BUS_STEPS) {
        bool car = Car() != nullptr;
        if (car && m_nState == NAV_STATE_START)
            return 0;
        if (car && m_nState == NAV_STATE_GOAL)
            return size > 0 ? size - 1 : 0;
        int want = car ? m_nPos : m_nStep;
        for (int i = 0; i < size; ++i)
            if (m_rows[i].state == m_nState && m_rows[i].pos == want)
                return i;
        if (car)
            return 0;
        // No row matched. Step 0 falls back to the first row and a later step to the last, so with
        // 6 rows and m_nStep 2 the answer is 5.
        return m_nStep == 0 ? 0 : (size > 0 ? size - 1 : 0);
    }
    // For plans and address lists m_nPos is itself the list index.
    return m_nPos;
}

int CSysInfoNAV_Result::SetNAVListPos(int i, int mode, EN_NODE_KIND node)
{
    if (!m_pRecord)
        return 0;
    if (tag_CarRouteRst* c = Car()) {
        // A non-zero mode means that i is a list index to be translated through m_rows, and the
        // map focus is left alone. With mode 0, i is the position itself, or node names an end.
        if (mode != 0) {
            if (!InRange(i, m_rows.GetSize()))
                return 0;
            m_nState = m_rows[i].state;
            m_nPos = m_rows[i].pos;
            return 1;
        }
        if (node == NODE_KIND_START || node == NODE_KIND_GOAL) {
            // Only the state changes; m_nPos keeps the last row, and that position is focused
            // again.
            m_nState = node == NODE_KIND_START ? NAV_STATE_START : NAV_STATE_GOAL;
            Focus(m_nPos);
            return 1;
        }
        if (!InRange(i, c->route.steps.GetSize() + 2))
            return 0;
        m_nState = NAV_STATE_STEP;
        m_nPos = i;
        Focus(i);
        return 1;
    }
    switch (m_eType) {
    case ESYSNAV_BUS_PLANS: {
        tag_BusRouteRst* b = Bus();
        // Choosing the plan that is already current also answers 0, so 0 does not have to mean a
        // bad index.
        if (!InRange(i, b->schemes.GetSize()) || i == m_nPos)
            return 0;
        // The step of the old plan need not exist in the new one, so the walk begins again at the
        // start.
        m_nState = NAV_STATE_START;
        m_nStep = 0;
        m_nPos = i;
        if (CSearchControl* sc = UiSearchControl())
            sc->SetBusSchemeIndex(i);
        if (CMapControlFace* map = AppUiPeers().pMap)
            map->UpdataLayers(10);
        return 1;
    }
    case ESYSNAV_BUS_STEPS:
        if (!InRange(i, m_rows.GetSize()))
            return 0;
        m_nState = m_rows[i].state;
        m_nStep = m_rows[i].pos;
        return 1;
    case ESYSNAV_START_PLACES: case ESYSNAV_START_CITIES: case ESYSNAV_GOAL_PLACES: case ESYSNAV_GOAL_CITIES:
        // The size depends on the type, so one test fits all four address lists.
        if (!InRange(i, GetNAVListSize()))
            return 0;
        m_nPos = i;
        return 1;
    default:
        return 0;
    }
}

int CSysInfoNAV_Result::SetNAVListPos(CVString& name, EN_NODE_KIND node)
{
    if (m_eType != ESYSNAV_BUS_STEPS || !Bus())
        return 0;
    if (node == NODE_KIND_START || node == NODE_KIND_GOAL) {
        m_nState = node == NODE_KIND_START ? NAV_STATE_START : NAV_STATE_GOAL;
        Focus(m_nStep);
        return 1;
    }
    CBusLineArray* lines;
    CBusTransStopArray* stops;
    if (!Plan(&lines, &stops) || !stops)
        return 0;
    int count = stops->GetSize();
    int lineCount = lines ? lines->GetSize() : 0;
    bool found = false;
    // Boarding names are searched through all stops before any alighting name is tried, so a name
    // found in both selects the riding row.
    for (int s = 0; s < count && !found; ++s) {
        if (Gbk((*stops)[s].boardName).Compare((const unsigned short*)name) == 0) {
            m_nState = NAV_STATE_STEP;
            // No ride begins at the last stop, so a match there goes to the ride before it: with 3
            // stops, s = 2 gives step 1.
            m_nStep = s == count - 1 ? s - 1 : s;
            found = true;
        }
    }
    for (int s = 0; s < count && !found; ++s) {
        if (Gbk((*stops)[s].alightName).Compare((const unsigned short*)name) == 0) {
            m_nState = NAV_STATE_BOARD;
            m_nStep = s;
            found = true;
        }
    }
    // If neither search found the name, state and step are still the earlier ones; they are
    // focused again and the answer is 1.
    if (m_nState == NAV_STATE_BOARD) {
        Focus(m_nStep);
    } else if (m_nState == NAV_STATE_STEP) {
        // Boarding rows use indices 0 to count - 1, and each line takes three after them. With 3
        // stops and 2 lines, step 1 gives 1 * 3 + 3 = 6, below the limit of 9. Step 2 would give
        // 9, so the plain step is focused instead.
        int index = m_nStep * 3 + count;
        Focus(index < 3 * lineCount + count ? index : m_nStep);
    } else {
        Focus(m_nStep);
    }
    return 1;
}

CVRect CSysInfoNAV_Result::GetNavDataBound()
{
    // Only the first point of each shape enters the rectangle, not the course of the paths
    // between. Without a single point the default rectangle is returned.
    CVRect r;
    bool any = false;
    auto add = [&](const CComplexPt& geo) {
        if (!HasPoint(geo))
            return;
        _VPoint p = FirstPoint(geo);
        // The first point sets all four sides; growing from a zero rectangle would pull the origin
        // in. Points (5, 9) and (2, 12) give left 2, top 9, right 5, bottom 12, so top holds the
        // smallest y.
        if (!any) {
            r = CVRect(p.x, p.y, p.x, p.y);
            any = true;
            return;
        }
        if (p.x < r.left) r.left = p.x;
        if (p.x > r.right) r.right = p.x;
        if (p.y < r.top) r.top = p.y;
        if (p.y > r.bottom) r.bottom = p.y;
    };
    if (tag_CarRouteRst* c = Car()) {
        add(c->start.pt);
        add(c->end.pt);
        for (int i = 0; i < c->route.steps.GetSize(); ++i) {
            add(c->route.steps[i].startLocation);
            add(c->route.steps[i].endLocation);
        }
    } else if (m_eType == ESYSNAV_BUS_STEPS && Bus()) {
        add(Bus()->start.pt);
        add(Bus()->end.pt);
        CBusTransStopArray* stops;
        if (Plan(nullptr, &stops) && stops)
            for (int i = 0; i < stops->GetSize(); ++i) {
                add((*stops)[i].boardPt);
                add((*stops)[i].alightPt);
            }
    }
    return r;
}

// Finds the plan whose stops have the same boarding uids, in the same order, as the first route of
// the given bus record. index is written on a match alone.
int CSysInfoNAV_Result::GetNAVMatchNum(const CBusInfo* bus, int& index)
{
    tag_BusRouteRst* b = m_eType == ESYSNAV_BUS_PLANS ? Bus() : nullptr;
    if (!b || !bus || bus->legs.GetSize() < 1 || bus->legs[0].GetSize() < 1)
        return 0;
    const COneRoute& route = bus->legs[0][0];
    // The search runs from the last plan down, so of several equal plans the one with the highest
    // index is reported.
    for (int p = b->schemes.GetSize() - 1; p >= 0; --p) {
        if (b->schemes[p].stopGroups.GetSize() < 1)
            continue;
        const CBusTransStopArray& stops = b->schemes[p].stopGroups[0];
        // Equal counts are needed before the loop, since k indexes the stops and the uids
        // together.
        if (stops.GetSize() != route.uids.GetSize())
            continue;
        bool same = true;
        for (int k = 0; same && k < stops.GetSize(); ++k) {
            unsigned short units[CPOIUID::UNITS + 1];
            for (int u = 0; u < CPOIUID::UNITS; ++u)
                units[u] = route.uids[k].uid[u];
            units[CPOIUID::UNITS] = 0;  // a uid may fill its field
            // One byte longer for the same reason as units: boardUid may be filled to its end
            // without a zero. Both sides become zero-terminated text before they are compared.
            char gbk[sizeof stops[k].boardUid + 1];
            memcpy(gbk, stops[k].boardUid, sizeof stops[k].boardUid);
            gbk[sizeof stops[k].boardUid] = 0;
            same = CVString(gbk).Compare((const unsigned short*)units) == 0;
        }
        if (same) {
            index = p;
            return 1;
        }
    }
    return 0;
}
