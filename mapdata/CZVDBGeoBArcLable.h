// CZVDBGeoBArcLable: a road name along one or more lines of its tile (tile layer 5). Read keeps the
// name and remembers where the part table lies in the tile record; Attach then decodes each part,
// which names the bytes of a line elsewhere in the same record, into a block of lines the label owns.
//
// What it keeps safe: a part count that leaves no room for the name (size - 4 - 6 n below 0, or a
// negative count, which would place the table past the object) fails the read; each part's offset +
// length is checked against the record in 64 bits, so no offset can wrap past the end. The part table
// pointer refers into the record and is only used by the Attach that follows Read; it is cleared once
// the parts are attached. Copies are deep (a fresh block of parts). No locks.
#ifndef MAPDATA_CZVDBGEOBARCLABLE_H
#define MAPDATA_CZVDBGEOBARCLABLE_H

#include "CVArray.h"
#include "CZVDBGeoBArc.h"
#include "ZVDBBytes.h"

class CZVDBGeoBArcLable : public CZVDBGeoObj {
public:
    CZVDBGeoBArcLable();
    CZVDBGeoBArcLable(const CZVDBGeoBArcLable& other);
    CZVDBGeoBArcLable& operator=(const CZVDBGeoBArcLable& other);
    ~CZVDBGeoBArcLable() override;

    // Level mask, attribute, part count n, name of size - 4 - 6 n bytes (46 kept), part table of n
    // entries (offset u32 from the record's start, length u16). Consumes size; attaches nothing.
    uint32_t Read(const char* bytes, uint32_t size) override;
    // Read for a label built at place (raw memory); what Read consumes, 0 with nothing built.
    static uint32_t ReadInPlace(void* place, const char* bytes, uint32_t size, CZVDBPointPool&)
    {
        const unsigned char* p = (const unsigned char*)bytes;
        int n = bytes ? HeadParts(p, size) : -1;
        if (n < 0)
            return 0;
        ::new (place) CZVDBGeoBArcLable(p, size, n);
        return size;
    }
    // ReadInPlace and Attach(record, recordLength, &arena) in one, as an entity's read takes every
    // label: what Read consumes, 0 with nothing built; a label whose parts cannot be attached is
    // left released (empty), as its set keeps it.
    __attribute__((always_inline)) static uint32_t ReadAttachedInPlace(void* place, const char* bytes, uint32_t size,
                                                                       const char* record, uint32_t recordLength,
                                                                       CZVDBArena& arena)
    {
        const unsigned char* p = (const unsigned char*)bytes;
        const int n = HeadParts(p, size);
        if (n < 0)
            return 0;
        CZVDBGeoBArcLable* label = ::new (place) CZVDBGeoBArcLable(p, size, n);
        // The part table as the head left it (none for no parts, which attach nothing).
        const unsigned char* table = p + size - 6 * n;
        if (n == 0 || recordLength == 0 || !label->AttachParts(record, recordLength, arena, n, table))
            label->Release();
        return size;
    }
    // Passes the thinning to each part, last first.
    int Rare(int tolerance, CZVDBBuffer* scratch) override;
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    // Decodes the parts out of the whole tile record; the record length, or 0 when there is nothing to
    // attach (empty record, parts already attached, no parts, no table) or a part fails (the label is
    // then released). The parts and their points are placed in arena when given (the entity's read);
    // parts read so hold nothing of their own.
    uint32_t Attach(const char* record, uint32_t recordLength, CZVDBArena* arena = nullptr);

    int Init();
    void Release();

    const unsigned short* GetName() const { return m_szName; }
    int GetPartCount() const { return m_arParts.GetSize(); }
    CZVDBGeoBArc* GetPart(int i) const { return i >= 0 && i < m_arParts.GetSize() ? m_arParts[i] : nullptr; }
    const CVArray<CZVDBGeoBArc*, CZVDBGeoBArc*&>& GetParts() const { return m_arParts; }

    unsigned short m_szName[ZVDB_NAME_UNITS];  // not terminated when the name fills the field
    uint16_t m_usAttr;
    int8_t m_cPartCount;
    uint8_t m_ucSpare2;
    uint32_t m_ulPartTabLen;
    const unsigned char* m_pPartTab;  // into the record, between Read and Attach only

private:
    enum { PARTS_COPIED, PARTS_READ, PARTS_READ_IN_ARENA };

    CZVDBGeoBArcLable(const unsigned char* p, uint32_t size, int parts)
        : CZVDBGeoObj(ZVDB_GEO_BARCLABLE, p[0]), m_ucSpare2(0), m_pPartBlock(nullptr), m_ucParts(PARTS_COPIED)
    {
        SetHead(p, size, parts);
    }
    // The part count of a head of size bytes, -1 when it leaves no room for the name (or is negative).
    static int HeadParts(const unsigned char* p, uint32_t size)
    {
        if (size < 4)
            return -1;
        int n = (int8_t)p[3];
        return n < 0 || (int64_t)size - 4 - 6 * (int64_t)n < 0 ? -1 : n;
    }
    // Every field of the head but the spare byte.
    void SetHead(const unsigned char* p, uint32_t size, int parts)
    {
        m_ucLevelMask = p[0];
        m_usAttr = ZVGetLE16(p + 1);
        m_cPartCount = (int8_t)parts;
        uint32_t nameBytes = size - 4 - 6 * (uint32_t)parts;
        SetName(m_szName, p + 4, nameBytes > 46 ? 46 : nameBytes);
        m_pPartTab = parts > 0 ? p + size - 6 * parts : nullptr;
        m_ulPartTabLen = 6 * (uint32_t)parts;
    }

    // Attach's work in an arena for a label of n (above 0) parts whose part table is table (held
    // as read, no parts yet): false when the room runs out or a part fails (the caller releases
    // the label).
    bool AttachParts(const char* record, uint32_t recordLength, CZVDBArena& arena, int n,
                     const unsigned char* table);

    CZVDBGeoBArc* m_pPartBlock;  // the parts: a counted block of copies, or read in place (PARTS_READ*)
    uint8_t m_ucParts;           // how the part block and list are held
    CVArray<CZVDBGeoBArc*, CZVDBGeoBArc*&> m_arParts;
};

// Inline, always: an entity's read attaches every road-name label it reads, and the call alone was
// a sixteenth of a label's read.
// Inline, always: an entity's read attaches every road-name label it reads, and the call alone was
// a sixteenth of a label's read.
__attribute__((always_inline)) inline bool CZVDBGeoBArcLable::AttachParts(const char* record, uint32_t recordLength,
                                                                           CZVDBArena& arena, int n,
                                                                           const unsigned char* table)
{
    size_t points = 0;
    for (int i = 0; i < n; ++i)
        points += ZVGetLE16(table + 6 * i + 4) / 4;
    // The parts, their list and all their points in one piece of the arena; n is below 128, so no
    // size can wrap.
    const size_t body = (size_t)n * sizeof(CZVDBGeoBArc);
    const size_t listBytes = (size_t)n * sizeof(CZVDBGeoBArc*);
    CZVDBGeoBArc* parts = (CZVDBGeoBArc*)arena.Allocate(body + listBytes + CZVDBPointPool::Bytes(points));
    if (!parts)
        return false;
    CZVDBGeoBArc** list = (CZVDBGeoBArc**)((char*)parts + body);
    m_pPartBlock = parts;
    m_ucParts = PARTS_READ_IN_ARENA;
    CZVDBArena::LendPlaces(m_arParts, list, n);
    CZVDBPointPool pool(points ? (char*)list + listBytes : nullptr, points);
    for (int i = 0; i < n; ++i) {
        const unsigned char* entry = table + 6 * i;
        const uint64_t offset = ZVGetLE32(entry);
        const uint32_t length = ZVGetLE16(entry + 4);
        if (length == 0 || offset + length > recordLength ||
            CZVDBGeoBArc::ReadInPlace(&parts[i], record + offset, length, pool) != length)
            return false;
        list[i] = &parts[i];
    }
    m_arParts.m_nSize = n;
    m_pPartTab = nullptr;
    m_ulPartTabLen = 0;
    return true;
}

// Inline: a set read on its own attaches every road-name label it reads.
inline uint32_t CZVDBGeoBArcLable::Attach(const char* record, uint32_t recordLength, CZVDBArena* arena)
{
    if (!record || recordLength == 0 || m_arParts.GetSize() > 0 || m_cPartCount <= 0 || !m_pPartTab)
        return 0;
    int n = m_cPartCount;
    if (arena) {
        if (!AttachParts(record, recordLength, *arena, n, m_pPartTab)) {
            Release();
            return 0;
        }
        return recordLength;
    }
    size_t points = 0;
    for (int i = 0; i < n; ++i)
        points += ZVGetLE16(m_pPartTab + 6 * i + 4) / 4;
    // The parts and all their points in one piece of memory.
    void* tail = nullptr;
    CZVDBGeoBArc* parts = CZVDBGeoObjBlock::Room<CZVDBGeoBArc>((uint32_t)n, CZVDBPointPool::Bytes(points), &tail, nullptr);
    if (!parts) {
        Release();
        return 0;
    }
    m_pPartBlock = parts;
    m_ucParts = PARTS_READ;
    m_arParts.SetSize(n);
    if (m_arParts.GetSize() != n) {
        Release();
        return 0;
    }
    CZVDBPointPool pool(points ? tail : nullptr, points);
    CZVDBGeoBArc** list = m_arParts.GetData();
    for (int i = 0; i < n; ++i) {
        const unsigned char* entry = m_pPartTab + 6 * i;
        uint64_t offset = ZVGetLE32(entry);
        uint32_t length = ZVGetLE16(entry + 4);
        if (length == 0 || offset + length > recordLength ||
            CZVDBGeoBArc::ReadInPlace(&parts[i], record + offset, length, pool) != length) {
            Release();
            return 0;
        }
        list[i] = &parts[i];
    }
    m_pPartTab = nullptr;
    m_ulPartTabLen = 0;
    return recordLength;
}

#endif
