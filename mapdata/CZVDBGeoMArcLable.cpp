/*
 * Joins road-name parts from several tiles into one line of map points. Append collects pairs of
 * part and key, and Serial converts them through ZVTileToMap into an owned array, then drops the
 * references. The lists hold bare pointers, so parts and keys must stay alive until Serial
 * returns. Rare works on the joined array and returns 0 while there is none.
 */
#include "CZVDBGeoMArcLable.h"

#include <math.h>
#include <new>
#include <string.h>

#include "CVMem.h"
#include "CZVDBGeoBArc.h"
#include "CZVDBID.h"
#include "CZVMTDouglas.h"

namespace {

// One tile unit in map units: 2^(18 - data level). Computed in double: a float carries only 24 bits,
// which would round map coordinates east of 2^24 to even values.
double TileScale(const CZVDBID& key) { return ldexp(1.0, 18 - key.m_cDataLevel); }

// Casting a double outside the int32_t range is undefined, so both ends are clamped first. The
// cast drops the fraction towards zero: 1002.5 gives 1002 and -997.5 gives -997.
int32_t ToInt(double v)
{
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

}  // namespace

// Tile coordinates count from the left and bottom of the key's bound. With left 1000 and data
// level 16 a unit is 4, so x 10 maps to 1040; at level 20 a unit is 0.25 and x 10 maps to 1002.
void ZVTileToMap(const CZVDBID& key, uint16_t x, uint16_t y, int32_t& mx, int32_t& my)
{
    double s = TileScale(key);
    mx = ToInt((double)key.m_rcBound.left + x * s);
    my = ToInt((double)key.m_rcBound.bottom + y * s);
}

CZVDBGeoMArcLable::CZVDBGeoMArcLable() : m_usCount(0), m_ulLength(0), m_pPoints(nullptr)
{
    m_usType = ZVDB_GEO_MARCLABLE;
    memset(m_szName, 0, sizeof m_szName);
}

CZVDBGeoMArcLable::CZVDBGeoMArcLable(const CZVDBGeoMArcLable& o) : CZVDBGeoMArcLable() { *this = o; }

CZVDBGeoMArcLable& CZVDBGeoMArcLable::operator=(const CZVDBGeoMArcLable& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoObj::operator=(o);
    memcpy(m_szName, o.m_szName, sizeof m_szName);
    if (o.m_pPoints && o.m_usCount) {
        m_pPoints = (tagZVMArcPoint*)CVMem::Allocate((size_t)o.m_usCount * sizeof(tagZVMArcPoint));
        if (m_pPoints) {
            memcpy(m_pPoints, o.m_pPoints, (size_t)o.m_usCount * sizeof(tagZVMArcPoint));
            m_usCount = o.m_usCount;
            m_ulLength = o.m_ulLength;
        }
    }
    m_arParts.Copy(o.m_arParts);
    m_arIDs.Copy(o.m_arIDs);
    return *this;
}

CZVDBGeoMArcLable::~CZVDBGeoMArcLable() { Release(); }

CZVDBGeoObj* CZVDBGeoMArcLable::CopyInto(void* place) const { return ::new (place) CZVDBGeoMArcLable(*this); }

uint32_t CZVDBGeoMArcLable::Read(const char*, uint32_t) { return 0; }

int CZVDBGeoMArcLable::Init()
{
    Release();
    return 1;
}

void CZVDBGeoMArcLable::Release()
{
    CVMem::Deallocate(m_pPoints);
    m_pPoints = nullptr;
    m_usCount = 0;
    m_ulLength = 0;
    m_arParts.RemoveAll();
    m_arIDs.RemoveAll();
}

int CZVDBGeoMArcLable::SetName(const unsigned short* name, int length)
{
    if (!name || length <= 45)
        return 0;
    // The size of the field decides how much is copied, so a longer name is cut.
    memcpy(m_szName, name, sizeof m_szName);
    return 1;
}

int CZVDBGeoMArcLable::Append(CZVDBID* key, CZVDBGeoBArc* part)
{
    if (!key || !part)
        return 0;
    m_arParts.Add(part);
    m_arIDs.Add(key);
    return 1;
}

int CZVDBGeoMArcLable::Serial()
{
    int n = m_arParts.GetSize();
    // This exit leaves the lists and any earlier points as they are; the later failures lose both.
    if (n == 0 || n != m_arIDs.GetSize())
        return 0;
    CVMem::Deallocate(m_pPoints);
    m_pPoints = nullptr;
    m_usCount = 0;
    m_ulLength = 0;
    // The first part gives all its points, each later one all but its first (which overwrites the
    // last point written); a part without points gives nothing.
    uint64_t total = 0;
    // Parts of 3, 0 and 4 points total 3 + 0 + 3 = 6. In the writing loop, at is 3 after the first
    // part, the empty part is skipped, and the last part starts again at 2 and ends at 6, which
    // matches total.
    for (int i = 0; i < n; ++i) {
        uint32_t c = m_arParts[i]->GetCount();
        total += (total > 0 && c > 0) ? c - 1 : c;
    }
    int result = 0;
    if (total > 0 && total <= 0xFFFF) {
        m_pPoints = (tagZVMArcPoint*)CVMem::Allocate((size_t)total * sizeof(tagZVMArcPoint));
        if (m_pPoints) {
            uint32_t at = 0;
            for (int i = 0; i < n; ++i) {
                const CZVDBGeoBArc* part = m_arParts[i];
                const CZVDBID& key = *m_arIDs[i];
                double s = TileScale(key);
                uint32_t c = part->GetCount();
                if (c == 0)
                    continue;
                if (at > 0)
                    --at;
                for (uint32_t j = 0; j < c; ++j, ++at) {
                    const _VPointS3& p = part->GetData()[j];
                    ZVTileToMap(key, (uint16_t)p.x, (uint16_t)p.y, m_pPoints[at].x, m_pPoints[at].y);
                    // Going through uint16_t before scaling keeps a z of 32768 or more from
                    // counting as negative.
                    m_pPoints[at].z = (uint32_t)ToInt((uint16_t)p.z * s);
                }
            }
            m_usCount = (uint16_t)total;
            m_ulLength = (uint32_t)total * 12;
            result = 1;
        }
    }
    // Emptied on failure too, so another try needs every part appended again.
    m_arParts.RemoveAll();
    m_arIDs.RemoveAll();
    return result;
}

int CZVDBGeoMArcLable::Rare(int tolerance, CZVDBBuffer* scratch)
{
    if (!m_pPoints)
        return 0;
    static_assert(sizeof(tagZVMArcPoint) == 12, "three 32-bit words a point");
    return CZVMTDouglas::DouglasPeucker(&m_pPoints[0].x, m_ulLength, m_usCount, tolerance, scratch);
}
