#include "CZVDBGeoBPoints.h"

#include <string.h>

#include "CVMem.h"
#include "CZVMTDouglas.h"
#include "ZVDBBytes.h"

namespace {

// count tile points from 4-byte (x, y) groups, every z set to z, from pool when it has room (owned
// is then 0) or from the heap (owned 1). Null when count is 0 or memory runs out.
_VPointS3* ReadTilePoints(const unsigned char* p, uint32_t count, int16_t z, CZVDBPointPool* pool, uint8_t& owned)
{
    owned = 0;
    if (count == 0)
        return nullptr;
    _VPointS3* out = pool ? pool->Take(count) : nullptr;
    if (!out) {
        out = (_VPointS3*)CVMem::Allocate((size_t)count * sizeof(_VPointS3));
        if (!out)
            return nullptr;
        owned = 1;
    }
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        out[i].x = (int16_t)ZVGetLE16(p);
        out[i].y = (int16_t)ZVGetLE16(p + 2);
        out[i].z = z;
    }
    return out;
}

_VPointS3* CopyTilePoints(const _VPointS3* p, uint32_t count)
{
    if (!p || count == 0)
        return nullptr;
    _VPointS3* out = (_VPointS3*)CVMem::Allocate((size_t)count * sizeof(_VPointS3));
    if (out)
        memcpy(out, p, (size_t)count * sizeof(_VPointS3));
    return out;
}

}  // namespace

CZVDBGeoBPoints::CZVDBGeoBPoints(const CZVDBGeoBPoints& o) : CZVDBGeoBPoints() { *this = o; }

CZVDBGeoBPoints& CZVDBGeoBPoints::operator=(const CZVDBGeoBPoints& o)
{
    CZVDBGeoObj::operator=(o);
    m_pPoints = CopyTilePoints(o.m_pPoints, o.m_usCount);
    if (m_pPoints) {
        m_ucOwnPoints = 1;
        m_usCount = o.m_usCount;
        m_ulLength = o.m_ulLength;
    }
    return *this;
}

void CZVDBGeoBPoints::FreePoints(_VPointS3* p) { CVMem::Deallocate(p); }

uint32_t CZVDBGeoBPoints::ReadPointRun(const unsigned char* p, uint32_t size, uint32_t header, int16_t z,
                                       CZVDBPointPool* pool)
{
    uint32_t n = (size - header) / 4;
    if (n > 0xFFFF) {
        ReleasePoints();
        return 0;
    }
    if (n) {
        m_pPoints = ReadTilePoints(p + header, n, z, pool, m_ucOwnPoints);
        if (!m_pPoints) {
            ReleasePoints();
            return 0;
        }
    }
    m_usCount = (uint16_t)n;
    m_ulLength = n * 6;
    return header + n * 4;
}

int CZVDBGeoBPoints::Rare(int tolerance, CZVDBBuffer* scratch)
{
    if (!m_pPoints)
        return 0;
    return CZVMTDouglas::DouglasPeucker(&m_pPoints[0].x, m_ulLength, m_usCount, tolerance, scratch);
}
