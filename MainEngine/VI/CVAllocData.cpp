/*
 * Serves blocks from a single attached region by keeping the free list inside the free memory
 * itself. AttachMemory must supply a region before requests can succeed; allocations then unlink
 * or shrink free blocks, and deallocation links them back and merges neighbours. Blocks in use are
 * not tracked, so the plain calls rely on the caller's size while the Ex pair stores it ahead of
 * the block.
 */
#include "CVAllocData.h"

#include <stdint.h>

namespace {

const size_t kUnit = sizeof(VFreeBlock);  // 16: header size and rounding unit

// Returns 0 when rounding would overflow, which callers treat as failure; 40 gives 48. Zero gives
// 16, so callers reject n == 0 themselves.
size_t RoundUp(size_t n)
{
    if (n > SIZE_MAX - kUnit)
        return 0;
    n = (n + kUnit - 1) & ~(kUnit - 1);
    return n < kUnit ? kUnit : n;
}

}  // namespace

CVAllocData::CVAllocData() : m_pStart(nullptr), m_pHead(&m_head), m_nSize(0)
{
    m_head.pNext = nullptr;
    m_head.nSize = kUnit;
    m_mutex.Create(nullptr);
}

// Neither this nor DetachMemory frees the region; it stays with whoever attached it.
CVAllocData::~CVAllocData() {}

void CVAllocData::TakeLock()
{
    while (!m_mutex.Lock(500)) {
    }
}

void CVAllocData::AttachMemory(void* region, size_t size)
{
    TakeLock();
    m_head.pNext = nullptr;
    m_pStart = nullptr;
    m_nSize = 0;
    if (region && size >= 2 * kUnit) {
        uintptr_t a = (uintptr_t)region;
        uintptr_t aligned = (a + kUnit - 1) & ~(uintptr_t)(kUnit - 1);
        // Bytes skipped for alignment come off the size first: 100 bytes at 0x1008 start at 0x1010
        // and leave 92, cut to 80.
        size_t usable = (size - (size_t)(aligned - a)) & ~(kUnit - 1);
        if (usable >= kUnit) {
            VFreeBlock* b = (VFreeBlock*)aligned;
            b->pNext = nullptr;
            b->nSize = usable;
            m_head.pNext = b;
            m_pStart = (unsigned char*)aligned;
            m_nSize = usable;
        }
    }
    m_mutex.Unlock();
}

void CVAllocData::DetachMemory()
{
    TakeLock();
    m_head.pNext = nullptr;
    m_pStart = nullptr;
    m_nSize = 0;
    m_mutex.Unlock();
}

void* CVAllocData::HeapAllocate(size_t n)
{
    size_t need = RoundUp(n);
    if (n == 0 || need == 0)
        return nullptr;
    TakeLock();
    void* result = nullptr;
    for (VFreeBlock *prev = m_pHead, *b = prev->pNext; b; prev = b, b = b->pNext) {
        // Both sizes are multiples of 16, so a larger block leaves at least 16 bytes, enough for
        // the rest's header.
        if (b->nSize > need) {
            // Hand out the front part; the rest stays free in the same place in the list.
            VFreeBlock* rest = (VFreeBlock*)((unsigned char*)b + need);
            rest->pNext = b->pNext;
            rest->nSize = b->nSize - need;
            prev->pNext = rest;
            result = b;
            break;
        }
        if (b->nSize == need) {
            prev->pNext = b->pNext;
            result = b;
            break;
        }
    }
    m_mutex.Unlock();
    return result;
}

// n must be the size originally requested, since rounding it again recovers the block's true
// extent.
void CVAllocData::HeapDeallocate(void* p, size_t n)
{
    size_t need = RoundUp(n);
    unsigned char* q = (unsigned char*)p;
    if (!q || n == 0 || need == 0 || !m_pStart || q < m_pStart || q + need > m_pStart + m_nSize)
        return;
    TakeLock();
    VFreeBlock* blk = (VFreeBlock*)q;
    VFreeBlock* prev = m_pHead;
    while (prev->pNext && (unsigned char*)prev->pNext < q)
        prev = prev->pNext;
    blk->pNext = prev->pNext;
    blk->nSize = need;
    prev->pNext = blk;
    // Merging forward first lets the backward merge below absorb all three pieces when both
    // neighbours are free.
    if (blk->pNext && (unsigned char*)blk + blk->nSize == (unsigned char*)blk->pNext) {
        blk->nSize += blk->pNext->nSize;
        blk->pNext = blk->pNext->pNext;
    }
    // The list head lies outside the region and must not be merged, even if its address happened
    // to adjoin.
    if (prev != m_pHead && (unsigned char*)prev + prev->nSize == (unsigned char*)blk) {
        prev->nSize += blk->nSize;
        prev->pNext = blk->pNext;
    }
    m_mutex.Unlock();
}

void* CVAllocData::HeapAllocateEx(size_t n)
{
    if (n == 0 || n > SIZE_MAX - 2 * kUnit)
        return nullptr;
    unsigned char* q = (unsigned char*)HeapAllocate(n + kUnit);
    if (!q)
        return nullptr;
    // The rounded total is stored, and rounding it again changes nothing: n = 20 stores 48.
    size_t total = RoundUp(n + kUnit);
    *(size_t*)q = total;
    return q + kUnit;
}

void CVAllocData::HeapDeallocateEx(void* p)
{
    if (!p)
        return;
    unsigned char* q = (unsigned char*)p - kUnit;
    HeapDeallocate(q, *(size_t*)q);
}

void* CVAllocData::GlobalAllocate(size_t n)
{
    size_t need = RoundUp(n);
    if (n == 0 || need == 0)
        return nullptr;
    TakeLock();
    VFreeBlock* prev = m_pHead;
    VFreeBlock* last = m_pHead->pNext;
    if (last) {
        while (last->pNext) {
            prev = last;
            last = last->pNext;
        }
    }
    void* result = nullptr;
    if (last && last->nSize > need) {
        // The header stays in place, so no relinking is needed: a 96-byte block asked for 32 keeps
        // 64 and returns offset 64.
        last->nSize -= need;
        result = (unsigned char*)last + last->nSize;
    } else if (last && last->nSize == need) {
        prev->pNext = nullptr;
        result = last;
    }
    m_mutex.Unlock();
    return result;
}
