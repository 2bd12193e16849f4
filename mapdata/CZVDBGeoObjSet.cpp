#include "CZVDBGeoObjSet.h"

#include "CVMem.h"
#include "CZVDBGeoMPointLable.h"
#include "CZVMTQSorter.h"
#include "ZVDBBytes.h"

CZVDBGeoObjSet::CZVDBGeoObjSet() : m_cType(-1), m_ulStyle(0), m_pBlock(nullptr), m_nStride(0) {}

CZVDBGeoObjSet::CZVDBGeoObjSet(const CZVDBGeoObjSet& o) : CZVDBGeoObjSet() { *this = o; }

CZVDBGeoObjSet& CZVDBGeoObjSet::operator=(const CZVDBGeoObjSet& o)
{
    if (this == &o)
        return *this;
    Release();
    m_cType = o.m_cType;
    m_ulStyle = o.m_ulStyle;
    int n = o.m_arObj.GetSize();
    m_pBlock = CZVDBGeoObjBlock::NewCopies(o.m_arObj.GetData(), n, m_nStride);
    if (m_pBlock) {
        uint32_t count = CZVDBGeoObjBlock::Count(m_pBlock);
        m_arObj.SetSize((int)count);
        if (m_arObj.GetSize() != (int)count) {
            Release();
            return *this;
        }
        for (uint32_t i = 0; i < count; ++i)
            m_arObj[(int)i] = CZVDBGeoObjBlock::At(m_pBlock, m_nStride, i);
    }
    return *this;
}

CZVDBGeoObjSet::~CZVDBGeoObjSet() { Release(); }

int CZVDBGeoObjSet::Init(EZVDBGeoObjType kind)
{
    Release();
    m_cType = (int8_t)kind;
    return 1;
}

void CZVDBGeoObjSet::Release()
{
    m_arObj.RemoveAll();
    CZVDBGeoObjBlock::Delete(m_pBlock, m_nStride);
    m_pBlock = nullptr;
    m_nStride = 0;
    m_pool.Release();  // its memory went with the block
    for (int i = 0; i < m_arAdded.GetSize(); ++i)
        CZVDBGeoObjBlock::Delete(m_arAdded[i], 0);
    m_arAdded.RemoveAll();
}

uint32_t CZVDBGeoObjSet::Read(const char* body, uint32_t size)
{
    if (m_cType == -1 || !body || size == 0)
        return 0;
    Release();
    if (size < 2)
        return 0;
    const unsigned char* p = (const unsigned char*)body;
    uint32_t n = ZVGetLE16(p);
    if (n == 0)
        return 2;
    uint64_t at = 2 + 2 * (uint64_t)n;
    if (at > size)
        return 0;
    // Every point of the body fits one pool behind the objects: at most one per 4 bytes after the
    // size table.
    const bool points = m_cType == ZVDB_GEO_BARC || m_cType == ZVDB_GEO_BREGION2D || m_cType == ZVDB_GEO_BREGION3D;
    const size_t poolPoints = points ? (size - (size_t)at) / 4 : 0;
    size_t stride = 0;
    void* tail = nullptr;
    m_pBlock = CZVDBGeoObjBlock::NewOfKind(m_cType, n, stride, poolPoints * sizeof(_VPointS3), &tail);
    if (!m_pBlock)
        return 0;
    m_nStride = stride;
    m_pool.Borrow(tail, poolPoints);
    m_arObj.SetSize((int)n);
    if (m_arObj.GetSize() != (int)n) {
        Release();
        return 0;
    }
    int listed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t objSize = ZVGetLE16(p + 2 + 2 * i);
        CZVDBGeoObj* obj = CZVDBGeoObjBlock::At(m_pBlock, m_nStride, i);
        // An object of size 0 has not even its level mask: the set is malformed.
        if (objSize == 0 || at + objSize > size || obj->ReadPooled(body + at, objSize, &m_pool) != objSize) {
            Release();
            return 0;
        }
        at += objSize;
        if (m_cType == ZVDB_GEO_MPOINTLABLE) {
            CZVDBGeoMPointLable* label = static_cast<CZVDBGeoMPointLable*>(obj);
            label->m_ulStyle = m_ulStyle;
            if (label->m_ucClass == 255)
                continue;  // not for this screen: stays in the block only
        }
        m_arObj[listed++] = obj;
    }
    m_arObj.SetSize(listed);
    return (uint32_t)at;
}

int CZVDBGeoObjSet::Add(const CZVDBGeoObj* obj)
{
    if (!obj || obj->GetType() < ZVDB_GEO_MPOINTLABLE || obj->GetType() > ZVDB_GEO_MEVENTLABLE)
        return 0;
    void* place = VAllocCounted(1, obj->GetObjSize());
    if (!place)
        return 0;
    CZVDBGeoObj* copy = obj->CopyInto(place);
    int added = m_arAdded.GetSize();
    m_arAdded.Add(copy);
    if (m_arAdded.GetSize() != added + 1) {
        CZVDBGeoObjBlock::Delete(copy, 0);
        return 0;
    }
    m_arObj.Add(copy);
    return 1;
}

int CZVDBGeoObjSet::Attach(CZVDBGeoObj* obj)
{
    if (!obj)
        return 0;
    m_arObj.Add(obj);
    return 1;
}

int CZVDBGeoObjSet::Rare(uint8_t levelBit, int tolerance, CZVDBBuffer* scratch)
{
    for (int i = m_arObj.GetSize() - 1; i >= 0; --i) {
        CZVDBGeoObj* obj = m_arObj[i];
        if (!obj)
            continue;
        if ((obj->m_ucLevelMask & levelBit) == 0)
            m_arObj[i] = nullptr;
        else
            obj->Rare(tolerance, scratch);
    }
    return 1;
}

int CZVDBGeoObjSet::SRank()
{
    if (m_cType == ZVDB_GEO_MPOINTLABLE && m_arObj.GetSize() > 1)
        CZVBTQSorter::QSort(m_arObj.GetData(), (size_t)m_arObj.GetSize(), sizeof(CZVDBGeoObj*),
                            CZVBTCallBack_Compare_POIRank);
    return 1;
}
