/*
 * Gathers a layer's objects into sets and passes thinning and ranking down to them. Single objects
 * find their set by kind and style through FindOrMakeSet, whole sets are appended as copies, and
 * AML pools merged labels in the first set. The Add methods copy what they are given, while Attach
 * and AML share the objects by reference.
 */
#include "CZVDBGeoLayer.h"

#include "ZVDBBytes.h"

CZVDBGeoLayer::CZVDBGeoLayer(const CZVDBGeoLayer& o) : CZVDBGeoLayer() { *this = o; }

CZVDBGeoLayer& CZVDBGeoLayer::operator=(const CZVDBGeoLayer& o)
{
    if (this == &o)
        return *this;
    Release();
    m_cType = o.m_cType;
    m_nCount = o.m_nCount;
    m_children.CopyFrom(o.m_children);
    return *this;
}

CZVDBGeoLayer::~CZVDBGeoLayer() { Release(); }

int CZVDBGeoLayer::Init()
{
    Release();
    return 1;
}

uint32_t CZVDBGeoLayer::Read(const char* head, uint32_t size) { return ReadHead(head, size, nullptr, nullptr); }

int CZVDBGeoLayer::GetData(CZVDBGeoObjSet**& sets)
{
    int n = GetSize();
    // An empty layer leaves sets untouched, so a caller must test the returned number before using
    // it.
    if (n > 0)
        sets = m_children.m_arList.GetData();
    return n;
}

// A linear search in which the first match wins. A missing set is prepared on the stack and copied
// to the end of the list, so the pointer returned is the layer's own copy, not fresh. GetSize
// counts a set made here; m_nCount is not changed.
CZVDBGeoObjSet* CZVDBGeoLayer::FindOrMakeSet(EZVDBGeoObjType kind, uint32_t style)
{
    CZVDBGeoObjSetList& list = m_children.m_arList;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] && list[i]->m_cType == (int8_t)kind && list[i]->m_ulStyle == style)
            return list[i];
    CZVDBGeoObjSet fresh;
    fresh.Init(kind);
    fresh.SetStyle(style);
    if (!m_children.AddCopy(fresh))
        return nullptr;
    return list[list.GetSize() - 1];
}

int CZVDBGeoLayer::Add(EZVDBGeoObjType kind, uint32_t style, const CZVDBGeoObj* obj)
{
    if (!obj)
        return 0;
    CZVDBGeoObjSet* set = FindOrMakeSet(kind, style);
    return set ? set->Add(obj) : 0;
}

int CZVDBGeoLayer::Attach(EZVDBGeoObjType kind, uint32_t style, CZVDBGeoObj* obj)
{
    if (!obj)
        return 0;
    CZVDBGeoObjSet* set = FindOrMakeSet(kind, style);
    return set ? set->Attach(obj) : 0;
}

int CZVDBGeoLayer::Add(const CZVDBGeoObjSet& set)
{
    if (!m_children.AddCopy(set))
        return 0;
    ++m_nCount;
    return 1;
}

int CZVDBGeoLayer::AML(CZVDBGeoObjSet& set)
{
    if (m_cType != ZVDB_GEO_MPOINTLABLE)
        return 0;
    CZVDBGeoObjSetList& list = m_children.m_arList;
    if (list.GetSize() == 0) {
        CZVDBGeoObjSet fresh;
        fresh.Init(ZVDB_GEO_MPOINTLABLE);
        if (!m_children.AddCopy(fresh))
            return 0;
        ++m_nCount;
    }
    CZVDBGeoObjSet* first = list[0];
    CZVDBGeoObjList& objs = set.GetData();
    // Null entries are skipped. The objects are not copied, so both sets refer to the same ones
    // afterwards.
    for (int i = 0; i < objs.GetSize(); ++i)
        if (objs[i])
            first->Attach(objs[i]);
    return 1;
}

int CZVDBGeoLayer::Rare(uint8_t levelBit, int tolerance, CZVDBBuffer* scratch)
{
    CZVDBGeoObjSetList& list = m_children.m_arList;
    for (int i = list.GetSize() - 1; i >= 0; --i)
        if (list[i])
            list[i]->Rare(levelBit, tolerance, scratch);
    return 1;
}

int CZVDBGeoLayer::SRank()
{
    // Other kinds have nothing to rank, which counts as success.
    if (m_cType != ZVDB_GEO_MPOINTLABLE)
        return 1;
    CZVDBGeoObjSetList& list = m_children.m_arList;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i])
            list[i]->SRank();
    return 1;
}
