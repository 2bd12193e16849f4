#include "CZVDBGeoBPoints.h"

#include "CVMem.h"
#include "CZVMTDouglas.h"

CZVDBGeoBPoints::CZVDBGeoBPoints() : m_usCount(0), m_ulLength(0), m_pPoints(nullptr), m_ucOwnPoints(0) {}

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

CZVDBGeoBPoints::~CZVDBGeoBPoints() { ReleasePoints(); }

void CZVDBGeoBPoints::ReleasePoints()
{
    if (m_ucOwnPoints)
        CVMem::Deallocate(m_pPoints);
    m_pPoints = nullptr;
    m_ucOwnPoints = 0;
    m_usCount = 0;
    m_ulLength = 0;
}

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
