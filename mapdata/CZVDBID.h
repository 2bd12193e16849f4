// CZVDBID: the key of one vector map, satellite or traffic tile (or of an offline package's index
// record). The level grids fill it; the object caches, tile stores and the layers' tile pools compare
// it; the stores and request builders turn it into its cache text (CID) and request text (RID).
//
// A plain value: it owns nothing, so arrays and the quicksorts move keys byte by byte. Equality
// ignores the view level only, so that a key made for a coarser row by a fallback query still finds
// the tile that was loaded for that row directly. The empty key has every field 0 except row and view
// level (255, -1 as signed bytes). No locks: a key belongs to whoever holds it.
#ifndef MAPDATA_CZVDBID_H
#define MAPDATA_CZVDBID_H

#include <stdint.h>

#include "CVRect.h"
#include "CZVDBBase.h"

class CVString;

// The data kinds of a key (EZVDEQueryType values).
enum { ZVDB_KIND_MAP = 1, ZVDB_KIND_TRAFFIC = 16, ZVDB_KIND_SATELLITE = 256 };

class CZVDBID : public CZVDBBase {
public:
    CZVDBID();
    CZVDBID(const CZVDBID& other);
    ~CZVDBID() override;
    CZVDBID& operator=(const CZVDBID& other);

    // Empties the key; 1.
    int Init();
    void Release();

    // 1 when every field but the view level is equal.
    int operator==(const CZVDBID& other) const;
    int operator!=(const CZVDBID& other) const { return !(*this == other); }

    // Same vector map request: version, class digit, request level and the four map indices.
    int IsEMapRID(const CZVDBID* other) const;
    // Same satellite request: version, request level, column and line.
    int IsEDOMRID(const CZVDBID* other) const;
    // Same traffic request: version, both traffic words, request level, column and line.
    int IsEITSRID(const CZVDBID* other) const;

    // Text forms; each overwrites the string and returns 1.
    int GetVer(CVString& out) const;
    int GetMapCID(CVString& out) const;
    int GetMapRID(CVString& out) const;
    int GetDOMCID(CVString& out) const;
    int GetDOMRID(CVString& out) const;
    int GetITSCID(CVString& out) const;
    int GetITSRID(CVString& out) const;

    uint32_t m_ulVersion;    // data version, or the traffic data's time in seconds
    uint32_t m_ulTrafficA;   // traffic word A (traffic keys only)
    uint32_t m_ulTrafficB;   // traffic word B (traffic keys only)
    uint32_t m_ulType;       // data kind: 1 vector map, 16 traffic, 256 satellite
    uint8_t m_ucRecType;     // 4 tile entity; 1 block set, 2 block, 3 parcel index; 0 other kinds
    int8_t m_cClass;         // class digit, 1 in every grid key
    int8_t m_cRow;           // level-table row
    int8_t m_cRowLow;        // lowest view level of the row
    int8_t m_cDataLevel;     // level at which the geometry is coded
    int8_t m_cReqLevel;      // level the data is asked for
    int8_t m_cViewLevel;     // view level of the query that made the key
    int32_t m_nBlockSet;     // vector map grid cells
    int32_t m_nBlock;
    int32_t m_nParcel;
    int32_t m_nEntity;
    int32_t m_nColumn;       // satellite and traffic grid cells
    int32_t m_nLine;
    CVRect m_rcBound;        // the tile's rectangle in map units, top above bottom
};

#endif
