#include "CZVDBGeoBArc.h"

#include <new>

#include "CVMem.h"
#include "CZVMTDouglas.h"
#include "ZVDBBytes.h"

CZVDBGeoBArc::CZVDBGeoBArc() : m_ulAttr(0), m_usCount(0), m_ulLength(0), m_pPoints(nullptr), m_ucOwnPoints(0)
{
    m_usType = ZVDB_GEO_BARC;
}

CZVDBGeoBArc::CZVDBGeoBArc(const CZVDBGeoBArc& o) : CZVDBGeoBArc() { *this = o; }

CZVDBGeoBArc& CZVDBGeoBArc::operator=(const CZVDBGeoBArc& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoObj::operator=(o);
    m_ulAttr = o.m_ulAttr;
    m_pPoints = CopyTilePoints(o.m_pPoints, o.m_usCount);
    if (m_pPoints) {
        m_ucOwnPoints = 1;
        m_usCount = o.m_usCount;
        m_ulLength = o.m_ulLength;
    }
    return *this;
}

CZVDBGeoBArc::~CZVDBGeoBArc() { Release(); }

CZVDBGeoObj* CZVDBGeoBArc::CopyInto(void* place) const { return ::new (place) CZVDBGeoBArc(*this); }

int CZVDBGeoBArc::Init()
{
    Release();
    return 1;
}

void CZVDBGeoBArc::Release()
{
    if (m_ucOwnPoints)
        CVMem::Deallocate(m_pPoints);
    m_pPoints = nullptr;
    m_ucOwnPoints = 0;
    m_usCount = 0;
    m_ulLength = 0;
    m_ulAttr = 0;
    m_ucLevelMask = 255;
}

uint32_t CZVDBGeoBArc::ReadPoints(const unsigned char* p, uint32_t size, uint32_t header, CZVDBPointPool* pool)
{
    uint32_t n = (size - header) / 4;
    if (n > 0xFFFF) {  // more than the point count can hold
        Release();
        return 0;
    }
    if (n) {
        m_pPoints = ReadTilePoints(p + header, n, 0, pool, m_ucOwnPoints);
        if (!m_pPoints) {
            Release();
            return 0;
        }
    }
    m_usCount = (uint16_t)n;
    m_ulLength = n * 6;
    return header + n * 4;
}

uint32_t CZVDBGeoBArc::Read(const char* bytes, uint32_t size) { return ReadPooled(bytes, size, nullptr); }

uint32_t CZVDBGeoBArc::ReadPooled(const char* bytes, uint32_t size, CZVDBPointPool* pool)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    m_ucLevelMask = (uint8_t)bytes[0];
    return ReadPoints((const unsigned char*)bytes, size, 1, pool);
}

uint32_t CZVDBGeoBArc::Init(const char* bytes, uint32_t size) { return Read(bytes, size); }

uint32_t CZVDBGeoBArc::Parser(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    if (size < 4)
        return 0;
    m_ulAttr = ZVGetLE32((const unsigned char*)bytes);
    uint32_t used = ReadPoints((const unsigned char*)bytes, size, 4, nullptr);
    if (used)
        m_ulAttr = ZVGetLE32((const unsigned char*)bytes);
    return used;
}

int CZVDBGeoBArc::Rare(int tolerance, CZVDBBuffer* scratch)
{
    if (!m_pPoints)
        return 0;
    return CZVMTDouglas::DouglasPeucker(&m_pPoints[0].x, m_ulLength, m_usCount, tolerance, scratch);
}
