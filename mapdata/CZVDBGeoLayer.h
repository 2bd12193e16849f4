// CZVDBGeoLayer: one layer of a tile: its kind (the kind of its objects: 3 point labels, 4 lines,
// 5 road-name labels, 6 merged labels, 7 surfaces, 8 buildings, 9 images, 10 traffic event labels)
// and its object sets, kept as every container of the data engine keeps its children.
//
// A layer head whose set count has its top bit set counts as no sets (the count stays 0), so a
// negative count never reaches an allocation or the record's set table. No locks: a layer belongs
// to its entity.
#ifndef MAPDATA_CZVDBGEOLAYER_H
#define MAPDATA_CZVDBGEOLAYER_H

#include "CZVDBChildren.h"
#include "CZVDBGeoObjSet.h"
#include "ZVDBBytes.h"

typedef CVArray<CZVDBGeoObjSet*, CZVDBGeoObjSet*&> CZVDBGeoObjSetList;

class CZVDBGeoLayer : public CZVDBBase {
public:
    CZVDBGeoLayer();
    CZVDBGeoLayer(const CZVDBGeoLayer& other);
    CZVDBGeoLayer& operator=(const CZVDBGeoLayer& other);
    ~CZVDBGeoLayer() override;

    int Init();
    // Empties the layer; kind -1, count 0.
    void Release();

    // One layer head: set count (u16, signed), kind (3, 4, 5, 7, 8 or 9). 3, or 0.
    uint32_t Read(const char* head, uint32_t size);
    // The same for an entity's read into a released layer of its table: the sets are the first
    // (head's count) of sets, released sets of the entity's table (the entity ends them), and their
    // list lies in arena.
    uint32_t Read(const char* head, uint32_t size, CZVDBGeoObjSet* sets, CZVDBArena& arena);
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
    uint32_t ReadHead(const char* head, uint32_t size, CZVDBGeoObjSet* table, CZVDBArena* arena);
    CZVDBGeoObjSet* FindOrMakeSet(EZVDBGeoObjType kind, uint32_t style);

    CZVDBChildren<CZVDBGeoObjSet> m_children;
};

#endif
