// The engine's allocator and the counted-block layout of objects created at run time.
//
// Every object (or array of objects) the engine creates at run time lives in a counted block:
//
//   [ 16-byte header: 32-bit object count in the first word, the rest zero ][ object 0 ][ object 1 ] ...
//
// The header is 16 bytes rather than one word so that the objects behind it keep the alignment that
// malloc gives (doubles, pointers, 64-bit integers). The objects are zero-filled before their
// constructors run, and released in order from the first, then the block is freed from its start.
//
//   CMyThing* p = VNew<CMyThing>();           // one object, default constructor
//   CMyThing* q = VNew<CMyThing>(a, b);       // one object, constructor arguments
//   CMyThing* r = VNewArray<CMyThing>(n);     // n objects (null for n == 0 or no memory)
//   VDelete(p); VDelete(r);                   // destroys each object counted in the block, frees it
//
// Blocks of plain values that are released by their count (bucket tables, converted texts) use
// VAllocCounted / VFreeCounted with the same header.
#ifndef VI_CVMEM_H
#define VI_CVMEM_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <new>
#include <utility>

class CVMem {
public:
    CVMem() {}
    // malloc; null when the heap is exhausted; the memory is not cleared.
    static void* Allocate(size_t size);
    // free; null is allowed.
    static void Deallocate(void* p);
    // realloc.
    static void* Reallocate(void* p, size_t size);
    // Cut from the global manager's region allocator; null without a global manager or room.
    static void* GlobalAllocate(size_t size);
};

// Fills n bytes with zero. Not inline on purpose: the compiler treats an object's storage as dead
// before its constructor runs and may drop a visible memset in front of a placement new; the engine
// relies on objects starting zero-filled, so the fill must stay.
void VMemZero(void* p, size_t n);

// Size of the header in front of the first object of a counted block.
#define V_COUNTED_HEADER 16

// A zero-filled block of count values of elemSize bytes behind the 16-byte header that holds count;
// returns the address of the first value, null when count * elemSize overflows or memory runs out.
void* VAllocCounted(uint32_t count, size_t elemSize);
// Frees a block made by VAllocCounted (or VNew/VNewArray without running destructors); null is allowed.
void VFreeCounted(void* first);
// The count word of a counted block, from the address of its first value.
inline uint32_t VCountOf(const void* first)
{
    uint32_t n;
    memcpy(&n, (const unsigned char*)first - V_COUNTED_HEADER, sizeof(n));
    return n;
}

template <class T>
inline T* VNewArray(uint32_t count)
{
    static_assert(alignof(T) <= V_COUNTED_HEADER, "counted blocks align objects to 16 bytes at most");
    if (count == 0)
        return nullptr;
    T* p = (T*)VAllocCounted(count, sizeof(T));
    if (!p)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        ::new ((void*)(p + i)) T;
    return p;
}

template <class T, class... A>
inline T* VNew(A&&... args)
{
    static_assert(alignof(T) <= V_COUNTED_HEADER, "counted blocks align objects to 16 bytes at most");
    T* p = (T*)VAllocCounted(1, sizeof(T));
    if (!p)
        return nullptr;
    if constexpr (sizeof...(A) == 0)
        ::new ((void*)p) T;  // default-initialise: the zero fill stays in members without initialisers
    else
        ::new ((void*)p) T(std::forward<A>(args)...);
    return p;
}

// Releases a counted block of objects of type T (the static type of the block's objects; through a
// base pointer the virtual destructor of each object runs, but sizeof(T) must be the real size when
// the block holds more than one object). Null is allowed.
template <class T>
inline void VDelete(T* first)
{
    if (!first)
        return;
    uint32_t n = VCountOf(first);
    for (uint32_t i = 0; i < n; ++i)
        first[i].~T();
    VFreeCounted((void*)first);
}

#endif
