// CPoiBkgDataCache: the POI background tiles of the last five keywords, kept in temporary files
// "POIBKGDATA%d.TMP" in the module folder. Each file is a run of tile blocks (a 32-bit
// little-endian count, then that many 320-byte records, written field by field); where each tile's
// block starts lives only in the in-memory index, so a file serves only the process that wrote it.
//
// Threads: written on the Java thread (background answers) and read on the loader thread, so one
// lock is held around every public operation, file work included. A sixth keyword deletes the
// oldest keyword's file first; a file that cannot be opened caches nothing and loses nothing.
#ifndef SERVICES_CPOIBKGDATACACHE_H
#define SERVICES_CPOIBKGDATACACHE_H

#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"
#include "ResultRecords.h"

typedef CVArray<tag_PoiBkgDataElem, tag_PoiBkgDataElem&> CPoiBkgTiles;

struct tag_PoiBkgCacheElem {
    CVString keyword;
    CVString path;
    CVMapStringToPtr index;  // "%d_%d_%d" -> offset of the tile's block

    tag_PoiBkgCacheElem() : index(10) {}
    tag_PoiBkgCacheElem(const tag_PoiBkgCacheElem& o) : index(10) { *this = o; }
    tag_PoiBkgCacheElem& operator=(const tag_PoiBkgCacheElem& o);
};

class CPoiBkgDataCache {
public:
    enum { MAX_ENTRIES = 5, RECORD_BYTES = 320 };

    CPoiBkgDataCache();
    ~CPoiBkgDataCache();
    CPoiBkgDataCache(const CPoiBkgDataCache&) = delete;
    CPoiBkgDataCache& operator=(const CPoiBkgDataCache&) = delete;

    // The folder the files go to (with its trailing '/').
    void SetFolder(const CVString& folder);
    int AddPoiBkgDataToCache(const CVString& keyword, CPoiBkgTiles& tiles);
    int GetPoiBkgData(const CVString& keyword, CPoiBkgTiles& tiles, CPoiBkgTiles& missing);
    int RemoveAllCache();
    int GetCount();
    // The file of the keyword's entry; empty when there is none.
    CVString GetFilePath(const CVString& keyword);

    static void FormatLocalKey(CVString& key, int level, int column, int row);
    static int UnFormatLocalKey(const CVString& key, int& level, int& column, int& row);
    // The 320-byte form of a record, and back.
    static void WriteRecord(const tag_PoiBkgBaseData& rec, unsigned char* out);
    static void ReadRecord(const unsigned char* in, tag_PoiBkgBaseData& rec);

private:
    int RemoveCacheByIndex(int index);
    int GetCacheIndexByKeyWd(const CVString& keyword);

    CVArray<tag_PoiBkgCacheElem, tag_PoiBkgCacheElem&> m_entries;
    int m_nNextFile;
    CVString m_strFolder;
    CVMutex m_lock;
};

#endif
