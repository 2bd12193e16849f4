/*
 * Compares the tips of one route step with the car's match point, picks those whose distance suits
 * the speed and the time their sentence takes, and words that sentence. A scan hands out copies
 * that carry their list index, and this index later finds the original so that its played mark can
 * be set. Scanning, counting unplayed tips and dropping passed ones all skip the same played and
 * switched-off tips.
 */
#include "CRoadTipScan.h"

#include <math.h>
#include <stdlib.h>

#include "CSearchControl.h"
#include "RouteAlertUtil.h"

namespace {

using routealert::Decimal;
using routealert::Text;

_VPoint TipPoint(const tag_TipInfo& tip) { return tip.location.GetPartPt(0, 0); }

// Signed metres from a to b along one axis (route units / 100, truncated toward zero).
int64_t Metres(int32_t from, int32_t to) { return ((int64_t)to - from) / 100; }

int Length(int64_t dx, int64_t dy) { return VTruncToInt32(sqrt((double)dx * dx + (double)dy * dy)); }

enum { KIND_EXIT = 0, KIND_CAMERA = 1, KIND_POI = 2, KIND_POI_2 = 3 };

// Where the tip lies against the heading.
enum Side { AHEAD, RIGHT, LEFT };

// Positive angles lie to the right. Exactly 30 on either side is still AHEAD, 60 is RIGHT and -60
// is LEFT; anything wider falls back to AHEAD.
Side SideOf(double angle)
{
    if (angle > 30 && angle <= 60)
        return RIGHT;
    if (angle >= -60 && angle < -30)
        return LEFT;
    return AHEAD;
}

}  // namespace

CRoadTipScan::CRoadTipScan() : m_pTips(nullptr), m_nListIndex(0), m_aSwitch{0, 0, 0} {}

CRoadTipScan::~CRoadTipScan() {}

int CRoadTipScan::InitTipInfoData(CTipListArray* lists)
{
    m_pTips = lists;
    m_heldRoute.Release();  // the caller holds what it attaches
    return 1;
}

int CRoadTipScan::ReleaseTipInfoData()
{
    m_pTips = nullptr;
    m_heldRoute.Release();
    m_nListIndex = 0;
    return 1;
}

void CRoadTipScan::SetAlertNodeType(int exits, int cameras, int pois)
{
    m_aSwitch[KIND_EXIT] = exits;
    m_aSwitch[KIND_CAMERA] = cameras;
    m_aSwitch[KIND_POI] = pois;
}

CTipInfoArray* CRoadTipScan::List(int step) const
{
    if (!m_pTips || step < 0 || step >= m_pTips->GetSize())
        return nullptr;
    return &(*m_pTips)[step];
}

int CRoadTipScan::SwitchedOn(int kind) const
{
    // Kinds beyond the three have no switch.
    return kind >= 0 && kind <= 2 ? m_aSwitch[kind] != 0 : 1;
}

CRoadTipScan::Windows CRoadTipScan::WindowsForSpeed(double speed)
{
    if (speed <= 70)
        return Windows{400, 300, 900};
    if (speed <= 150)
        return Windows{500, 500, 1000};
    return Windows{700, 600, 1200};
}

// Allows a quarter of a second per character of a sample sentence and cuts the fraction. The
// camera sample has 13 fixed characters, so a text of 7 makes 20 and gives 5 seconds, while a text
// of 6 makes 4.75 and gives 4. A kind without a sample gives 0.
int CRoadTipScan::GetEstimatedTTSDuration(const tag_TipInfo& tip)
{
    CVString sample;
    switch (tip.kind) {
    case KIND_EXIT:
        sample = Text(u"前方300米，") + tip.text;
        break;
    case KIND_CAMERA:
        sample = Text(u"前方300米有") + tip.text + Text(u"，限速100");
        break;
    case KIND_POI:
    case KIND_POI_2:
        sample = Text(u"前方300米，正前方，即将经过") + tip.text;
        break;
    default:
        break;
    }
    return (int)(sample.GetLength() * 0.25);
}

// The factor 1000 / 3600 turns km/h into metres per second: 5 seconds at 72 km/h give 100 m.
int CRoadTipScan::ExtraDistance(const tag_TipInfo& tip, double speed)
{
    return VTruncToInt32(GetEstimatedTTSDuration(tip) * speed * 1000 / 3600);
}

// atan2 takes dx first, so 0 is north and angles grow clockwise, like the heading. The difference
// is then folded across north: heading 350 with bearing 10 gives -340 and becomes 20 (right);
// heading 10 with bearing 350 gives 340 and becomes -20 (left).
double CRoadTipScan::GetIncludedAngle(double dx, double dy, double heading)
{
    double b = atan2(dx, dy) * 180 / routealert::kPiF;
    if (b < 0)
        b += 360;
    double d = b - heading;
    if (b > heading) {
        if (d > 180)
            d -= 360;
    } else if (d < -180) {
        d += 360;
    }
    return d;
}

double CRoadTipScan::GetIncludedAngle(int tipX, int tipY, int pointX, int pointY, double heading)
{
    return GetIncludedAngle((double)((int64_t)tipX - pointX), (double)((int64_t)tipY - pointY), heading);
}

// Returns 1 even when nothing is due, so the caller must check the size of out too. Direction is
// not tested here: a tip behind the car can be returned, and the engine's angle check drops it.
int CRoadTipScan::GetScanList(tagMatchPt point, CTipInfoArray& out, int step)
{
    CTipInfoArray* list = List(step);
    if (!list)
        return 0;
    const Windows w = WindowsForSpeed(point.speed);
    for (int i = 0; i < list->GetSize(); ++i) {
        tag_TipInfo& tip = (*list)[i];
        if (tip.played == 1 || !SwitchedOn(tip.kind))
            continue;
        _VPoint at = TipPoint(tip);
        int64_t dx = llabs(Metres(point.x, at.x)), dy = llabs(Metres(point.y, at.y));
        if (dx >= w.rejectBox || dy >= w.rejectBox)
            continue;
        int lead = 0;
        if (tip.kind == KIND_EXIT)
            lead = w.exitWindow + 50;
        else if (tip.kind == KIND_CAMERA)
            lead = w.cameraWindow + 50;
        else if (tip.kind == KIND_POI || tip.kind == KIND_POI_2)
            lead = 450;
        const int extra = ExtraDistance(tip, point.speed);
        const int distance = Length(dx, dy);
        // Both limits move out by the distance driven while speaking, so between 50 m and lead
        // remain when the sentence ends. At 72 km/h a camera with a 5-second sentence has lead 550
        // and extra 100, and is due from 150 to 650 m.
        if (distance >= 50 + (int64_t)extra && distance <= (int64_t)lead + extra) {
            tag_TipInfo copy = tip;
            copy.tipIndex = i;
            out.Add(copy);
        }
    }
    return 1;
}

int CRoadTipScan::GetSpeechToPlay(tagMatchPt& point, tag_TipInfo& tip, CVString& out, int,
                                  CVArray<tag_LinkSteps, tag_LinkSteps&>*)
{
    out = CVString();
    _VPoint at = TipPoint(tip);
    const int64_t dx = Metres(point.x, at.x), dy = Metres(point.y, at.y);
    // The distance left once the sentence has been spoken; the near windows below are compared
    // with this, not with the present distance.
    const int64_t d = (int64_t)Length(dx, dy) - ExtraDistance(tip, point.speed);
    const Side side = SideOf(GetIncludedAngle((double)dx, (double)dy, point.direction));
    const Windows w = WindowsForSpeed(point.speed);

    // The lead-in names the side and, outside the near window, the window's distance.
    auto lead = [&](int window, int near, const char16_t* tail) {
        const char16_t* prefix = side == RIGHT ? u"右前方" : side == LEFT ? u"左前方" : u"前方";
        CVString s = Text(prefix);
        // For a tip from GetScanList, d runs from 50 to the lead, so a distance is named just in
        // the outermost stretch: with a camera window of 500, d = 530 says 500 metres and d = 300
        // names none.
        if (!(d >= 50 && d <= near))
            s += Decimal(window) + Text(u"米");
        return s + Text(tail);
    };
    switch (tip.kind) {
    case KIND_EXIT: {
        // Exits are always announced straight ahead.
        CVString s = Text(u"前方");
        if (!(d >= 50 && d <= w.exitWindow))
            s += Decimal(w.exitWindow) + Text(u"米");
        out = s + Text(u"，") + tip.text;
        break;
    }
    case KIND_CAMERA:
        out = lead(w.cameraWindow, w.cameraWindow, u"，有") + tip.text;
        if (tip.speed > 0)
            out += Text(u"，限速") + Decimal(tip.speed);
        break;
    case KIND_POI: {
        const char16_t* roadSide = tip.position == 0 ? u"道路左侧，" : tip.position == 1 ? u"道路右侧，" : u"";
        out = lead(300, 400, u"，") + Text(roadSide) + Text(u"即将经过") + tip.text;
        break;
    }
    default:
        break;
    }
    return 1;
}

// The mark goes into the attached list because tip may be a copy. Call this before
// SetTipListIndex: the last loop starts at the old list index, and moving that first would leave
// the passed steps unmarked.
int CRoadTipScan::SetPlayedTipInfos(tag_TipInfo& tip, int step, int tipIndex)
{
    CTipInfoArray* list = List(step);
    if (!list || tipIndex < 0 || tipIndex >= list->GetSize())
        return 0;
    (*list)[tipIndex].played = 1;
    if (tip.kind == KIND_CAMERA) {
        // Cameras close behind the announced one are covered by its sentence.
        _VPoint at = TipPoint(tip);
        for (int j = tipIndex + 1; j < list->GetSize(); ++j) {
            tag_TipInfo& next = (*list)[j];
            if (next.kind != KIND_CAMERA)
                continue;
            _VPoint q = TipPoint(next);
            // Measured from the announced camera, not from the one before: with later cameras 150
            // m and 300 m away from it, the first is marked and the second ends the loop unmarked.
            if (Length(Metres(at.x, q.x), Metres(at.y, q.y)) > 200)
                break;
            next.played = 1;
        }
    }
    // Steps driven past without an announcement have nothing left to say.
    for (int s = m_nListIndex < 0 ? 0 : m_nListIndex; s < step; ++s) {
        CTipInfoArray* passed = List(s);
        for (int i = 0; passed && i < passed->GetSize(); ++i)
            (*passed)[i].played = 1;
    }
    return 1;
}

int CRoadTipScan::GetUnplayedTipInfoCount(int step)
{
    CTipInfoArray* list = List(step);
    if (!list)
        return -1;
    int n = 0;
    for (int i = 0; i < list->GetSize(); ++i)
        if ((*list)[i].played != 1 && SwitchedOn((*list)[i].kind))
            ++n;
    return n;
}

// The near limit must stay equal to the lower limit in GetScanList. If it were smaller, a tip
// between the two would be neither due nor marked here, and would hold up the end of the alerts.
int CRoadTipScan::DropPassedTips(const tagMatchPt& point, int step)
{
    CTipInfoArray* list = List(step);
    int dropped = 0;
    for (int i = 0; list && i < list->GetSize(); ++i) {
        tag_TipInfo& tip = (*list)[i];
        if (tip.played == 1 || !SwitchedOn(tip.kind))
            continue;
        _VPoint at = TipPoint(tip);
        const int64_t dx = Metres(point.x, at.x), dy = Metres(point.y, at.y);
        // GetScanList wants at least 50 m plus the sentence's distance; nearer, or behind, the
        // tip is never due again.
        const bool tooNear = Length(llabs(dx), llabs(dy)) < 50 + (int64_t)ExtraDistance(tip, point.speed);
        const bool behind = fabs(GetIncludedAngle((double)dx, (double)dy, point.direction)) > 90;
        if (tooNear || behind) {
            tip.played = 1;
            ++dropped;
        }
    }
    return dropped;
}

// Played and switched-off tips count as well, so the totals do not shrink while tips are
// announced. Kind 3 enters none of them.
void CRoadTipScan::CountTips(int& exits, int& cameras, int& pois) const
{
    exits = cameras = pois = 0;
    for (int s = 0; m_pTips && s < m_pTips->GetSize(); ++s) {
        const CTipInfoArray& list = (*m_pTips)[s];
        for (int i = 0; i < list.GetSize(); ++i) {
            switch (list[i].kind) {
            case KIND_EXIT: ++exits; break;
            case KIND_CAMERA: ++cameras; break;
            case KIND_POI: ++pois; break;
            default: break;
            }
        }
    }
}

int CRoadTipScan::GetAlertNodeNum(int& exits, int& cameras, int& pois)
{
    exits = cameras = pois = 0;
    CSearchControl* control = CSearchControl::GetInstance();
    CAppDataRef kept = control ? control->GetSearchResultRef(APP_RESULT_CAR_ROUTE) : CAppDataRef();
    tag_CarRouteRst* route = kept.As<tag_CarRouteRst>();
    if (!route)
        return 1;
    // The lists stay attached after the count, so the route they live in is held with them: the
    // search control may keep another car route and drop this one meanwhile.
    m_heldRoute = kept;
    m_pTips = &route->route.stepTips;
    CountTips(exits, cameras, pois);
    return 1;
}
