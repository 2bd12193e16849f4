/*
 * Appends overlay elements to a dataset, makes the point geometry and texts they carry, and
 * gathers the bounds of line shapes. A bound is kept divided by 100 and multiplied back on the way
 * out, so single and united bounds pass through the same scaling.
 */
#include "LayerElementUtil.h"

#include "VNumeric.h"

CGeoElement& AddLayerElement(tagDataset& data, const char* uid, int index, int style, int kind, int icon,
                             int secondIcon, const CVString& name, const CComplexPt& geo, int marker)
{
    CGeoElement e;
    e.m_attr.SetID(uid);
    e.m_attr.m_nIndex = index;
    // Style, kind and marker must fit 8 bits and the icon styles signed 16 bits, since these casts
    // keep just the low bits.
    e.m_attr.m_nDrawStyle = (uint8_t)style;
    e.m_attr.m_nKind = (uint8_t)kind;
    e.m_attr.m_nIconStyle = (int16_t)icon;
    e.m_attr.m_nSecondIconStyle = (int16_t)secondIcon;
    e.m_attr.m_strName = name;
    e.m_attr.m_nMarker = (uint8_t)marker;
    e.m_geo = geo;
    int at = data.arrElements.Add(e);
    return data.arrElements[at];
}

CVString LayerText(const char* text)
{
    return text && text[0] ? CVString(text) : CVString();
}

CComplexPt LayerPoint(double x, double y)
{
    _VPoint pt{VTruncToInt32(x * 100), VTruncToInt32(y * 100)};
    return CComplexPt(pt);
}

void CLineBound::Add(const CComplexPt& geo)
{
    tagMBR m = geo.GetMBR();
    CVRect r(m.xmin / 100, m.ymin / 100, m.xmax / 100, m.ymax / 100);
    // A shape from 99 to 5000 has left 99 / 100 = 0 and is dropped whole.
    if (r.left == 0 || r.top == 0 || r.right == 0 || r.bottom == 0)
        return;
    r.NormalizeRect();
    Merge(r);
}

void CLineBound::Merge(const CVRect& r)
{
    // The first rectangle is copied, as merging it with zeros would pull the bound to the origin.
    if (!m_set) {
        m_rc = r;
        m_set = true;
        return;
    }
    m_rc.left = r.left < m_rc.left ? r.left : m_rc.left;
    m_rc.top = r.top < m_rc.top ? r.top : m_rc.top;
    m_rc.right = r.right > m_rc.right ? r.right : m_rc.right;
    m_rc.bottom = r.bottom > m_rc.bottom ? r.bottom : m_rc.bottom;
}

namespace {

CVRect Scaled(const CVRect& r)
{
    // The product is formed in double, so a large edge is clamped by VTruncToInt32 instead of
    // overflowing an int.
    return CVRect(VTruncToInt32((double)r.left * 100), VTruncToInt32((double)r.top * 100),
                  VTruncToInt32((double)r.right * 100), VTruncToInt32((double)r.bottom * 100));
}

}  // namespace

CVRect CLineBound::Rect() const
{
    return m_set ? Scaled(m_rc) : CVRect(0, 0, 0, 0);
}

CVRect CLineBound::Union(const CLineBound& a, const CLineBound& b)
{
    // Merged edge by edge: a straight walk or ride has a rectangle of no width, which a union of
    // rectangles would drop as empty.
    CLineBound u = a;
    if (b.m_set)
        u.Merge(b.m_rc);
    return u.Rect();
}

void JoinLine(const CComplexPt& prev, CComplexPt& next)
{
    int lastPart = prev.GetPartSize() - 1;
    int count = prev.GetPartContentSize(lastPart);
    CVPointArray* first = next.GetPart(0);
    if (lastPart < 0 || count <= 0 || !first)
        return;
    _VPoint join = prev.GetPartPt(lastPart, count - 1);
    if (first->GetSize() > 0 && (*first)[0].x == join.x && (*first)[0].y == join.y)
        return;
    // An empty first part receives the join as its sole point.
    first->InsertAt(0, join);
}
