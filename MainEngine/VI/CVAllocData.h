// CVAllocData: first-fit allocator over one attached memory region, owned by the global manager.
//
// Free blocks are kept in address order, each starting with a {next, size} header (size counts the
// header). On this 64-bit build the header is 16 bytes and sizes are rounded up to 16, so that every
// header and every block handed out stays aligned for pointers and doubles. Every operation takes the
// allocator's lock, retrying Lock(500) until it gets it.
#ifndef VI_CVALLOCDATA_H
#define VI_CVALLOCDATA_H

#include <stddef.h>

#include "CVMutex.h"

struct VFreeBlock {
    VFreeBlock* pNext;
    size_t nSize;
};

class CVAllocData {
public:
    CVAllocData();
    virtual ~CVAllocData();

    // The region becomes one free block behind the list head (aligned inward to 16 bytes).
    void AttachMemory(void* region, size_t size);
    // Empties the list and forgets the region.
    void DetachMemory();
    // First fit: splits the first larger block (its front part is handed out), takes an exact one
    // whole; null when nothing fits. The caller gives the size back to HeapDeallocate.
    void* HeapAllocate(size_t n);
    // Puts the block back in address order, merged with adjacent free blocks.
    void HeapDeallocate(void* p, size_t n);
    // The same with a 16-byte header in front that remembers the size.
    void* HeapAllocateEx(size_t n);
    void HeapDeallocateEx(void* p);
    // Cuts n bytes from the end of the last free block (or takes it whole when it fits exactly).
    void* GlobalAllocate(size_t n);

    unsigned char* m_pStart;  // region start, null when detached
    VFreeBlock* m_pHead;      // list head in use: the built-in head
    VFreeBlock m_head;        // built-in list head
    size_t m_nSize;           // region size
    CVMutex m_mutex;

private:
    void TakeLock();
};

#endif
