// CZVDBGeoBRegion2D (a surface polygon, tile layer 7) and CZVDBGeoBRegion3D (a building, tile layer
// 8): a contour in tile units whose every z is the height (0 for a surface). A building's bytes
// carry the height before the level mask. Copies are deep. No locks.
#ifndef MAPDATA_CZVDBGEOBREGION2D_H
#define MAPDATA_CZVDBGEOBREGION2D_H

#include <new>

#include "CZVDBGeoBPoints.h"

class CZVDBGeoBRegion2D : public CZVDBGeoBPoints {
public:
    CZVDBGeoBRegion2D() : m_usHeight(0) { m_usType = ZVDB_GEO_BREGION2D; }
    CZVDBGeoBRegion2D(const CZVDBGeoBRegion2D& other);
    CZVDBGeoBRegion2D& operator=(const CZVDBGeoBRegion2D& other);
    ~CZVDBGeoBRegion2D() override {}

    // Level mask, then (x, y) u16 points: consumes 1 + 4 n bytes.
    uint32_t Read(const char* bytes, uint32_t size) override;
    // The bytes before the points.
    enum { HEADER = 1 };
    // Builds a surface at place (raw memory) from bytes known to hold its head and n points, the
    // points decoded into pool (its set has checked the size).
    static void BuildInPlace(void* place, const unsigned char* p, uint32_t n, CZVDBPointPool& pool)
    {
        ::new (place) CZVDBGeoBRegion2D(ZVDB_GEO_BREGION2D, p[0], 0, PoolPoints(p + HEADER, n, 0, pool), n);
    }
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    int Init();
    void Release()
    {
        ReleasePoints();
        m_usHeight = 0;
        m_ucLevelMask = 255;
    }

    uint16_t GetHeight() const { return m_usHeight; }
    // Sets the height and the z of every point.
    void SetHeight(uint16_t height);

    uint16_t m_usHeight;

protected:
    CZVDBGeoBRegion2D(uint16_t type, uint8_t levelMask, uint16_t height, _VPointS3* points, uint32_t count)
        : CZVDBGeoBPoints(type, levelMask, points, count), m_usHeight(height)
    {
    }
};

class CZVDBGeoBRegion3D : public CZVDBGeoBRegion2D {
public:
    CZVDBGeoBRegion3D() { m_usType = ZVDB_GEO_BREGION3D; }
    // Height (u16), level mask, points: consumes 3 + 4 n bytes.
    uint32_t Read(const char* bytes, uint32_t size) override;
    // The bytes before the points: height, level mask.
    enum { HEADER = 3 };
    // Builds a building at place (raw memory) from bytes known to hold its head and n points, the
    // points decoded into pool (its set has checked the size).
    static void BuildInPlace(void* place, const unsigned char* p, uint32_t n, CZVDBPointPool& pool)
    {
        const uint16_t height = ZVGetLE16(p);
        ::new (place) CZVDBGeoBRegion3D(p[2], height, PoolPoints(p + HEADER, n, (int16_t)height, pool), n);
    }
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

private:
    CZVDBGeoBRegion3D(uint8_t levelMask, uint16_t height, _VPointS3* points, uint32_t count)
        : CZVDBGeoBRegion2D(ZVDB_GEO_BREGION3D, levelMask, height, points, count)
    {
    }
};

#endif
