/*
 * Collects the entities that answer a query and keeps one rectangle around them, built from the
 * bounds in their keys. An entity whose key bound is empty is refused by Attach, Add and InsertAt
 * alike. Taking entities in only ever widens the rectangle; Release empties it again.
 */
#include "CZVDBEntiySet.h"

CZVDBEntiySet::CZVDBEntiySet() : m_usLevel(0), m_nMissing(0) {}

CZVDBEntiySet::CZVDBEntiySet(const CZVDBEntiySet& o) : CZVDBEntiySet() { *this = o; }

CZVDBEntiySet& CZVDBEntiySet::operator=(const CZVDBEntiySet& o)
{
    if (this == &o)
        return *this;
    Release();
    m_usLevel = o.m_usLevel;
    m_rcBound = o.m_rcBound;
    m_nMissing = o.m_nMissing;
    m_children.CopyFrom(o.m_children);
    return *this;
}

CZVDBEntiySet::~CZVDBEntiySet() { Release(); }

int CZVDBEntiySet::Init()
{
    Release();
    return 1;
}

void CZVDBEntiySet::Release()
{
    m_children.Release();
    m_usLevel = 0;
    m_nMissing = 0;
    m_rcBound.SetRectEmpty();
}

int CZVDBEntiySet::MixBound(const CVRect& r)
{
    if (r.IsRectEmpty())
        return 0;
    if (m_rcBound.IsRectEmpty()) {
        m_rcBound = r;
        return 1;
    }
    // Top is the larger y, bottom the smaller: left 0, top 10, right 10, bottom 0 mixed with 5,
    // 20, 15, 5 gives 0, 20, 15, 0.
    if (r.left < m_rcBound.left)
        m_rcBound.left = r.left;
    if (r.top > m_rcBound.top)
        m_rcBound.top = r.top;
    if (r.right > m_rcBound.right)
        m_rcBound.right = r.right;
    if (r.bottom < m_rcBound.bottom)
        m_rcBound.bottom = r.bottom;
    return 1;
}

int CZVDBEntiySet::Attach(CZVDBEntiy* entity)
{
    if (!entity || !MixBound(entity->GetID().m_rcBound))
        return 0;
    m_children.Attach(entity);
    return 1;
}

int CZVDBEntiySet::Add(CZVDBEntiy* entity) { return InsertAt(m_children.m_arList.GetSize(), entity); }

int CZVDBEntiySet::InsertAt(int index, CZVDBEntiy* entity)
{
    // Tested before the bound is touched, so a refused index does not widen it.
    if (!entity || entity->GetID().m_rcBound.IsRectEmpty() || index < 0 || index > m_children.m_arList.GetSize())
        return 0;
    MixBound(entity->GetID().m_rcBound);
    return m_children.Own(entity, index);
}
