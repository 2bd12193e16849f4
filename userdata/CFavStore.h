// CFavStore<Item>: what the POI and the route favourite stores share: the items in a keyed blob
// cache with a file level (one blob per item under the decimal text of its local id, plus
// "data_version" and "dataformat_version"), the key list (visible items, newest first), the pending
// list (keys with a change the service has not confirmed), the data version and the local ids.
// The item type gives the byte form and the change state (issync/action) of tagFavPoiInfo or
// tagFavPathInfo; the subclasses add their own operations and the hooks below.
//
// Threads and locks: not locked itself; the facade serialises the calls with "UserData_Mutex"
// where it must (the blob cache has its own lock for its levels).
//
// Behaviour kept safe where a plain reading would lose or mix up favourites:
//  - the blob cache runs in its durable mode, so a kill after any completed call leaves that
//    call's items on disk (the lists are rebuilt from the blobs at the next open);
//  - an item is stored with exactly the bytes its Write returns (a detail the flag leaves out is
//    not stored as stray bytes), and read within its blob;
//  - a change of a stored item replaces its blob in one write; it is never removed first, so a
//    kill cannot lose it between the two;
//  - delete positions are taken sorted and once each; a failed write is reported, never taken
//    for success, and leaves the lists as they were.
#ifndef USERDATA_CFAVSTORE_H
#define USERDATA_CFAVSTORE_H

#include <limits.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "CGridDataCache.h"
#include "CVArray.h"
#include "CVMem.h"
#include "CVString.h"
#include "VBytes.h"

template <class Item>
class CFavStore {
public:
    typedef CVArray<Item, Item&> ItemList;
    enum { MEM_ENTRIES = 7 };

    explicit CFavStore(int maxItems) : m_nMaxItems(maxItems), m_nDataVersion(0), m_nLastId(0) {}
    virtual ~CFavStore() {}

    int GetDataVersion() const { return m_nDataVersion; }
    int GetDataSize() const { return m_aKeys.GetSize(); }
    int GetPendingCount() const { return m_aPending.GetSize(); }
    const CVArray<CVString, CVString&>& Keys() const { return m_aKeys; }
    const CVArray<CVString, CVString&>& Pending() const { return m_aPending; }

    int SetDataVersion(int version)
    {
        if (version == m_nDataVersion)
            return 1;
        unsigned char word[4];
        VPutLE32(word, (uint32_t)version);
        if (!m_cache.AddToGridDataCache(CVString("data_version"), word, 4, 1))
            return 0;
        m_nDataVersion = version;
        return 1;
    }

    int IsHaveSameName(const CVString& name)
    {
        for (int i = 0; i < m_aKeys.GetSize(); ++i) {
            Item it;
            if (ReadItem(m_aKeys[i], it, 0) && it.Name().Compare((const unsigned short*)name) == 0)
                return 1;
        }
        return 0;
    }

    int Add(Item& item)
    {
        if (m_aKeys.GetSize() >= m_nMaxItems)
            return -1;
        if (IsHaveSameName(item.Name()))
            return -2;
        Item stored(item);
        stored.localId = m_nLastId + 1;
        stored.issync = 0;
        stored.action = 0;
        Preparing(stored);
        CVString key = KeyOf(stored.localId);
        if (!WriteItem(stored))
            return 0;
        ++m_nLastId;
        m_aKeys.InsertAt(0, key);
        m_aPending.Add(key);
        item.localId = stored.localId;
        return 1;
    }

    int AddSyncData(Item& item)
    {
        if (m_aKeys.GetSize() >= m_nMaxItems)
            return -1;
        Item stored(item);
        stored.localId = m_nLastId + 1;
        if (!WriteItem(stored))
            return 0;
        ++m_nLastId;
        CVString key = KeyOf(stored.localId);
        m_aKeys.Add(key);
        return 1;
    }

    // Positions of the key list as it was before the call.
    int Delete(const CVArray<int, int>& positions)
    {
        std::vector<int> pos;
        for (int i = 0; i < positions.GetSize(); ++i)
            pos.push_back(positions[i]);
        std::sort(pos.begin(), pos.end());
        pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
        int removed = 0;
        for (int p : pos) {
            int at = p - removed;
            if (p < 0 || at >= m_aKeys.GetSize())
                return 0;
            CVString key = m_aKeys[at];
            Item it;
            if (!ReadItem(key, it, 1))
                return 0;
            m_lastDeleted = it;
            m_bHasDeleted = 1;
            if (it.cloudId == 0) {
                // The service never knew it: nothing is left to send.
                m_cache.RemoveAtGridData(key, 1);
                RemoveAll(m_aPending, key);
            } else if (!MarkDeleted(key, it)) {
                return 0;
            }
            Released(it);
            m_aKeys.RemoveAt(at);
            ++removed;
        }
        return 1;
    }

    // The item comes back as a new one: the service's copy of it is being deleted.
    int Recycle()
    {
        if (!m_bHasDeleted)
            return 0;
        Item again(m_lastDeleted);
        again.cloudId = 0;
        return Add(again);
    }

    // 1 renamed (as add and delete answer success), -1 no readable item there or a failed write,
    // -2 the new name is taken. The rename action hands this answer to Java, where 0 already means
    // that nothing handled the call, so success is not 0.
    int Modify(int index, const CVString& name)
    {
        if (IsHaveSameName(name))
            return -2;
        if (index < 0 || index >= m_aKeys.GetSize())
            return -1;
        CVString key = m_aKeys[index];
        Item it;
        if (!ReadItem(key, it, 1))
            return -1;
        it.SetName(name);
        int pending = Renamed(it);
        if (!WriteItem(it))
            return -1;
        if (pending) {
            RemoveAll(m_aPending, key);
            m_aPending.Add(key);
        }
        return 1;
    }

    int UpdateItem(Item& item) { return WriteItem(item); }

    // Appends the items at start .. start + count - 1; the end position.
    int GetInfo(ItemList& list, int start, int count, int full)
    {
        int end = start + count < m_aKeys.GetSize() ? start + count : m_aKeys.GetSize();
        for (int i = start < 0 ? 0 : start; i < end; ++i) {
            Item it;
            if (ReadItem(m_aKeys[i], it, full))
                list.Add(it);
        }
        return end;
    }

    int GetGenInfo(ItemList& list)
    {
        for (int i = 0; i < m_aKeys.GetSize(); ++i) {
            Item it;
            if (ReadItem(m_aKeys[i], it, 0))
                list.Add(it);
        }
        return m_aKeys.GetSize();
    }

    int GetNeedSyncInfo(ItemList& list, int max)
    {
        for (int i = 0; i < m_aPending.GetSize() && i < max; ++i) {
            Item it;
            if (ReadItem(m_aPending[i], it, 1))
                list.Add(it);
        }
        return list.GetSize();
    }

    int UpdateSyncData(Item& item, int fromService)
    {
        if (!fromService) {
            if (!WriteItem(item))
                return 0;
            RemoveAll(m_aPending, KeyOf(item.localId));
            return 1;
        }
        int matched = 0;
        for (int i = 0; i < m_aKeys.GetSize(); ++i) {
            Item it;
            if (!ReadItem(m_aKeys[i], it, 0) || it.cloudId != item.cloudId)
                continue;
            Item changed(item);
            changed.localId = it.localId;
            WriteItem(changed);
            matched = 1;
        }
        return matched ? 1 : AddSyncData(item);
    }

    int DeleteSyncData(Item& item, int fromService)
    {
        if (!fromService) {
            CVString key = KeyOf(item.localId);
            m_cache.RemoveAtGridData(key, 1);
            RemoveAll(m_aPending, key);
            RemoveAll(m_aKeys, key);
            return 1;
        }
        for (int i = m_aKeys.GetSize() - 1; i >= 0; --i) {
            CVString key = m_aKeys[i];
            Item it;
            if (!ReadItem(key, it, 0) || it.cloudId != item.cloudId)
                continue;
            m_cache.RemoveAtGridData(key, 1);
            RemoveAll(m_aPending, key);
            m_aKeys.RemoveAt(i);
        }
        return 1;
    }

    int Clean(int all)
    {
        for (int i = m_aPending.GetSize() - 1; i >= 0; --i) {
            CVString key = m_aPending[i];
            Item it;
            int found = ReadItem(key, it, 0);
            if (all) {
                if (found && it.action == 2)
                    m_cache.RemoveAtGridData(key, 1);
                m_aPending.RemoveAt(i);
            } else if (found && (it.action == 1 || it.action == 2)) {
                m_cache.RemoveAtGridData(key, 1);
                RemoveAll(m_aKeys, key);
                m_aPending.RemoveAt(i);
            }
        }
        for (int i = m_aKeys.GetSize() - 1; i >= 0; --i) {
            CVString key = m_aKeys[i];
            Item it;
            if (!all && ReadItem(key, it, 0) && it.issync == 0)
                continue;
            m_cache.RemoveAtGridData(key, 1);
            RemoveAll(m_aPending, key);
            m_aKeys.RemoveAt(i);
        }
        SetDataVersion(0);
        return 1;
    }

    int ReadItem(const CVString& key, Item& item, int full)
    {
        int length = 0;
        unsigned char* data = m_cache.AskForGridDataCache(key, length);
        if (!data)
            return 0;
        int n = full ? item.Read(data, length) : item.ReadGen(data, length);
        CVMem::Deallocate(data);
        return n > 0 ? 1 : 0;
    }

    static CVString KeyOf(uint32_t id)
    {
        char text[16];
        snprintf(text, sizeof text, "%d", (int)id);
        return CVString(text);
    }

    CGridDataCache& Cache() { return m_cache; }

protected:
    // Opens the durable record cache and rebuilds the lists from it.
    int Open(const CVString& folder, const char* indexName, const char* dataName, int fileEntries)
    {
        m_aKeys.RemoveAll();
        m_aPending.RemoveAll();
        m_nDataVersion = 0;
        m_cache.SetDurable(1);
        if (!m_cache.InitGridDataCache(folder + indexName, folder + dataName, MEM_ENTRIES, fileEntries, INT_MAX))
            return 0;
        m_cache.GetGridKey(m_aKeys);
        CVString version("data_version"), format("dataformat_version");
        if (m_aKeys.GetSize() > 0) {
            int length = 0;
            unsigned char* data = m_cache.AskForGridDataCache(version, length);
            if (data && length >= 4)
                m_nDataVersion = (int32_t)VGetLE32(data);
            CVMem::Deallocate(data);
            RemoveAll(m_aKeys, version);
            RemoveAll(m_aKeys, format);
        }
        if (!m_cache.IsExistGridDataCache(version) || !m_cache.IsExistGridDataCache(format)) {
            unsigned char zero[4] = {0, 0, 0, 0};
            if (!m_cache.IsExistGridDataCache(version))
                m_cache.AddToGridDataCache(version, zero, 4, 1);
            if (!m_cache.IsExistGridDataCache(format))
                m_cache.AddToGridDataCache(format, zero, 4, 1);
        }
        uint32_t largest = 0;
        for (int i = m_aKeys.GetSize() - 1; i >= 0; --i) {
            CVString key = m_aKeys[i];
            Item it;
            if (!ReadItem(key, it, 0)) {
                m_aKeys.RemoveAt(i);
                continue;
            }
            uint32_t id = KeyValue(key);
            if (id > largest)
                largest = id;
        }
        // Oldest first, as the pending list is kept.
        for (int i = m_aKeys.GetSize() - 1; i >= 0; --i) {
            CVString key = m_aKeys[i];
            Item it;
            if (!ReadItem(key, it, 0) || it.issync != 0)
                continue;
            m_aPending.Add(key);
            if (it.action == 2)
                m_aKeys.RemoveAt(i);
        }
        uint32_t now = (uint32_t)time(nullptr);
        m_nLastId = now > largest ? now : largest;
        return 1;
    }

    int WriteItem(Item& item)
    {
        int size = item.GetSize();
        std::vector<unsigned char> buf((size_t)size);
        int n = item.Write(buf.data(), size);
        if (n <= 0)
            return 0;
        return m_cache.AddToGridDataCache(KeyOf(item.localId), buf.data(), n, 1);
    }

    // The item stays stored as a deletion the service has still to confirm, the newest change.
    int MarkDeleted(const CVString& key, const Item& item)
    {
        Item pending(item);
        pending.action = 2;
        pending.issync = 0;
        if (!WriteItem(pending))
            return 0;
        RemoveAll(m_aPending, key);
        CVString last(key);
        m_aPending.Add(last);
        return 1;
    }

    // key by value: it may be an element of the list itself.
    static void RemoveAll(CVArray<CVString, CVString&>& list, const CVString key)
    {
        for (int i = list.GetSize() - 1; i >= 0; --i)
            if (list[i].Compare((const unsigned short*)key) == 0)
                list.RemoveAt(i);
    }

    static uint32_t KeyValue(const CVString& key)
    {
        uint32_t v = 0;
        for (int i = 0; i < key.GetLength(); ++i) {
            unsigned short c = key[i];
            if (c < '0' || c > '9')
                return 0;
            v = v * 10 + (c - '0');
        }
        return v;
    }

    // Hooks: a new item about to be written by Add; an item leaving the visible list; a renamed
    // item's change state, 1 when its key goes to the end of the pending list (the default is
    // the place rule).
    virtual void Preparing(Item&) {}
    virtual void Released(Item&) {}
    virtual int Renamed(Item& it)
    {
        int pending = it.issync ? 1 : 0;
        if (pending)
            it.action = 1;
        it.issync = 0;
        return pending;
    }

    CGridDataCache m_cache;
    CVArray<CVString, CVString&> m_aKeys;
    CVArray<CVString, CVString&> m_aPending;
    int m_nMaxItems;
    int32_t m_nDataVersion;
    uint32_t m_nLastId;
    Item m_lastDeleted;
    int m_bHasDeleted = 0;
};

#endif
