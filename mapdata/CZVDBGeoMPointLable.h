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

#include <new>

#include "CZVDBGeoObj.h"
#include "ZVDBBytes.h"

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

protected:
    CZVDBGeoMPoint(uint16_t type, uint8_t levelMask, int32_t x, int32_t y) : CZVDBGeoObj(type, levelMask), m_lX(x), m_lY(y)
    {
    }
};

class CZVDBGeoMPointLable : public CZVDBGeoMPoint {
public:
    CZVDBGeoMPointLable();
    ~CZVDBGeoMPointLable() override;

    // Needs 20 bytes at least; consumes them all.
    uint32_t Read(const char* bytes, uint32_t size) override;
    // Read for a label built at place (raw memory); what Read consumes, 0 with nothing built.
    static uint32_t ReadInPlace(void* place, const char* bytes, uint32_t size, CZVDBPointPool&)
    {
        if (!bytes || size < 20)
            return 0;
        ::new (place) CZVDBGeoMPointLable((const unsigned char*)bytes, size);
        return size;
    }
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

private:
    // The fields of size (20 or more) bytes; the style 0.
    CZVDBGeoMPointLable(const unsigned char* p, uint32_t size)
        : CZVDBGeoMPoint(ZVDB_GEO_MPOINTLABLE, p[0], (int32_t)ZVGetLE32(p + 1), (int32_t)ZVGetLE32(p + 5)),
          m_ulStyle(0), m_ulPoiA(ZVGetLE32(p + 13)), m_ulPoiB(ZVGetLE32(p + 9)), m_usRank(ZVGetLE16(p + 17)),
          m_ucClass(ClassOf(p[19]))
    {
        SetLabelName(p + 20, size - 20);
    }
    // The display class of the display byte for this screen.
    static uint8_t ClassOf(uint8_t display);
    // A name of bytes bytes; one too long for the field is cut to 22 units and terminated.
    void SetLabelName(const unsigned char* p, uint32_t bytes)
    {
        if (bytes > 45) {
            SetName(m_szName, p, 46);
            m_szName[ZVDB_NAME_UNITS - 1] = 0;
        } else {
            SetName(m_szName, p, bytes);
        }
    }
};

#endif
