// CZVDBGeoBPoints: what lines (CZVDBGeoBArc) and surfaces and buildings (CZVDBGeoBRegion2D/3D)
// share: a run of 16-bit tile points decoded from 4-byte (x, y) groups, its thinning, and its
// ownership. Points of an object read in place lie in its set's pool (the object does not free
// them); Read and every copy give the object an array of its own. A run longer than the 16-bit count
// is refused. No locks.
#ifndef MAPDATA_CZVDBGEOBPOINTS_H
#define MAPDATA_CZVDBGEOBPOINTS_H

#include <string.h>

#include "CZVDBGeoObj.h"
#include "ZVDBBytes.h"

class CZVDBGeoBPoints : public CZVDBGeoObj {
public:
    ~CZVDBGeoBPoints() override { ReleasePoints(); }

    // Douglas-Peucker on the points with the squared tolerance.
    int Rare(int tolerance, CZVDBBuffer* scratch) override;

    uint16_t GetCount() const { return m_usCount; }
    uint32_t GetLength() const { return m_ulLength; }
    _VPointS3* GetData() const { return m_pPoints; }

    // In this order a building or surface takes 32 bytes of its block instead of 40 (the height of
    // a surface or building sits behind the length): a tile read writes every byte of it. The flag
    // takes the two bytes behind the count, so that a four-point object's count and flag are one
    // store.
    uint16_t m_usCount;
    uint16_t m_usOwnPoints;  // 0 while the points lie in the pool of the set that read the object
    _VPointS3* m_pPoints;
    uint32_t m_ulLength;  // 6 bytes a point

protected:
    CZVDBGeoBPoints() : m_usCount(0), m_usOwnPoints(0), m_pPoints(nullptr), m_ulLength(0) {}
    // An object read in place: its points lie in its set's pool.
    CZVDBGeoBPoints(uint16_t type, uint8_t levelMask, _VPointS3* points, uint32_t count)
        : CZVDBGeoObj(type, levelMask), m_usCount((uint16_t)count), m_usOwnPoints(0), m_pPoints(points),
          m_ulLength(count * 6)
    {
    }
    CZVDBGeoBPoints(const CZVDBGeoBPoints& other);
    // The base fields and a fresh copy of the points (the old ones must have been released).
    CZVDBGeoBPoints& operator=(const CZVDBGeoBPoints& other);
    static void FreePoints(_VPointS3* p);
    void ReleasePoints()
    {
        if (m_usOwnPoints)
            FreePoints(m_pPoints);
        m_pPoints = nullptr;
        m_usOwnPoints = 0;
        m_usCount = 0;
        m_ulLength = 0;
    }
    // The whole 4-byte points after header bytes, every z = z, into an array of the object's own:
    // the bytes consumed (header + 4 n), 0 with the points released when there are too many or
    // memory runs out.
    uint32_t ReadPointRun(const unsigned char* p, uint32_t size, uint32_t header, int16_t z)
    {
        uint32_t n = (size - header) / 4;
        if (n > 0xFFFF) {
            ReleasePoints();
            return 0;
        }
        if (n) {
            _VPointS3* out = AllocatePoints(n);
            if (!out) {
                ReleasePoints();
                return 0;
            }
            m_usOwnPoints = 1;
            DecodePoints(out, p + header, n, z);
            m_pPoints = out;
        }
        m_usCount = (uint16_t)n;
        m_ulLength = n * 6;
        return header + n * 4;
    }
    // The n points of an object read in place, decoded from p into pool; null for none. The caller
    // has checked that the object's bytes hold them (its size is at least its head and 4 n).
    // Inline: it is the inner loop of every tile read.
    static _VPointS3* PoolPoints(const unsigned char* p, uint32_t n, int16_t z, CZVDBPointPool& pool)
    {
        if (!n)
            return nullptr;
        _VPointS3* points = pool.Take(n);
        DecodePoints(points, p, n, z);
        return points;
    }
    // The points an object of size bytes with a head of header bytes holds; -1 for a size shorter
    // than the head or more points than the count field takes.
    static int64_t RunPoints(uint32_t size, uint32_t header)
    {
        const int64_t n = ((int64_t)size - header) / 4;
        return size < header || n > 0xFFFF ? -1 : n;
    }

    // A level mask, then the point run (lines and surfaces): consumes 1 + 4 n bytes, 0 on failure.
    // The object's own fields must have been released.
    uint32_t ReadMaskedRun(const char* bytes, uint32_t size)
    {
        uint32_t used = ReadPointRun((const unsigned char*)bytes, size, 1, 0);
        if (used)
            m_ucLevelMask = (uint8_t)bytes[0];
        return used;
    }

    // Room for count points and the decoder's slack.
    static _VPointS3* AllocatePoints(uint32_t count);
    // count points from 4-byte little-endian (x, y) groups, every z set to z. Writes 8 bytes a
    // point, so out must have CZVDBPointPool::SLACK bytes of room behind the count points.
    static void DecodePoints(_VPointS3* out, const unsigned char* p, uint32_t count, int16_t z)
    {
        unsigned char* o = (unsigned char*)out;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // x and y as the record has them, z above them; the next point overwrites the top 2 bytes.
        const uint64_t high = (uint64_t)(uint16_t)z << 32;
        auto one = [high](unsigned char* to, const unsigned char* from) {
            uint32_t xy;
            memcpy(&xy, from, 4);
            const uint64_t point = xy | high;
            memcpy(to, &point, 8);
        };
        // Four at a time: most buildings are four points, most lines a few more.
        uint32_t i = 0;
        for (; i + 4 <= count; i += 4, p += 16, o += 24) {
            one(o, p);
            one(o + 6, p + 4);
            one(o + 12, p + 8);
            one(o + 18, p + 12);
        }
        for (; i < count; ++i, p += 4, o += 6)
            one(o, p);
#else
        for (uint32_t i = 0; i < count; ++i, p += 4) {
            out[i].x = (int16_t)ZVGetLE16(p);
            out[i].y = (int16_t)ZVGetLE16(p + 2);
            out[i].z = z;
        }
        (void)o;
#endif
    }
};

#endif
