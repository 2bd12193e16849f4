// CZVMDCache, CZVDDCache, CZVIDCache: the small keyed lists of owned objects (normally one tile
// entity each) that the vector, satellite and traffic data sets keep in recency order, oldest
// first. One template over the kind; they differ only in when they evict:
//   vector Query and satellite Query: after a look-up over capacity, the oldest other element;
//   vector Requst: over capacity, first every element of a coarse row (above 1) outside the ten
//     newest, else the oldest other element;
//   traffic: Query only reorders; Push evicts the oldest element other than the pushed one.
// An element's object is a counted block of one made by VNew; the cache owns it and destroys it on
// removal. Keys compare with CZVDBID::operator== (the view level does not count).
//
// No lock: each cache is used by the loader thread of its data set; the vector data set serialises
// the clean command of the Java caller's thread with its loader queries by its data-set lock.
#ifndef MAPDATA_CZVOBJECTCACHE_H
#define MAPDATA_CZVOBJECTCACHE_H

#include "CVArray.h"
#include "CVMem.h"
#include "CZVDBID.h"

enum EZVCacheKind { ZV_CACHE_MAP = 0, ZV_CACHE_DOM = 1, ZV_CACHE_ITS = 2 };

template <int Kind>
class CZVCacheElement {
public:
    CZVCacheElement() : m_pObject(nullptr) {}
    virtual ~CZVCacheElement() {}
    CZVCacheElement(const CZVCacheElement& o) : m_key(o.m_key), m_pObject(o.m_pObject) {}
    CZVCacheElement& operator=(const CZVCacheElement& o)
    {
        m_key = o.m_key;
        m_pObject = o.m_pObject;
        return *this;
    }
    CZVDBID m_key;
    CZVDBBase* m_pObject;
};

template <int Kind>
class CZVObjectCache {
public:
    typedef CZVCacheElement<Kind> Element;

    CZVObjectCache() : m_nCapacity(0) { m_aElements.SetSize(0, 16); }
    virtual ~CZVObjectCache() { Release(); }
    CZVObjectCache(const CZVObjectCache&) = delete;
    CZVObjectCache& operator=(const CZVObjectCache&) = delete;

    int Init(int capacity)
    {
        Release();
        m_nCapacity = capacity;
        return 1;
    }
    void Release()
    {
        for (int i = 0; i < m_aElements.GetSize(); ++i)
            VDelete(m_aElements[i].m_pObject);
        m_aElements.SetSize(0, 16);
    }
    int Push(const CZVDBID& key, CZVDBBase* object)
    {
        if (!object || m_nCapacity < 1)
            return 0;
        Element e;
        e.m_key = key;
        e.m_pObject = object;
        m_aElements.Add(e);
        if (Kind == ZV_CACHE_ITS && m_aElements.GetSize() > m_nCapacity)
            EvictOldest(object);
        return 1;
    }
    CZVDBBase* Query(const CZVDBID& key)
    {
        CZVDBBase* found = Touch(key);
        if (Kind != ZV_CACHE_ITS && m_aElements.GetSize() > m_nCapacity)
            EvictOldest(found);
        return found;
    }
    // The vector cache's look-up for entities: coarse rows go first.
    CZVDBBase* Requst(const CZVDBID& key)
    {
        CZVDBBase* found = Touch(key);
        if (m_aElements.GetSize() > m_nCapacity) {
            int removed = 0;
            for (int i = m_aElements.GetSize() - 11; i >= 0; --i) {
                if (m_aElements[i].m_key.m_cRow > 1 && m_aElements[i].m_pObject != found) {
                    Remove(i);
                    removed = 1;
                }
            }
            if (!removed)
                EvictOldest(found);
        }
        return found;
    }
    int RemoveAt(const CZVDBID& key)
    {
        for (int i = m_aElements.GetSize() - 1; i >= 0; --i) {
            if (m_aElements[i].m_key == key) {
                Remove(i);
                return 1;
            }
        }
        return 0;
    }
    int GetCount() const { return m_aElements.GetSize(); }
    int GetCapacity() const { return m_nCapacity; }

    int m_nCapacity;
    CVArray<Element, Element&> m_aElements;

private:
    CZVDBBase* Touch(const CZVDBID& key)
    {
        for (int i = m_aElements.GetSize() - 1; i >= 0; --i) {
            if (m_aElements[i].m_key == key) {
                int last = m_aElements.GetSize() - 1;
                if (i != last) {
                    Element e = m_aElements[i];
                    m_aElements.RemoveAt(i);
                    m_aElements.Add(e);
                }
                return m_aElements[last].m_pObject;
            }
        }
        return nullptr;
    }
    void EvictOldest(const CZVDBBase* keep)
    {
        for (int i = 0; i < m_aElements.GetSize(); ++i) {
            if (m_aElements[i].m_pObject && m_aElements[i].m_pObject != keep) {
                Remove(i);
                return;
            }
        }
    }
    void Remove(int i)
    {
        VDelete(m_aElements[i].m_pObject);
        m_aElements.RemoveAt(i);
    }
};

typedef CZVCacheElement<ZV_CACHE_MAP> CZVMDCacheElement;
typedef CZVCacheElement<ZV_CACHE_DOM> CZVDDCacheElement;
typedef CZVCacheElement<ZV_CACHE_ITS> CZVIDCacheElement;
typedef CZVObjectCache<ZV_CACHE_MAP> CZVMDCache;
typedef CZVObjectCache<ZV_CACHE_DOM> CZVDDCache;
typedef CZVObjectCache<ZV_CACHE_ITS> CZVIDCache;

#endif
