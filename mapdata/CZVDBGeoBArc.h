// CZVDBGeoBArc: a line in tile units (tile layer 4, the parts of road-name labels, traffic shapes),
// its points z 0. A size whose point area is not a whole number of 4-byte points consumes fewer bytes
// than given, which its set refuses. Copies are deep. No locks.
#ifndef MAPDATA_CZVDBGEOBARC_H
#define MAPDATA_CZVDBGEOBARC_H

#include <new>

#include "CZVDBGeoBPoints.h"

class CZVDBGeoBArc : public CZVDBGeoBPoints {
public:
    CZVDBGeoBArc() : m_ulAttr(0) { m_usType = ZVDB_GEO_BARC; }
    CZVDBGeoBArc(const CZVDBGeoBArc& other);
    CZVDBGeoBArc& operator=(const CZVDBGeoBArc& other);
    ~CZVDBGeoBArc() override {}

    // Level mask, then (x, y) u16 points: consumes 1 + 4 n bytes, n = (size - 1) / 4.
    uint32_t Read(const char* bytes, uint32_t size) override;
    // The bytes before the points.
    enum { HEADER = 1 };
    // Read for a line built at place (raw memory) from bytes (not null), its points from pool; what
    // Read consumes, 0 with nothing built.
    static uint32_t ReadInPlace(void* place, const char* bytes, uint32_t size, CZVDBPointPool& pool)
    {
        const int64_t n = RunPoints(size, HEADER);
        if (n < 0)
            return 0;
        BuildInPlace(place, (const unsigned char*)bytes, (uint32_t)n, pool);
        return HEADER + 4 * (uint32_t)n;
    }
    // The same once the bytes are known to hold the head and n points.
    static void BuildInPlace(void* place, const unsigned char* p, uint32_t n, CZVDBPointPool& pool)
    {
        ::new (place) CZVDBGeoBArc(p[0], PoolPoints(p + HEADER, n, 0, pool), n);
    }
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    // The decoding of Read, for the parts of a road-name label.
    uint32_t Init(const char* bytes, uint32_t size);
    // The traffic shape form: attribute word, then points (no level mask); consumes 4 + 4 n bytes.
    uint32_t Parser(const char* bytes, uint32_t size);
    int Init();
    void Release()
    {
        ReleasePoints();
        m_ulAttr = 0;
        m_ucLevelMask = 255;
    }

    uint32_t m_ulAttr;  // traffic shapes only

private:
    CZVDBGeoBArc(uint8_t levelMask, _VPointS3* points, uint32_t count)
        : CZVDBGeoBPoints(ZVDB_GEO_BARC, levelMask, points, count), m_ulAttr(0)
    {
    }
};

#endif
