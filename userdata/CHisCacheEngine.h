// CHisCacheEngine: the JSON texts behind history items (raw service answers, or the serialised
// extension pairs of a saved place) in a keyed blob cache with a file level, plus a one-entry cache
// of parsed answers; and the derivation of the answer keys that results and records carry.
//
// An answer key is the MD5 digest of the GBK form of a text as 32 lowercase hexadecimal digits,
// taken as a UTF-16 key of 16 units, two digits a unit, the first in the low byte. Stored files and
// stored keys depend on exactly this form. An empty text has an empty key, and nothing is ever
// stored under an empty key.
//
// Persistence is decided per entry: AddCache stores in memory only, SaveCache moves an entry to the
// file level, RemoveAt takes it out of the file level again while it stays usable in memory.
// AskCache(key, kind) hands out a counted reference to the parsed record, so the record outlives
// the one-entry cache's next eviction while a caller holds it.
//
// Threads: the owner calls from the Java caller's thread; the blob cache has its own lock.
#ifndef USERDATA_CHISCACHEENGINE_H
#define USERDATA_CHISCACHEENGINE_H

#include "CAppDataCache.h"
#include "CGridDataCache.h"
#include "CVArray.h"
#include "CVString.h"

class CHisCacheEngine {
public:
    enum { FILE_BYTES = 10485760, KEY_UNITS = 16, KEY_FIELD_BYTES = 68 };

    CHisCacheEngine();
    ~CHisCacheEngine();

    // The answer key of a text (see above); empty for an empty text or one without a GBK form.
    static CVString MakeKey(const CVString& text);
    // A key field of a record (zero-terminated byte pairs) as a key, and back (zero-filled).
    static CVString KeyFromField(const unsigned char* field, int bytes);
    static void KeyToField(const CVString& key, unsigned char* field, int bytes);

    // Prepares the blob cache on folder + indexName and folder + dataName; 1 or 0. Asked again for
    // the same files and sizes it keeps the cache it has open.
    int init(const CVString& folder, const CVString& indexName, const CVString& dataName, int memEntries,
             int fileEntries);
    int IsPrepared() const { return m_strFolder.IsEmpty() ? 0 : 1; }

    // Derives the key of text and stores a copy of the data under it in memory only (nothing when
    // unprepared, the key empty or the data empty); 1 with the key, 0 for an empty key.
    int AddCache(const CVString& text, const unsigned char* data, int length, CVString& key);
    int AddCache(const CVString& key, const unsigned char* data, int length);
    int SaveCache(const CVString& key);
    void RemoveAt(const CVString& key);
    int HasCache(const CVString& key);

    // A new copy the caller frees with CVMem::Deallocate, or null.
    unsigned char* AskCache(const CVString& key, int& length);
    // The same with a zero byte after the text (length does not count it).
    char* AskCacheForJsonData(const CVString& key, int& length);
    // The stored answer parsed into a record of the kind (14, 20, 31 or 44); empty when there is no
    // answer, it does not parse, or it does not count as a result of that kind.
    CAppDataRef AskCache(const CVString& key, EN_APP_RESULT_TYPE kind);

    int GetGridKey(CVArray<CVString, CVString&>& keys) { return m_grid.GetGridKey(keys); }
    int GetGridKeyCount() { return m_grid.GetGridKeyCount(); }
    void Release() { m_parsed.Clear(); }
    int Recycle() { return 0; }

private:
    CVString m_strFolder;
    CVString m_strIndex;
    CVString m_strData;
    int m_nMem;
    int m_nFile;
    CGridDataCache m_grid;
    CAppDataCache m_parsed;
};

#endif
