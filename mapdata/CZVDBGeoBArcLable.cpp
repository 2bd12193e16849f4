/*
 * Holds a road name and the lines it runs along, filled in two steps: Read takes the head and only
 * notes where the part table lies, and Attach later decodes the lines. The parts can be held in
 * three ways, and m_ucParts records which, so that Release gives them back the way they were
 * obtained. Copies always use the first way, a block of separately owned lines.
 */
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
    // Still points into the source's record, so a copy taken before Attach can be attached only
    // while that record is in memory.
    m_pPartTab = o.m_pPartTab;
    int n = o.m_arParts.GetSize();
    if (n > 0) {
        size_t stride = 0;
        m_pPartBlock = (CZVDBGeoBArc*)CZVDBGeoObjBlock::NewOfKind(ZVDB_GEO_BARC, (uint32_t)n, stride);
        m_arParts.SetSize(n);
        // Without the block or the full list the copy ends up wholly empty, name included, rather
        // than a name with missing parts.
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
        // The list's storage is arena memory too, so the array must drop it, not free it.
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
    // With size 40 and 3 parts the name gets 40 - 4 - 18 = 18 bytes and the table starts at byte
    // 22. The entries themselves are not checked here; a bad one fails in Attach.
    SetHead(p, size, n);
    return size;
}

int CZVDBGeoBArcLable::Rare(int tolerance, CZVDBBuffer* scratch)
{
    for (int i = m_arParts.GetSize() - 1; i >= 0; --i)
        m_arParts[i]->Rare(tolerance, scratch);
    return 1;
}
