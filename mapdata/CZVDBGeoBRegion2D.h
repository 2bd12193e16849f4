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
    // Read for a surface built at place (raw memory) from bytes (not null), its points from pool;
    // what Read consumes, 0 with nothing built.
    static uint32_t ReadInPlace(void* place, const char* bytes, uint32_t size, CZVDBPointPool& pool)
    {
        const unsigned char* p = (const unsigned char*)bytes;
        _VPointS3* points;
        uint32_t n;
        if (size == 0 || !PoolPointRun(p, size, 1, 0, pool, points, n))
            return 0;
        ::new (place) CZVDBGeoBRegion2D(ZVDB_GEO_BREGION2D, p[0], 0, points, n);
        return 1 + 4 * n;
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
    // Read for a building built at place (raw memory) from bytes (not null), its points from pool;
    // what Read consumes, 0 with nothing built.
    static uint32_t ReadInPlace(void* place, const char* bytes, uint32_t size, CZVDBPointPool& pool)
    {
        const unsigned char* p = (const unsigned char*)bytes;
        _VPointS3* points;
        uint32_t n;
        if (size < 3)
            return 0;
        const uint16_t height = ZVGetLE16(p);
        if (!PoolPointRun(p, size, 3, (int16_t)height, pool, points, n))
            return 0;
        ::new (place) CZVDBGeoBRegion3D(p[2], height, points, n);
        return 3 + 4 * n;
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
