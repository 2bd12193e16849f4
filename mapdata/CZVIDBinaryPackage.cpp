/*
 * Finds the complete records in a traffic answer that arrives piece by piece. SetRequest fixes the
 * tiles and clears all progress, then Read is called with the whole answer so far and advances
 * m_nComplete. The records from m_nFirstNew up to m_nComplete are those the latest scan added, and
 * IsHaveReadedData tells whether there are some. The record pointers lead into the caller's buffer
 * and are valid no longer than it is.
 */
#include "CZVIDBinaryPackage.h"

#include <string.h>

#include "ZVDBBytes.h"

void CZVIDBinaryPackage::Release()
{
    m_aRequested.RemoveAll();
    m_nRequested = 0;
    m_nAnnounced = 0;
    m_nComplete = 0;
    m_nFirstNew = 0;
    for (int i = 0; i < MAX_RECORDS; ++i) {
        m_pRecords[i] = nullptr;
        m_ulLengths[i] = 0;
        m_ulStateLen[i] = 0;
        m_ulShapeLen[i] = 0;
    }
    m_usVersion = 0;
    m_sInterval = 0;
    m_bDamaged = 0;
}

void CZVIDBinaryPackage::SetRequest(const CZVDBID* ids, int count)
{
    // Release empties m_aRequested, so ids must not point into that array.
    Release();
    for (int i = 0; ids && i < count && m_aRequested.GetSize() < MAX_RECORDS; ++i) {
        CZVDBID id = ids[i];
        m_aRequested.Add(id);
    }
    m_nRequested = m_aRequested.GetSize();
}

uint32_t CZVIDBinaryPackage::Read(const char* data, uint32_t length)
{
    const unsigned char* p = (const unsigned char*)data;
    if (!p || m_nRequested <= 0 || m_bDamaged || length < HEAD_BYTES)
        return length;
    char magic[33];
    memcpy(magic, p, 32);
    magic[32] = 0;
    uint16_t version = ZVGetLE16(p + 32);
    if (strcmp(magic, "ZORQA") != 0 || version != FORMAT) {
        m_bDamaged = 1;
        return length;
    }
    int16_t n = (int16_t)ZVGetLE16(p + 36);
    if (n < 0) {
        m_bDamaged = 1;
        return length;
    }
    m_usVersion = version;
    m_sInterval = (int16_t)ZVGetLE16(p + 34);
    // The whole offset table has to be there first: three records need 38 + 12 = 50 bytes.
    if ((int64_t)length < HEAD_BYTES + 4 * (int64_t)n)
        return length;
    // Records are matched to the tiles by position: those past the tiles asked for belong to none.
    int records = n < (int)MAX_RECORDS ? (int)n : (int)MAX_RECORDS;
    if (records > m_nRequested)
        records = m_nRequested;
    m_nAnnounced = n;
    // Pointers of records completed earlier are set again too, because the growing answer may have
    // moved to another address.
    for (int i = 0; i < records; ++i) {
        uint32_t off = ZVGetLE32(p + HEAD_BYTES + 4 * i);
        m_pRecords[i] = (int64_t)off < (int64_t)length ? data + off : nullptr;
    }
    // If one call completes two records and the next reaches four, m_nFirstNew becomes 2 and
    // m_nComplete 4.
    m_nFirstNew = m_nComplete;
    for (int i = m_nComplete; i < records; ++i) {
        uint32_t off = ZVGetLE32(p + HEAD_BYTES + 4 * i);
        // The scan stops at the first incomplete record, so the complete ones always form an
        // unbroken run from index 0.
        if ((int64_t)off + RECORD_HEAD > (int64_t)length)
            break;
        const unsigned char* r = p + off;
        uint32_t a = ZVGetLE32(r + 32), b = ZVGetLE32(r + 36);
        if (a == 0xFFFFFFFFu)
            a = 0;
        if (b == 0xFFFFFFFFu)
            b = 0;
        int64_t total = RECORD_HEAD + (int64_t)a + (int64_t)b;
        // A record at offset 50 with A = 100 and B = 20 totals 160 bytes and is complete from 210
        // received bytes on.
        if ((int64_t)off + total > (int64_t)length)
            break;
        m_ulStateLen[i] = a;
        m_ulShapeLen[i] = b;
        m_ulLengths[i] = (uint32_t)total;
        m_nComplete = i + 1;
    }
    return length;
}

int CZVIDBinaryPackage::IsHaveReadedData() const
{
    return m_nRequested > 0 && m_nAnnounced >= 1 && m_aRequested.GetSize() == m_nRequested &&
           m_nComplete > m_nFirstNew;
}
