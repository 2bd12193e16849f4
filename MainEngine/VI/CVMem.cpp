#include "CVMem.h"

#include <malloc.h>
#include <stdlib.h>

#include <atomic>

#include "CVAllocData.h"
#include "CVGlobalMan.h"

namespace {

// Relaxed: the figures are statistics; nothing is ordered by them.
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_blocks{0};
std::atomic<int64_t> g_allocations{0};

// A block of size bytes comes into use; moved: the reallocation of an already counted block in place.
void Add(int64_t size, bool moved)
{
    int64_t now = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
    g_blocks.fetch_add(1, std::memory_order_relaxed);
    if (!moved)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Remove(int64_t size)
{
    g_inUse.fetch_sub(size, std::memory_order_relaxed);
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
}

int64_t SizeOf(void* p) { return (int64_t)malloc_usable_size(p); }

}  // namespace

void* CVMem::Allocate(size_t size)
{
    void* p = malloc(size);
    if (p)
        Add(SizeOf(p), false);
    return p;
}

void CVMem::Deallocate(void* p)
{
    if (!p)
        return;
    Remove(SizeOf(p));
    free(p);
}

void* CVMem::Reallocate(void* p, size_t size)
{
    if (!p)
        return Allocate(size);
    // The old block's size is taken before the call: once realloc succeeds it may be gone. A failed
    // realloc leaves the old block, counted as it was.
    const int64_t before = SizeOf(p);
    void* q = realloc(p, size);
    if (!q && size != 0)
        return nullptr;
    Remove(before);
    if (q)
        Add(SizeOf(q), q == p);
    return q;
}

CVMemUsage CVMem::Usage()
{
    CVMemUsage u;
    u.nBytesInUse = g_inUse.load(std::memory_order_relaxed);
    u.nPeakBytes = g_peak.load(std::memory_order_relaxed);
    u.nBlocksInUse = g_blocks.load(std::memory_order_relaxed);
    u.nAllocations = g_allocations.load(std::memory_order_relaxed);
    return u;
}

void CVMem::ResetPeak()
{
    g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* CVMem::GlobalAllocate(size_t size)
{
    CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
    if (!g || !g->m_pAllocData)
        return nullptr;
    return g->m_pAllocData->GlobalAllocate(size);
}

void VMemZero(void* p, size_t n)
{
    if (p && n)
        memset(p, 0, n);
}

void* VAllocCounted(uint32_t count, size_t elemSize)
{
    if (elemSize != 0 && (size_t)count > (SIZE_MAX - V_COUNTED_HEADER) / elemSize)
        return nullptr;
    size_t body = (size_t)count * elemSize;
    unsigned char* block = (unsigned char*)CVMem::Allocate(body + V_COUNTED_HEADER);
    if (!block)
        return nullptr;
    VMemZero(block, body + V_COUNTED_HEADER);
    memcpy(block, &count, sizeof(count));
    return block + V_COUNTED_HEADER;
}

void VFreeCounted(void* first)
{
    if (first)
        CVMem::Deallocate((unsigned char*)first - V_COUNTED_HEADER);
}
