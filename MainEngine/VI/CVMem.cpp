#include "CVMem.h"

#include <malloc.h>
#include <stdlib.h>

#include "CVAllocData.h"
#include "CVGlobalMan.h"

tagVMemCounters g_VMemCounters;

namespace {

// The calling thread's kind and count block (one thread-local record, so that an allocation looks
// up thread-local storage once): the block is taken on the thread's first allocation (a block left
// by an ended thread, else a new one pushed on the list) and given back when the thread ends.
struct ThreadState {
    tagVMemThreadCounts* block = nullptr;
    int kind = VMEM_THREAD_CALLER;
    ~ThreadState()
    {
        if (block)
            block->taken.store(0, std::memory_order_release);
        // A later thread-exit destructor that still frees through CVMem takes a block of its own.
        block = nullptr;
    }
};
thread_local ThreadState t_state;

tagVMemThreadCounts* TakeBlock()
{
    tagVMemCounters& c = g_VMemCounters;
    for (tagVMemThreadCounts* b = c.threads.load(std::memory_order_acquire); b;
         b = b->next.load(std::memory_order_acquire)) {
        int free = 0;
        if (b->taken.load(std::memory_order_relaxed) == 0 &&
            b->taken.compare_exchange_strong(free, 1, std::memory_order_acquire))
            return b;
    }
    // Plain calloc: the accounting's own memory is not the engine's heap. It is never freed (the
    // list only grows, to the most threads that allocated at once).
    tagVMemThreadCounts* b = (tagVMemThreadCounts*)calloc(1, sizeof(tagVMemThreadCounts));
    if (!b)
        return nullptr;
    ::new ((void*)b) tagVMemThreadCounts();
    b->taken.store(1, std::memory_order_relaxed);
    tagVMemThreadCounts* head = c.threads.load(std::memory_order_relaxed);
    do {
        b->next.store(head, std::memory_order_relaxed);
    } while (!c.threads.compare_exchange_weak(head, b, std::memory_order_release, std::memory_order_relaxed));
    return b;
}

// Only the owning thread writes its block: a load and a store, no locked instruction.
inline void Bump(std::atomic<int64_t>& a, int64_t n) { a.store(a.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
inline void Bump(std::atomic<uint64_t>& a) { a.store(a.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

inline ThreadState& Mine()
{
    ThreadState& s = t_state;
    if (!s.block)
        s.block = TakeBlock();
    return s;
}

void RaisePeak(tagVMemCounters& c, int64_t now)
{
    int64_t peak = c.peak.load(std::memory_order_relaxed);
    while (now > peak && !c.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

const int64_t kPostEvery = 16384;

inline void Grow(tagVMemThreadCounts* t, int64_t n)
{
    int64_t left = t->unposted.load(std::memory_order_relaxed) + n;
    if (left < kPostEvery && left > -kPostEvery) {
        t->unposted.store(left, std::memory_order_relaxed);
        return;
    }
    t->unposted.store(0, std::memory_order_relaxed);
    tagVMemCounters& c = g_VMemCounters;
    RaisePeak(c, c.running.fetch_add(left, std::memory_order_relaxed) + left);
}

inline void CountIn(size_t bytes)
{
    ThreadState& s = Mine();
    if (tagVMemThreadCounts* t = s.block) {
        Grow(t, (int64_t)bytes);
        Bump(t->allocations);
        Bump(t->allocated[s.kind], (int64_t)bytes);
    }
}

inline void CountOut(size_t bytes)
{
    ThreadState& s = Mine();
    if (tagVMemThreadCounts* t = s.block) {
        Grow(t, -(int64_t)bytes);
        Bump(t->frees);
        Bump(t->freed[s.kind], (int64_t)bytes);
    }
}

}  // namespace

void* CVMem::Allocate(size_t size)
{
    void* p = malloc(size);
    if (p)
        CountIn(malloc_usable_size(p));
    return p;
}

void CVMem::Deallocate(void* p)
{
    if (!p)
        return;
    CountOut(malloc_usable_size(p));
    free(p);
}

void* CVMem::Reallocate(void* p, size_t size)
{
    size_t before = p ? malloc_usable_size(p) : 0;
    void* q = realloc(p, size);
    if (q) {
        size_t after = malloc_usable_size(q);
        if (!p) {
            CountIn(after);
        } else if (q != p) {
            CountOut(before);
            CountIn(after);
        } else if (after != before) {
            // Grown or shrunk in place: one block still, only its size changed.
            int64_t d = (int64_t)after - (int64_t)before;
            ThreadState& s = Mine();
            if (tagVMemThreadCounts* t = s.block) {
                Grow(t, d);
                if (d > 0)
                    Bump(t->allocated[s.kind], d);
                else
                    Bump(t->freed[s.kind], -d);
            }
        }
    } else if (p && size == 0) {
        // realloc(p, 0) freed the block.
        CountOut(before);
    }
    return q;
}

tagVMemUsage VMemRead(tagVMemCounters& c)
{
    tagVMemUsage u;
    memset(&u, 0, sizeof(u));
    for (const tagVMemThreadCounts* t = c.threads.load(std::memory_order_acquire); t;
         t = t->next.load(std::memory_order_acquire)) {
        u.allocations += t->allocations.load(std::memory_order_relaxed);
        u.frees += t->frees.load(std::memory_order_relaxed);
        for (int i = 0; i < VMEM_THREAD_COUNT; ++i) {
            u.allocated[i] += t->allocated[i].load(std::memory_order_relaxed);
            u.freed[i] += t->freed[i].load(std::memory_order_relaxed);
        }
    }
    for (int i = 0; i < VMEM_THREAD_COUNT; ++i)
        u.inUse += u.allocated[i] - u.freed[i];
    RaisePeak(c, u.inUse);
    u.peak = c.peak.load(std::memory_order_relaxed);
    return u;
}

const char* VMemThreadName(int kind)
{
    static const char* const names[VMEM_THREAD_COUNT] = {"caller", "gl", "loader", "socket", "timer"};
    return kind >= 0 && kind < VMEM_THREAD_COUNT ? names[kind] : "?";
}

CVMemThreadKind::CVMemThreadKind(EVMemThread kind) : m_nPrevious(t_state.kind)
{
    t_state.kind = kind >= 0 && kind < VMEM_THREAD_COUNT ? kind : VMEM_THREAD_CALLER;
}

CVMemThreadKind::~CVMemThreadKind() { t_state.kind = m_nPrevious; }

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
