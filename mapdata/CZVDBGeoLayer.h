// CZVDBGeoLayer: one layer of a tile: its kind (the kind of its objects: 3 point labels, 4 lines,
// 5 road-name labels, 6 merged labels, 7 surfaces, 8 buildings, 9 images, 10 traffic event labels)
// and its object sets, kept as every container of the data engine keeps its children.
//
// A layer head whose set count has its top bit set counts as no sets (the count stays 0), so a
// negative count never reaches an allocation or the record's set table. No locks: a layer belongs
// to its entity.
#ifndef MAPDATA_CZVDBGEOLAYER_H
#define MAPDATA_CZVDBGEOLAYER_H

#include <new>

#include "CZVDBChildren.h"
#include "CZVDBGeoObjSet.h"
#include "ZVDBBytes.h"

typedef CVArray<CZVDBGeoObjSet*, CZVDBGeoObjSet*&> CZVDBGeoObjSetList;

class CZVDBGeoLayer : public CZVDBBase {
public:
    CZVDBGeoLayer() : m_cType(-1), m_nCount(0) {}
    CZVDBGeoLayer(const CZVDBGeoLayer& other);
    CZVDBGeoLayer& operator=(const CZVDBGeoLayer& other);
    ~CZVDBGeoLayer() override;

    int Init();
    // Empties the layer; kind -1, count 0. Inline, as the entity's read starts with it for every
    // layer of its table.
    void Release()
    {
        m_children.Release();
        m_cType = -1;
        m_nCount = 0;
    }

    // Whether Release would free anything: false for a layer as an entity's read leaves it.
    bool HoldsMemory() const { return m_children.HoldsMemory(); }

    // One layer head: set count (u16, signed), kind (3, 4, 5, 7, 8 or 9). 3, or 0.
    uint32_t Read(const char* head, uint32_t size);
    // The same for an entity's read into a released layer of its table: the sets are built, of the
    // layer's kind, in the room for (head's count) sets at sets in the entity's table (the entity
    // ends them), and their list is as many places (in the entity's arena).
    uint32_t Read(const char* head, uint32_t size, CZVDBGeoObjSet* sets, CZVDBGeoObjSet** places)
    {
        return ReadHead(head, size, sets, places);
    }
    // The set count of a head as the reader takes it (a count with its top bit set is 0).
    static int HeadSetCount(const unsigned char* head)
    {
        int count = (int16_t)ZVGetLE16(head);
        return count > 0 ? count : 0;
    }

    // Hands out the set array when not empty; the number of sets.
    int GetData(CZVDBGeoObjSet**& sets);
    CZVDBGeoObjSetList& GetData() { return m_children.m_arList; }
    const CZVDBGeoObjSetList& GetData() const { return m_children.m_arList; }
    int GetSize() const { return m_children.m_arList.GetSize(); }
    uint32_t GetLength() const { return 3; }
    int GetType() const { return m_cType; }
    void SetType(EZVDBGeoLayerType kind) { m_cType = (int8_t)kind; }
    int GetCount() const { return m_nCount; }

    // A deep copy of obj into the first set of that kind and style (made, owned, when missing).
    int Add(EZVDBGeoObjType kind, uint32_t style, const CZVDBGeoObj* obj);
    // The same with a reference.
    int Attach(EZVDBGeoObjType kind, uint32_t style, CZVDBGeoObj* obj);
    // Appends a deep copy of a whole set; the count grows by one.
    int Add(const CZVDBGeoObjSet& set);
    // Kind 3 only: references every object of set in the layer's first set (made when missing).
    int AML(CZVDBGeoObjSet& set);
    int Rare(uint8_t levelBit, int tolerance, CZVDBBuffer* scratch);
    int SRank();

    int8_t m_cType;
    int32_t m_nCount;

private:
    // Inline: the entity's read calls it for every layer.
    uint32_t ReadHead(const char* head, uint32_t size, CZVDBGeoObjSet* table, CZVDBGeoObjSet** places)
    {
        if (!places)
            Release();  // an entity's table holds released layers
        if (!head || size < 3)
            return 0;
        const unsigned char* p = (const unsigned char*)head;
        const int kind = (int8_t)p[2];
        // Kinds 3, 4, 5, 7, 8 and 9.
        if (kind < 0 || kind > 9 || ((0x3B8u >> kind) & 1) == 0)
            return 0;
        const int count = HeadSetCount(p);
        m_cType = (int8_t)kind;
        if (count > 0) {
            if (places) {
                m_children.LendReadBlock(table);
                m_children.LendList(places, count);
                for (int i = 0; i < count; ++i)
                    places[i] = ::new ((void*)(table + i)) CZVDBGeoObjSet((EZVDBGeoObjType)kind);
            } else {
                CZVDBGeoObjSet* sets = m_children.NewReadBlock((uint32_t)count);
                if (!sets || !m_children.SizeList(count)) {
                    Release();
                    return 0;
                }
                CZVDBGeoObjSet** list = m_children.m_arList.GetData();
                for (int i = 0; i < count; ++i) {
                    sets[i].m_cType = (int8_t)kind;  // released: nothing to release first
                    list[i] = &sets[i];
                }
            }
        }
        m_nCount = count;
        return 3;
    }
    CZVDBGeoObjSet* FindOrMakeSet(EZVDBGeoObjType kind, uint32_t style);

    CZVDBChildren<CZVDBGeoObjSet> m_children;
};

#endif
