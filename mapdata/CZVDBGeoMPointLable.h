// The point classes: CZVDBGeoBPoint (four 16-bit values, made by no reader), CZVDBGeoMPoint (a point
// in 32-bit map units) and CZVDBGeoMPointLable (a place name or icon at a point, tile layer 3).
//
// A point label picks its display class by the screen type: the low nibble of its display byte
// serves low-density screens (type 1), the high nibble every other type; a nibble without bit 3
// leaves class 255 (not for this screen) and the set leaves the label out of its list. Names are
// copied into a zero-filled 46-byte field; one too long for it is cut to 22 units and terminated.
// Plain values without owned memory; no locks.
#ifndef MAPDATA_CZVDBGEOMPOINTLABLE_H
#define MAPDATA_CZVDBGEOMPOINTLABLE_H

#include "CZVDBGeoObj.h"

class CZVDBGeoBPoint : public CZVDBGeoObj {
public:
    CZVDBGeoBPoint();
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    uint16_t m_usX, m_usY, m_usZ, m_usW;
};

class CZVDBGeoMPoint : public CZVDBGeoObj {
public:
    CZVDBGeoMPoint();
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    int32_t m_lX;
    int32_t m_lY;
};

class CZVDBGeoMPointLable : public CZVDBGeoMPoint {
public:
    CZVDBGeoMPointLable();
    ~CZVDBGeoMPointLable() override;

    // Needs 20 bytes at least; consumes them all.
    uint32_t Read(const char* bytes, uint32_t size) override;
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    int Init();
    void Release();
    // a = POI id word A, b = POI id word B; 1.
    int GetUID(uint32_t& a, uint32_t& b) const;
    const unsigned short* GetName() const { return m_szName; }

    uint32_t m_ulStyle;   // the style of the set that holds the label
    uint32_t m_ulPoiA;
    uint32_t m_ulPoiB;
    uint16_t m_usRank;    // higher ranks are placed first
    uint8_t m_ucClass;    // display class 0..7, or 255 when not meant for this screen
    unsigned short m_szName[ZVDB_NAME_UNITS];
};

#endif
