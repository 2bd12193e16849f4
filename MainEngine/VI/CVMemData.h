// CVMemData: size-class pool in front of the C heap, owned by the global manager.
//
// Requests of 1 to 256 bytes are rounded up to a multiple of 8 and served from one free list per
// size (refilled 4 objects at a time from 4096-byte chunks); 257 to 2048 bytes are rounded up to a
// multiple of 32 and served from one list per class (refilled 2 at a time); larger requests go to
// malloc and free. Pooled memory is kept for reuse until the pool is destroyed, which frees its chunks.
// Deallocate needs the size that was asked for. Every operation takes the lock, retrying Lock(500).
#ifndef VI_CVMEMDATA_H
#define VI_CVMEMDATA_H

#include <stddef.h>

#include "CVMutex.h"

#define V_MEM_SMALL_MAX 256
#define V_MEM_SMALL_ALIGN 8
#define V_MEM_SMALL_LISTS (V_MEM_SMALL_MAX / V_MEM_SMALL_ALIGN)
#define V_MEM_MEDIUM_MAX 2048
#define V_MEM_MEDIUM_ALIGN 32
#define V_MEM_MEDIUM_LISTS ((V_MEM_MEDIUM_MAX - V_MEM_SMALL_MAX) / V_MEM_MEDIUM_ALIGN)
#define V_MEM_CHUNK 4096

class CVMemData {
public:
    CVMemData();
    virtual ~CVMemData();

    // Null for 0 bytes or when the heap is exhausted.
    void* Allocate(size_t size);
    void Deallocate(void* p, size_t size);

    void* m_small[V_MEM_SMALL_LISTS];
    unsigned char* m_pSmallPos;
    unsigned char* m_pSmallEnd;
    size_t m_nSmallHeap;   // bytes taken from the heap for small objects
    void* m_medium[V_MEM_MEDIUM_LISTS];
    unsigned char* m_pMediumPos;
    unsigned char* m_pMediumEnd;
    size_t m_nMediumHeap;  // bytes taken from the heap for medium objects
    CVMutex m_mutex;
    CVMutex* m_pMutex;
    void* m_pChunks;       // every chunk taken from the heap, freed by the destructor

private:
    void TakeLock();
    // Fill list slot of objects of size bytes with count objects; 0 when the heap is exhausted.
    int Refill(void** lists, int slot, size_t size, int count, unsigned char*& pos, unsigned char*& end,
               size_t& heap);
    int SmallRefill(int slot, size_t size);
    int MediumRefill(int slot, size_t size);
    void PutFree(size_t size, void* p);
};

#endif
