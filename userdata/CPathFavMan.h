// CPathFavMan: the user's favourite routes, at most 50, in "favpathcache.Index"/"favpathcache.dat"
// (the shared design of CFavStore), and the route answer cache: the raw answers of the 7 latest
// route searches in memory only, under 32-unit answer keys (the MD5 digest of the GBK request
// text as 32 lowercase hexadecimal digits). A route saved as a favourite takes its answer from
// there as its detail text; a deleted route puts its text back there.
//
// Threads: the facade calls without a lock, except during the merge of a synchronisation answer,
// which holds "UserData_Mutex".
//
// Behaviour kept safe: showing a stored route hands a new parsed record to the result keeper
// (counted, so it lives as long as its holder), never a buffer that the next call overwrites;
// the answer cache's keys are held whole (32 units), so keys that differ only in the last digit
// name different answers.
#ifndef USERDATA_CPATHFAVMAN_H
#define USERDATA_CPATHFAVMAN_H

#include "CFavStore.h"
#include "tagFavPoiInfo.h"

class CPathFavMan : public CFavStore<tagFavPathInfo> {
public:
    enum { MAX_ITEMS = 50, FILE_ENTRIES = 100, ANSWER_ENTRIES = 7 };
    CPathFavMan() : CFavStore<tagFavPathInfo>(MAX_ITEMS) {}

    int InitPathFav(const CVString& folder);
    int Delete(const CVString& key);
    int Delete(const CVArray<int, int>& positions, int unused = 0)
    {
        (void)unused;
        return CFavStore<tagFavPathInfo>::Delete(positions);
    }
    int UpdateDetailInfo(tagFavPathInfo& route);
    int GetFavPathInfo(ItemList& list, int start, int count) { return GetInfo(list, start, count, 0); }
    int GetFavPathGenInfo(ItemList& list) { return GetGenInfo(list); }
    int GetFavPathNeedSyncInfo(ItemList& list, int max) { return GetNeedSyncInfo(list, max); }
    int IsFavPathExit(const tagFavPathInfo& route);
    int AddCache(const CVString& text, const unsigned char* data, int length, CVString& key);
    int GetFavPathDetailInfo(const tagFavPathInfo& route);

    // The 32-unit answer key of a request text; empty for an empty text.
    static CVString MakeKey(const CVString& text);
    // The answer under a key as a zero-terminated text (CVMem), or null.
    char* AskAnswer(const CVString& key);

protected:
    void Preparing(tagFavPathInfo& route) override;
    void Released(tagFavPathInfo& route) override;
    int Renamed(tagFavPathInfo& route) override;

private:
    void PutBack(const tagFavPathInfo& route);

    CGridDataCache m_answers;
};

#endif
