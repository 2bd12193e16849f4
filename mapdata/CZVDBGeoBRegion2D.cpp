/*
 * Fills contours from tile bytes and keeps the height and the z of the points in step. Both Read
 * methods turn away null or empty input before they release anything, so such a call leaves the
 * old contour in place, while a later failure comes after it is gone.
 */
#include "CZVDBGeoBRegion2D.h"

#include <new>

#include "ZVDBBytes.h"

CZVDBGeoBRegion2D::CZVDBGeoBRegion2D(const CZVDBGeoBRegion2D& o) : CZVDBGeoBRegion2D() { *this = o; }

CZVDBGeoBRegion2D& CZVDBGeoBRegion2D::operator=(const CZVDBGeoBRegion2D& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoBPoints::operator=(o);
    m_usHeight = o.m_usHeight;
    return *this;
}

CZVDBGeoObj* CZVDBGeoBRegion2D::CopyInto(void* place) const { return ::new (place) CZVDBGeoBRegion2D(*this); }

int CZVDBGeoBRegion2D::Init()
{
    Release();
    return 1;
}

void CZVDBGeoBRegion2D::SetHeight(uint16_t height)
{
    m_usHeight = height;
    // The cast wraps large heights: 40000 goes into each z as -25536, while m_usHeight keeps
    // 40000.
    for (uint16_t i = 0; i < m_usCount; ++i)
        m_pPoints[i].z = (int16_t)height;
}

uint32_t CZVDBGeoBRegion2D::Read(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    return ReadMaskedRun(bytes, size);
}

uint32_t CZVDBGeoBRegion3D::Read(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    if (size < 3)
        return 0;
    const unsigned char* p = (const unsigned char*)bytes;
    uint16_t height = ZVGetLE16(p);
    uint32_t used = ReadPointRun(p, size, 3, (int16_t)height);
    // Set only once points were read, so a failed run keeps the height 0 and mask 255 left by
    // Release.
    if (used) {
        m_usHeight = height;
        m_ucLevelMask = p[2];
    }
    return used;
}

CZVDBGeoObj* CZVDBGeoBRegion3D::CopyInto(void* place) const { return ::new (place) CZVDBGeoBRegion3D(*this); }
