/*
 * Copies, allocates and thins the point runs shared by lines, surfaces and buildings.
 */
#include "CZVDBGeoBPoints.h"

#include <string.h>

#include "CVMem.h"
#include "CZVMTDouglas.h"
#include "ZVDBBytes.h"

namespace {

_VPointS3* CopyTilePoints(const _VPointS3* p, uint32_t count)
{
    if (!p || count == 0)
        return nullptr;
    // No slack is needed here, since memcpy writes exactly 6 bytes a point.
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
        // The copy owns its array even when the source's points lie in a pool, so it can outlive
        // that pool. If allocation failed, the count stays 0.
        m_usOwnPoints = 1;
        m_usCount = o.m_usCount;
        m_ulLength = o.m_ulLength;
    }
    return *this;
}

void CZVDBGeoBPoints::FreePoints(_VPointS3* p) { CVMem::Deallocate(p); }

_VPointS3* CZVDBGeoBPoints::AllocatePoints(uint32_t count)
{
    // The decoder stores 8 bytes per 6-byte point: for four points the last store covers bytes 18
    // to 25 of a 24-byte run.
    return (_VPointS3*)CVMem::Allocate((size_t)count * sizeof(_VPointS3) + CZVDBPointPool::SLACK);
}

int CZVDBGeoBPoints::Rare(int tolerance, CZVDBBuffer* scratch)
{
    if (!m_pPoints)
        return 0;
    return CZVMTDouglas::DouglasPeucker(&m_pPoints[0].x, m_ulLength, m_usCount, tolerance, scratch);
}
