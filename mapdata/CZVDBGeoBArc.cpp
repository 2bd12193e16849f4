/*
 * Decodes a line from either of two layouts, a one-byte level mask or a four-byte attribute word
 * ahead of the points, and releases the old line first because the base overwrites its point
 * pointer without freeing it.
 */
#include "CZVDBGeoBArc.h"

#include <new>

#include "ZVDBBytes.h"

CZVDBGeoBArc::CZVDBGeoBArc(const CZVDBGeoBArc& o) : CZVDBGeoBArc() { *this = o; }

CZVDBGeoBArc& CZVDBGeoBArc::operator=(const CZVDBGeoBArc& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoBPoints::operator=(o);
    m_ulAttr = o.m_ulAttr;
    return *this;
}

CZVDBGeoObj* CZVDBGeoBArc::CopyInto(void* place) const { return ::new (place) CZVDBGeoBArc(*this); }

int CZVDBGeoBArc::Init()
{
    Release();
    return 1;
}

uint32_t CZVDBGeoBArc::Read(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    return ReadMaskedRun(bytes, size);
}

uint32_t CZVDBGeoBArc::Init(const char* bytes, uint32_t size) { return Read(bytes, size); }

uint32_t CZVDBGeoBArc::Parser(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    // The point count comes from size - 4 in unsigned arithmetic, which would wrap below 4.
    // Exactly 4 bytes give an attribute and no points; 14 give two points and consume 12.
    if (size < 4)
        return 0;
    uint32_t used = ReadPointRun((const unsigned char*)bytes, size, 4, 0);
    if (used)
        m_ulAttr = ZVGetLE32((const unsigned char*)bytes);
    return used;
}
