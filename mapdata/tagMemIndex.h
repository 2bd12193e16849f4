// tagMemIndex: one entry of the keyed blob cache, used by its memory pool and by its file index,
// and tagMemIndexChain, the recency chain that both levels keep through all of their entries.
//
// A key is 1 to 32 UTF-16 units. The file form gives it a 64-byte field, zero-terminated when
// shorter; 32 units fill the field without a terminator (the route favourites' answer keys are
// 32 hexadecimal digits). In memory the field has one unit more, which is always 0, so that a key
// can be read as a zero-terminated text. Longer keys are refused by both levels rather than cut,
// because a cut key would name another blob.
//
// No lock: the owning level's lock guards its entries.
#ifndef MAPDATA_TAGMEMINDEX_H
#define MAPDATA_TAGMEMINDEX_H

#include <stdint.h>
#include <string.h>

#include "CVString.h"

struct tagMemIndex {
    enum { KEY_UNITS = 32 };
    unsigned short szKey[KEY_UNITS + 1];
    uint32_t nFirstBlock;  // file level only: the first block of the blob's chain, 0 for none
    unsigned char* pData;  // owned by the entry; null when not loaded
    int nLength;
    tagMemIndex* pNewer;
    tagMemIndex* pOlder;

    int HasKey() const { return szKey[0] != 0; }
    void ClearKey() { memset(szKey, 0, sizeof(szKey)); }
    // Copies a usable key (MemIndexKeyUsable); 0 and nothing changed for any other.
    int SetKey(const CVString& key);
    int SetKey(const unsigned short* key);
};

// 1 for a key of 1 to 32 units.
int MemIndexKeyUsable(const CVString& key);

// The two ends of a doubly linked recency chain through a table of entries.
struct tagMemIndexChain {
    tagMemIndex* pNewest = nullptr;
    tagMemIndex* pOldest = nullptr;

    // Links n entries in table order: entry 0 newest, entry n - 1 oldest.
    void LinkInOrder(tagMemIndex* table, int n);
    void Clear() { pNewest = pOldest = nullptr; }
    void Unlink(tagMemIndex* e);
    void MakeNewest(tagMemIndex* e);
    void MakeOldest(tagMemIndex* e);
};

#endif
