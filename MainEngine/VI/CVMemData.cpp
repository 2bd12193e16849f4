/*
 * Serves small and medium requests from free lists cut out of chunks and passes larger ones
 * straight to the heap. A free object stores the link to the next one in its own first bytes, so
 * an object on a list needs no separate node. Allocate pops a list's head, refilling the list
 * first when it is empty; Deallocate works out the same slot from the caller's size and pushes the
 * object back.
 */
#include "CVMemData.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Each chunk starts with a link to the chunk taken before it, padded to 16 bytes.
const size_t kChunkHeader = 16;

// Sizes 1 to 8 give slot 0, 9 gives slot 1 and 256 gives slot 31; size 0 would give -1, so callers
// sort it out first.
int SmallSlot(size_t size) { return (int)((size + V_MEM_SMALL_ALIGN - 1) / V_MEM_SMALL_ALIGN) - 1; }
size_t SmallSize(int slot) { return (size_t)(slot + 1) * V_MEM_SMALL_ALIGN; }
// 257 to 288 give slot 0, 289 gives slot 1 and 2048 gives slot 55, the last list.
int MediumSlot(size_t size)
{
    return (int)((size - V_MEM_SMALL_MAX + V_MEM_MEDIUM_ALIGN - 1) / V_MEM_MEDIUM_ALIGN) - 1;
}
size_t MediumSize(int slot) { return V_MEM_SMALL_MAX + (size_t)(slot + 1) * V_MEM_MEDIUM_ALIGN; }

}  // namespace

CVMemData::CVMemData()
    : m_pSmallPos(nullptr), m_pSmallEnd(nullptr), m_nSmallHeap(0), m_pMediumPos(nullptr), m_pMediumEnd(nullptr),
      m_nMediumHeap(0), m_pMutex(&m_mutex), m_pChunks(nullptr)
{
    memset(m_small, 0, sizeof(m_small));
    memset(m_medium, 0, sizeof(m_medium));
    m_mutex.Create(nullptr);
}

CVMemData::~CVMemData()
{
    void* chunk = m_pChunks;
    while (chunk) {
        void* prev = *(void**)chunk;
        free(chunk);
        chunk = prev;
    }
    m_pChunks = nullptr;
}

void CVMemData::TakeLock()
{
    while (!m_pMutex->Lock(500)) {
    }
}

// Runs with the lock held. A size that matches no class exactly is not listed and stays unused in
// its chunk until the destructor.
void CVMemData::PutFree(size_t size, void* p)
{
    if (size >= V_MEM_SMALL_ALIGN && size <= V_MEM_SMALL_MAX && size % V_MEM_SMALL_ALIGN == 0) {
        int slot = SmallSlot(size);
        *(void**)p = m_small[slot];
        m_small[slot] = p;
    } else if (size > V_MEM_SMALL_MAX && size <= V_MEM_MEDIUM_MAX && size % V_MEM_MEDIUM_ALIGN == 0) {
        int slot = MediumSlot(size);
        *(void**)p = m_medium[slot];
        m_medium[slot] = p;
    }
}

int CVMemData::Refill(void** lists, int slot, size_t size, int count, unsigned char*& pos, unsigned char*& end,
                      size_t& heap)
{
    size_t need = size * (size_t)count;
    if (!pos || (size_t)(end - pos) < need) {
        if (pos && end > pos)
            PutFree((size_t)(end - pos), pos);  // the chunk's remainder serves its own size
        // One fresh chunk covers any refill: at most 4 * 256 = 1024 or 2 * 2048 = 4096 bytes.
        unsigned char* chunk = (unsigned char*)malloc(kChunkHeader + V_MEM_CHUNK);
        if (!chunk) {
            // The old remainder may already be on a free list, so the cursor must not point at it
            // any more.
            pos = end = nullptr;
            return 0;
        }
        *(void**)chunk = m_pChunks;
        m_pChunks = chunk;
        pos = chunk + kChunkHeader;
        end = pos + V_MEM_CHUNK;
        heap += V_MEM_CHUNK;
    }
    for (int i = 0; i < count; ++i) {
        *(void**)pos = lists[slot];
        lists[slot] = pos;
        pos += size;
    }
    return 1;
}

int CVMemData::SmallRefill(int slot, size_t size)
{
    return Refill(m_small, slot, size, 4, m_pSmallPos, m_pSmallEnd, m_nSmallHeap);
}

int CVMemData::MediumRefill(int slot, size_t size)
{
    return Refill(m_medium, slot, size, 2, m_pMediumPos, m_pMediumEnd, m_nMediumHeap);
}

void* CVMemData::Allocate(size_t size)
{
    if (size == 0)
        return nullptr;
    if (size > V_MEM_MEDIUM_MAX)
        return malloc(size);
    TakeLock();
    void* p = nullptr;
    if (size <= V_MEM_SMALL_MAX) {
        int slot = SmallSlot(size);
        if (m_small[slot] || SmallRefill(slot, SmallSize(slot))) {
            p = m_small[slot];
            m_small[slot] = *(void**)p;
        }
    } else {
        int slot = MediumSlot(size);
        if (m_medium[slot] || MediumRefill(slot, MediumSize(slot))) {
            p = m_medium[slot];
            m_medium[slot] = *(void**)p;
        }
    }
    m_pMutex->Unlock();
    return p;
}

void CVMemData::Deallocate(void* p, size_t size)
{
    if (!p || size == 0)
        return;
    // Must use the same limit as Allocate, because these blocks came from malloc and not from a
    // chunk.
    if (size > V_MEM_MEDIUM_MAX) {
        free(p);
        return;
    }
    TakeLock();
    PutFree(size <= V_MEM_SMALL_MAX ? SmallSize(SmallSlot(size)) : MediumSize(MediumSlot(size)), p);
    m_pMutex->Unlock();
}
