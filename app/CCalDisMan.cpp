/*
 * Builds a line from tapped points and keeps its running length. OnCommand passes each request to
 * a method that takes m_lock itself if it touches the points, and asks the owner for a reload only
 * once that method has returned. Points come in map units and are stored in hundredths; each point
 * after the first brings a segment to the point before it, so n points have n - 1 segments. The
 * loader gets copies of both arrays through the static callback.
 */
#include "CCalDisMan.h"

#include "CMapControlFace.h"
#include "MapCoord.h"

std::atomic<CCalDisMan*> CCalDisMan::m_pInstance{nullptr};

namespace {

const int kLayer = 17;
const int32_t kMaxPoints = 2147483647;

// Hundredths of map units, clamped to the 32-bit range before the conversion.
int32_t Hundredths(int32_t v)
{
    // The product is made in 64 bits because 21,474,837 * 100 is already past INT32_MAX; such a
    // coordinate is stored as 2,147,483,647.
    int64_t h = (int64_t)v * 100;
    if (h > INT32_MAX)
        return INT32_MAX;
    if (h < INT32_MIN)
        return INT32_MIN;
    return (int32_t)h;
}

_VDPoint MapPointOf(const _VPoint& stored)
{
    _VDPoint p;
    // Integer division undoes Hundredths exactly, except for a clamped coordinate: 2,147,483,647
    // gives 21,474,836.
    p.x = (double)(stored.x / 100);
    p.y = (double)(stored.y / 100);
    return p;
}

} // namespace

CCalDisMan::CCalDisMan() : m_dTotal(0), m_nFirstUncounted(0), m_pOwner(nullptr)
{
    m_lock.Create();
}

CCalDisMan::~CCalDisMan()
{
    Unregister(this);
}

void CCalDisMan::Register(CCalDisMan* tool)
{
    m_pInstance = tool;
}

void CCalDisMan::Unregister(CCalDisMan* tool)
{
    CCalDisMan* expected = tool;
    // Swaps only while the instance is still this tool, so destroying an old tool leaves the
    // registration of a newer one in place.
    m_pInstance.compare_exchange_strong(expected, nullptr);
}

int CCalDisMan::OnCommand(int command, void* argument)
{
    switch (command) {
    case CALDIS_MODE_IN:
        CalDisModeIn();
        return 0;
    case CALDIS_MODE_OUT:
        CalDisModeOut();
        return 0;
    case CALDIS_DEL_POINT:
        DelDispPoint();
        Reload();
        return 0;
    case CALDIS_CLEAR:
        ClearDispPoint();
        Reload();
        return 0;
    case CALDIS_POINT_COUNT:
        return GetDispPointCnt();
    case CALDIS_TOTAL:
        return GetTotalDistance();
    case CALDIS_ADD_POINT:
        if (!argument)
            return 0;
        {
            const int32_t* p = (const int32_t*)argument;
            AddDispPoint(CVPoint(p[0], p[1]));
        }
        Reload();
        return 0;
    default:
        return 0;
    }
}

void CCalDisMan::Reload()
{
    if (m_pOwner)
        m_pOwner->UpdataLayers(kLayer);
}

void CCalDisMan::CalDisModeIn()
{
    if (m_pOwner)
        m_pOwner->ShowLayers(kLayer, 1);
}

void CCalDisMan::CalDisModeOut()
{
    if (m_pOwner) {
        m_pOwner->ShowLayers(kLayer, 0);
        m_pOwner->ClearLayer(kLayer);
    }
    ClearDispPoint();
}

double CCalDisMan::SegmentLength(const CGeoElement& segment)
{
    return getDistanceByMC(MapPointOf(segment.m_geo.GetPartPt(0, 0)), MapPointOf(segment.m_geo.GetPartPt(0, 1)));
}

void CCalDisMan::AddDispPoint(CVPoint point)
{
    CVMutexHold hold(m_lock);
    const int n = m_points.GetSize();
    if (n == kMaxPoints)
        return;
    _VPoint stored = {Hundredths(point.x), Hundredths(point.y)};
    CGeoElement p;
    p.m_attr.m_nDrawStyle = POINT_DRAW_STYLE;
    p.m_attr.m_nKind = 1;
    p.m_attr.m_nIconStyle = n == 0 ? ICON_FIRST : ICON_LAST;
    p.m_attr.m_nSecondIconStyle = 0;
    p.m_attr.m_nIndex = n;
    p.m_geo = CComplexPt(stored);
    m_points.Add(p);
    if (n == 0)
        return;

    CGeoElement s;
    s.m_attr.m_nKind = 2;
    s.m_attr.m_nIconStyle = ICON_SEGMENT;
    s.m_attr.m_nSecondIconStyle = 0;
    _VPoint previous = m_points[n - 1].m_geo.GetPartPt(0, 0);
    CVPointArray line;
    line.Add(stored);
    line.Add(previous);
    s.m_geo.AddPart(&line);
    s.m_geo.m_type = 2;
    tagMBR box = {stored.x < previous.x ? stored.x : previous.x, stored.y < previous.y ? stored.y : previous.y,
                  stored.x > previous.x ? stored.x : previous.x, stored.y > previous.y ? stored.y : previous.y};
    s.m_geo.m_mbr = box;
    const double d = SegmentLength(s);
    // Refuses a segment that would bring the total to TOTAL_CAP. The point was added above, so it
    // is taken out again; the icon of its predecessor changes only further down, so nothing else
    // needs undoing.
    if (m_dTotal >= TOTAL_CAP - d) {
        m_points.RemoveAt(n);
        return;
    }
    // Tests the total before d is added, so the segment that crosses the limit still counts:
    // 4,999,000 + 3,000 gives 5,002,000, and the next point becomes m_nFirstUncounted. That index
    // is at least 2, which leaves 0 free to mean none.
    if (m_dTotal > COUNT_LIMIT) {
        if (m_nFirstUncounted == 0)
            m_nFirstUncounted = n;
    } else {
        m_dTotal += d;
    }
    if (n != 1)
        m_points[n - 1].m_attr.m_nIconStyle = ICON_MIDDLE;
    m_segments.Add(s);
}

void CCalDisMan::DelDispPoint()
{
    CVMutexHold hold(m_lock);
    const int n = m_points.GetSize();
    const int m = m_segments.GetSize();
    if (n == 0) {
        m_dTotal = 0;
        return;
    }
    m_points.RemoveAt(n - 1);
    // With two points before the removal, the one that stays is the first and keeps ICON_FIRST.
    if (n > 2)
        m_points[n - 2].m_attr.m_nIconStyle = ICON_LAST;
    if (m == 0) {
        m_dTotal = 0;
        return;
    }
    // With the mark at 5, removing point 6 leaves the total alone; removing point 5 does too and
    // clears the mark; point 4 is the first whose length is taken off.
    if (m_nFirstUncounted != 0 && n - 1 >= m_nFirstUncounted) {
        if (n - 1 == m_nFirstUncounted)
            m_nFirstUncounted = 0;
        m_segments.RemoveAt(m - 1);
        return;
    }
    m_dTotal -= SegmentLength(m_segments[m - 1]);
    m_segments.RemoveAt(m - 1);
}

void CCalDisMan::ClearDispPoint()
{
    CVMutexHold hold(m_lock);
    m_points.RemoveAll();
    m_segments.RemoveAll();
    m_dTotal = 0;
    m_nFirstUncounted = 0;
}

int CCalDisMan::GetDispPointCnt()
{
    CVMutexHold hold(m_lock);
    return m_points.GetSize();
}

int CCalDisMan::GetTotalDistance()
{
    CVMutexHold hold(m_lock);
    if (m_dTotal > COUNT_LIMIT)
        return -5000000;
    return (int)m_dTotal;
}

int CCalDisMan::GetCalDisVectorData(tagDataset& data, uint32_t&)
{
    CVMutexHold hold(m_lock);
    for (int i = 0; i < m_points.GetSize(); ++i)
        data.arrElements.Add(m_points[i]);
    for (int i = 0; i < m_segments.GetSize(); ++i)
        data.arrElements.Add(m_segments[i]);
    return 1;
}

int CCalDisMan::GetCalDisVectorDataCallBack(tagDataset& data, uint32_t& word)
{
    CCalDisMan* tool = m_pInstance;
    return tool ? tool->GetCalDisVectorData(data, word) : 0;
}
