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
//
// Heap accounting: CVMem counts every block it hands out or takes back in g_VMemCounters, so a
// bench or a test can tell how much of the process's heap is the engine's, its peak, and whether it
// grows over a long use. A block counts as the heap's usable size of it (what the C heap really
// keeps for it), read again when it is freed, so no size needs to be stored beside the block and
// the layout of every block stays what malloc gives. The counters are relaxed atomics updated
// without a lock from any thread; a reading is a consistent figure only while the engine is quiet,
// which is how the journey bench and the tests read them. Memory the engine takes with plain
// malloc, new or the standard containers is not in these figures.
//
// By thread: each thread counts its allocations and frees under its kind (the Java caller, the GL
// thread, the map loader, the socket thread, the timer thread), set where the thread enters the
// engine with CVMemThreadKind. A block made on one thread and freed on another raises the
// first kind's net figure and lowers the other's; the total stays exact.
#ifndef VI_CVMEM_H
#define VI_CVMEM_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <atomic>
#include <new>
#include <utility>

// The kind of engine thread that allocates; VMEM_THREAD_CALLER for any thread not marked.
enum EVMemThread {
    VMEM_THREAD_CALLER = 0,  // the Java caller's thread (and every thread that sets no kind)
    VMEM_THREAD_GL,
    VMEM_THREAD_LOADER,
    VMEM_THREAD_SOCKET,
    VMEM_THREAD_TIMER,
    VMEM_THREAD_COUNT
};

// The engine's heap as CVMem sees it. Plain layout on purpose: a bench that loads the shipped
// library finds this record by its name in the library's symbol table and reads it in place.
//
// Everything is counted per thread in a tagVMemThreadCounts that only its thread writes (plain
// loads and stores of relaxed atomics, no locked instruction); the blocks form a list that only
// grows, and a block whose thread ended is taken over by the next new thread, so that its counts
// keep adding up. A reading sums the blocks, so the bytes in use it gives are exact. The shared
// running total that the peak is taken from is only moved once a thread's change since its last
// move reaches 16 KB either way, so that threads allocating at once do not fight over one cache
// line; the peak can therefore miss a rise by less than 16 KB for each thread, and every reading
// raises it to the exact figure it saw.
struct tagVMemThreadCounts {
    std::atomic<tagVMemThreadCounts*> next;
    std::atomic<int> taken;                              // a living thread writes this block
    std::atomic<uint64_t> allocations;                   // blocks handed out (a moving realloc counts once)
    std::atomic<uint64_t> frees;                         // blocks taken back
    std::atomic<int64_t> unposted;                       // change not yet moved into the running total
    std::atomic<int64_t> allocated[VMEM_THREAD_COUNT];  // bytes handed out under each thread kind
    std::atomic<int64_t> freed[VMEM_THREAD_COUNT];      // bytes taken back under each thread kind
};
struct tagVMemCounters {
    std::atomic<int64_t> running;  // bytes in use, short of what the threads have not moved in yet
    std::atomic<int64_t> peak;     // the highest bytes in use so far
    std::atomic<tagVMemThreadCounts*> threads;  // the per-thread blocks
};
extern "C" tagVMemCounters g_VMemCounters;

// A copy of the counters at one moment.
struct tagVMemUsage {
    int64_t inUse;
    int64_t peak;
    uint64_t allocations;
    uint64_t frees;
    int64_t allocated[VMEM_THREAD_COUNT];
    int64_t freed[VMEM_THREAD_COUNT];
};
// Reads a counter record (the engine's own, or one a bench found in the loaded library); raises its
// peak to the bytes in use it finds.
tagVMemUsage VMemRead(tagVMemCounters& c);
// The name of a thread kind, for reports ("caller", "gl", "loader", "socket", "timer").
const char* VMemThreadName(int kind);

// Marks the calling thread as one kind of engine thread for the life of this object (the previous
// kind comes back when it ends); put at the top of a thread's routine or of a Java entry that runs
// on a thread the engine does not own (the GL thread).
class CVMemThreadKind {
public:
    explicit CVMemThreadKind(EVMemThread kind);
    ~CVMemThreadKind();
    CVMemThreadKind(const CVMemThreadKind&) = delete;
    CVMemThreadKind& operator=(const CVMemThreadKind&) = delete;

private:
    int m_nPrevious;
};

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
