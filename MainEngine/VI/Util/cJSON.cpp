#include "cJSON.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>

#if defined(__linux__)
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "CVMem.h"
#include "JsonStringText.h"

namespace {

void* DefaultAllocate(size_t size) { return CVMem::Allocate(size); }
void* DefaultReallocate(void* p, size_t size) { return CVMem::Reallocate(p, size); }
void DefaultDeallocate(void* p) { CVMem::Deallocate(p); }

cJSON_Hooks g_hooks = {DefaultAllocate, DefaultReallocate, DefaultDeallocate};

cJSON* NewItem() {
    cJSON* item = static_cast<cJSON*>(g_hooks.allocate(sizeof(cJSON)));
    if (item) memset(item, 0, sizeof(cJSON));
    return item;
}

char* CopyText(const char* text) {
    size_t len = strlen(text) + 1;
    char* copy = static_cast<char*>(g_hooks.allocate(len));
    if (copy) memcpy(copy, text, len);
    return copy;
}

// A number's integer value: truncated toward zero, clamped to the 32-bit range; NaN gives 0.
int ClampToInt(double d) {
    if (d != d) return 0;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

// ---- the parse's arena ----
//
// A parsed tree's items and texts are cut from a few large chunks instead of one allocation each:
// texts from the front of a chunk (copied there while they are read, in one pass), items from its
// back, so neither pays alignment gaps nor a heap header per piece. Each item and text still behaves
// as if it were allocated on its own (callers unlink and delete subtrees, move member names from one
// item to another and graft one parse's tree into another's), so the arena counts its live pieces
// and goes back to the heap when the last is freed. Freeing a piece therefore asks which arena holds it: a registry of the live chunks' address
// ranges, under one lock, answers; a tree's delete asks it once for the arena of its first piece and
// then checks the following pieces against that arena's chunks without the lock.

struct Arena;

struct Chunk {
    Chunk* next;
    Arena* arena;
    unsigned char* begin;  // first usable byte (behind this header)
    unsigned char* end;    // one past the last
};

struct Arena {
    Chunk* chunks;        // newest first
    size_t live;          // pieces (items and texts) not yet freed; under g_registryLock once published
    size_t allocated;     // bytes of all chunks, for sizing the next one
    unsigned char* front; // where the newest chunk's next text goes
    unsigned char* back;  // the newest chunk's lowest item
    void (*deallocate)(void*);

    // The arena's chunk that holds p, or null. The chunk list does not change once the parse is done.
    const Chunk* Holding(const void* p) const
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (const Chunk* c = chunks; c; c = c->next)
            if (b >= c->begin && b < c->end) return c;
        return NULL;
    }
};

std::mutex g_registryLock;
// Live chunks by their first usable byte.
std::map<const unsigned char*, Chunk*>& Registry()
{
    static std::map<const unsigned char*, Chunk*>* registry = new std::map<const unsigned char*, Chunk*>;
    return *registry;
}

// The smallest chunk: a small answer fits in one without wasting much.
const size_t kMinChunk = 512;
// The largest: below the size from which the C library maps blocks of their own, whose pages would be
// cleared afresh by the system for every large parse.
const size_t kMaxChunk = 60 * 1024;

// A chunk from which a prefault pays: four pages. Chunks this large only come once the arena holds
// 128 KB, past which a freed tree's memory tends to go back to the system (the C heap gives back a
// free top larger than that), so that the next large tree's chunks are pages not handed out yet.
const size_t kPrefaultChunk = 16 * 1024;

// Touched one by one, each fresh page of a chunk costs a fault of its own; asked for together, the
// pages of the whole chunk come in one call. The parse writes them all anyway (but for the unused
// middle of the last chunk). A chunk whose pages are all there already (the heap had them in use
// before) is left alone: looking costs less than asking again. Where the system lacks the calls,
// the pages come by faults as before.
void Prefault(void* block, size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page < 4096 || (page & (page - 1)) != 0) return;
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (to <= from) return;
    // A chunk larger than the largest (one long text) is judged by its first pages.
    unsigned char resident[kMaxChunk / 4096 + 1];
    size_t pages = (to - from) / page;
    if (pages > sizeof resident) pages = sizeof resident;
    if (mincore(reinterpret_cast<void*>(from), pages * page, resident) == 0) {
        size_t in = 0;
        while (in < pages && (resident[in] & 1)) ++in;
        if (in == pages) return;
    }
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

// ---- kept chunks ----
//
// A large tree's chunks, given back to the heap when it is freed, go on to the system (the heap
// hands back a free top larger than its threshold), and the next large tree's chunks are then fresh
// pages that the system maps, clears and accounts one by one, and takes back again at the next
// delete: past a few hundred kilobytes that kernel work costs more than reading the text does. So
// chunks of the largest size are kept for the next parse, on whichever thread it runs, instead of
// being freed: up to kKeptChunks of them (12 MB, the tree of a 2 MB text on a 64-bit build), which
// is what the process holds beyond its trees while no parse is under way. Smaller chunks only make
// up the first few hundred kilobytes of a tree, which the heap keeps warm by itself.
//
// Only chunks of the default hooks are kept: memory from other hooks goes back to them at once, as
// their owner expects.
const size_t kKeptChunks = 12 * 1024 * 1024 / kMaxChunk;

std::mutex g_keptLock;
Chunk* g_kept = NULL;  // under g_keptLock, linked by next
size_t g_keptCount = 0;

// Keeps a chunk of the default hooks for a later parse; false when it is not kept (the cache is
// full), and the caller frees it.
bool Keep(Chunk* c)
{
    std::lock_guard<std::mutex> hold(g_keptLock);
    if (g_keptCount >= kKeptChunks) return false;
    c->next = g_kept;
    g_kept = c;
    ++g_keptCount;
    return true;
}

// A kept chunk of kMaxChunk usable bytes, or null.
Chunk* TakeKept()
{
    std::lock_guard<std::mutex> hold(g_keptLock);
    Chunk* c = g_kept;
    if (c) {
        g_kept = c->next;
        --g_keptCount;
    }
    return c;
}

// Adds a chunk of at least need usable bytes: an eighth of what the arena holds and no less than the
// smallest, so the unused end of the last chunk stays under an eighth of the whole (a small tree
// fits the first chunk) while a large tree still needs few chunks.
bool Grow(Arena* a, size_t need)
{
    size_t size = a->allocated / 8;
    if (size < kMinChunk) size = kMinChunk;
    if (size > kMaxChunk) size = kMaxChunk;
    if (size < need) size = need;
    if (size > static_cast<size_t>(-1) - sizeof(Chunk) - 16) return false;
    size = (size + 15) & ~static_cast<size_t>(15);  // items are cut from the end: keep it aligned
    Chunk* c = size == kMaxChunk && a->deallocate == DefaultDeallocate && g_hooks.allocate == DefaultAllocate
                   ? TakeKept()
                   : NULL;
    if (!c) {
        c = static_cast<Chunk*>(g_hooks.allocate(sizeof(Chunk) + size));
        if (!c) return false;
        if (size >= kPrefaultChunk) Prefault(c, sizeof(Chunk) + size);
    }
    c->next = a->chunks;
    c->arena = a;
    c->begin = reinterpret_cast<unsigned char*>(c + 1);
    c->end = c->begin + size;
    a->chunks = c;
    a->allocated += size;
    a->front = c->begin;
    a->back = c->end;
    return true;
}

// The largest chunks are kept while there is room; the rest go oldest first: a large tree's chunks
// lie one above the other at the top of the heap, and given back from the bottom up they join into
// one free block that meets the top once, so the C library hands its pages back in one step rather
// than once per chunk.
void FreeChunks(Arena* a)
{
    Chunk* oldest = NULL;
    for (Chunk* c = a->chunks; c;) {
        Chunk* next = c->next;
        c->next = oldest;
        oldest = c;
        c = next;
    }
    a->chunks = NULL;
    for (Chunk* c = oldest; c;) {
        Chunk* next = c->next;
        bool keepable = a->deallocate == DefaultDeallocate && static_cast<size_t>(c->end - c->begin) == kMaxChunk;
        if (!keepable || !Keep(c)) a->deallocate(c);
        c = next;
    }
}

// Registers a finished parse's chunks, so that its pieces can be found when freed.
void Publish(Arena* a)
{
    std::lock_guard<std::mutex> hold(g_registryLock);
    for (Chunk* c = a->chunks; c; c = c->next) Registry()[c->begin] = c;
}

// Unregisters an arena whose last piece went; under g_registryLock. Its memory is given back by
// Dispose once the lock is released: no other thread can reach it any more.
void Retire(Arena* a)
{
    for (Chunk* c = a->chunks; c; c = c->next) Registry().erase(c->begin);
}

void Dispose(Arena* a)
{
    FreeChunks(a);
    a->deallocate(a);
}

// The registered chunk holding p, or null; under g_registryLock.
Chunk* FindChunk(const void* p)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    auto& registry = Registry();
    if (registry.empty()) return NULL;
    auto it = registry.upper_bound(b);
    if (it == registry.begin()) return NULL;
    --it;
    return b < it->second->end ? it->second : NULL;
}

// Frees pieces, items and texts alike, wherever they came from. The pieces of the arena it meets
// first are only counted and given back together at the end: while they are being freed the arena
// cannot go, so its chunks can be checked without the lock.
class Releaser {
public:
    ~Releaser()
    {
        if (!arena_) return;
        bool last;
        {
            std::lock_guard<std::mutex> hold(g_registryLock);
            arena_->live -= pending_;
            last = arena_->live == 0;
            if (last) Retire(arena_);
        }
        if (last) Dispose(arena_);
    }

#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    void Free(void* p)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        if (b >= hitBegin_ && b < hitEnd_) {
            ++pending_;
            return;
        }
        if (p) FreeElsewhere(p);
    }

private:
    // A piece outside the chunk of the last one.
    void FreeElsewhere(void* p)
    {
        if (const Chunk* own = arena_ ? arena_->Holding(p) : NULL) {
            Remember(own);
            ++pending_;
            return;
        }
        Arena* done = NULL;
        bool parsed;
        {
            std::lock_guard<std::mutex> hold(g_registryLock);
            Chunk* c = FindChunk(p);
            parsed = c != NULL;
            if (c) {
                if (!arena_) {
                    arena_ = c->arena;
                    Remember(c);
                    ++pending_;
                } else if (--c->arena->live == 0) {
                    Retire(c->arena);
                    done = c->arena;
                }
            }
        }
        if (done) Dispose(done);
        if (!parsed) g_hooks.deallocate(p);
    }

    void Remember(const Chunk* c)
    {
        hitBegin_ = c->begin;
        hitEnd_ = c->end;
    }

    Arena* arena_ = NULL;
    size_t pending_ = 0;
    // The chunk of arena_ that held the last piece: most pieces of a tree follow the one before.
    const unsigned char* hitBegin_ = NULL;
    const unsigned char* hitEnd_ = NULL;
};

// A zero-filled item from the arena; null when memory runs out.
cJSON* NewItem(Arena* a)
{
    if (static_cast<size_t>(a->back - a->front) < sizeof(cJSON) && !Grow(a, sizeof(cJSON)))
        return NULL;
    a->back -= sizeof(cJSON);
    cJSON* item = reinterpret_cast<cJSON*>(a->back);
    ++a->live;
    memset(item, 0, sizeof(cJSON));
    return item;
}

// Room for a text of at most size bytes at the arena's front; null when memory runs out. The text is
// written there and the front moved past what it used.
unsigned char* TextRoom(Arena* a, size_t size)
{
    if (static_cast<size_t>(a->back - a->front) < size && !Grow(a, size)) return NULL;
    return a->front;
}

// How the bytes of a string's body are read: copied as they are, the closing quote, a backslash, a
// GBK lead byte (copied with the byte after it), or the end of the text.
enum { kPlainByte = 0, kQuoteByte, kBackslashByte, kLeadByte, kEndByte };

struct StringBytes {
    unsigned char kind[256];
    StringBytes()
    {
        for (int c = 0; c < 256; ++c) kind[c] = c >= 0x80 ? kLeadByte : kPlainByte;
        kind['"'] = kQuoteByte;
        kind['\\'] = kBackslashByte;
        kind[0] = kEndByte;
    }
};
const StringBytes g_stringBytes;

typedef const unsigned char* Cursor;

// Every byte that is 32 or less as a signed byte separates tokens: the control bytes, the space and
// 0x80..0xFF. The terminating zero is never skipped.
Cursor SkipSpace(Cursor p) {
    while (*p && static_cast<signed char>(*p) <= 32) ++p;
    return p;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

Cursor ParseValue(Arena* a, cJSON* item, Cursor p, int depth);

// Past this many digits a double gains nothing: further integer digits only raise the scale and
// further fraction digits are dropped, so n never overflows to infinity (infinity times a tiny power
// of ten would be NaN).
const double kDigitsCap = 1e290;

// The powers of ten that a double holds exactly.
const double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

Cursor ParseNumber(cJSON* item, Cursor p) {
    double n = 0, sign = 1;
    // 64-bit counters with a cap on the exponent: no digit string, however long, overflows them.
    long long scale = 0, exponent = 0;
    int exponentSign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    if (*p == '0') ++p;
    // While n stays below 2^53 every step n * 10 + digit is exact in a double, so the digits are
    // gathered in an integer until then: the same value, without a floating-point step per digit.
    const unsigned long long kExact = 900719925474098ull;  // (2^53 - 9) / 10
    unsigned long long m = 0;
    bool exact = true;  // the digits so far are m; once false, they are n
    if (*p >= '1' && *p <= '9') {
        do {
            unsigned digit = static_cast<unsigned>(*p - '0');
            if (exact && m <= kExact) {
                m = m * 10 + digit;
            } else {
                if (exact) n = static_cast<double>(m), exact = false;
                if (n < kDigitsCap)
                    n = n * 10.0 + digit;
                else
                    ++scale;
            }
            ++p;
        } while (IsDigit(*p));
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            unsigned digit = static_cast<unsigned>(*p - '0');
            if (exact && m <= kExact) {
                m = m * 10 + digit;
                --scale;
            } else {
                if (exact) n = static_cast<double>(m), exact = false;
                if (n < kDigitsCap) {
                    n = n * 10.0 + digit;
                    --scale;
                }
            }
            ++p;
        }
    }
    if (exact) n = static_cast<double>(m);
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+') {
            ++p;
        } else if (*p == '-') {
            exponentSign = -1;
            ++p;
        }
        while (IsDigit(*p)) {
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
    }
    long long power = scale + exponentSign * exponent;
    double value = sign * n;
    if (n == 0) {
        // Zero stays zero whatever the exponent ("0e999" would otherwise be 0 times infinity).
    } else if (power < -300) {
        // Two steps, so that many digits with a very negative power do not underflow to zero early.
        value *= 1e-300;
        power += 300;
        value *= pow(10.0, static_cast<double>(power));
    } else if (power >= 0 && power <= 22) {
        value *= kPowersOfTen[power];
    } else if (power < 0 && power >= -22) {
        // Dividing by the exact power is faster than pow and no less exact than multiplying by it.
        value /= kPowersOfTen[-power];
    } else {
        value *= pow(10.0, static_cast<double>(power));
    }
    item->valuedouble = value;
    item->valueint = ClampToInt(value);
    item->type = cJSON_Number;
    return p;
}

// A string with an escape, or one that does not fit the room left in the chunk: the closing quote is
// found first (a lead byte, 0x80 and above, and a backslash each take the byte after them along, so
// neither a GBK trail byte nor an escaped quote ends the string), then the body is decoded into room
// for all of its bytes.
Cursor ParseStringInRoom(Arena* a, cJSON* item, Cursor p) {
    Cursor q = p + 1;
    while (*q && *q != '"') {
        if (*q >= 0x80 || *q == '\\') {
            if (q[1] == 0) return NULL;
            q += 2;
        } else {
            ++q;
        }
    }
    if (*q != '"') return NULL;
    unsigned char* text = TextRoom(a, static_cast<size_t>(q - p));
    if (!text) return NULL;
    unsigned char* out = jsontext::DecodeString(p, [](Cursor c) { return *c; }, text);
    *out = 0;
    a->front = out + 1;
    ++a->live;
    item->valuestring = reinterpret_cast<char*>(text);
    item->type = cJSON_String;
    return q + 1;
}

// Most strings have no escape: their bytes are copied into the chunk as they are read, and the slower
// way is taken only at an escape, at the end of the room, or at the end of the text.
Cursor ParseString(Arena* a, cJSON* item, Cursor p) {
    if (*p != '"') return NULL;
    Cursor q = p + 1;
    unsigned char* const text = a->front;
    unsigned char* out = text;
    unsigned char* const limit = a->back;
    for (;;) {
        unsigned char c = *q;
        switch (g_stringBytes.kind[c]) {
            case kPlainByte:
                if (out == limit) return ParseStringInRoom(a, item, p);
                *out++ = c;
                ++q;
                continue;
            case kLeadByte:
                if (q[1] == 0) return NULL;
                if (limit - out < 2) return ParseStringInRoom(a, item, p);
                out[0] = c;
                out[1] = q[1];
                out += 2;
                q += 2;
                continue;
            case kQuoteByte:
                if (out == limit) return ParseStringInRoom(a, item, p);
                *out++ = 0;
                a->front = out;
                ++a->live;
                item->valuestring = reinterpret_cast<char*>(text);
                item->type = cJSON_String;
                return q + 1;
            default: return ParseStringInRoom(a, item, p);
        }
    }
}

Cursor ParseArray(Arena* a, cJSON* item, Cursor p, int depth) {
    item->type = cJSON_Array;
    p = SkipSpace(p + 1);
    if (*p == ']') return p + 1;
    cJSON* child = NewItem(a);
    if (!child) return NULL;
    item->child = child;
    p = ParseValue(a, child, p, depth);
    if (!p) return NULL;
    p = SkipSpace(p);
    while (*p == ',') {
        cJSON* next = NewItem(a);
        if (!next) return NULL;
        child->next = next;
        next->prev = child;
        child = next;
        p = ParseValue(a, child, SkipSpace(p + 1), depth);
        if (!p) return NULL;
        p = SkipSpace(p);
    }
    if (*p == ']') return p + 1;
    return NULL;
}

Cursor ParseMember(Arena* a, cJSON* member, Cursor p, int depth) {
    p = ParseString(a, member, SkipSpace(p));
    if (!p) return NULL;
    member->string = member->valuestring;
    member->valuestring = NULL;
    p = SkipSpace(p);
    if (*p != ':') return NULL;
    p = ParseValue(a, member, SkipSpace(p + 1), depth);
    if (!p) return NULL;
    return SkipSpace(p);
}

Cursor ParseObject(Arena* a, cJSON* item, Cursor p, int depth) {
    item->type = cJSON_Object;
    p = SkipSpace(p + 1);
    if (*p == '}') return p + 1;
    cJSON* child = NewItem(a);
    if (!child) return NULL;
    item->child = child;
    p = ParseMember(a, child, p, depth);
    if (!p) return NULL;
    while (*p == ',') {
        cJSON* next = NewItem(a);
        if (!next) return NULL;
        child->next = next;
        next->prev = child;
        child = next;
        p = ParseMember(a, child, p + 1, depth);
        if (!p) return NULL;
    }
    if (*p == '}') return p + 1;
    return NULL;
}

// depth is the number of arrays and objects around item.
Cursor ParseValue(Arena* a, cJSON* item, Cursor p, int depth) {
    if (!p) return NULL;
    // The words are matched by their letters alone: the byte after them is left to the caller.
    switch (*p) {
        case 'n':
            if (p[1] != 'u' || p[2] != 'l' || p[3] != 'l') return NULL;
            item->type = cJSON_NULL;
            return p + 4;
        case 'f':
            if (p[1] != 'a' || p[2] != 'l' || p[3] != 's' || p[4] != 'e') return NULL;
            item->type = cJSON_False;
            return p + 5;
        case 't':
            if (p[1] != 'r' || p[2] != 'u' || p[3] != 'e') return NULL;
            item->type = cJSON_True;
            item->valueint = 1;
            return p + 4;
        case '"': return ParseString(a, item, p);
        case '[':
        case '{':
            if (depth >= CJSON_NESTING_LIMIT) return NULL;
            return *p == '[' ? ParseArray(a, item, p, depth + 1) : ParseObject(a, item, p, depth + 1);
        default:
            if (*p == '-' || IsDigit(*p)) return ParseNumber(item, p);
            return NULL;
    }
}

// ---- printing ----

struct Output {
    char* buffer;
    size_t length;
    size_t capacity;
};

bool Reserve(Output& out, size_t extra) {
    if (extra > static_cast<size_t>(-1) - out.length - 1) return false;
    size_t need = out.length + extra + 1;
    if (need <= out.capacity) return true;
    size_t capacity = out.capacity ? out.capacity : 64;
    while (capacity < need) {
        if (capacity > static_cast<size_t>(-1) / 2) {
            capacity = need;
            break;
        }
        capacity *= 2;
    }
    char* grown = static_cast<char*>(g_hooks.reallocate(out.buffer, capacity));
    if (!grown) return false;
    out.buffer = grown;
    out.capacity = capacity;
    return true;
}

inline bool Append(Output& out, const char* bytes, size_t count) {
    if (out.capacity - out.length <= count && !Reserve(out, count)) return false;
    memcpy(out.buffer + out.length, bytes, count);
    out.length += count;
    return true;
}

bool AppendChar(Output& out, char c) { return Append(out, &c, 1); }

bool AppendTabs(Output& out, int count) {
    if (count < 0) count = 0;
    if (!Reserve(out, static_cast<size_t>(count))) return false;
    memset(out.buffer + out.length, '\t', static_cast<size_t>(count));
    out.length += static_cast<size_t>(count);
    return true;
}

bool PrintNumber(const cJSON* item, Output& out) {
    double d = item->valuedouble;
    char text[64];
    if (d != d) {
        // No JSON form exists for NaN; null keeps the output parseable.
        return Append(out, "null", 4);
    }
    if (isinf(d)) {
        // An exponent beyond any double reads back as the same infinity.
        return d > 0 ? Append(out, "1e999", 5) : Append(out, "-1e999", 6);
    }
    int n;
    if (fabs(static_cast<double>(item->valueint) - d) <= DBL_EPSILON) {
        // What "%d" gives, without the cost of the formatter.
        char* end = text + 21;
        char* q = end;
        long long v = item->valueint;
        bool negative = v < 0;
        if (negative) v = -v;
        do *--q = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        if (negative) *--q = '-';
        return Append(out, q, static_cast<size_t>(end - q));
    } else if (fabs(d) < 1.0e-6 || fabs(d) > 1.0e9) {
        n = snprintf(text, sizeof text, "%e", d);
    } else {
        n = snprintf(text, sizeof text, "%f", d);
    }
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return false;
    return Append(out, text, static_cast<size_t>(n));
}

// Quote and backslash are escaped, and so is every control byte, so the output always parses. A lead
// byte of 0x80 and above goes out together with its trail byte, unescaped, as the reader takes it.
bool PrintString(const char* text, Output& out) {
    static const char kHex[] = "0123456789abcdef";
    if (!AppendChar(out, '"')) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    const unsigned char* run = p;
    while (*p) {
        unsigned char c = *p;
        if (c >= 0x80 && p[1]) {
            p += 2;
            continue;
        }
        if (c >= 0x80) {
            // A lead byte that ends the text (the tail of a \u escape's UTF-8, say) would take the
            // closing quote as its trail byte; escaped, it reads back as itself.
            if (!Append(out, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run))) return false;
            char escape[2] = {'\\', static_cast<char>(c)};
            if (!Append(out, escape, 2)) return false;
            run = ++p;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        if (!Append(out, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run))) return false;
        char escape[6] = {'\\', 0, 0, 0, 0, 0};
        size_t count = 2;
        switch (c) {
            case '"': escape[1] = '"'; break;
            case '\\': escape[1] = '\\'; break;
            case '\b': escape[1] = 'b'; break;
            case '\f': escape[1] = 'f'; break;
            case '\n': escape[1] = 'n'; break;
            case '\r': escape[1] = 'r'; break;
            case '\t': escape[1] = 't'; break;
            default:
                escape[1] = 'u';
                escape[2] = '0';
                escape[3] = '0';
                escape[4] = kHex[c >> 4];
                escape[5] = kHex[c & 15];
                count = 6;
                break;
        }
        if (!Append(out, escape, count)) return false;
        run = ++p;
    }
    if (!Append(out, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run))) return false;
    return AppendChar(out, '"');
}

bool PrintValue(const cJSON* item, int depth, Output& out);

bool PrintArray(const cJSON* item, int depth, Output& out) {
    if (!AppendChar(out, '[')) return false;
    for (const cJSON* child = item->child; child; child = child->next) {
        if (!PrintValue(child, depth + 1, out)) return false;
        if (child->next && !Append(out, ", ", 2)) return false;
    }
    return AppendChar(out, ']');
}

bool PrintObject(const cJSON* item, int depth, Output& out) {
    if (!Append(out, "{\n", 2)) return false;
    for (const cJSON* child = item->child; child; child = child->next) {
        if (!AppendTabs(out, depth + 1)) return false;
        if (!PrintString(child->string, out)) return false;
        if (!Append(out, ":\t", 2)) return false;
        if (!PrintValue(child, depth + 1, out)) return false;
        if (child->next && !AppendChar(out, ',')) return false;
        if (!AppendChar(out, '\n')) return false;
    }
    if (!AppendTabs(out, depth)) return false;
    return AppendChar(out, '}');
}

// depth is the indentation depth: the number of arrays and objects around item.
bool PrintValue(const cJSON* item, int depth, Output& out) {
    switch (item->type) {
        case cJSON_False: return Append(out, "false", 5);
        case cJSON_True: return Append(out, "true", 4);
        case cJSON_NULL: return Append(out, "null", 4);
        case cJSON_Number: return PrintNumber(item, out);
        case cJSON_String: return PrintString(item->valuestring, out);
        case cJSON_Array:
        case cJSON_Object:
            if (depth >= CJSON_NESTING_LIMIT) return false;
            return item->type == cJSON_Array ? PrintArray(item, depth, out) : PrintObject(item, depth, out);
        default: return false;
    }
}

cJSON* CreateOfType(int type) {
    cJSON* item = NewItem();
    if (item) item->type = type;
    return item;
}

bool SameIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

}  // namespace

void cJSON_InitHooks(cJSON_Hooks* hooks) {
    g_hooks.allocate = hooks && hooks->allocate ? hooks->allocate : DefaultAllocate;
    g_hooks.reallocate = hooks && hooks->reallocate ? hooks->reallocate : DefaultReallocate;
    g_hooks.deallocate = hooks && hooks->deallocate ? hooks->deallocate : DefaultDeallocate;
}

cJSON* cJSON_Parse(const char* text) {
    if (!text) return NULL;
    Arena* a = static_cast<Arena*>(g_hooks.allocate(sizeof(Arena)));
    if (!a) return NULL;
    memset(a, 0, sizeof(Arena));
    a->deallocate = g_hooks.deallocate;
    cJSON* root = NewItem(a);
    if (!root || !ParseValue(a, root, SkipSpace(reinterpret_cast<Cursor>(text)), 0)) {
        // Nothing of a failed parse has left it: the chunks go without being registered.
        FreeChunks(a);
        a->deallocate(a);
        return NULL;
    }
    Publish(a);
    return root;
}

char* cJSON_Print(cJSON* item) {
    if (!item) return NULL;
    Output out = {NULL, 0, 0};
    if (!PrintValue(item, 0, out) || !Reserve(out, 0)) {
        g_hooks.deallocate(out.buffer);
        return NULL;
    }
    out.buffer[out.length] = 0;
    return out.buffer;
}

// Iterative, so that freeing a tree never recurses, and reading the items only: the rest of the chain
// an item's children interrupt waits on a small stack. Only a tree nested deeper than that stack
// splices a child chain into the chain being freed instead, which walks the chain to its end first.
void cJSON_Delete(cJSON* item) {
    const int kWaiting = 64;
    cJSON* waiting[kWaiting];
    int depth = 0;
    Releaser release;
    for (;;) {
        if (!item) {
            if (depth == 0) break;
            item = waiting[--depth];
        }
        cJSON* next = item->next;
        if (cJSON* child = item->child) {
            if (next && depth < kWaiting) {
                waiting[depth++] = next;
            } else if (next) {
                cJSON* last = child;
                while (last->next) last = last->next;
                last->next = next;
            }
            next = child;
        }
        release.Free(item->valuestring);
        release.Free(item->string);
        release.Free(item);
        item = next;
    }
}

int cJSON_GetArraySize(cJSON* array) {
    if (!array) return 0;
    int count = 0;
    for (cJSON* c = array->child; c; c = c->next) ++count;
    return count;
}

cJSON* cJSON_GetArrayItem(cJSON* array, int index) {
    if (!array || index < 0) return NULL;
    cJSON* c = array->child;
    while (c && index > 0) {
        c = c->next;
        --index;
    }
    return c;
}

cJSON* cJSON_GetObjectItem(cJSON* object, const char* name) {
    if (!object || !name) return NULL;
    for (cJSON* c = object->child; c; c = c->next) {
        if (c->string && SameIgnoringAsciiCase(c->string, name)) return c;
    }
    return NULL;
}

cJSON* cJSON_CreateNull() { return CreateOfType(cJSON_NULL); }
cJSON* cJSON_CreateTrue() { return CreateOfType(cJSON_True); }
cJSON* cJSON_CreateFalse() { return CreateOfType(cJSON_False); }
cJSON* cJSON_CreateArray() { return CreateOfType(cJSON_Array); }
cJSON* cJSON_CreateObject() { return CreateOfType(cJSON_Object); }

cJSON* cJSON_CreateNumber(double num) {
    cJSON* item = CreateOfType(cJSON_Number);
    if (item) {
        item->valuedouble = num;
        item->valueint = ClampToInt(num);
    }
    return item;
}

cJSON* cJSON_CreateString(const char* text) {
    cJSON* item = CreateOfType(cJSON_String);
    if (item && text) {
        item->valuestring = CopyText(text);
        if (!item->valuestring) {
            cJSON_Delete(item);
            return NULL;
        }
    }
    return item;
}

namespace {

// Builds an array of count items made by make(i); null (and nothing left allocated) on failure.
template <typename Make>
cJSON* CreateArrayOf(int count, Make make) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return NULL;
    cJSON* last = NULL;
    for (int i = 0; i < count; ++i) {
        cJSON* item = make(i);
        if (!item) {
            cJSON_Delete(array);
            return NULL;
        }
        if (last) {
            last->next = item;
            item->prev = last;
        } else {
            array->child = item;
        }
        last = item;
    }
    return array;
}

}  // namespace

cJSON* cJSON_CreateIntArray(const int* numbers, int count) {
    if (!numbers) count = 0;
    return CreateArrayOf(count, [numbers](int i) { return cJSON_CreateNumber(numbers[i]); });
}

cJSON* cJSON_CreateFloatArray(const float* numbers, int count) {
    if (!numbers) count = 0;
    return CreateArrayOf(count, [numbers](int i) { return cJSON_CreateNumber(numbers[i]); });
}

cJSON* cJSON_CreateDoubleArray(const double* numbers, int count) {
    if (!numbers) count = 0;
    return CreateArrayOf(count, [numbers](int i) { return cJSON_CreateNumber(numbers[i]); });
}

cJSON* cJSON_CreateStringArray(const char* const* texts, int count) {
    if (!texts) count = 0;
    return CreateArrayOf(count, [texts](int i) { return cJSON_CreateString(texts[i]); });
}

void cJSON_AddItemToArray(cJSON* array, cJSON* item) {
    if (!array || !item) return;
    cJSON* c = array->child;
    if (!c) {
        array->child = item;
        return;
    }
    while (c->next) c = c->next;
    c->next = item;
    item->prev = c;
}

void cJSON_AddItemToObject(cJSON* object, const char* name, cJSON* item) {
    if (!object || !item) return;
    char* copy = name ? CopyText(name) : NULL;
    if (name && !copy) {
        cJSON_Delete(item);
        return;
    }
    Releaser().Free(item->string);
    item->string = copy;
    cJSON_AddItemToArray(object, item);
}
