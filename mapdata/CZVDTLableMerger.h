// Road-name label merging: the label query collects the road-name parts of every tile of the view
// (CZVDTLableMerger::AddBArcLable), links parts of one style and name whose ends meet end to start
// (CZVDTLableTable), and turns each chain into one merged label in map units
// (CZVDTLableMerger::GetMArcLable), attached to a kind-6 layer of a fresh entity.
//
// Records point into the cached tiles and the query's key array and are valid during one label
// query; the merged labels belong to the merger and stay valid until its next Release, which is why
// a label answer is only valid until the next label query. Names are compared over 23 units at
// most: a name that fills its field has no terminator. A chain stops after 258 parts; at most 800
// parts are collected a query (held inline, so collecting allocates only the per-style lists).
// No locks: the merger lives in the vector data set and runs on the loader thread.
#ifndef MAPDATA_CZVDTLABLEMERGER_H
#define MAPDATA_CZVDTLABLEMERGER_H

#include "CVArray.h"
#include "CVRect.h"
#include "CZVDBGeoMArcLable.h"

class CZVDBBuffer;
class CZVDBEntiy;
class CZVDBGeoBArc;
class CZVDBGeoLayer;
class CZVDBID;

class CZVDTLableRecord {
public:
    CZVDTLableRecord();

    // Map coordinates of the part's first and last point, computed on first use.
    const CVPoint& GetStart();
    const CVPoint& GetEnd();
    void Intance();

    CVPoint m_ptStart;
    CVPoint m_ptEnd;
    uint32_t m_ulComputed;
    uint32_t m_ulStyle;
    const unsigned short* m_pName;  // the label's 46-byte name field
    CZVDBID* m_pID;
    CZVDBGeoBArc* m_pPart;
    CZVDTLableRecord* m_pPrev;  // its end meets this record's start
    CZVDTLableRecord* m_pNext;  // its start meets this record's end
};

class CZVDTLableTable {
public:
    CZVDTLableTable();
    CZVDTLableTable(const CZVDTLableTable& other);
    CZVDTLableTable& operator=(const CZVDTLableTable& other);
    virtual ~CZVDTLableTable();

    // Links the record to a record of the same name whose end meets its start or whose start meets
    // its end, then appends it; 1, 0 for null.
    int Add(CZVDTLableRecord* record);

    uint32_t m_ulStyle;
    CVArray<CZVDTLableRecord*, CZVDTLableRecord*&> m_arRecords;
};

// 1 when two 23-unit name fields hold the same name (zero-terminated, or filling the field).
int ZVSameName(const unsigned short* a, const unsigned short* b);

class CZVDTLableMerger {
public:
    enum { MAX_RECORDS = 800, MAX_CHAIN = 258 };

    CZVDTLableMerger();
    virtual ~CZVDTLableMerger();
    CZVDTLableMerger(const CZVDTLableMerger&) = delete;
    CZVDTLableMerger& operator=(const CZVDTLableMerger&) = delete;

    int Init();
    void Release();

    // The parts of every road-name label of one tile's kind-5 layer; 1 when the merger holds a
    // table afterwards (or is full), 0 otherwise or for null arguments.
    int AddBArcLable(CZVDBID* key, CZVDBGeoLayer* layer, CZVDBBuffer& scratch);
    // Merged labels in a new kind-6 layer of entity (which has no layers yet, and the key of the
    // view's last tile); 1 when at least one label was made.
    int GetMArcLable(CZVDBEntiy* entity, CZVDBBuffer& scratch);

    int GetRecordCount() const { return m_nCount; }

private:
    CVArray<CZVDTLableTable, CZVDTLableTable&> m_arTables;
    CZVDTLableRecord m_records[MAX_RECORDS];
    int m_nCount;
    CZVDBGeoMArcLable* m_pLabels;
};

#endif
