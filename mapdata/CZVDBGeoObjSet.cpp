#include "CZVDBGeoObjSet.h"

#include "CVMem.h"
#include "CZVDBArena.h"
#include <string.h>
#include <type_traits>

#include "CZVDBGeoBArc.h"
#include "CZVDBGeoBArcLable.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoMPointLable.h"
#include "CZVMTQSorter.h"
#include "ZVDBBytes.h"

namespace {

// Calls fn with a null pointer of the leaf class that a set of kind holds (the kinds of a tile
// record: 3, 4, 5, 7, 8, 9), so that the reader of each kind is chosen in one place; fallback for
// any other kind.
template <class R, class Fn>
R ForKind(int kind, R fallback, Fn fn)
{
    switch (kind) {
    case ZVDB_GEO_MPOINTLABLE: return fn((CZVDBGeoMPointLable*)nullptr);
    case ZVDB_GEO_BARC: return fn((CZVDBGeoBArc*)nullptr);
    case ZVDB_GEO_BARCLABLE: return fn((CZVDBGeoBArcLable*)nullptr);
    case ZVDB_GEO_BREGION2D: return fn((CZVDBGeoBRegion2D*)nullptr);
    case ZVDB_GEO_BREGION3D: return fn((CZVDBGeoBRegion3D*)nullptr);
    case ZVDB_GEO_IMAGE: return fn((CZVDBGeoImage*)nullptr);
    default: return fallback;
    }
}

}  // namespace

CZVDBGeoObjSet::CZVDBGeoObjSet(const CZVDBGeoObjSet& o) : CZVDBGeoObjSet() { *this = o; }

CZVDBGeoObjSet& CZVDBGeoObjSet::operator=(const CZVDBGeoObjSet& o)
{
    if (this == &o)
        return *this;
    Release();
    m_cType = o.m_cType;
    m_ulStyle = o.m_ulStyle;
    int n = o.m_arObj.GetSize();
    m_pBlock = CZVDBGeoObjBlock::NewCopies(o.m_arObj.GetData(), n, m_nStride);
    if (m_pBlock) {
        uint32_t count = CZVDBGeoObjBlock::Count(m_pBlock);
        m_arObj.SetSize((int)count);
        if (m_arObj.GetSize() != (int)count) {
            Release();
            return *this;
        }
        for (uint32_t i = 0; i < count; ++i)
            m_arObj[(int)i] = CZVDBGeoObjBlock::At(m_pBlock, m_nStride, i);
    }
    return *this;
}

CZVDBGeoObjSet::~CZVDBGeoObjSet() { Release(); }

int CZVDBGeoObjSet::Init(EZVDBGeoObjType kind)
{
    Release();
    m_cType = (int8_t)kind;
    return 1;
}

void CZVDBGeoObjSet::ReleaseHeld()
{
    if (m_bListLent)
        CZVDBArena::ForgetLentList(m_arObj);
    m_bListLent = 0;
    if (m_arObj.m_pData)
        m_arObj.RemoveAll();
    if (m_ucBlock == BLOCK_COPIES) {
        CZVDBGeoObjBlock::Delete(m_pBlock, m_nStride);
    } else {
        if (m_bEndObjects)
            CZVDBGeoObjBlock::DestroyOfKind(m_cBlockKind, m_pBlock, m_nBuilt);
        if (m_ucBlock == BLOCK_READ)
            CZVDBGeoObjBlock::FreeRoom(m_pBlock);
    }
    m_pBlock = nullptr;
    m_nStride = 0;
    m_nBuilt = 0;
    m_ucBlock = BLOCK_COPIES;
    m_bEndObjects = 0;
    if (m_arAdded.m_pData) {
        for (int i = 0; i < m_arAdded.GetSize(); ++i)
            CZVDBGeoObjBlock::Delete(m_arAdded[i], 0);
        m_arAdded.RemoveAll();
    }
}

// Inlined into the one ReadBody of each kind: the call was a sixth of a small set's read.
template <class T>
__attribute__((always_inline)) inline bool CZVDBGeoObjSet::ReadObjects(const unsigned char* body, uint32_t size,
                                                                      uint32_t n, uint64_t& at, CZVDBArena* arena,
                                                                      const char* record, uint32_t recordLength)
{
    constexpr bool kPoints = std::is_base_of<CZVDBGeoBPoints, T>::value;
    const unsigned char* sizes = body + 2;
    const unsigned char* const sizesEnd = sizes + 2 * (size_t)n;
    // Every point of the body fits one pool behind the objects: at most one per 4 bytes after the
    // size table.
    // In an arena the list lies between the objects and the points.
    const size_t poolPoints = kPoints ? (size - (size_t)at) / 4 : 0;
    const size_t listBytes = arena ? (size_t)n * sizeof(CZVDBGeoObj*) : 0;
    void* tail = nullptr;
    T* objs = CZVDBGeoObjBlock::Room<T>(n, listBytes + CZVDBPointPool::Bytes(poolPoints), &tail, arena);
    if (!objs)
        return false;
    m_pBlock = objs;
    m_nStride = sizeof(T);
    m_cBlockKind = m_cType;
    m_ucBlock = arena ? BLOCK_READ_IN_ARENA : BLOCK_READ;
    // Images own their pixels, and road-name labels the parts attached to them unless these come
    // from the same arena (as the entity's read attaches them); the other kinds read in place hold
    // nothing of their own.
    m_bEndObjects = std::is_same<T, CZVDBGeoImage>::value || (std::is_same<T, CZVDBGeoBArcLable>::value && !arena);
    if (arena) {
        CZVDBArena::LendPlaces(m_arObj, (CZVDBGeoObj**)tail, (int)n);
        m_bListLent = 1;
    } else {
        m_arObj.SetSize((int)n);
        if (m_arObj.GetSize() != (int)n)
            return false;
    }
    CZVDBGeoObj** list = m_arObj.GetData();

    // The kind is known here, so each object's reader is called (and inlined) directly. Pointers
    // rather than offsets and counts: the loop keeps everything in registers.
    CZVDBPointPool pool(poolPoints ? (char*)tail + listBytes : nullptr, poolPoints);
    const unsigned char* cur = body + at;
    const unsigned char* const end = body + size;
    if constexpr (kPoints) {
        // Lines, surfaces and buildings fail only by their sizes. Four-point objects are built with
        // every count known in advance (straight code, half the instructions of any other count).
        // Nearly all buildings are four points and come in long runs: four sizes at a time are
        // compared as one word and the four objects' bytes checked against the body once, so each
        // group of four is built with no check of its own (lines and surfaces seldom come so: theirs
        // are checked one by one). Any other size, and the end of a run, takes the general path,
        // which fails where an object fails.
        constexpr uint32_t kFour = T::HEADER + 16;
        constexpr bool kRuns = std::is_same<T, CZVDBGeoBRegion3D>::value;
        uint64_t fourRun;  // four sizes of kFour as the size table holds them
        {
            const unsigned char four[8] = {kFour, 0, kFour, 0, kFour, 0, kFour, 0};
            memcpy(&fourRun, four, 8);
        }
        T* obj = objs;
        bool ok = true;
        for (const unsigned char* s = sizes; s != sizesEnd;) {
            if constexpr (kRuns) {
                uint64_t w;
                if (sizesEnd - s >= 8 && (memcpy(&w, s, 8), w == fourRun) && (size_t)(end - cur) >= 4 * kFour) {
                    T::BuildInPlace(obj, cur, 4, pool);
                    T::BuildInPlace(obj + 1, cur + kFour, 4, pool);
                    T::BuildInPlace(obj + 2, cur + 2 * kFour, 4, pool);
                    T::BuildInPlace(obj + 3, cur + 3 * kFour, 4, pool);
                    list[0] = obj;
                    list[1] = obj + 1;
                    list[2] = obj + 2;
                    list[3] = obj + 3;
                    obj += 4;
                    list += 4;
                    cur += 4 * kFour;
                    s += 8;
                    continue;
                }
            }
            const uint32_t objSize = ZVGetLE16(s);
            if (objSize > (size_t)(end - cur)) {
                ok = false;
                break;
            }
            if (objSize == kFour) {
                T::BuildInPlace(obj, cur, 4, pool);
            } else {
                if (objSize < T::HEADER || ((objSize - T::HEADER) & 3) != 0) {
                    ok = false;
                    break;
                }
                T::BuildInPlace(obj, cur, (objSize - T::HEADER) / 4, pool);
            }
            *list++ = obj++;
            cur += objSize;
            s += 2;
        }
        m_nBuilt = (uint32_t)(obj - objs);
        at = (uint64_t)(cur - body);
        m_arObj.m_nSize = (int)m_nBuilt;
        return ok;
    } else {
        // The other kinds read themselves in place, each with its own checks.
        T* obj = objs;
        CZVDBGeoObj** out = list;
        bool ok = true;
        for (; sizes != sizesEnd; sizes += 2) {
            const uint32_t objSize = ZVGetLE16(sizes);
            // An object of size 0 has not even its level mask: the set is malformed.
            if (objSize == 0 || objSize > (size_t)(end - cur)) {
                ok = false;
                break;
            }
            uint32_t used;
            if constexpr (std::is_same<T, CZVDBGeoBArcLable>::value) {
                // Road-name labels attach their parts out of the record as they are built; one that
                // cannot stays in the set, empty.
                if (record && arena) {
                    used = T::ReadAttachedInPlace(obj, (const char*)cur, objSize, record, recordLength, *arena);
                } else {
                    used = T::ReadInPlace(obj, (const char*)cur, objSize, pool);
                    if (used == objSize && record && !obj->Attach(record, recordLength, nullptr))
                        obj->Release();
                }
            } else {
                used = T::ReadInPlace(obj, (const char*)cur, objSize, pool);
            }
            if (used != objSize) {
                ok = false;
                obj += used != 0;  // built, though it did not fill its size
                break;
            }
            cur += objSize;
            if constexpr (std::is_same<T, CZVDBGeoMPointLable>::value) {
                obj->m_ulStyle = m_ulStyle;
                if (obj->m_ucClass == 255) {
                    ++obj;
                    continue;  // not for this screen: stays in the block only
                }
            }
            *out++ = obj++;
        }
        m_nBuilt = (uint32_t)(obj - objs);
        at = (uint64_t)(cur - body);
        if (m_bListLent)
            m_arObj.m_nSize = (int)(out - list);
        else
            m_arObj.SetSize((int)(out - list));
        return ok;
    }
}

int CZVDBGeoObjSet::ListOnHeap()
{
    if (m_bListLent && CZVDBArena::KeepListOnHeap(m_arObj))
        m_bListLent = 0;
    return !m_bListLent;
}

uint32_t CZVDBGeoObjSet::Read(const char* body, uint32_t size, CZVDBArena* arena)
{
    if (m_cType == -1 || !body || size == 0)
        return 0;
    Release();
    return ForKind(m_cType, 0u, [&](auto* leaf) {
        return ReadBody<std::remove_pointer_t<decltype(leaf)>>(body, size, arena, nullptr, 0);
    });
}

template <class T>
uint32_t CZVDBGeoObjSet::ReadBody(const char* body, uint32_t size, CZVDBArena* arena, const char* record,
                                  uint32_t recordLength)
{
    if (size < 2)
        return 0;
    const unsigned char* p = (const unsigned char*)body;
    uint32_t n = ZVGetLE16(p);
    if (n == 0)
        return 2;
    uint64_t at = 2 + 2 * (uint64_t)n;
    if (at > size || !ReadObjects<T>(p, size, n, at, arena, record, recordLength)) {
        Release();
        return 0;
    }
    return (uint32_t)at;
}

template <class T>
bool CZVDBGeoObjSet::ReadRun(CZVDBGeoObjSet* sets, uint32_t from, uint32_t to, uint32_t count,
                             const unsigned char* table, const char* record, uint32_t length, CZVDBArena* arena)
{
    for (uint32_t k = from; k < to; ++k) {
        const unsigned char* entry = table + 8 * (size_t)k;
        CZVDBGeoObjSet& set = sets[k];
        set.m_ulStyle = ZVGetLE32(entry);
        const uint32_t start = ZVGetLE32(entry + 4);
        const uint32_t end = k + 1 < count ? ZVGetLE32(entry + 12) : length;
        // An empty body lacks even its object count.
        if (end <= start || end > length ||
            set.ReadBody<T>(record + start, end - start, arena, record, length) != end - start)
            return false;
    }
    return true;
}

bool CZVDBGeoObjSet::ReadTable(CZVDBGeoObjSet* sets, uint32_t count, const unsigned char* table, const char* record,
                               uint32_t length, CZVDBArena* arena)
{
    // One kind's reader for a whole run of sets: the choice of reader is made once a layer, not once
    // a set.
    for (uint32_t i = 0; i < count;) {
        const int kind = sets[i].m_cType;
        uint32_t j = i + 1;
        while (j < count && sets[j].m_cType == kind)
            ++j;
        const bool ok = ForKind(kind, false, [&](auto* leaf) {
            return ReadRun<std::remove_pointer_t<decltype(leaf)>>(sets, i, j, count, table, record, length, arena);
        });
        if (!ok)
            return false;
        i = j;
    }
    return true;
}

int CZVDBGeoObjSet::Add(const CZVDBGeoObj* obj)
{
    if (!obj || obj->GetType() < ZVDB_GEO_MPOINTLABLE || obj->GetType() > ZVDB_GEO_MEVENTLABLE)
        return 0;
    void* place = VAllocCounted(1, obj->GetObjSize());
    if (!place)
        return 0;
    CZVDBGeoObj* copy = obj->CopyInto(place);
    if (!ListOnHeap()) {
        CZVDBGeoObjBlock::Delete(copy, 0);
        return 0;
    }
    int added = m_arAdded.GetSize();
    m_arAdded.Add(copy);
    if (m_arAdded.GetSize() != added + 1) {
        CZVDBGeoObjBlock::Delete(copy, 0);
        return 0;
    }
    m_arObj.Add(copy);
    return 1;
}

int CZVDBGeoObjSet::Attach(CZVDBGeoObj* obj)
{
    if (!obj || !ListOnHeap())
        return 0;
    m_arObj.Add(obj);
    return 1;
}

int CZVDBGeoObjSet::Rare(uint8_t levelBit, int tolerance, CZVDBBuffer* scratch)
{
    for (int i = m_arObj.GetSize() - 1; i >= 0; --i) {
        CZVDBGeoObj* obj = m_arObj[i];
        if (!obj)
            continue;
        if ((obj->m_ucLevelMask & levelBit) == 0)
            m_arObj[i] = nullptr;
        else
            obj->Rare(tolerance, scratch);
    }
    return 1;
}

int CZVDBGeoObjSet::SRank()
{
    if (m_cType == ZVDB_GEO_MPOINTLABLE && m_arObj.GetSize() > 1)
        CZVBTQSorter::QSort(m_arObj.GetData(), (size_t)m_arObj.GetSize(), sizeof(CZVDBGeoObj*),
                            CZVBTCallBack_Compare_POIRank);
    return 1;
}
