// CZVDBGeoObjSet: the geo objects of one kind and style in a tile (one set body of the tile record),
// with the rank sort of point labels and the level thinning of the layer copies.
//
// Objects are kept as in every container of the data engine: the object list (entries may be null
// after thinning drops an object; every reader skips them), the block of objects made by Read (built
// in place, one kind) or by a copy (mixed leaves), and added blocks of single copies. Attached
// objects belong to someone else. Read checks every size against the body before touching the bytes
// and fails as a whole: a failed set is released and reads as 0. A set read for an entity has its
// objects, their points and its list in the entity's arena: Release then frees nothing, and ends the
// objects in place only when they hold memory of their own (images); the other kinds as read hold
// nothing, so their block goes without a destructor pass (a set read on its own also ends its
// road-name labels, whose parts are then on the heap). No locks: a set belongs to its layer.
#ifndef MAPDATA_CZVDBGEOOBJSET_H
#define MAPDATA_CZVDBGEOOBJSET_H

#include "CVArray.h"
#include "CZVDBGeoObj.h"

typedef CVArray<CZVDBGeoObj*, CZVDBGeoObj*&> CZVDBGeoObjList;

class CZVDBGeoObjSet : public CZVDBBase {
public:
    // Inline: an entity's read builds every set of its table (of its layer's kind).
    CZVDBGeoObjSet() : CZVDBGeoObjSet(ZVDB_GEO_NONE) {}
    explicit CZVDBGeoObjSet(EZVDBGeoObjType kind)
        : m_cType((int8_t)kind), m_ulStyle(0), m_pBlock(nullptr), m_nStride(0), m_nBuilt(0), m_cBlockKind(-1),
          m_ucBlock(BLOCK_COPIES), m_bEndObjects(0), m_bListLent(0)
    {
    }
    CZVDBGeoObjSet(const CZVDBGeoObjSet& other);
    CZVDBGeoObjSet& operator=(const CZVDBGeoObjSet& other);
    ~CZVDBGeoObjSet() override;

    // Releases and sets the kind; 1.
    int Init(EZVDBGeoObjType kind);
    // Empties the list and frees the owned objects; kind and style stay. Inline for the two cases
    // of every entity's read: a set that holds nothing, and one as an entity read it (block and
    // list in the arena, nothing to end, nothing added), which only forgets them.
    void Release()
    {
        if (m_ucBlock == BLOCK_READ_IN_ARENA && !m_bEndObjects && m_bListLent && !m_arAdded.m_pData) {
            CZVDBArena::ForgetLentList(m_arObj);
            m_bListLent = 0;
            m_pBlock = nullptr;
            m_nStride = 0;
            m_nBuilt = 0;
            m_ucBlock = BLOCK_COPIES;
        } else if (m_pBlock || m_arObj.m_pData || m_arAdded.m_pData) {
            ReleaseHeld();
        }
    }

    // Whether Release would free or end anything: false for a set as an entity's read leaves it (and
    // for one never read), which its entity may then drop with its arena without destroying it.
    bool HoldsMemory() const
    {
        return m_arAdded.m_pData || (m_arObj.m_pData && !m_bListLent) || m_bEndObjects ||
               (m_pBlock && m_ucBlock != BLOCK_READ_IN_ARENA);
    }

    void SetStyle(uint32_t style) { m_ulStyle = style; }
    uint32_t GetStyle() const { return m_ulStyle; }
    int GetType() const { return m_cType; }
    CZVDBGeoObjList& GetData() { return m_arObj; }
    const CZVDBGeoObjList& GetData() const { return m_arObj; }

    // Object count (u16), sizes (u16 each), the objects. The bytes consumed, 0 on failure. The
    // objects are placed in arena when given.
    uint32_t Read(const char* body, uint32_t size, CZVDBArena* arena = nullptr);
    // The count sets of an entity's table (released, each with its layer's kind, the sets of one
    // layer next to each other) read as Read reads one, from the record's set table at table (8
    // bytes a set: style, body offset): a body ends where the next entry's starts, the last at the
    // record's end. Each run of sets of one kind is read by one loop, and each road-name label
    // attaches its parts out of the record as soon as it is read (one that cannot is released and
    // stays in the set, empty). false when a body lies outside the record, ends before it starts or
    // does not read whole (that set is then released, the others are left to the entity).
    static bool ReadTable(CZVDBGeoObjSet* sets, uint32_t count, const unsigned char* table, const char* record,
                          uint32_t length, CZVDBArena* arena);
    // Appends a deep copy (kinds 3 to 10 only); 1, else 0.
    int Add(const CZVDBGeoObj* obj);
    // Appends a reference; 1, 0 for null.
    int Attach(CZVDBGeoObj* obj);
    // Drops (empties the entry of) every object whose level mask misses levelBit and thins the rest,
    // last first; 1.
    int Rare(uint8_t levelBit, int tolerance, CZVDBBuffer* scratch);
    // Kind 3: the list by rank, highest first; 1.
    int SRank();

    int8_t m_cType;      // EZVDBGeoObjType of the objects, -1 when new
    uint32_t m_ulStyle;  // style id

private:
    enum { BLOCK_COPIES, BLOCK_READ, BLOCK_READ_IN_ARENA };

    // A lent list moves to the heap before it grows; 0 when memory runs out.
    int ListOnHeap();
    // Release of a set that holds something.
    void ReleaseHeld();
    // Read of a set that holds nothing, for objects of kind T; road-name labels attach their parts
    // out of record when it is given.
    template <class T>
    uint32_t ReadBody(const char* body, uint32_t size, CZVDBArena* arena, const char* record, uint32_t recordLength);
    // ReadTable for the sets from to to (not included), all of kind T.
    template <class T>
    static bool ReadRun(CZVDBGeoObjSet* sets, uint32_t from, uint32_t to, uint32_t count, const unsigned char* table,
                        const char* record, uint32_t length, CZVDBArena* arena);
    // Builds the n objects of the body as kind T in a read block, from at on; false when one fails.
    template <class T>
    bool ReadObjects(const unsigned char* body, uint32_t size, uint32_t n, uint64_t& at, CZVDBArena* arena,
                     const char* record, uint32_t recordLength);

    CZVDBGeoObjList m_arObj;
    CZVDBGeoObj* m_pBlock;  // the read block or the copy block
    size_t m_nStride;       // bytes between the objects of the block
    uint32_t m_nBuilt;      // objects built in a read block
    int8_t m_cBlockKind;    // the kind of a read block's objects
    uint8_t m_ucBlock;      // BLOCK_*: how the block is held
    uint8_t m_bEndObjects;  // a read block's objects hold memory of their own: destroyed in place
    uint8_t m_bListLent;    // the object list's block lies in an arena
    CZVDBGeoObjList m_arAdded;
};

#endif
