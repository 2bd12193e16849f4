#include "CZVDBGeoBArcLable.h"

#include <new>
#include <string.h>

#include "CVMem.h"
#include "CZVDBArena.h"
#include "ZVDBBytes.h"

CZVDBGeoBArcLable::CZVDBGeoBArcLable() : m_pPartBlock(nullptr), m_ucParts(PARTS_COPIED)
{
    m_usType = ZVDB_GEO_BARCLABLE;
    memset(m_szName, 0, sizeof m_szName);
    m_usAttr = 0;
    m_cPartCount = 0;
    m_ucSpare2 = 0;
    m_ulPartTabLen = 0;
    m_pPartTab = nullptr;
}

CZVDBGeoBArcLable::CZVDBGeoBArcLable(const CZVDBGeoBArcLable& o) : CZVDBGeoBArcLable() { *this = o; }

CZVDBGeoBArcLable& CZVDBGeoBArcLable::operator=(const CZVDBGeoBArcLable& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoObj::operator=(o);
    memcpy(m_szName, o.m_szName, sizeof m_szName);
    m_usAttr = o.m_usAttr;
    m_cPartCount = o.m_cPartCount;
    m_ucSpare2 = o.m_ucSpare2;
    m_ulPartTabLen = o.m_ulPartTabLen;
    m_pPartTab = o.m_pPartTab;
    int n = o.m_arParts.GetSize();
    if (n > 0) {
        size_t stride = 0;
        m_pPartBlock = (CZVDBGeoBArc*)CZVDBGeoObjBlock::NewOfKind(ZVDB_GEO_BARC, (uint32_t)n, stride);
        m_arParts.SetSize(n);
        if (!m_pPartBlock || m_arParts.GetSize() != n) {
            Release();
            return *this;
        }
        for (int i = 0; i < n; ++i) {
            m_pPartBlock[i] = *o.m_arParts[i];
            m_arParts[i] = &m_pPartBlock[i];
        }
    }
    return *this;
}

CZVDBGeoBArcLable::~CZVDBGeoBArcLable() { Release(); }

CZVDBGeoObj* CZVDBGeoBArcLable::CopyInto(void* place) const { return ::new (place) CZVDBGeoBArcLable(*this); }

int CZVDBGeoBArcLable::Init()
{
    Release();
    return 1;
}

void CZVDBGeoBArcLable::Release()
{
    // Parts read in place hold nothing of their own: their room goes without their destructors.
    if (m_ucParts == PARTS_READ_IN_ARENA) {
        CZVDBArena::ForgetLentList(m_arParts);
    } else {
        m_arParts.RemoveAll();
        if (m_ucParts == PARTS_READ)
            CZVDBGeoObjBlock::FreeRoom(m_pPartBlock);
        else
            CZVDBGeoObjBlock::Delete(m_pPartBlock, sizeof(CZVDBGeoBArc));
    }
    m_pPartBlock = nullptr;
    m_ucParts = PARTS_COPIED;
    memset(m_szName, 0, sizeof m_szName);
    m_usAttr = 0;
    m_cPartCount = 0;
    m_ulPartTabLen = 0;
    m_pPartTab = nullptr;
    m_ucLevelMask = 255;
}

uint32_t CZVDBGeoBArcLable::Read(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    const unsigned char* p = (const unsigned char*)bytes;
    int n = HeadParts(p, size);
    if (n < 0)
        return 0;
    SetHead(p, size, n);
    return size;
}

uint32_t CZVDBGeoBArcLable::Attach(const char* record, uint32_t recordLength, CZVDBArena* arena)
{
    if (!record || recordLength == 0 || m_arParts.GetSize() > 0 || m_cPartCount <= 0 || !m_pPartTab)
        return 0;
    int n = m_cPartCount;
    size_t points = 0;
    for (int i = 0; i < n; ++i)
        points += ZVGetLE16(m_pPartTab + 6 * i + 4) / 4;
    // The parts, in an arena their list, and all their points in one piece of memory.
    const size_t listBytes = arena ? (size_t)n * sizeof(CZVDBGeoBArc*) : 0;
    void* tail = nullptr;
    CZVDBGeoBArc* parts =
        CZVDBGeoObjBlock::Room<CZVDBGeoBArc>((uint32_t)n, listBytes + CZVDBPointPool::Bytes(points), &tail, arena);
    if (!parts) {
        Release();
        return 0;
    }
    m_pPartBlock = parts;
    if (arena) {
        m_ucParts = PARTS_READ_IN_ARENA;
        CZVDBArena::LendPlaces(m_arParts, (CZVDBGeoBArc**)tail, n);
    } else {
        m_ucParts = PARTS_READ;
        m_arParts.SetSize(n);
        if (m_arParts.GetSize() != n) {
            Release();
            return 0;
        }
    }
    CZVDBPointPool pool(points ? (char*)tail + listBytes : nullptr, points);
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
    m_arParts.m_nSize = n;
    m_pPartTab = nullptr;
    m_ulPartTabLen = 0;
    return recordLength;
}

int CZVDBGeoBArcLable::Rare(int tolerance, CZVDBBuffer* scratch)
{
    for (int i = m_arParts.GetSize() - 1; i >= 0; --i)
        m_arParts[i]->Rare(tolerance, scratch);
    return 1;
}
