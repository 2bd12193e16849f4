/*
 * Routes requests to the C heap or to the global manager's region allocator, and builds counted
 * blocks whose returned pointer lies one header past the address malloc gave.
 */
#include "CVMem.h"

#include <stdlib.h>

#include "CVAllocData.h"
#include "CVGlobalMan.h"

void* CVMem::Allocate(size_t size) { return malloc(size); }

void CVMem::Deallocate(void* p) { free(p); }

void* CVMem::Reallocate(void* p, size_t size) { return realloc(p, size); }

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
    // Dividing the limit keeps the test itself from overflowing; a zero elemSize skips it, which
    // avoids a division by zero and yields a block of header only.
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
