#include "CZVDBGeoBRegion2D.h"

#include <new>

#include "CVMem.h"
#include "CZVMTDouglas.h"
#include "ZVDBBytes.h"

CZVDBGeoBRegion2D::CZVDBGeoBRegion2D() : m_usHeight(0), m_usCount(0), m_ulLength(0), m_pPoints(nullptr), m_ucOwnPoints(0)
{
    m_usType = ZVDB_GEO_BREGION2D;
}

CZVDBGeoBRegion2D::CZVDBGeoBRegion2D(const CZVDBGeoBRegion2D& o) : CZVDBGeoBRegion2D() { *this = o; }

CZVDBGeoBRegion2D& CZVDBGeoBRegion2D::operator=(const CZVDBGeoBRegion2D& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoObj::operator=(o);
    m_usHeight = o.m_usHeight;
    m_pPoints = CopyTilePoints(o.m_pPoints, o.m_usCount);
    if (m_pPoints) {
        m_ucOwnPoints = 1;
        m_usCount = o.m_usCount;
        m_ulLength = o.m_ulLength;
    }
    return *this;
}

CZVDBGeoBRegion2D::~CZVDBGeoBRegion2D() { Release(); }

CZVDBGeoObj* CZVDBGeoBRegion2D::CopyInto(void* place) const { return ::new (place) CZVDBGeoBRegion2D(*this); }

int CZVDBGeoBRegion2D::Init()
{
    Release();
    return 1;
}

void CZVDBGeoBRegion2D::Release()
{
    if (m_ucOwnPoints)
        CVMem::Deallocate(m_pPoints);
    m_pPoints = nullptr;
    m_ucOwnPoints = 0;
    m_usCount = 0;
    m_ulLength = 0;
    m_usHeight = 0;
    m_ucLevelMask = 255;
}

void CZVDBGeoBRegion2D::SetHeight(uint16_t height)
{
    m_usHeight = height;
    for (uint16_t i = 0; i < m_usCount; ++i)
        m_pPoints[i].z = (int16_t)height;
}

uint32_t CZVDBGeoBRegion2D::ReadContour(const unsigned char* p, uint32_t size, uint32_t header,
                                        CZVDBPointPool* pool)
{
    uint32_t n = (size - header) / 4;
    if (n > 0xFFFF) {
        Release();
        return 0;
    }
    if (n) {
        m_pPoints = ReadTilePoints(p + header, n, (int16_t)m_usHeight, pool, m_ucOwnPoints);
        if (!m_pPoints) {
            Release();
            return 0;
        }
    }
    m_usCount = (uint16_t)n;
    m_ulLength = n * 6;
    return header + n * 4;
}

uint32_t CZVDBGeoBRegion2D::Read(const char* bytes, uint32_t size) { return ReadPooled(bytes, size, nullptr); }

uint32_t CZVDBGeoBRegion2D::ReadPooled(const char* bytes, uint32_t size, CZVDBPointPool* pool)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    m_ucLevelMask = (uint8_t)bytes[0];
    return ReadContour((const unsigned char*)bytes, size, 1, pool);
}

int CZVDBGeoBRegion2D::Rare(int tolerance, CZVDBBuffer* scratch)
{
    if (!m_pPoints)
        return 0;
    return CZVMTDouglas::DouglasPeucker(&m_pPoints[0].x, m_ulLength, m_usCount, tolerance, scratch);
}

CZVDBGeoBRegion3D::CZVDBGeoBRegion3D() { m_usType = ZVDB_GEO_BREGION3D; }

CZVDBGeoObj* CZVDBGeoBRegion3D::CopyInto(void* place) const { return ::new (place) CZVDBGeoBRegion3D(*this); }

uint32_t CZVDBGeoBRegion3D::ReadPooled(const char* bytes, uint32_t size, CZVDBPointPool* pool)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    if (size < 3)
        return 0;
    const unsigned char* p = (const unsigned char*)bytes;
    m_usHeight = ZVGetLE16(p);
    m_ucLevelMask = p[2];
    return ReadContour(p, size, 3, pool);
}
