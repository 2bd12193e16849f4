// CAppDataCache: a most-recent-first list of parsed result records keyed by their request text,
// for the search engine's result caches and the history's one-entry cache of parsed answers.
// CAppDataRef: a counted reference to one such record; APPDataDestructCallBack: the one function
// that frees the records of the kinds the caches hold.
//
// Ownership: a record that enters the cache is held by a counted block; the cache keeps one
// reference, FindCacheElem hands out another. Eviction and Clear drop only the cache's reference;
// the last reference to go runs the record's destructor, exactly once. So a record that a caller
// (the search control's kept route, a history replay) still holds is never freed under it, however
// many newer records push it out of the cache.
//
// Behaviour kept safe where a plain reading would not be: a record of a kind that the destructor
// table does not free is refused (AddCacheElem gives 0 and the caller keeps the record), rather than
// leaking it on eviction; a maximum of 0 counts as 1.
//
// Threads: the cache itself has no lock and is used from one thread (the Java caller's thread).
// The reference count is atomic, so a reference may be copied and released on any thread (the
// loader thread reads a kept route); the record's contents are not guarded by it.
#ifndef USERDATA_CAPPDATACACHE_H
#define USERDATA_CAPPDATACACHE_H

#include <stdint.h>

#include <atomic>

#include "CVArray.h"
#include "CVString.h"
#include "ResultRecords.h"

typedef void (*PFN_APPDATA_DESTRUCT)(void*& data, EN_APP_RESULT_TYPE kind);

// Destroys every record of the counted block (as many as its count word says), frees the block and
// sets data to null. Kinds 11, 12, 21, 22, 44 tag_PoiRst; 20, 31 tag_CarRouteRst; 14
// tag_BusRouteRst; 6 tag_PoiDeInfo; 506 tag_SuggestionResult; 503 the block alone. Any other kind:
// nothing freed, data unchanged.
void APPDataDestructCallBack(void*& data, EN_APP_RESULT_TYPE kind);
// 1 when APPDataDestructCallBack frees records of the kind.
int APPDataIsFreeable(EN_APP_RESULT_TYPE kind);

class CAppDataRef {
public:
    CAppDataRef() : m_pBlock(nullptr) {}
    CAppDataRef(const CAppDataRef& other);
    CAppDataRef& operator=(const CAppDataRef& other);
    ~CAppDataRef() { Release(); }

    // Takes ownership of data: the last reference runs destructor(data, kind). Null data or
    // destructor gives an empty reference (and nothing is taken).
    static CAppDataRef Adopt(void* data, EN_APP_RESULT_TYPE kind, PFN_APPDATA_DESTRUCT destructor);

    void Release();
    void* Get() const;
    EN_APP_RESULT_TYPE Kind() const;
    int IsEmpty() const { return m_pBlock ? 0 : 1; }
    // The number of references to the record (0 for an empty reference); for tests and checks.
    int UseCount() const;

    template <class T>
    T* As() const { return (T*)Get(); }

private:
    struct Block {
        std::atomic<int> refs;
        void* data;
        EN_APP_RESULT_TYPE kind;
        PFN_APPDATA_DESTRUCT destructor;
    };
    Block* m_pBlock;
};

class CAppDataCache {
public:
    struct tag_CacheElem {
        CVString answerKey;  // the key of the raw answer in a user-data answer cache, or empty
        CVString key;        // the request text that produced the record
        CAppDataRef data;
        int16_t kind;        // -1 in a new element
        PFN_APPDATA_DESTRUCT destructor;
        tag_CacheElem() : kind(-1), destructor(nullptr) {}
    };

    CAppDataCache() : m_nMax(0) {}
    ~CAppDataCache() { Clear(); }
    CAppDataCache(const CAppDataCache&) = delete;
    CAppDataCache& operator=(const CAppDataCache&) = delete;

    void SetCacheSize(unsigned int n) { m_nMax = n; }
    unsigned int GetCacheSize() const { return m_nMax; }
    int GetCount() const { return m_aElems.GetSize(); }

    // The newest entry whose key compares equal: a reference to its record and its kind; 1, or 0
    // with both left as they were. The entry does not move.
    int FindCacheElem(const CVString& key, CAppDataRef& data, EN_APP_RESULT_TYPE& kind);
    // The answer key stored with the newest entry of the key; 0 when there is none.
    int FindAnswerKey(const CVString& key, CVString& answerKey);
    // Puts the record in front (an equal key already present stays behind it), after dropping the
    // oldest entries down to maximum - 1. 1 when taken; 0 for null data, a null destructor, or the
    // shared destructor with a kind it does not free (the caller still owns the record then).
    int AddCacheElem(const CVString& key, void* data, EN_APP_RESULT_TYPE kind, PFN_APPDATA_DESTRUCT destructor,
                     const CVString& answerKey = CVString());
    // Drops every entry, newest last; 1.
    int Clear();

private:
    unsigned int m_nMax;
    CVArray<tag_CacheElem, tag_CacheElem&> m_aElems;
};

#endif
