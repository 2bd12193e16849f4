/*
 * Implements chained hash maps for string, pointer and integer keys on one shared template,
 * CVMapCore. The public maps are thin wrappers: they hash the key, let the core find, add or
 * unlink an entry, and pass its value on. Entries come from linked blocks and are recycled through
 * a free list, so an entry keeps its address while it is in the map. The bucket table is made at
 * the first insertion, and removing the last entry releases the table and the blocks together.
 * Nothing here takes a lock.
 */
#include "CVMap.h"

#include <cstring>
#include <new>

#include "CVMem.h"

namespace vmap_detail {

namespace {

// An entry block: {uint32 byte size, link to the previous block} in a 16-byte header, then the
// entries, so that they keep the alignment of their pointers.
struct BlockHeader {
    uint32_t nBytes;
    uint32_t nReserved;
    void* pPrevious;
};
// With 8-byte pointers the sum is 4 + 4 + 8. NewAssoc places the first entry directly behind the
// header, so this size sets the alignment of the entries.
static_assert(sizeof(BlockHeader) == 16, "entry blocks keep a 16-byte header");

// Null and empty text both give 0, and overflow wraps at 32 bits. Example: "ab" gives 97 * 33 + 98
// = 3299, which is bucket 1 of 17.
inline unsigned int HashText(const unsigned short* key)
{
    unsigned int h = 0;
    if (key)
        for (; *key; ++key)
            h = h * 33u + *key;
    return h;
}

// The low four bits are dropped, so 16 neighbouring keys share a bucket: 0 to 15 hash to 0, and
// 0x120 gives 18, bucket 1 of 17.
inline unsigned int HashWord(uint32_t key)
{
    return key >> 4;
}

// Only the low 32 bits of the pointer take part in the hash. Pointers that differ above them share
// a chain but stay distinct, because KeyEquals compares the full pointer.
inline uint32_t KeyWord(void* key)
{
    return (uint32_t)(uintptr_t)key;
}

// String keys compare case-sensitively, an empty key equal to a null or empty text.
inline bool KeyEquals(const CVString& a, const CVString& b)
{
    return a.Compare((const unsigned short*)b) == 0;
}

// Serves the pointer and integer keys; for CVString, overload resolution prefers the non-template
// version above.
template <class T>
inline bool KeyEquals(const T& a, const T& b)
{
    return a == b;
}

}  // namespace

// Allocates nothing; the first insertion makes the table and the first block. A block size of 0 or
// less becomes 10.
template <class KEY, class VALUE>
CVMapCore<KEY, VALUE>::CVMapCore(int blockSize)
    : m_pHashTable(nullptr),
      m_nHashTableSize(17),
      m_nCount(0),
      m_pFreeList(nullptr),
      m_nBlockSize(blockSize > 0 ? blockSize : 10),
      m_pBlocks(nullptr),
      m_Spare()
{
}

template <class KEY, class VALUE>
CVMapCore<KEY, VALUE>::~CVMapCore()
{
    RemoveAll();
}

// Sets the bucket count and optionally makes the table at once. Call it only on an empty map: the
// old table is dropped without destroying the entries chained in it, and RemoveAll could no longer
// reach them.
template <class KEY, class VALUE>
void CVMapCore<KEY, VALUE>::InitHashTable(unsigned int hashSize, int allocNow)
{
    if (m_pHashTable) {
        VFreeCounted(m_pHashTable);
        m_pHashTable = nullptr;
    }
    if (hashSize == 0)
        hashSize = 1;  // a bucket count of 0 would divide by zero
    // The chains are walked until null, so the table has to arrive with its buckets cleared.
    // Without allocNow just the size is recorded, and the first insertion allocates.
    if (allocNow)
        m_pHashTable = (CAssoc**)VAllocCounted(hashSize, sizeof(CAssoc*));
    m_nHashTableSize = hashSize;
}

// Destroys the live entries through their chains, then frees the blocks that hold them. Entries on
// the free list are in no chain, so they are not destroyed twice. The bucket count stays, so the
// next insertion builds a table of the same size.
template <class KEY, class VALUE>
void CVMapCore<KEY, VALUE>::RemoveAll()
{
    if (m_pHashTable) {
        for (unsigned int b = 0; b < m_nHashTableSize; ++b)
            for (CAssoc* a = m_pHashTable[b]; a; a = a->pNext) {
                a->key.~KEY();
                a->value.~VALUE();
            }
        VFreeCounted(m_pHashTable);
        m_pHashTable = nullptr;
    }
    m_nCount = 0;
    m_pFreeList = nullptr;
    void* block = m_pBlocks;
    while (block) {
        BlockHeader* h = (BlockHeader*)block;
        // The link lies inside the block, so it is read before the block is freed.
        void* previous = h->pPrevious;
        CVMem::Deallocate(h);
        block = previous;
    }
    m_pBlocks = nullptr;
}

// Hands out a constructed entry that is already counted but in no chain yet; the caller sets its
// bucket and key and links it. Returns null, with the count unchanged, when a new block cannot be
// allocated.
template <class KEY, class VALUE>
typename CVMapCore<KEY, VALUE>::CAssoc* CVMapCore<KEY, VALUE>::NewAssoc()
{
    if (!m_pFreeList) {
        size_t bytes = sizeof(BlockHeader) + sizeof(CAssoc) * (size_t)m_nBlockSize;
        BlockHeader* h = (BlockHeader*)CVMem::Allocate(bytes);
        if (!h)
            return nullptr;
        h->nBytes = (uint32_t)bytes;
        h->nReserved = 0;
        h->pPrevious = m_pBlocks;
        m_pBlocks = h;
        CAssoc* entries = (CAssoc*)(h + 1);
        // Chain from the last entry down so that the block's first entry is used first.
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            entries[i].pNext = m_pFreeList;
            m_pFreeList = &entries[i];
        }
    }
    CAssoc* a = m_pFreeList;
    m_pFreeList = a->pNext;
    ++m_nCount;
    a->pNext = nullptr;
    a->nBucket = 0;
    // A recycled entry still holds the bytes of its last use; they are cleared before the new key
    // and value are constructed in place.
    memset((void*)&a->key, 0, sizeof(KEY));
    memset((void*)&a->value, 0, sizeof(VALUE));
    ::new ((void*)&a->key) KEY();
    ::new ((void*)&a->value) VALUE();
    return a;
}

// The entry must already be unlinked from its chain, because pNext is reused here for the free
// list.
template <class KEY, class VALUE>
void CVMapCore<KEY, VALUE>::FreeAssoc(CAssoc* a)
{
    a->key.~KEY();
    a->value.~VALUE();
    a->pNext = m_pFreeList;
    m_pFreeList = a;
    --m_nCount;
    // This also frees the table and the block holding the entry, so callers must not touch an
    // entry or a bucket link after FreeAssoc returns.
    if (m_nCount == 0)
        RemoveAll();
}

// Sets bucket even when the key is missing or no table exists, so that Touch can insert there
// without hashing again.
template <class KEY, class VALUE>
typename CVMapCore<KEY, VALUE>::CAssoc* CVMapCore<KEY, VALUE>::Find(const KEY& key, unsigned int hash,
                                                                     unsigned int& bucket) const
{
    bucket = hash % m_nHashTableSize;
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* a = m_pHashTable[bucket]; a; a = a->pNext)
        if (KeyEquals(a->key, key))
            return a;
    return nullptr;
}

// Returns the entry for key, adding one with a default value when it is missing. The result does
// not tell which happened, and null means that memory ran out.
template <class KEY, class VALUE>
typename CVMapCore<KEY, VALUE>::CAssoc* CVMapCore<KEY, VALUE>::Touch(const KEY& key, unsigned int hash)
{
    unsigned int bucket;
    CAssoc* a = Find(key, hash, bucket);
    if (a)
        return a;
    if (!m_pHashTable) {
        // The bucket count is passed back unchanged, so the bucket computed by Find stays valid.
        InitHashTable(m_nHashTableSize, 1);
        if (!m_pHashTable)
            return nullptr;
    }
    a = NewAssoc();
    if (!a)
        return nullptr;
    a->nBucket = bucket;
    a->key = key;
    // New entries go to the front of the chain, so iteration does not follow insertion order.
    a->pNext = m_pHashTable[bucket];
    m_pHashTable[bucket] = a;
    return a;
}

template <class KEY, class VALUE>
int CVMapCore<KEY, VALUE>::Remove(const KEY& key, unsigned int hash)
{
    if (!m_pHashTable)
        return 0;
    // link is the address of the pointer that leads to the current entry, be it the bucket or the
    // previous entry's pNext, so the head of a chain needs no special case.
    CAssoc** link = &m_pHashTable[hash % m_nHashTableSize];
    for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
        if (KeyEquals(a->key, key)) {
            *link = a->pNext;
            FreeAssoc(a);
            return 1;
        }
    }
    return 0;
}

// Returns the entry at position and moves position to the one after it, or to null at the end. As
// the step is taken in advance, the returned entry may be removed before the next call; removing
// the entry position now names would leave it dangling.
template <class KEY, class VALUE>
typename CVMapCore<KEY, VALUE>::CAssoc* CVMapCore<KEY, VALUE>::Advance(void*& position, bool storedBucket,
                                                                        unsigned int (*hashOf)(const KEY&)) const
{
    CAssoc* current = nullptr;
    // The start marker selects the first entry of the first non-empty bucket. In an empty map both
    // the result and position become null.
    if (position == VMAP_BEFORE_START) {
        if (m_pHashTable)
            for (unsigned int b = 0; b < m_nHashTableSize && !current; ++b)
                current = m_pHashTable[b];
    } else {
        current = (CAssoc*)position;
    }
    if (!current) {
        position = nullptr;
        return nullptr;
    }
    CAssoc* next = current->pNext;
    if (!next) {
        // At the end of a chain the search goes on in the buckets above: from bucket 3 of 17 it
        // tries 4 to 16. The bucket is either the stored one or is computed again with hashOf,
        // which may be null only when storedBucket is true.
        unsigned int bucket = storedBucket ? current->nBucket : hashOf(current->key) % m_nHashTableSize;
        for (unsigned int b = bucket + 1; b < m_nHashTableSize && !next; ++b)
            next = m_pHashTable[b];
    }
    position = next;
    return current;
}

// A string key as the maps keep it, seen in the caller's text: a null text, and a text too long
// for a string, are the empty key. Its hash is that of the stored key.
struct KeyText {
    explicit KeyText(const unsigned short* key) : units(key), length(0), hash(0)
    {
        if (!key)
            return;
        unsigned int h = 0;
        int n = 0;
        for (; key[n]; ++n) {
            // Reached only if a unit follows the first MAX_UNITS, so a text of exactly that length
            // is still accepted. On this exit length and hash are still 0, which matches the empty
            // key.
            if (n == CVString::MAX_UNITS) {
                units = nullptr;  // too long: the empty key
                return;
            }
            h = h * 33u + key[n];
        }
        length = n;
        hash = h;
        // Empty text is reduced to null, so each form of the empty key looks the same to Matches
        // and TouchText.
        if (n == 0)
            units = nullptr;
    }
    // Comparing lengths first rejects most mismatches cheaply and keeps memcmp within both texts.
    // Units are two bytes, so "ab" compares 4 bytes; at length 0 memcmp is skipped because units
    // is null.
    bool Matches(const CVString& stored) const
    {
        return stored.GetLength() == length &&
               (length == 0 || memcmp((const unsigned short*)stored, units, (size_t)length * 2) == 0);
    }

    const unsigned short* units;
    int length;
    unsigned int hash;
};

// Does the work of Find for string keys directly on the caller's text, without building a CVString
// for each lookup.
template <class KEY, class VALUE>
template <class TEXT>
typename CVMapCore<KEY, VALUE>::CAssoc* CVMapCore<KEY, VALUE>::FindText(const TEXT& key, unsigned int& bucket) const
{
    bucket = key.hash % m_nHashTableSize;
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* a = m_pHashTable[bucket]; a; a = a->pNext)
        if (key.Matches(a->key))
            return a;
    return nullptr;
}

// The string counterpart of Touch; the caller's text becomes a CVString only when an entry is
// really added.
template <class KEY, class VALUE>
template <class TEXT>
typename CVMapCore<KEY, VALUE>::CAssoc* CVMapCore<KEY, VALUE>::TouchText(const TEXT& key)
{
    unsigned int bucket;
    CAssoc* a = FindText(key, bucket);
    if (a)
        return a;
    if (!m_pHashTable) {
        InitHashTable(m_nHashTableSize, 1);
        if (!m_pHashTable)
            return nullptr;
    }
    a = NewAssoc();
    if (!a)
        return nullptr;
    a->nBucket = bucket;
    a->key = key.units;
    a->pNext = m_pHashTable[bucket];
    m_pHashTable[bucket] = a;
    return a;
}

// The key may be the stored text of the very entry being removed, such as a pointer from
// LookupKey, since it is not read after FreeAssoc.
template <class KEY, class VALUE>
template <class TEXT>
int CVMapCore<KEY, VALUE>::RemoveText(const TEXT& key)
{
    if (!m_pHashTable)
        return 0;
    CAssoc** link = &m_pHashTable[key.hash % m_nHashTableSize];
    for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
        if (key.Matches(a->key)) {
            *link = a->pNext;
            FreeAssoc(a);
            return 1;
        }
    }
    return 0;
}

// These lines emit the core's members for the key and value pairs of the maps below. The member
// templates for text keys are instantiated by their use in the string maps.
template class CVMapCore<CVString, CVString>;
template class CVMapCore<CVString, void*>;
template class CVMapCore<void*, void*>;
template class CVMapCore<unsigned short, void*>;
template class CVMapCore<uint32_t, CVString>;

}  // namespace vmap_detail

namespace {

// Takes the key by reference so that its address fits the hashOf parameter of Advance. Example:
// 0x1000 and 0x1010 give 256 and 257, buckets 1 and 2 of 17.
unsigned int HashOfPtr(void* const& key)
{
    return vmap_detail::HashWord(vmap_detail::KeyWord(key));
}

// Must stay the hash used for both insertion and iteration, or Advance would resume from the wrong
// bucket.
unsigned int HashOfWord(const unsigned short& key)
{
    return vmap_detail::HashWord(key);
}

}  // namespace

// ---- CVMapStringToString ----

CVMapStringToString::CVMapStringToString(int blockSize) : CVMapCore(blockSize) {}
CVMapStringToString::~CVMapStringToString() {}

// Hashes the whole text, whereas KeyText gives 0 to a text longer than a CVString can hold.
unsigned int CVMapStringToString::HashKey(const unsigned short* key)
{
    return vmap_detail::HashText(key);
}

// Reading a missing key inserts it with an empty value; use Lookup to test without adding. The
// reference lasts until the entry is removed.
CVString& CVMapStringToString::operator[](const unsigned short* key)
{
    CAssoc* a = TouchText(vmap_detail::KeyText(key));
    if (!a) {
        // Out of memory: the caller gets a shared spare string, emptied each time, and what is
        // written to it does not enter the map.
        m_Spare.Empty();
        return m_Spare;
    }
    return a->value;
}

void CVMapStringToString::SetAt(const unsigned short* key, const unsigned short* value)
{
    // value may belong to an entry of this map: an insertion moves no entry, and the assignment
    // copies the text before it lets the old one go.
    (*this)[key] = value;
}

// On a miss value keeps its content and nothing is inserted.
int CVMapStringToString::Lookup(const unsigned short* key, CVString& value) const
{
    unsigned int bucket;
    CAssoc* a = FindText(vmap_detail::KeyText(key), bucket);
    if (!a)
        return 0;
    value = a->value;
    return 1;
}

// storedKey points at the text held by the entry, not at a copy, so it must not be used once the
// entry is gone.
int CVMapStringToString::LookupKey(const unsigned short* key, const unsigned short*& storedKey) const
{
    unsigned int bucket;
    CAssoc* a = FindText(vmap_detail::KeyText(key), bucket);
    if (!a)
        return 0;
    storedKey = a->key;
    return 1;
}

int CVMapStringToString::RemoveKey(const unsigned short* key)
{
    return RemoveText(vmap_detail::KeyText(key));
}

// Start with position at VMAP_BEFORE_START and repeat until it is null. For an empty map the first
// call leaves key and value untouched.
void CVMapStringToString::GetNextAssoc(void*& position, CVString& key, CVString& value) const
{
    CAssoc* a = Advance(position, true, nullptr);
    if (a) {
        key = a->key;
        value = a->value;
    }
}

// bucket is filled in even when the result is null.
CVMapStringToString::CAssoc* CVMapStringToString::GetAssocAt(const unsigned short* key, unsigned int& bucket) const
{
    return FindText(vmap_detail::KeyText(key), bucket);
}

// ---- CVMapStringToPtr ----

CVMapStringToPtr::CVMapStringToPtr(int blockSize) : CVMapCore(blockSize) {}
CVMapStringToPtr::~CVMapStringToPtr() {}

unsigned int CVMapStringToPtr::HashKey(const unsigned short* key)
{
    return vmap_detail::HashText(key);
}

// A newly added key starts with a null value. The map holds bare pointers: removing an entry does
// not free what its value points to.
void*& CVMapStringToPtr::operator[](const unsigned short* key)
{
    CAssoc* a = TouchText(vmap_detail::KeyText(key));
    if (!a) {
        m_Spare = nullptr;
        return m_Spare;
    }
    return a->value;
}

void CVMapStringToPtr::SetAt(const unsigned short* key, void* value)
{
    (*this)[key] = value;
}

// The return value separates a missing key from a key stored with a null pointer.
int CVMapStringToPtr::Lookup(const unsigned short* key, void*& value) const
{
    unsigned int bucket;
    CAssoc* a = FindText(vmap_detail::KeyText(key), bucket);
    if (!a)
        return 0;
    value = a->value;
    return 1;
}

int CVMapStringToPtr::LookupKey(const unsigned short* key, const unsigned short*& storedKey) const
{
    unsigned int bucket;
    CAssoc* a = FindText(vmap_detail::KeyText(key), bucket);
    if (!a)
        return 0;
    storedKey = a->key;
    return 1;
}

int CVMapStringToPtr::RemoveKey(const unsigned short* key)
{
    return RemoveText(vmap_detail::KeyText(key));
}

void CVMapStringToPtr::GetNextAssoc(void*& position, CVString& key, void*& value) const
{
    CAssoc* a = Advance(position, true, nullptr);
    if (a) {
        key = a->key;
        value = a->value;
    }
}

CVMapStringToPtr::CAssoc* CVMapStringToPtr::GetAssocAt(const unsigned short* key, unsigned int& bucket) const
{
    return FindText(vmap_detail::KeyText(key), bucket);
}

// ---- CVMapPtrToPtr ----

CVMapPtrToPtr::CVMapPtrToPtr(int blockSize) : CVMapCore(blockSize) {}
CVMapPtrToPtr::~CVMapPtrToPtr() {}

// Keys are compared as addresses; the memory they point to is not read.
void*& CVMapPtrToPtr::operator[](void* key)
{
    CAssoc* a = Touch(key, HashOfPtr(key));
    if (!a) {
        m_Spare = nullptr;
        return m_Spare;
    }
    return a->value;
}

void CVMapPtrToPtr::SetAt(void* key, void* value)
{
    (*this)[key] = value;
}

int CVMapPtrToPtr::Lookup(void* key, void*& value) const
{
    unsigned int bucket;
    CAssoc* a = Find(key, HashOfPtr(key), bucket);
    if (!a)
        return 0;
    value = a->value;
    return 1;
}

// Null means either a missing key or a stored null; Lookup tells the two apart.
void* CVMapPtrToPtr::GetValueAt(void* key) const
{
    unsigned int bucket;
    CAssoc* a = Find(key, HashOfPtr(key), bucket);
    return a ? a->value : nullptr;
}

int CVMapPtrToPtr::RemoveKey(void* key)
{
    return Remove(key, HashOfPtr(key));
}

void CVMapPtrToPtr::GetNextAssoc(void*& position, void*& key, void*& value) const
{
    // The bucket is computed again from the key, which agrees with the stored one while the table
    // size is unchanged.
    CAssoc* a = Advance(position, false, HashOfPtr);
    if (a) {
        key = a->key;
        value = a->value;
    }
}

CVMapPtrToPtr::CAssoc* CVMapPtrToPtr::GetAssocAt(void* key, unsigned int& bucket) const
{
    return Find(key, HashOfPtr(key), bucket);
}

// ---- CVMapWordToPtr ----

CVMapWordToPtr::CVMapWordToPtr(int blockSize) : CVMapCore(blockSize) {}
CVMapWordToPtr::~CVMapWordToPtr() {}

// As in the other maps, access through the brackets adds a missing key, here with a null value.
void*& CVMapWordToPtr::operator[](unsigned short key)
{
    CAssoc* a = Touch(key, HashOfWord(key));
    if (!a) {
        m_Spare = nullptr;
        return m_Spare;
    }
    return a->value;
}

void CVMapWordToPtr::SetAt(unsigned short key, void* value)
{
    (*this)[key] = value;
}

// Leaves value unchanged when the key is missing.
int CVMapWordToPtr::Lookup(unsigned short key, void*& value) const
{
    unsigned int bucket;
    CAssoc* a = Find(key, HashOfWord(key), bucket);
    if (!a)
        return 0;
    value = a->value;
    return 1;
}

int CVMapWordToPtr::RemoveKey(unsigned short key)
{
    return Remove(key, HashOfWord(key));
}

void CVMapWordToPtr::GetNextAssoc(void*& position, unsigned short& key, void*& value) const
{
    CAssoc* a = Advance(position, false, HashOfWord);
    if (a) {
        key = a->key;
        value = a->value;
    }
}

CVMapWordToPtr::CAssoc* CVMapWordToPtr::GetAssocAt(unsigned short key, unsigned int& bucket) const
{
    return Find(key, HashOfWord(key), bucket);
}

// ---- CVMapDWordToString ----

CVMapDWordToString::CVMapDWordToString(int blockSize) : CVMapCore(blockSize) {}
CVMapDWordToString::~CVMapDWordToString() {}

// The out-of-memory path returns the spare string, so a caller can assign to the result without a
// check.
CVString& CVMapDWordToString::operator[](uint32_t key)
{
    CAssoc* a = Touch(key, vmap_detail::HashWord(key));
    if (!a) {
        m_Spare.Empty();
        return m_Spare;
    }
    return a->value;
}

void CVMapDWordToString::SetAt(uint32_t key, const unsigned short* value)
{
    // The text is copied before the map is touched, so value may point into one of this map's own
    // strings.
    CVString copy(value);
    (*this)[key] = copy;
}

int CVMapDWordToString::Lookup(uint32_t key, CVString& value) const
{
    unsigned int bucket;
    CAssoc* a = Find(key, vmap_detail::HashWord(key), bucket);
    if (!a)
        return 0;
    value = a->value;
    return 1;
}

// Keys match exactly, so on success storedKey equals key; on a miss it is left alone.
int CVMapDWordToString::LookupKey(uint32_t key, uint32_t& storedKey) const
{
    unsigned int bucket;
    CAssoc* a = Find(key, vmap_detail::HashWord(key), bucket);
    if (!a)
        return 0;
    storedKey = a->key;
    return 1;
}

int CVMapDWordToString::RemoveKey(uint32_t key)
{
    return Remove(key, vmap_detail::HashWord(key));
}

void CVMapDWordToString::GetNextAssoc(void*& position, uint32_t& key, CVString& value) const
{
    // Uses the bucket stored at insertion, so no hash function is needed.
    CAssoc* a = Advance(position, true, nullptr);
    if (a) {
        key = a->key;
        value = a->value;
    }
}

CVMapDWordToString::CAssoc* CVMapDWordToString::GetAssocAt(uint32_t key, unsigned int& bucket) const
{
    return Find(key, vmap_detail::HashWord(key), bucket);
}
