/*
 * Stores shapes as lists of separately allocated point arrays, once for 2D and once for 3D points.
 * Everything that adds a part builds its own copy first and then gives it to AppendOwnedPart, so a
 * shape never shares point storage with its source. Assignment goes through Clean and AddPart, and
 * the copy constructors go through assignment. Failed growth is detected by comparing array sizes
 * before and after the call. Indexed access goes through GetPart, whose null result the other
 * methods turn into zero or an empty value.
 */
#include "CComplexPt.h"
#include "VNumeric.h"

#include <math.h>

namespace {

// Takes ownership of part whatever the outcome: on failure it is destroyed here, so the caller
// must not use or delete it after a 0.
template <class Part>
int AppendOwnedPart(CVArray<Part*, Part*>& parts, Part* part)
{
    int before = parts.GetSize();
    parts.SetAtGrow(before, part);
    if (parts.GetSize() != before + 1) {  // out of memory: the part list is as it was
        VDelete(part);
        return 0;
    }
    return 1;
}

// The list holds bare pointers, so each array is destroyed before RemoveAll drops the only
// references to them.
template <class Part>
void DestroyParts(CVArray<Part*, Part*>& parts)
{
    for (int i = 0; i < parts.GetSize(); ++i)
        VDelete(parts[i]);
    parts.RemoveAll();
}

// Returns 1 only if the array really grew by one element.
template <class Pt>
int AppendPoint(CVArray<Pt, Pt>* part, const Pt& pt)
{
    int before = part->GetSize();
    part->SetAtGrow(before, pt);
    return part->GetSize() == before + 1 ? 1 : 0;
}

// Whole map units from hundredths, truncating toward zero (C++ integer division does).
int32_t ToWholeUnits(int32_t v)
{
    // For example 199 gives 1 and -199 gives -1, so values from -99 to 99 all become 0.
    return v / 100;
}

}  // namespace

int32_t VScaleToStored(double v)
{
    // For example 1.239 is stored as 123 and -1.239 as -123.
    return VTruncToInt32(v * 100.0);
}

// ---------------------------------------------------------------------------------------------
// CComplexPt

CComplexPt::CComplexPt() : m_type(VECTOR_TYPE_NONE), m_mbr{0, 0, 0, 0} {}

// Type and MBR are set here because AddPart touches neither. The MBR of a single point has equal
// corners.
CComplexPt::CComplexPt(_VPoint pt) : m_type(VECTOR_TYPE_POINT), m_mbr{pt.x, pt.y, pt.x, pt.y}
{
    CVPointArray one;
    one.SetAtGrow(0, pt);
    AddPart(&one);
}

CComplexPt::CComplexPt(const CComplexPt& src) : m_type(VECTOR_TYPE_NONE), m_mbr{0, 0, 0, 0}
{
    *this = src;
}

CComplexPt& CComplexPt::operator=(const CComplexPt& src)
{
    // Without this test Clean would destroy the parts that are about to be copied.
    if (&src == this)
        return *this;
    Clean();
    m_type = src.m_type;
    m_mbr = src.m_mbr;
    // AddPart makes a fresh array for each part, in the same order, so part indexes match those of
    // src.
    for (int i = 0; i < src.GetPartSize(); ++i)
        AddPart(src.m_parts[i]);
    return *this;
}

CComplexPt::~CComplexPt()
{
    Clean();
}

// The method is const, but the array it returns can be changed; AddPartPt and AddPartDPt append
// through it.
CVPointArray* CComplexPt::GetPart(int i) const
{
    if (i < 0 || i >= m_parts.GetSize())
        return nullptr;
    return m_parts[i];
}

// Returns 0 both for an empty part and for one that does not exist; GetPart tells the two apart.
int CComplexPt::GetPartContentSize(int i) const
{
    CVPointArray* part = GetPart(i);
    return part ? part->GetSize() : 0;
}

_VPoint CComplexPt::GetPartPt(int i, int j) const
{
    CVPointArray* part = GetPart(i);
    if (!part || j < 0 || j >= part->GetSize())
        return _VPoint{0, 0};
    return (*part)[j];
}

_VDPoint CComplexPt::GetPartDPt(int i, int j) const
{
    CVPointArray* part = GetPart(i);
    if (!part || j < 0 || j >= part->GetSize())
        return _VDPoint{0.0, 0.0};
    const _VPoint& p = (*part)[j];
    // Dividing by a floating-point 100.0 keeps the fraction: a stored 12345 comes back as 123.45.
    return _VDPoint{p.x / 100.0, p.y / 100.0};
}

int CComplexPt::AddPart(CVPointArray* pts)
{
    if (!pts)
        return 0;
    CVPointArray* part = VNew<CVPointArray>();
    if (!part)
        return 0;
    part->Copy(*pts);
    // A size that differs from the source means the copy failed, and the incomplete array is
    // discarded before it can enter the shape. An empty source passes and adds an empty part.
    if (part->GetSize() != pts->GetSize()) {
        VDelete(part);
        return 0;
    }
    return AppendOwnedPart(m_parts, part);
}

int CComplexPt::AddPartPt(int i, _VPoint& pt)
{
    CVPointArray* part = GetPart(i);
    if (!part)
        return 0;
    return AppendPoint(part, pt);
}

int CComplexPt::AddPartDPt(int i, _VDPoint& pt)
{
    CVPointArray* part = GetPart(i);
    if (!part)
        return 0;
    // Scaling happens before the append, so the part holds hundredths whichever of the two add
    // methods was used.
    return AppendPoint(part, _VPoint{VScaleToStored(pt.x), VScaleToStored(pt.y)});
}

void CComplexPt::Clean()
{
    DestroyParts(m_parts);
    m_type = VECTOR_TYPE_NONE;
    m_mbr = tagMBR{0, 0, 0, 0};
}

CComplexPt CComplexPt::Mid(int part, int from, int to) const
{
    CComplexPt result;
    CVPointArray* src = GetPart(part);
    // Both ends are inclusive, so to may be at most the point count minus 1.
    if (!src || from < 0 || to >= src->GetSize())
        return result;
    CVPointArray cut;
    if (from <= to)
        cut.Append(src->GetData() + from, (unsigned)(to - from + 1));
    if (cut.GetSize() > 0) {
        // Starts from the first point, not from zeros, which would wrongly pull the origin into
        // the rectangle. Points (5, 9) and (2, 12) give (2, 9, 5, 12).
        tagMBR r{cut[0].x, cut[0].y, cut[0].x, cut[0].y};
        for (int k = 1; k < cut.GetSize(); ++k) {
            const _VPoint& p = cut[k];
            if (p.x < r.xmin) r.xmin = p.x;
            if (p.y < r.ymin) r.ymin = p.y;
            if (p.x > r.xmax) r.xmax = p.x;
            if (p.y > r.ymax) r.ymax = p.y;
        }
        result.m_mbr = r;
    }
    // AddPart copies cut, so the local array may go out of scope. The type is not taken over from
    // this shape and stays 0.
    result.AddPart(&cut);
    return result;
}

// ---------------------------------------------------------------------------------------------
// CComplexPt3D

CComplexPt3D::CComplexPt3D() : m_type(VECTOR_TYPE_NONE), m_mbr{0, 0, 0, 0} {}

CComplexPt3D::CComplexPt3D(_VPoint3 pt) : m_type(VECTOR_TYPE_POINT), m_mbr{pt.x, pt.y, pt.x, pt.y}
{
    CVPoint3Array one;
    one.SetAtGrow(0, pt);
    AddPart(&one);
}

CComplexPt3D::CComplexPt3D(const CComplexPt3D& src) : m_type(VECTOR_TYPE_NONE), m_mbr{0, 0, 0, 0}
{
    *this = src;
}

CComplexPt3D& CComplexPt3D::operator=(const CComplexPt3D& src)
{
    if (&src == this)
        return *this;
    Clean();
    m_type = src.m_type;
    m_mbr = src.m_mbr;
    for (int i = 0; i < src.GetPartSize(); ++i)
        AddPart(src.m_parts[i]);
    return *this;
}

// Source and target are different classes, so no self-assignment test is needed. The MBR stays in
// hundredths while the points become whole units, so the two must not be compared directly: x
// 12345 becomes 123 in the part but stays 12345 in the MBR.
CComplexPt3D& CComplexPt3D::operator=(const CComplexPt& src)
{
    Clean();
    m_type = src.m_type;
    m_mbr = src.m_mbr;
    for (int i = 0; i < src.GetPartSize(); ++i)
        AddPart(src.GetPart(i));
    return *this;
}

CComplexPt3D::~CComplexPt3D()
{
    Clean();
}

CVPoint3Array* CComplexPt3D::GetPart(int i) const
{
    if (i < 0 || i >= m_parts.GetSize())
        return nullptr;
    return m_parts[i];
}

int CComplexPt3D::GetPartContentSize(int i) const
{
    CVPoint3Array* part = GetPart(i);
    return part ? part->GetSize() : 0;
}

_VPoint3 CComplexPt3D::GetPartPt(int i, int j) const
{
    CVPoint3Array* part = GetPart(i);
    if (!part || j < 0 || j >= part->GetSize())
        return _VPoint3{0, 0, 0};
    return (*part)[j];
}

_VDPoint3 CComplexPt3D::GetPartDPt(int i, int j) const
{
    CVPoint3Array* part = GetPart(i);
    if (!part || j < 0 || j >= part->GetSize())
        return _VDPoint3{0.0, 0.0, 0.0};
    const _VPoint3& p = (*part)[j];
    return _VDPoint3{p.x / 100.0, p.y / 100.0, p.z / 100.0};
}

int CComplexPt3D::AddPart(CVPoint3Array* pts)
{
    if (!pts)
        return 0;
    CVPoint3Array* part = VNew<CVPoint3Array>();
    if (!part)
        return 0;
    part->Copy(*pts);
    if (part->GetSize() != pts->GetSize()) {
        VDelete(part);
        return 0;
    }
    return AppendOwnedPart(m_parts, part);
}

int CComplexPt3D::AddPart(CVPointArray* pts)
{
    if (!pts)
        return 0;
    CVPoint3Array* part = VNew<CVPoint3Array>();
    if (!part)
        return 0;
    int n = pts->GetSize();
    // An empty source skips the sizing but still adds an empty part, which keeps part indexes
    // equal to those of the 2D shape.
    if (n > 0) {
        part->SetSize(n, -1);
        // Elements are written by index below, so the full size must be confirmed first.
        if (part->GetSize() != n) {
            VDelete(part);
            return 0;
        }
        for (int k = 0; k < n; ++k) {
            const _VPoint& p = (*pts)[k];
            (*part)[k] = _VPoint3{ToWholeUnits(p.x), ToWholeUnits(p.y), 0};
        }
    }
    return AppendOwnedPart(m_parts, part);
}

int CComplexPt3D::AddPartPt(int i, _VPoint3& pt)
{
    CVPoint3Array* part = GetPart(i);
    if (!part)
        return 0;
    return AppendPoint(part, pt);
}

int CComplexPt3D::AddPartDPt(int i, _VDPoint3& pt)
{
    CVPoint3Array* part = GetPart(i);
    if (!part)
        return 0;
    // All three coordinates, z included, are scaled by 100 here, whereas AddPartPt stores its
    // point as given.
    return AppendPoint(part, _VPoint3{VScaleToStored(pt.x), VScaleToStored(pt.y), VScaleToStored(pt.z)});
}

// Leaves the same state as the default constructor, so the shape can be filled again afterwards.
void CComplexPt3D::Clean()
{
    DestroyParts(m_parts);
    m_type = VECTOR_TYPE_NONE;
    m_mbr = tagMBR{0, 0, 0, 0};
}
