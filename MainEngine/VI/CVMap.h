#ifndef MAINENGINE_VI_CVMAP_H
#define MAINENGINE_VI_CVMAP_H

// The engine's five chained hash maps: CVMapStringToString, CVMapStringToPtr, CVMapPtrToPtr,
// CVMapWordToPtr and CVMapDWordToString.
//
// One design for all: 17 buckets unless InitHashTable says otherwise; the bucket table is made
// on the first insertion and freed when the last entry goes; entries come blockSize at a time
// from blocks and are recycled through a free list. String keys hash as h * 33 + unit, integer
// and pointer keys as key >> 4 (the key taken as 32 bits). A position is an opaque pointer:
// GetStartPosition gives VMAP_BEFORE_START when there are entries, else null; loop while the
// position is not null. Iteration runs through the buckets upward and, inside a bucket, from
// the newest entry to the oldest. String keys and values are the map's own copies; pointer
// values are not owned.

#include <cstdint>

#include "CVString.h"

#define VMAP_BEFORE_START (reinterpret_cast<void*>(static_cast<intptr_t>(-1)))

namespace vmap_detail {

// Storage shared by the five maps; KEY and VALUE are the stored types.
template <class KEY, class VALUE>
class CVMapCore {
public:
    struct CAssoc {
        CAssoc* pNext;
        unsigned int nBucket;  // bucket the entry was inserted into
        KEY key;
        VALUE value;
    };

    explicit CVMapCore(int blockSize);
    CVMapCore(const CVMapCore&) = delete;
    CVMapCore& operator=(const CVMapCore&) = delete;
    virtual ~CVMapCore();

    int GetCount() const { return m_nCount; }
    int IsEmpty() const { return m_nCount == 0; }
    unsigned int GetHashTableSize() const { return m_nHashTableSize; }
    void InitHashTable(unsigned int hashSize, int allocNow = 1);
    void RemoveAll();
    void* GetStartPosition() const { return m_nCount == 0 ? nullptr : VMAP_BEFORE_START; }

    CAssoc* NewAssoc();
    void FreeAssoc(CAssoc* assoc);

protected:
    // Inserts (or finds) the entry of key with the given hash; null only when memory runs out.
    CAssoc* Touch(const KEY& key, unsigned int hash);
    CAssoc* Find(const KEY& key, unsigned int hash, unsigned int& bucket) const;
    int Remove(const KEY& key, unsigned int hash);
    // The entry at position and the position after it; bucketOf gives an entry's bucket.
    CAssoc* Advance(void*& position, bool storedBucket, unsigned int (*hashOf)(const KEY&)) const;
    // The same for string keys given as a text (TEXT is the map's view of it, in CVMap.cpp):
    // nothing is copied to look a key up, and TouchText makes the key string only for a new
    // entry.
    template <class TEXT>
    CAssoc* FindText(const TEXT& key, unsigned int& bucket) const;
    template <class TEXT>
    CAssoc* TouchText(const TEXT& key);
    template <class TEXT>
    int RemoveText(const TEXT& key);

    CAssoc** m_pHashTable;
    unsigned int m_nHashTableSize;
    int m_nCount;
    CAssoc* m_pFreeList;
    int m_nBlockSize;
    void* m_pBlocks;

    // Where operator[] points when memory ran out, so that no caller writes through null.
    VALUE m_Spare;
};

}  // namespace vmap_detail

class CVMapStringToString : public vmap_detail::CVMapCore<CVString, CVString> {
public:
    explicit CVMapStringToString(int blockSize = 10);
    virtual ~CVMapStringToString();

    CVString& operator[](const unsigned short* key);
    void SetAt(const unsigned short* key, const unsigned short* value);
    int Lookup(const unsigned short* key, CVString& value) const;
    int LookupKey(const unsigned short* key, const unsigned short*& storedKey) const;
    int RemoveKey(const unsigned short* key);
    void GetNextAssoc(void*& position, CVString& key, CVString& value) const;
    CAssoc* GetAssocAt(const unsigned short* key, unsigned int& bucket) const;
    static unsigned int HashKey(const unsigned short* key);
};

class CVMapStringToPtr : public vmap_detail::CVMapCore<CVString, void*> {
public:
    explicit CVMapStringToPtr(int blockSize = 10);
    virtual ~CVMapStringToPtr();

    void*& operator[](const unsigned short* key);
    void SetAt(const unsigned short* key, void* value);
    int Lookup(const unsigned short* key, void*& value) const;
    int LookupKey(const unsigned short* key, const unsigned short*& storedKey) const;
    int RemoveKey(const unsigned short* key);
    void GetNextAssoc(void*& position, CVString& key, void*& value) const;
    CAssoc* GetAssocAt(const unsigned short* key, unsigned int& bucket) const;
    static unsigned int HashKey(const unsigned short* key);
};

class CVMapPtrToPtr : public vmap_detail::CVMapCore<void*, void*> {
public:
    explicit CVMapPtrToPtr(int blockSize = 10);
    virtual ~CVMapPtrToPtr();

    void*& operator[](void* key);
    void SetAt(void* key, void* value);
    int Lookup(void* key, void*& value) const;
    void* GetValueAt(void* key) const;
    int RemoveKey(void* key);
    void GetNextAssoc(void*& position, void*& key, void*& value) const;
    CAssoc* GetAssocAt(void* key, unsigned int& bucket) const;
};

class CVMapWordToPtr : public vmap_detail::CVMapCore<unsigned short, void*> {
public:
    explicit CVMapWordToPtr(int blockSize = 10);
    virtual ~CVMapWordToPtr();

    void*& operator[](unsigned short key);
    void SetAt(unsigned short key, void* value);
    int Lookup(unsigned short key, void*& value) const;
    int RemoveKey(unsigned short key);
    void GetNextAssoc(void*& position, unsigned short& key, void*& value) const;
    CAssoc* GetAssocAt(unsigned short key, unsigned int& bucket) const;
};

class CVMapDWordToString : public vmap_detail::CVMapCore<uint32_t, CVString> {
public:
    explicit CVMapDWordToString(int blockSize = 10);
    virtual ~CVMapDWordToString();

    CVString& operator[](uint32_t key);
    void SetAt(uint32_t key, const unsigned short* value);
    int Lookup(uint32_t key, CVString& value) const;
    int LookupKey(uint32_t key, uint32_t& storedKey) const;
    int RemoveKey(uint32_t key);
    void GetNextAssoc(void*& position, uint32_t& key, CVString& value) const;
    CAssoc* GetAssocAt(uint32_t key, unsigned int& bucket) const;
};

#endif
