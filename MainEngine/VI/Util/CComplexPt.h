// CComplexPt: the engine's one geometry value, a point, a polyline or a polygon made of one or more
// parts, with a bounding rectangle. CComplexPt3D: the same with three-dimensional points.
//
// Units: a CComplexPt holds hundredths of a map unit (Mercator metres x 100). The double-precision
// operations scale by 100 (in: value x 100 truncated toward zero, clamped to the 32-bit range first;
// out: stored value / 100.0). A CComplexPt3D filled from a CComplexPt holds whole map units (x / 100
// and y / 100 truncated toward zero, z 0), with type and MBR copied as they stand.
//
// Type and MBR are plain fields that creators set directly; adding parts or points changes neither.
// Each part is a CVArray created as a counted block of one object and owned by the shape; a pointer
// from GetPart stays valid until the part list changes. Copies are deep. No locking.
#ifndef VI_UTIL_CCOMPLEXPT_H
#define VI_UTIL_CCOMPLEXPT_H

#include <stdint.h>

#include "CVArray.h"
#include "CVRect.h"

// Shape kinds.
enum EVECTORTYPE {
    VECTOR_TYPE_NONE = 0,  // empty or not yet set
    VECTOR_TYPE_POINT = 1,
    VECTOR_TYPE_LINE = 2,
    VECTOR_TYPE_AREA = 3,
};

// Bounding rectangle: minimum x, minimum y, maximum x, maximum y.
struct tagMBR {
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;
};

typedef CVArray<_VPoint, _VPoint> CVPointArray;
typedef CVArray<_VPoint3, _VPoint3> CVPoint3Array;

class CComplexPt {
public:
    CComplexPt();
    // Type 1, MBR (pt.x, pt.y, pt.x, pt.y), one part holding pt.
    CComplexPt(_VPoint pt);
    CComplexPt(const CComplexPt& src);
    CComplexPt& operator=(const CComplexPt& src);
    virtual ~CComplexPt();

    int GetType() const { return m_type; }
    tagMBR GetMBR() const { return m_mbr; }
    int GetPartSize() const { return m_parts.GetSize(); }
    // Null when i is outside 0 .. part count - 1.
    CVPointArray* GetPart(int i) const;
    int GetPartContentSize(int i) const;
    // (0, 0) when the part or the point does not exist.
    _VPoint GetPartPt(int i, int j) const;
    // The point divided by 100.0; (0.0, 0.0) when it does not exist.
    _VDPoint GetPartDPt(int i, int j) const;

    // Appends a new part holding a copy of pts; 0 for null, else 1.
    int AddPart(CVPointArray* pts);
    // Appends pt to part i; 0 when part i does not exist, else 1.
    int AddPartPt(int i, _VPoint& pt);
    // Appends (x x 100, y x 100) truncated toward zero to part i; 0 when part i does not exist.
    int AddPartDPt(int i, _VDPoint& pt);
    // Destroys every part; type 0 and MBR all 0.
    void Clean();
    // A new shape holding points from .. to (inclusive) of one part, with their MBR and type 0;
    // empty when the part does not exist, from < 0 or to is not below the part's point count.
    CComplexPt Mid(int part, int from, int to) const;
    // Fills this shape from the service's geometry text (see Base64.h for the encoding).
    int JsonToComplexPt(char* text, EVECTORTYPE type);

    unsigned char m_type;  // an EVECTORTYPE value
    tagMBR m_mbr;

private:
    CVArray<CVPointArray*, CVPointArray*> m_parts;
};

class CComplexPt3D {
public:
    CComplexPt3D();
    CComplexPt3D(_VPoint3 pt);
    CComplexPt3D(const CComplexPt3D& src);
    CComplexPt3D& operator=(const CComplexPt3D& src);
    // Whole map units from a 2D shape's hundredths; type and MBR copied unchanged.
    CComplexPt3D& operator=(const CComplexPt& src);
    virtual ~CComplexPt3D();

    int GetType() const { return m_type; }
    tagMBR GetMBR() const { return m_mbr; }
    int GetPartSize() const { return m_parts.GetSize(); }
    CVPoint3Array* GetPart(int i) const;
    int GetPartContentSize(int i) const;
    _VPoint3 GetPartPt(int i, int j) const;
    _VDPoint3 GetPartDPt(int i, int j) const;

    int AddPart(CVPoint3Array* pts);
    // A new part of (x / 100, y / 100, 0) from 2D points; 0 for null, else 1.
    int AddPart(CVPointArray* pts);
    int AddPartPt(int i, _VPoint3& pt);
    int AddPartDPt(int i, _VDPoint3& pt);
    void Clean();

    unsigned char m_type;
    tagMBR m_mbr;

private:
    CVArray<CVPoint3Array*, CVPoint3Array*> m_parts;
};

// A coordinate in map units to its stored form in hundredths: value x 100, clamped to the 32-bit
// range, then truncated toward zero (NaN gives 0).
int32_t VScaleToStored(double v);

#endif
