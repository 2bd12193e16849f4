// CZVDBGeoBRegion2D (a surface polygon, tile layer 7) and CZVDBGeoBRegion3D (a building, tile layer
// 8): a contour in tile units whose every z is the height (0 for a surface). A building's bytes
// carry the height before the level mask. Copies are deep. No locks.
#ifndef MAPDATA_CZVDBGEOBREGION2D_H
#define MAPDATA_CZVDBGEOBREGION2D_H

#include "CZVDBGeoBPoints.h"

class CZVDBGeoBRegion2D : public CZVDBGeoBPoints {
public:
    CZVDBGeoBRegion2D() : m_usHeight(0) { m_usType = ZVDB_GEO_BREGION2D; }
    CZVDBGeoBRegion2D(const CZVDBGeoBRegion2D& other);
    CZVDBGeoBRegion2D& operator=(const CZVDBGeoBRegion2D& other);
    ~CZVDBGeoBRegion2D() override {}

    // Level mask, then (x, y) u16 points: consumes 1 + 4 n bytes.
    uint32_t Read(const char* bytes, uint32_t size) override;
    uint32_t ReadPooled(const char* bytes, uint32_t size, CZVDBPointPool* pool) override
    {
        if (!bytes || size == 0)
            return 0;
        Release();
        return ReadMaskedRun(bytes, size, pool);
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
};

class CZVDBGeoBRegion3D : public CZVDBGeoBRegion2D {
public:
    CZVDBGeoBRegion3D() { m_usType = ZVDB_GEO_BREGION3D; }
    // Height (u16), level mask, points: consumes 3 + 4 n bytes.
    uint32_t ReadPooled(const char* bytes, uint32_t size, CZVDBPointPool* pool) override
    {
        if (!bytes || size == 0)
            return 0;
        Release();
        if (size < 3)
            return 0;
        const unsigned char* p = (const unsigned char*)bytes;
        uint16_t height = ZVGetLE16(p);
        uint32_t used = ReadPointRun(p, size, 3, (int16_t)height, pool);
        if (used) {
            m_usHeight = height;
            m_ucLevelMask = p[2];
        }
        return used;
    }
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;
};

#endif
