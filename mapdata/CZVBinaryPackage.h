// CZVMDBinaryPackage and CZVDDBinaryPackage: the incremental readers of a tile answer (the vector
// and the satellite layout, which differ only in their header), one template over the layout.
// Read is given the whole answer received so far each time more has arrived; it finds the records
// whose bodies are complete, matched to the requested tiles by position.
//
//   vector:    0: record count n | 4 + 8i: body length of record i (i32), 4 unused bytes |
//              4 + 8n: the bodies of the records with a positive length, back to back
//   satellite: 0: start of the body area (u32) | 4: n | 8 + 8i: body offset in the area (i32,
//              negative: none) | 12 + 8i: body length
// A body length above 0 has a body; -1 the tile is empty; -2 unchanged since the asked version.
//
// What it keeps safe: a package announcing more records than tiles were asked for, or more than
// 100, is cut to both (records are matched by position, so the rest belongs to no tile); offsets are
// summed in 64 bits and a body counts only when it lies wholly inside the received bytes; a negative
// count or a body area that starts inside the table marks the package damaged, and nothing of it is
// taken.
//
// No lock of its own: the tile store reads and resets it under its request lock.
#ifndef MAPDATA_CZVBINARYPACKAGE_H
#define MAPDATA_CZVBINARYPACKAGE_H

#include <stdint.h>

#include "CVArray.h"
#include "CZVDBID.h"
#include "VBytes.h"

enum EZVPackageLayout { ZV_PACKAGE_MAP = 0, ZV_PACKAGE_DOM = 1 };

template <int Layout>
class CZVBinaryPackage {
public:
    enum { MAX_RECORDS = 100 };

    CZVBinaryPackage() { Init(); }
    virtual ~CZVBinaryPackage() {}

    void Init()
    {
        m_aRequested.RemoveAll();
        m_nRequested = 0;
        Restart();
    }
    void Release() { Init(); }
    // Forgets what was read, keeping the requested tiles (an answer that starts again).
    void Restart()
    {
        m_nRecords = 0;
        m_nComplete = 0;
        m_nParsed = 0;
        m_bDamaged = 0;
        for (int i = 0; i < MAX_RECORDS; ++i) {
            m_pBodies[i] = nullptr;
            m_nLengths[i] = 0;
        }
    }
    // Takes the requested tiles in request order (at most 100).
    void SetRequest(CZVDBID* const* ids, int count)
    {
        Init();
        for (int i = 0; i < count && m_aRequested.GetSize() < MAX_RECORDS; ++i) {
            if (ids[i])
                m_aRequested.Add(*ids[i]);
        }
        m_nRequested = m_aRequested.GetSize();
    }

    uint32_t Read(const char* data, uint32_t length)
    {
        const unsigned char* p = (const unsigned char*)data;
        if (!p || length == 0 || m_nRequested <= 0 || m_bDamaged)
            return length;
        int64_t table, area;
        int32_t count;
        if (Layout == ZV_PACKAGE_MAP) {
            if (length < 5)
                return length;
            count = (int32_t)VGetLE32(p);
            table = 4;
            area = 4 + 8 * (int64_t)(count < 0 ? 0 : count);
        } else {
            if (length < 8)
                return length;
            count = (int32_t)VGetLE32(p + 4);
            table = 8;
            area = VGetLE32(p);
            if (count >= 0 && area < 8 + 8 * (int64_t)count) {
                m_bDamaged = 1;
                return length;
            }
        }
        if (count < 0) {
            m_bDamaged = 1;
            return length;
        }
        if (count == 0)
            return length;
        int records = count < MAX_RECORDS ? count : MAX_RECORDS;
        if (records > m_nRequested)
            records = m_nRequested;
        if ((int64_t)length < area)
            return length;
        m_nRecords = records;
        int64_t at = area;
        for (int i = 0; i < records; ++i) {
            const unsigned char* e = p + table + 8 * (int64_t)i;
            if (Layout == ZV_PACKAGE_MAP) {
                m_nLengths[i] = (int32_t)VGetLE32(e);
                m_pBodies[i] = m_nLengths[i] > 0 && at + m_nLengths[i] <= (int64_t)length ? data + at : nullptr;
                if (m_nLengths[i] > 0)
                    at += m_nLengths[i];
            } else {
                int32_t off = (int32_t)VGetLE32(e);
                m_nLengths[i] = (int32_t)VGetLE32(e + 4);
                int64_t start = area + off;
                m_pBodies[i] = off >= 0 && m_nLengths[i] > 0 && start + m_nLengths[i] <= (int64_t)length
                                   ? data + start
                                   : nullptr;
            }
        }
        m_nParsed = m_nComplete;
        int complete = 0;
        while (complete < records && (m_nLengths[complete] <= 0 || m_pBodies[complete]))
            ++complete;
        m_nComplete = complete;
        return length;
    }

    int IsHaveReadedData() const { return m_nRequested > 0 && m_nRecords > 0 && m_nComplete > m_nParsed; }
    int IsHaveLoadedData(const CZVDBID* id) const { return Find(id, m_nComplete); }
    int IsHaveSendedData(const CZVDBID* id) const { return Find(id, m_nRequested); }
    int IsHaveInvalidIdx() const
    {
        for (int i = 0; i < m_nComplete; ++i)
            if (m_nLengths[i] < 1)
                return 1;
        return 0;
    }
    // The package is whole: every record it holds has arrived.
    int IsComplete() const { return m_nRecords > 0 && m_nComplete == m_nRecords; }

    CVArray<CZVDBID, CZVDBID&> m_aRequested;
    int m_nRequested;
    int m_nRecords;
    int m_nComplete;
    int m_nParsed;
    int m_bDamaged;
    const char* m_pBodies[MAX_RECORDS];
    int32_t m_nLengths[MAX_RECORDS];

private:
    int Find(const CZVDBID* id, int n) const
    {
        if (!id)
            return 0;
        for (int i = 0; i < n && i < m_aRequested.GetSize(); ++i) {
            if (Layout == ZV_PACKAGE_MAP ? m_aRequested[i].IsEMapRID(id) : m_aRequested[i].IsEDOMRID(id))
                return 1;
        }
        return 0;
    }
};

typedef CZVBinaryPackage<ZV_PACKAGE_MAP> CZVMDBinaryPackage;
typedef CZVBinaryPackage<ZV_PACKAGE_DOM> CZVDDBinaryPackage;

#endif
