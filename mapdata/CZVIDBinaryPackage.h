// CZVIDBinaryPackage: the incremental reader of a traffic tile answer. Read is given the whole answer
// received so far each time more has arrived; it finds the records that are complete, matched to the
// requested tiles by position.
//
//   0: "ZORQA" zero-padded to 32 bytes | 32: u16 format 10 | 34: s16 refresh interval (minutes) |
//   36: u16 N (read as signed) | 38: N u32 record offsets from the start of the answer
//   record: 0 u16 shape tag | 4 u16 bits per state | 6 u32 state tag | 10 u32 arrival time |
//   14..29 bound | 30 u16 M | 32 u32 A state bytes | 36 u32 B shape bytes (0xFFFFFFFF: 0) | 40 ...
//
// What it keeps safe: N is cut to the tiles asked for and to 100 (records are matched by position, so
// the rest belongs to no tile); offset + 40 + A + B is summed in 64 bits and a record counts as
// complete only when it lies wholly inside the received bytes; a wrong magic or version or a negative
// N marks the answer damaged, and nothing of it is taken.
//
// No lock of its own: the traffic data set reads and resets it under its request lock.
#ifndef MAPDATA_CZVIDBINARYPACKAGE_H
#define MAPDATA_CZVIDBINARYPACKAGE_H

#include <stdint.h>

#include "CVArray.h"
#include "CZVDBID.h"

class CZVIDBinaryPackage {
public:
    enum { MAX_RECORDS = 100, HEAD_BYTES = 38, RECORD_HEAD = 40, FORMAT = 10 };

    CZVIDBinaryPackage() { Release(); }
    virtual ~CZVIDBinaryPackage() {}

    void Release();
    // Forgets the old request and takes the tiles asked for, in request order (at most 100).
    void SetRequest(const CZVDBID* ids, int count);
    // Everything received so far; answers the length it was given.
    uint32_t Read(const char* data, uint32_t length);
    int IsHaveReadedData() const;
    int IsDamaged() const { return m_bDamaged; }

    CVArray<CZVDBID, CZVDBID&> m_aRequested;
    int32_t m_nRequested;
    int32_t m_nAnnounced;   // N of the answer
    int32_t m_nComplete;    // complete records, counted from the first
    int32_t m_nFirstNew;    // first record not yet stored
    const char* m_pRecords[MAX_RECORDS];
    uint32_t m_ulLengths[MAX_RECORDS];
    uint32_t m_ulStateLen[MAX_RECORDS];
    uint32_t m_ulShapeLen[MAX_RECORDS];
    uint16_t m_usVersion;
    int16_t m_sInterval;
    int m_bDamaged;
};

#endif
