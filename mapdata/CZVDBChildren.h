// CZVDBChildren<T>: how the data engine's containers (entity sets, entities, geo layers) keep their
// children: the child list that readers see, the read block (children made by a read or a copy,
// allocated together as one counted block) and the added blocks (one counted block per child added
// by copy or handed over). Attached children are only in the list; they belong to someone else.
//
// Release empties the list and frees what the container owns; a copy is deep: every child of the
// source list is copied, in order, into a fresh read block. A read may instead lend the container
// its read block (children its entity placed in its arena and ends itself) and place the list in
// the same arena: Release then only forgets them, and the list moves to the heap before anything is
// added to it. No locks: a container belongs to one thread at a time (the
// loader thread, or the cache under its owner's lock).
#ifndef MAPDATA_CZVDBCHILDREN_H
#define MAPDATA_CZVDBCHILDREN_H

#include "CVArray.h"
#include "CVMem.h"
#include "CZVDBArena.h"

template <class T>
class CZVDBChildren {
public:
    typedef CVArray<T*, T*&> List;

    CZVDBChildren() : m_pReadBlock(nullptr), m_bBlockLent(0), m_bListLent(0) {}
    ~CZVDBChildren() { Release(); }
    CZVDBChildren(const CZVDBChildren&) = delete;
    CZVDBChildren& operator=(const CZVDBChildren&) = delete;

    void Release()
    {
        if (m_bListLent)
            CZVDBArena::ForgetLentList(m_arList);
        m_bListLent = 0;
        if (m_arList.m_pData)
            m_arList.RemoveAll();
        if (!m_bBlockLent)
            VDelete(m_pReadBlock);
        m_bBlockLent = 0;
        m_pReadBlock = nullptr;
        if (m_arAdded.m_pData) {
            for (int i = 0; i < m_arAdded.GetSize(); ++i)
                VDelete(m_arAdded[i]);
            m_arAdded.RemoveAll();
        }
    }

    // Whether Release would free anything (a lent block and list are only forgotten).
    bool HoldsMemory() const
    {
        return m_arAdded.m_pData || (m_arList.m_pData && !m_bListLent) || (m_pReadBlock && !m_bBlockLent);
    }

    // A fresh read block of n default children (the old one must have been released); null for n 0
    // or no memory. The children are not yet in the list.
    T* NewReadBlock(uint32_t n)
    {
        m_pReadBlock = VNewArray<T>(n);
        return m_pReadBlock;
    }
    // Takes children that someone else keeps (and ends) as the read block (the old one must have
    // been released). They are not yet in the list.
    void LendReadBlock(T* block)
    {
        m_pReadBlock = block;
        m_bBlockLent = block != nullptr;
    }

    // The (empty) list made the n places (in an arena, not cleared), for a read that sets every one
    // before anyone reads the list.
    void LendList(T** places, int n)
    {
        CZVDBArena::LendPlaces(m_arList, places, n);
        m_arList.m_nSize = n;
        m_bListLent = 1;
    }
    // The (empty) list made n entries, 1, 0 when memory runs out: null entries on the heap; in arena
    // (given) entries not cleared, for a read that sets every one before anyone reads the list.
    int SizeList(int n, CZVDBArena* arena = nullptr)
    {
        if (arena) {
            m_bListLent = (uint8_t)arena->LendRoom(m_arList, n);
            if (m_bListLent)
                m_arList.m_nSize = n;
            return m_bListLent;
        }
        m_arList.SetSize(n);
        return m_arList.GetSize() == n;
    }

    // Takes a child in a counted block of one and inserts it at index (-1 appends); 0 when index is
    // out of range or the list cannot grow (the child is then freed).
    int Own(T* child, int index = -1)
    {
        if (!child)
            return 0;
        int n = m_arList.GetSize();
        if (index < -1 || index > n || !ListOnHeap()) {
            VDelete(child);
            return 0;
        }
        int added = m_arAdded.GetSize();
        m_arAdded.Add(child);
        if (m_arAdded.GetSize() != added + 1) {
            VDelete(child);
            return 0;
        }
        if (index == -1)
            m_arList.Add(child);
        else
            m_arList.InsertAt(index, child);
        if (m_arList.GetSize() != n + 1) {
            m_arAdded.RemoveAt(added);
            VDelete(child);
            return 0;
        }
        return 1;
    }

    // A deep copy of child, owned, at index (-1 appends).
    int AddCopy(const T& child, int index = -1)
    {
        T* copy = VNew<T>(child);
        return copy ? Own(copy, index) : 0;
    }

    void Attach(T* child)
    {
        if (child && ListOnHeap())
            m_arList.Add(child);
    }

    // Releases, then copies every child of other's list into a fresh read block.
    int CopyFrom(const CZVDBChildren& other)
    {
        Release();
        int n = 0;
        for (int i = 0; i < other.m_arList.GetSize(); ++i)
            n += other.m_arList[i] != nullptr;
        if (n == 0)
            return 1;
        if (!NewReadBlock((uint32_t)n))
            return 0;
        m_arList.SetSize(n);
        if (m_arList.GetSize() != n) {
            Release();
            return 0;
        }
        int k = 0;
        for (int i = 0; i < other.m_arList.GetSize(); ++i) {
            if (!other.m_arList[i])
                continue;
            m_pReadBlock[k] = *other.m_arList[i];
            m_arList[k] = &m_pReadBlock[k];
            ++k;
        }
        return 1;
    }

    List m_arList;
    T* m_pReadBlock;
    List m_arAdded;

private:
    // A lent list moves to the heap before it grows; 0 when memory runs out.
    int ListOnHeap()
    {
        if (m_bListLent && CZVDBArena::KeepListOnHeap(m_arList))
            m_bListLent = 0;
        return !m_bListLent;
    }

    uint8_t m_bBlockLent;  // the read block belongs to someone else
    uint8_t m_bListLent;   // the list's block lies in an arena
};

#endif
