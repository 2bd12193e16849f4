// CZVDBArena: the memory a tile entity's read is placed in. Everything one read makes (the layers
// and sets, the geo objects, their points, road-name parts and the child lists) is cut from one
// chunk in order, and the whole tree goes at once when the entity is read again, copied over or
// destroyed. A tile of a few hundred objects then costs one chunk for a fresh entity (none when the
// entity brings room of its own, below) and no allocation at all once the entity has read a tile of
// its size, where one allocation and one free per layer, set, list and part block used to cost more
// than the decoding itself.
//
// The arena keeps no destructors: the containers that place objects here destroy them in place
// (only the kinds that hold heap memory of their own, images' pixels, need it) and then forget the
// memory. Reset keeps one chunk as big as everything the last use needed (so the next read of a
// similar tile fits it), unless that is far above what the caller expects next, so an entity that
// once read a huge record does not hold its memory for ever. Lists lent from the arena are
// CVArrays whose block lies here: they may be changed in place (entries set, emptied, sorted, cut
// shorter) but never grown or emptied through CVArray itself; their owners move them to the heap
// before they grow (KeepListOnHeap) and forget them before the arena resets (ForgetLentList).
//
// Room of its owner's: an entity made for its record carries room for its read behind itself, in
// its own block (one allocation for the entity and its tree). The owner hands that room over before
// each use (UseRoom, then Reset); the arena cuts from it before any chunk of its own and never frees
// it.
//
// No locks: an arena belongs to its entity. The arena holds no pointer into itself, and its owner
// hands its room over again before each use, so an entity moved bytewise keeps it working.
#ifndef MAPDATA_CZVDBARENA_H
#define MAPDATA_CZVDBARENA_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "CVArray.h"
#include "CVMem.h"

class CZVDBArena {
public:
    enum { ALIGN = 16, MIN_CHUNK = 4096 };

    CZVDBArena()
        : m_pChunks(nullptr), m_pCur(nullptr), m_pEnd(nullptr), m_nTotal(0), m_nNext(0), m_pRoom(nullptr),
          m_nRoom(0)
    {
    }
    ~CZVDBArena() { Free(); }
    CZVDBArena(const CZVDBArena&) = delete;
    CZVDBArena& operator=(const CZVDBArena&) = delete;

    // bytes of uncleared memory, 16-byte aligned; null when memory runs out.
    void* Allocate(size_t bytes)
    {
        size_t rounded = (bytes + (ALIGN - 1)) & ~(size_t)(ALIGN - 1);
        if (rounded < bytes)
            return nullptr;
        if (rounded <= (size_t)(m_pEnd - m_pCur)) {
            void* p = m_pCur;
            m_pCur += rounded;
            return p;
        }
        return Grow(rounded);
    }

    // Forgets everything placed here (whatever needed destroying has been destroyed). expect is
    // the size the next use is likely to need. The owner's room is used while that fits it (the
    // arena's chunks then go), else the arena's chunks as before.
    void Reset(size_t expect = 0);
    // The owner's room (ALIGN-aligned, kept by the owner for as long as it uses the arena; null for
    // none) for the uses from the next Reset on.
    void UseRoom(void* room, size_t bytes)
    {
        m_pRoom = (char*)room;
        m_nRoom = room ? bytes : 0;
    }
    // Frees every chunk (the owner's room stays the owner's).
    void Free();
    // Bytes held in chunks (the owner's room not counted).
    size_t GetCapacity() const { return m_nTotal; }

    // Gives list (empty, without a block) room for n entries in the arena but leaves it empty: its
    // owner fills the places and then sets the size in place. 1, 0 when memory runs out.
    template <class T>
    int LendRoom(CVArray<T*, T*&>& list, int n)
    {
        if (n <= 0 || list.m_pData)
            return 0;
        T** p = (T**)Allocate((size_t)n * sizeof(T*));
        if (!p)
            return 0;
        list.m_pData = p;
        list.m_nSize = 0;
        list.m_nMaxSize = n;
        return 1;
    }
    // Gives list (empty, without a block) n places that lie in an arena, still empty, as LendRoom.
    template <class T>
    static void LendPlaces(CVArray<T*, T*&>& list, T** places, int n)
    {
        list.m_pData = places;
        list.m_nSize = 0;
        list.m_nMaxSize = n;
    }
    // Lets go of a lent list's block without freeing it; the list is empty afterwards.
    template <class T>
    static void ForgetLentList(CVArray<T*, T*&>& list)
    {
        list.m_pData = nullptr;
        list.m_nSize = list.m_nMaxSize = 0;
    }
    // Moves a lent list's entries into a heap block of its own, so that it may grow; 1, 0 when
    // memory runs out (the list is then still lent).
    template <class T>
    static int KeepListOnHeap(CVArray<T*, T*&>& list)
    {
        int n = list.m_nSize;
        T** p = (T**)CVMem::Allocate((size_t)(n > 0 ? n : 1) * sizeof(T*));
        if (!p)
            return 0;
        if (n > 0)
            memcpy((void*)p, (const void*)list.m_pData, (size_t)n * sizeof(T*));
        list.m_pData = p;
        list.m_nMaxSize = n > 0 ? n : 1;
        return 1;
    }

private:
    struct Chunk {
        Chunk* pNext;
        size_t nSize;  // bytes behind the header
    };
    enum { HEADER = (sizeof(Chunk) + ALIGN - 1) & ~(ALIGN - 1) };

    void* Grow(size_t rounded);

    Chunk* m_pChunks;  // newest first
    char* m_pCur;
    char* m_pEnd;
    size_t m_nTotal;  // bytes behind the headers of every chunk
    size_t m_nNext;   // the size the next chunk takes at least
    char* m_pRoom;    // the owner's room, not freed here
    size_t m_nRoom;
};

#endif
