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
// Memory: the tree a read makes lies in the entity's arena (one chunk reused from read to read), and
// its layers and sets in two tables the entity keeps from read to read (released, not ended and
// built again), so a read allocates nothing once the entity has read a tile of that size, and the
// old tree goes at once with no free and, but for images, no destructor per object. Copies, and
// what Add puts in, live on the heap as before. No locks: an entity belongs to its cache or to the
// answer set being built on the loader thread.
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
    // Layers or sets kept from read to read: the first m_nUsed belong to the last read (Release ends
    // what they hold), the rest are released. The room grows to what a read needs and goes back
    // when far above it.
    template <class T>
    struct Table {
        T* m_pItems = nullptr;
        uint32_t m_nRoom = 0;
        uint32_t m_nUsed = 0;

        Table() = default;
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        ~Table() { VDelete(m_pItems); }
        // n released items for a read (the last read's must have been released); null when memory
        // runs out.
        T* Use(uint32_t n)
        {
            if (n > m_nRoom || (m_nRoom > 256 && m_nRoom / 4 > n)) {
                VDelete(m_pItems);
                m_nRoom = 0;
                uint32_t room = n + n / 2 > 8 ? n + n / 2 : 8;
                m_pItems = VNewArray<T>(room);
                if (!m_pItems)
                    return nullptr;
                m_nRoom = room;
            }
            m_nUsed = n;
            return m_pItems;
        }
        void ReleaseUsed()
        {
            for (uint32_t i = 0; i < m_nUsed; ++i)
                m_pItems[i].Release();
            m_nUsed = 0;
        }
    };

    CZVDBArena m_arena;  // before what it holds: they are destroyed first
    Table<CZVDBGeoLayer> m_layers;
    Table<CZVDBGeoObjSet> m_sets;
    CZVDBChildren<CZVDBGeoLayer> m_children;
};

#endif
