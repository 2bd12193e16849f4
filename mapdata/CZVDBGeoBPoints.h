// CZVDBGeoBPoints: what lines (CZVDBGeoBArc) and surfaces and buildings (CZVDBGeoBRegion2D/3D)
// share: a run of 16-bit tile points decoded from 4-byte (x, y) groups, its thinning, and its
// ownership. Points read by a set may lie in the set's pool (then the object does not free them);
// every copy gets an array of its own. A run longer than the 16-bit count is refused. No locks.
#ifndef MAPDATA_CZVDBGEOBPOINTS_H
#define MAPDATA_CZVDBGEOBPOINTS_H

#include "CZVDBGeoObj.h"

class CZVDBGeoBPoints : public CZVDBGeoObj {
public:
    ~CZVDBGeoBPoints() override;

    // Douglas-Peucker on the points with the squared tolerance.
    int Rare(int tolerance, CZVDBBuffer* scratch) override;

    uint16_t GetCount() const { return m_usCount; }
    uint32_t GetLength() const { return m_ulLength; }
    _VPointS3* GetData() const { return m_pPoints; }

    uint16_t m_usCount;
    uint32_t m_ulLength;  // 6 bytes a point
    _VPointS3* m_pPoints;
    uint8_t m_ucOwnPoints;  // 0 while the points lie in the pool of the set that read the object

protected:
    CZVDBGeoBPoints();
    CZVDBGeoBPoints(const CZVDBGeoBPoints& other);
    // The base fields and a fresh copy of the points (the old ones must have been released).
    CZVDBGeoBPoints& operator=(const CZVDBGeoBPoints& other);
    void ReleasePoints();
    // The whole 4-byte points after header bytes, every z = z: the bytes consumed (header + 4 n),
    // 0 with the points released when there are too many or memory runs out.
    uint32_t ReadPointRun(const unsigned char* p, uint32_t size, uint32_t header, int16_t z, CZVDBPointPool* pool);
};

#endif
