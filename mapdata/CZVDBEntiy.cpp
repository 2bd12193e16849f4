#include "CZVDBEntiy.h"

#include "ZVDBBytes.h"

namespace {

// What a read of a record of length bytes is likely to place under its layers and sets: the decoded
// tree (objects of 40 to 100 bytes, 6 bytes a point where the record has 4) takes three to four times
// the record.
uint64_t TreeGuess(uint32_t length) { return (uint64_t)length * 4 + 1024; }

// Bytes of n table items as the arena cuts them.
uint64_t TableBytes(uint64_t n, size_t item)
{
    return (n * item + (CZVDBArena::ALIGN - 1)) & ~(uint64_t)(CZVDBArena::ALIGN - 1);
}

// The layer and set counts of a record (at least one byte), false when its heads or its whole set
// table do not lie in it.
bool Heads(const unsigned char* p, uint32_t length, uint32_t& layers, uint64_t& sets)
{
    layers = p[0];
    sets = 0;
    const uint64_t tableAt = 1 + 3 * (uint64_t)layers;
    if (tableAt > length)
        return false;
    uint64_t n = 0;  // in a register, not through the reference
    for (uint32_t i = 0; i < layers; ++i)
        n += (uint64_t)CZVDBGeoLayer::HeadSetCount(p + 1 + 3 * i);
    sets = n;
    return tableAt + 8 * n <= length;
}

// The bytes of a read's tables as one piece: the layers, the sets, and the entity's and the
// layers' lists (one place a layer and a set).
uint64_t TablesBytes(uint32_t layers, uint64_t sets)
{
    return TableBytes(layers, sizeof(CZVDBGeoLayer)) + TableBytes(sets, sizeof(CZVDBGeoObjSet)) +
           TableBytes(layers + sets, sizeof(void*));
}

// What a read of a record with these counts places in the arena as expected: the tables, and a
// guess at the tree under them.
uint64_t ReadBytes(uint32_t length, uint32_t layers, uint64_t sets)
{
    return TablesBytes(layers, sets) + TreeGuess(length);
}

// Where the room of an entity made by NewFor starts, from the entity (as the arena aligns).
constexpr size_t kRoomAt = (sizeof(CZVDBEntiy) + CZVDBArena::ALIGN - 1) & ~(size_t)(CZVDBArena::ALIGN - 1);

}  // namespace

CZVDBEntiy* CZVDBEntiy::NewFor(const char* record, uint32_t length)
{
    static_assert(V_COUNTED_HEADER % CZVDBArena::ALIGN == 0, "the room keeps the arena's alignment");
    uint32_t layers = 0;
    uint64_t sets = 0;
    uint64_t room = 0;
    if (record && length && Heads((const unsigned char*)record, length, layers, sets) && layers)
        room = ReadBytes(length, layers, sets);
    // No room beyond what the arena's own chunks could ever be: such a read takes chunks (and fails
    // as it would have).
    if (room > (uint64_t)SIZE_MAX / 4)
        room = 0;
    // The layout of VNew's counted block of one (count word, zero header, the entity zero-filled
    // before its constructor), with the room behind it left uncleared: a read writes all it uses.
    const size_t entityBytes = V_COUNTED_HEADER + kRoomAt;
    unsigned char* block = (unsigned char*)CVMem::Allocate(entityBytes + (size_t)room);
    if (!block)
        return nullptr;
    VMemZero(block, entityBytes);
    const uint32_t one = 1;
    memcpy(block, &one, sizeof(one));
    CZVDBEntiy* e = ::new ((void*)(block + V_COUNTED_HEADER)) CZVDBEntiy;
    e->m_nRoom = (size_t)room;
    return e;
}

CZVDBEntiy::CZVDBEntiy() : m_ulStateA(0), m_ulStateB(0) {}

CZVDBEntiy::CZVDBEntiy(const CZVDBEntiy& o) : CZVDBEntiy() { *this = o; }

CZVDBEntiy& CZVDBEntiy::operator=(const CZVDBEntiy& o)
{
    if (this == &o)
        return *this;
    Release();
    m_ulStateA = o.m_ulStateA;
    m_ulStateB = o.m_ulStateB;
    m_id = o.m_id;
    m_children.CopyFrom(o.m_children);
    return *this;
}

CZVDBEntiy::~CZVDBEntiy() { Release(); }

int CZVDBEntiy::Init()
{
    Release();
    return 1;
}

void CZVDBEntiy::Release()
{
    // The list first, then the layers whose lists point at the sets, then the sets.
    m_children.Release();
    EndTable(m_pLayers, m_nLayers);
    EndTable(m_pSets, m_nSets);
    m_ulStateA = 0;
}

int CZVDBEntiy::SetID(const CZVDBID& id)
{
    m_id = id;
    return 1;
}

uint32_t CZVDBEntiy::Read(const char* record, uint32_t length)
{
    if (!record || length == 0)
        return 0;
    // A fresh entity (as the loaders read one) has nothing to release.
    if (m_pLayers || m_pSets || m_children.m_arList.m_pData || m_children.HoldsMemory())
        Release();
    else
        m_ulStateA = 0;
    uint32_t layers = 0;
    uint64_t sets = 0;
    // Heads and the whole set table must lie in the record before anything is allocated.
    if (!Heads((const unsigned char*)record, length, layers, sets))
        return 0;
    if (layers == 0)
        return length;
    const unsigned char* p = (const unsigned char*)record;
    const uint64_t tableAt = 1 + 3 * (uint64_t)layers;

    // The tree of the previous read goes at once; this one, tables included, is placed in the same
    // memory (the room behind the entity when it has one). The tables and lists are one piece of it,
    // built item by item over uncleared memory: each constructor sets every field, a layer or set
    // read for an entity starts as constructed, and every place of a list is set before anyone
    // reads it.
    const uint64_t layerBytes = TableBytes(layers, sizeof(CZVDBGeoLayer));
    const uint64_t setBytes = TableBytes(sets, sizeof(CZVDBGeoObjSet));
    const uint64_t expect = ReadBytes(length, layers, sets);
    if (expect > SIZE_MAX / 2)
        return 0;
    m_arena.UseRoom(m_nRoom ? (char*)this + kRoomAt : nullptr, m_nRoom);
    m_arena.Reset((size_t)expect);
    char* tables = (char*)m_arena.Allocate((size_t)TablesBytes(layers, sets));
    if (!tables)
        return 0;
    CZVDBGeoLayer* block = (CZVDBGeoLayer*)tables;
    CZVDBGeoObjSet* setTable = sets ? (CZVDBGeoObjSet*)(tables + layerBytes) : nullptr;
    CZVDBGeoLayer** layerPlaces = (CZVDBGeoLayer**)(tables + layerBytes + setBytes);
    CZVDBGeoObjSet** setPlaces = (CZVDBGeoObjSet**)(layerPlaces + layers);
    // Each layer is built as its head is read, and builds its sets; the tables count what is built,
    // which is all a failed read has to end.
    m_pLayers = block;
    m_pSets = setTable;
    m_children.LendReadBlock(block);
    m_children.LendList(layerPlaces, (int)layers);
    for (uint32_t i = 0; i < layers; ++i) {
        CZVDBGeoLayer* layer = ::new ((void*)(block + i)) CZVDBGeoLayer;
        m_nLayers = i + 1;
        if (layer->Read(record + 1 + 3 * i, 3, setTable + m_nSets, setPlaces + m_nSets) != 3) {
            Release();
            return 0;
        }
        m_nSets += (uint32_t)layer->GetCount();
        layerPlaces[i] = layer;
    }

    // The table's sets are released and have their layer's kind; road-name labels attach their
    // parts out of the record as they are read.
    if (sets && !CZVDBGeoObjSet::ReadTable(setTable, (uint32_t)sets, p + tableAt, record, length, &m_arena)) {
        Release();
        return 0;
    }
    return length;
}

int CZVDBEntiy::Add(const CZVDBGeoLayer& layer) { return m_children.AddCopy(layer); }

int CZVDBEntiy::AddHead(const CZVDBGeoLayer& layer) { return m_children.AddCopy(layer, 0); }

namespace {

bool IsLabelKind(int k) { return k == 3 || k == 5 || k == 6 || k == 10; }
bool IsBackKind(int k) { return k == 4 || k == 7 || k == 8 || k == 9; }

template <class Pred>
int Collect(CZVDBGeoLayerList& from, CZVDBGeoLayerList& out, Pred pred)
{
    for (int i = 0; i < from.GetSize(); ++i)
        if (from[i] && pred(from[i]->GetType()))
            out.Add(from[i]);
    return out.GetSize();
}

}  // namespace

int CZVDBEntiy::GetLabel(EZVDBGeoLayerType kind, CZVDBGeoLayer*& layer)
{
    if (!IsLabelKind(kind))
        return 0;
    CZVDBGeoLayerList& list = m_children.m_arList;
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i] && list[i]->GetType() == kind) {
            layer = list[i];
            return 1;
        }
    }
    return 0;
}

int CZVDBEntiy::GetLabel(EZVDBGeoLayerType kind, CZVDBGeoObjSet**& sets)
{
    CZVDBGeoLayer* layer = nullptr;
    if (!GetLabel(kind, layer))
        return 0;
    return layer->GetData(sets);
}

int CZVDBEntiy::GetLabel(CZVDBGeoLayerList& out) { return Collect(m_children.m_arList, out, IsLabelKind); }

int CZVDBEntiy::GetRoads(CZVDBGeoLayerList& out)
{
    return Collect(m_children.m_arList, out, [](int k) { return k == 4; });
}

int CZVDBEntiy::GetBacks(CZVDBGeoLayerList& out) { return Collect(m_children.m_arList, out, IsBackKind); }

uint8_t CZVDBEntiy::LevelBit(const CZVDBID& key)
{
    int bit = key.m_cRowLow - key.m_cReqLevel + 7;
    return bit >= 0 && bit <= 7 ? (uint8_t)(1u << bit) : 0;
}

int CZVDBEntiy::Tolerance(const CZVDBID& key)
{
    // t = 2^(data - request) truncated (0 above the data level); t squared, clamped to an int.
    int d = key.m_cDataLevel - key.m_cReqLevel;
    if (d < 0)
        return 0;
    if (d >= 16)
        return INT32_MAX;
    int64_t t = 1LL << d;
    return t * t > INT32_MAX ? INT32_MAX : (int)(t * t);
}

int CZVDBEntiy::Rare(CZVDBBuffer* scratch)
{
    if (!scratch)
        return 0;
    uint8_t bit = LevelBit(m_id);
    int tolerance = Tolerance(m_id);
    CZVDBGeoLayerList& list = m_children.m_arList;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i])
            list[i]->Rare(bit, tolerance, scratch);
    return 1;
}
