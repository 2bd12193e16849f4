// CZVDBEntiy: one decoded tile: its key, two state words and its geo layers. Read turns one tile
// record (inflated) into the tree of layers, object sets and geo objects; the caches keep entities
// as read, and the data engine hands layers deep copies or references of them, thinned per query.
//
// What Read keeps safe: every head, set table entry and set body is checked against the record
// before it is touched (fields are read byte by byte, at any alignment); the whole set table must fit
// the record before a single set is allocated, so a short record cannot make the reader allocate
// sets for counts it does not hold; a set body that ends before it starts fails. Any failure
// releases the entity (the key stays) and returns 0.
//
// Memory: everything a read makes (its layers and sets, sized from the record's heads, and the tree
// of objects, points and lists under them) lies in the entity's arena, one chunk reused from read to
// read: a read allocates nothing once the entity has read a tile of that size, and an entity made
// for its record (NewFor, as the loaders make them) costs one allocation for itself and the whole
// tree, which lies in the room behind it. The old tree goes at once with no free and, but for what
// holds memory of its own (images, what was added after the read), no destructor per layer, set or
// object. Copies, and what Add puts in, live on the heap as before. No locks: an entity belongs to
// its cache or to the answer set being built on the loader thread.
#ifndef MAPDATA_CZVDBENTIY_H
#define MAPDATA_CZVDBENTIY_H

#include "CZVDBChildren.h"
#include "CZVDBGeoLayer.h"
#include "CZVDBID.h"

class CZVDBBuffer;

typedef CVArray<CZVDBGeoLayer*, CZVDBGeoLayer*&> CZVDBGeoLayerList;

class CZVDBEntiy : public CZVDBBase {
public:
    CZVDBEntiy();
    CZVDBEntiy(const CZVDBEntiy& other);
    CZVDBEntiy& operator=(const CZVDBEntiy& other);
    ~CZVDBEntiy() override;

    int Init();
    // Empties the layers and clears state word A; the key stays.
    void Release();

    // Decodes a whole record; length on success, 0 on failure.
    uint32_t Read(const char* record, uint32_t length);
    // A fresh entity (as VNew makes it, and freed with VDelete like any) that carries, in its own
    // block, the room a read of record is expected to place: one allocation for the entity and
    // the whole tree of that read. Null when memory runs out.
    static CZVDBEntiy* NewFor(const char* record, uint32_t length);

    int SetID(const CZVDBID& id);
    CZVDBID& GetID() { return m_id; }
    const CZVDBID& GetID() const { return m_id; }
    CZVDBGeoLayerList& GetData() { return m_children.m_arList; }
    const CZVDBGeoLayerList& GetData() const { return m_children.m_arList; }
    int GetSize() const { return m_children.m_arList.GetSize(); }

    // A deep copy of layer, appended / put first; 1 (0 when memory runs out).
    int Add(const CZVDBGeoLayer& layer);
    int AddHead(const CZVDBGeoLayer& layer);

    // Label kinds (3, 5, 6, 10): the first layer of that kind; its set array and the number of sets.
    int GetLabel(EZVDBGeoLayerType kind, CZVDBGeoObjSet**& sets);
    // The same layer itself; 1 when found.
    int GetLabel(EZVDBGeoLayerType kind, CZVDBGeoLayer*& layer);
    // Appends every layer of the label kinds / of kind 4 / of the background kinds (4, 7, 8, 9);
    // the array's new count.
    int GetLabel(CZVDBGeoLayerList& out);
    int GetRoads(CZVDBGeoLayerList& out);
    int GetBacks(CZVDBGeoLayerList& out);

    // Thins every layer for the key's request level; 0 without a buffer, else 1.
    int Rare(CZVDBBuffer* scratch);
    // The level bit and the squared tolerance that Rare derives from a key.
    static uint8_t LevelBit(const CZVDBID& key);
    static int Tolerance(const CZVDBID& key);

    uint32_t m_ulStateA;  // stored as known to be empty
    uint32_t m_ulStateB;  // present in the store, not decoded
    CZVDBID m_id;

private:
    // Ends the n items of a read's table in the arena (only those that hold memory of their own
    // need their destructor) and forgets the table.
    template <class T>
    static void EndTable(T*& items, uint32_t& n)
    {
        // Walked from locals: a destructor could, for all the compiler knows, change the table.
        for (T *it = items, *const end = items + n; it != end; ++it)
            if (it->HoldsMemory())
                it->T::~T();
        items = nullptr;
        n = 0;
    }

    CZVDBArena m_arena;  // before what it holds: they are destroyed first
    // The layers and sets of the last read, in the arena; the layers' and sets' lists point into
    // them.
    CZVDBGeoLayer* m_pLayers = nullptr;
    uint32_t m_nLayers = 0;
    CZVDBGeoObjSet* m_pSets = nullptr;
    uint32_t m_nSets = 0;
    CZVDBChildren<CZVDBGeoLayer> m_children;
    size_t m_nRoom = 0;  // bytes of room behind the entity in its block (NewFor), 0 for none
};

#endif
