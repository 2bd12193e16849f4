/*
 * Decodes point labels from tile bytes, resets them and ranks them for sorting. Read here and
 * ReadInPlace in the header parse the same layout and share ClassOf and SetLabelName, so a layout
 * change has to reach both. CZVDBGeoObjSet::SRank passes the comparison at the end to its sorter.
 */
#include "CZVDBGeoMPointLable.h"

#include <new>
#include <string.h>

#include "CZVDBGeoObjSet.h"
#include "CZVDCPhone.h"
#include "CZVMTQSorter.h"
#include "ZVDBBytes.h"

CZVDBGeoBPoint::CZVDBGeoBPoint() : m_usX(0), m_usY(0), m_usZ(0), m_usW(0) { m_usType = ZVDB_GEO_BPOINT; }

CZVDBGeoObj* CZVDBGeoBPoint::CopyInto(void* place) const { return ::new (place) CZVDBGeoBPoint(*this); }

CZVDBGeoMPoint::CZVDBGeoMPoint() : m_lX(0), m_lY(0) { m_usType = ZVDB_GEO_MPOINT; }

CZVDBGeoObj* CZVDBGeoMPoint::CopyInto(void* place) const { return ::new (place) CZVDBGeoMPoint(*this); }

CZVDBGeoMPointLable::CZVDBGeoMPointLable()
{
    m_usType = ZVDB_GEO_MPOINTLABLE;
    Release();
}

CZVDBGeoMPointLable::~CZVDBGeoMPointLable() {}

CZVDBGeoObj* CZVDBGeoMPointLable::CopyInto(void* place) const { return ::new (place) CZVDBGeoMPointLable(*this); }

int CZVDBGeoMPointLable::Init()
{
    Release();
    return 1;
}

void CZVDBGeoMPointLable::Release()
{
    m_ucLevelMask = 255;
    m_lX = m_lY = 0;
    m_ulStyle = m_ulPoiA = m_ulPoiB = 0;
    m_usRank = 0;
    m_ucClass = 255;
    memset(m_szName, 0, sizeof m_szName);
}

int CZVDBGeoMPointLable::GetUID(uint32_t& a, uint32_t& b) const
{
    a = m_ulPoiA;
    b = m_ulPoiB;
    return 1;
}

uint8_t CZVDBGeoMPointLable::ClassOf(uint8_t display)
{
    // With display 0x9A, screen type 1 takes nibble 0xA and gets class 2, while other types take 9
    // and get class 1.
    unsigned nibble = CZVDCPhone::GetScreenType() == 1 ? (display & 0x0F) : (display >> 4);
    return (nibble & 8) ? (uint8_t)(nibble & 7) : 255;
}

uint32_t CZVDBGeoMPointLable::Read(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    // Clearing comes after the null and zero-size test but before the length test, so a 10-byte
    // input leaves a cleared label while a null one leaves the old fields untouched.
    Release();
    if (size < 20)
        return 0;
    const unsigned char* p = (const unsigned char*)bytes;
    m_ucLevelMask = p[0];
    m_lX = (int32_t)ZVGetLE32(p + 1);
    m_lY = (int32_t)ZVGetLE32(p + 5);
    m_ulPoiB = ZVGetLE32(p + 9);
    m_ulPoiA = ZVGetLE32(p + 13);
    m_usRank = ZVGetLE16(p + 17);
    m_ucClass = ClassOf(p[19]);
    SetLabelName(p + 20, size - 20);
    return size;
}

int CZVBTCallBack_Compare_POIRank(const void* a, const void* b)
{
    if (!a || !b)
        return 0;
    // The sorted elements are themselves pointers, hence the double indirection.
    const CZVDBGeoMPointLable* la = *(CZVDBGeoMPointLable* const*)a;
    const CZVDBGeoMPointLable* lb = *(CZVDBGeoMPointLable* const*)b;
    if (!la || !lb)
        return 0;
    return la->m_usRank > lb->m_usRank ? -1 : (la->m_usRank < lb->m_usRank ? 1 : 0);
}
