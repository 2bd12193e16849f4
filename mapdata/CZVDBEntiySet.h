// CZVDBEntiySet: the answer of a data engine query: the view level, the bound of its entities and the
// entities themselves (referenced from the caches, or owned copies). A set made by the data engine is
// owned by it and valid until its next query of the same kind; the layers copy what they keep.
// No locks: built and read on the loader thread.
#ifndef MAPDATA_CZVDBENTIYSET_H
#define MAPDATA_CZVDBENTIYSET_H

#include "CZVDBChildren.h"
#include "CZVDBEntiy.h"

typedef CVArray<CZVDBEntiy*, CZVDBEntiy*&> CZVDBEntiyList;

class CZVDBEntiySet : public CZVDBBase {
public:
    CZVDBEntiySet();
    CZVDBEntiySet(const CZVDBEntiySet& other);
    CZVDBEntiySet& operator=(const CZVDBEntiySet& other);
    ~CZVDBEntiySet() override;

    int Init();
    // Empties the entities; level and bound go back to 0.
    void Release();

    void SetLevel(unsigned short level) { m_usLevel = level; }
    unsigned short GetLevel() const { return m_usLevel; }
    const CVRect& GetBound() const { return m_rcBound; }
    CZVDBEntiyList& GetData() { return m_children.m_arList; }
    const CZVDBEntiyList& GetData() const { return m_children.m_arList; }
    int IsValid() const { return !m_rcBound.IsRectEmpty(); }

    // 0 for an empty rectangle; the first one becomes the bound, later ones widen it; 1.
    int MixBound(const CVRect& rect);
    // Appends a reference after widening the bound by the entity key's bound.
    int Attach(CZVDBEntiy* entity);
    // The same, taking ownership of an entity in a counted block of one (VNew).
    int Add(CZVDBEntiy* entity);
    // Like Add at index 0 .. count.
    int InsertAt(int index, CZVDBEntiy* entity);

    unsigned short m_usLevel;
    CVRect m_rcBound;
    // Tiles of a label answer's view that nothing is stored for yet (still on their way, or never
    // answered): their labels are missing from the set, and the roads that cross them are cut.
    int m_nMissing;

private:
    CZVDBChildren<CZVDBEntiy> m_children;
};

#endif
