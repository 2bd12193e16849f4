/*
 * Copies keys into cache entries and keeps the entries in a doubly linked order from newest to
 * oldest. LinkInOrder threads a whole table at once; afterwards MakeNewest and MakeOldest move an
 * entry by unlinking it and attaching it at one end. Both expect an entry that is already in the
 * chain: Unlink on an outside entry, whose links are null, would reset both ends to null.
 */
#include "tagMemIndex.h"

int MemIndexKeyUsable(const CVString& key)
{
    int n = key.GetLength();
    return n >= 1 && n <= tagMemIndex::KEY_UNITS;
}

int tagMemIndex::SetKey(const CVString& key)
{
    if (!MemIndexKeyUsable(key))
        return 0;
    return SetKey((const unsigned short*)key);
}

int tagMemIndex::SetKey(const unsigned short* key)
{
    if (!key || !key[0])
        return 0;
    int n = 0;
    // Reads units 0 to 32 at most; a non-zero 33rd unit makes n 33 and the key is refused.
    while (n <= KEY_UNITS && key[n])
        ++n;
    if (n > KEY_UNITS)
        return 0;
    memset(szKey, 0, sizeof(szKey));
    memcpy(szKey, key, (size_t)n * sizeof(unsigned short));
    return 1;
}

void tagMemIndexChain::LinkInOrder(tagMemIndex* table, int n)
{
    Clear();
    if (!table || n < 1)
        return;
    for (int i = 0; i < n; ++i) {
        table[i].pNewer = i > 0 ? &table[i - 1] : nullptr;
        table[i].pOlder = i + 1 < n ? &table[i + 1] : nullptr;
    }
    pNewest = &table[0];
    pOldest = &table[n - 1];
}

void tagMemIndexChain::Unlink(tagMemIndex* e)
{
    if (e->pNewer)
        e->pNewer->pOlder = e->pOlder;
    else
        pNewest = e->pOlder;
    if (e->pOlder)
        e->pOlder->pNewer = e->pNewer;
    else
        pOldest = e->pNewer;
    e->pNewer = e->pOlder = nullptr;
}

void tagMemIndexChain::MakeNewest(tagMemIndex* e)
{
    if (pNewest == e)
        return;
    Unlink(e);
    e->pOlder = pNewest;
    if (pNewest)
        pNewest->pNewer = e;
    pNewest = e;
    if (!pOldest)
        pOldest = e;
}

void tagMemIndexChain::MakeOldest(tagMemIndex* e)
{
    if (pOldest == e)
        return;
    Unlink(e);
    e->pNewer = pOldest;
    if (pOldest)
        pOldest->pOlder = e;
    pOldest = e;
    if (!pNewest)
        pNewest = e;
}
