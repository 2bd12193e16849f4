/*
 * Supplies the base object's copying and do-nothing defaults, and the block routines that create,
 * copy and destroy runs of geo objects. Blocks of one kind step by that class's size and are
 * handled through a switch on the kind; copy blocks mix leaves at a common stride and rely on
 * virtual calls. The stride is not stored in the block, so the caller keeps it and hands it back
 * to At and Delete.
 */
#include "CZVDBGeoObj.h"

#include <new>
#include <string.h>

#include "CVMem.h"
#include "CZVDBArena.h"
#include "CZVDBGeoBArc.h"
#include "CZVDBGeoBArcLable.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoMPointLable.h"
#include "ZVDBBytes.h"

CZVDBGeoObj::CZVDBGeoObj(const CZVDBGeoObj& o)
    : CZVDBBase(), m_usType(o.m_usType), m_ucLevelMask(o.m_ucLevelMask), m_ucSpare(o.m_ucSpare)
{
}

CZVDBGeoObj& CZVDBGeoObj::operator=(const CZVDBGeoObj& o)
{
    m_usType = o.m_usType;
    m_ucLevelMask = o.m_ucLevelMask;
    m_ucSpare = o.m_ucSpare;
    return *this;
}

uint32_t CZVDBGeoObj::Read(const char*, uint32_t) { return 0; }
uint32_t CZVDBGeoObj::Write(const char*, uint32_t) { return 0; }
int CZVDBGeoObj::Rare(int, CZVDBBuffer*) { return 0; }
size_t CZVDBGeoObj::GetObjSize() const { return sizeof(CZVDBGeoObj); }
CZVDBGeoObj* CZVDBGeoObj::CopyInto(void* place) const { return ::new (place) CZVDBGeoObj(*this); }

namespace {

// count default objects in a counted block (VNewArray's layout, zero-filled first).
template <class T>
CZVDBGeoObj* NewBlock(uint32_t count, size_t& stride)
{
    T* p = VNewArray<T>(count);
    // A failed allocation leaves the caller's stride unchanged.
    if (p)
        stride = sizeof(T);
    return p;
}

template <class T>
void DestroyAll(CZVDBGeoObj* first, uint32_t count)
{
    // The cast back to T makes indexing step by sizeof(T), and the qualified destructor call skips
    // virtual dispatch, so the block must hold exactly T objects.
    T* p = static_cast<T*>(first);
    for (uint32_t i = 0; i < count; ++i)
        p[i].T::~T();
}

}  // namespace

CZVDBGeoObj* CZVDBGeoObjBlock::NewOfKind(int kind, uint32_t count, size_t& stride)
{
    if (count == 0)
        return nullptr;
    switch (kind) {
    case ZVDB_GEO_MPOINTLABLE: return NewBlock<CZVDBGeoMPointLable>(count, stride);
    case ZVDB_GEO_BARC: return NewBlock<CZVDBGeoBArc>(count, stride);
    case ZVDB_GEO_BARCLABLE: return NewBlock<CZVDBGeoBArcLable>(count, stride);
    case ZVDB_GEO_BREGION2D: return NewBlock<CZVDBGeoBRegion2D>(count, stride);
    case ZVDB_GEO_BREGION3D: return NewBlock<CZVDBGeoBRegion3D>(count, stride);
    case ZVDB_GEO_IMAGE: return NewBlock<CZVDBGeoImage>(count, stride);
    default: return nullptr;
    }
}

void CZVDBGeoObjBlock::FreeRoom(void* heapRoom) { CVMem::Deallocate(heapRoom); }

void CZVDBGeoObjBlock::DestroyOfKind(int kind, CZVDBGeoObj* first, uint32_t count)
{
    if (!first || count == 0)
        return;  // the room may hold no live object at all
    // The kind must be the one the block was built with, since it alone sets the step and the
    // destructor.
    switch (kind) {
    case ZVDB_GEO_MPOINTLABLE: DestroyAll<CZVDBGeoMPointLable>(first, count); break;
    case ZVDB_GEO_BARC: DestroyAll<CZVDBGeoBArc>(first, count); break;
    case ZVDB_GEO_BARCLABLE: DestroyAll<CZVDBGeoBArcLable>(first, count); break;
    case ZVDB_GEO_BREGION2D: DestroyAll<CZVDBGeoBRegion2D>(first, count); break;
    case ZVDB_GEO_BREGION3D: DestroyAll<CZVDBGeoBRegion3D>(first, count); break;
    case ZVDB_GEO_IMAGE: DestroyAll<CZVDBGeoImage>(first, count); break;
    default: break;
    }
}

CZVDBGeoObj* CZVDBGeoObjBlock::NewCopies(CZVDBGeoObj* const* src, int count, size_t& stride)
{
    uint32_t n = 0;
    size_t widest = 0;
    for (int i = 0; i < count; ++i) {
        if (!src[i])
            continue;
        ++n;
        size_t s = src[i]->GetObjSize();
        if (s > widest)
            widest = s;
    }
    if (n == 0)
        return nullptr;
    // A common stride that keeps every object aligned as malloc would.
    widest = (widest + alignof(max_align_t) - 1) & ~(alignof(max_align_t) - 1);
    // With 16-byte alignment, a widest object of 72 bytes gives a stride of 80. The counted block
    // carries n, which Count and Delete read back.
    char* block = (char*)VAllocCounted(n, widest);
    if (!block)
        return nullptr;
    // k advances only for objects copied, so a source of A, null, B puts B in slot 1 and the block
    // has no gaps.
    uint32_t k = 0;
    for (int i = 0; i < count; ++i)
        if (src[i])
            src[i]->CopyInto(block + widest * k++);
    stride = widest;
    return (CZVDBGeoObj*)block;
}

uint32_t CZVDBGeoObjBlock::Count(const CZVDBGeoObj* first) { return first ? VCountOf(first) : 0; }

// A block of one object may be passed with stride 0, as CZVDBGeoObjSet::Add does, because only
// index 0 is reached.
void CZVDBGeoObjBlock::Delete(CZVDBGeoObj* first, size_t stride)
{
    if (!first)
        return;
    uint32_t n = VCountOf(first);
    for (uint32_t i = 0; i < n; ++i)
        At(first, stride, i)->~CZVDBGeoObj();
    VFreeCounted(first);
}
