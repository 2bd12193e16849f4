// CZVDBGeoMArcLable: a road name along a whole road of the view (kind 6), made by the label merger
// from the road-name parts of several tiles: the parts and their tile keys are collected first
// (references into the cached tiles), then Serial joins them into one line of 32-bit map points,
// writing each junction once.
//
// What it keeps safe: the joined point count must fit the 16-bit count (a chain of 258 long parts
// can exceed it), else Serial fails and the label stays without points; parts without points add
// nothing. It owns its points; copies are deep for the points and copy the part and key lists as
// references. No locks: built and read on the loader thread during one label query.
#ifndef MAPDATA_CZVDBGEOMARCLABLE_H
#define MAPDATA_CZVDBGEOMARCLABLE_H

#include "CVArray.h"
#include "CZVDBGeoObj.h"

class CZVDBGeoBArc;
class CZVDBID;

// A point of a merged label: map units, z unsigned.
struct tagZVMArcPoint {
    int32_t x;
    int32_t y;
    uint32_t z;
};

class CZVDBGeoMArcLable : public CZVDBGeoObj {
public:
    CZVDBGeoMArcLable();
    CZVDBGeoMArcLable(const CZVDBGeoMArcLable& other);
    CZVDBGeoMArcLable& operator=(const CZVDBGeoMArcLable& other);
    ~CZVDBGeoMArcLable() override;

    uint32_t Read(const char* bytes, uint32_t size) override;
    // Thins the 32-bit points with the squared tolerance.
    int Rare(int tolerance, CZVDBBuffer* scratch) override;
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    // Frees the points and empties both lists; 1.
    int Init();
    void Release();
    // Copies a 46-byte name field; length is its size in bytes and must be above 45. 1 or 0.
    int SetName(const unsigned short* name, int length);
    // Appends a part and the key of its tile; 0 when either is null.
    int Append(CZVDBID* key, CZVDBGeoBArc* part);
    // Joins the parts into map points (each junction once) and empties both lists; 1, or 0 when the
    // lists are empty or unequal, the points do not fit the count or memory runs out.
    int Serial();

    uint16_t GetCount() const { return m_usCount; }
    uint32_t GetLength() const { return m_ulLength; }
    tagZVMArcPoint* GetData() const { return m_pPoints; }
    const unsigned short* GetName() const { return m_szName; }

    unsigned short m_szName[ZVDB_NAME_UNITS];
    uint16_t m_usCount;
    uint32_t m_ulLength;  // 12 bytes a point
    tagZVMArcPoint* m_pPoints;
    CVArray<CZVDBGeoBArc*, CZVDBGeoBArc*&> m_arParts;
    CVArray<CZVDBID*, CZVDBID*&> m_arIDs;
};

// Tile point (read as unsigned 16-bit) to map units with the tile key's bound and data level.
void ZVTileToMap(const CZVDBID& key, uint16_t x, uint16_t y, int32_t& mx, int32_t& my);

#endif
