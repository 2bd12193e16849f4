// CZVDCUserdat: the list of the cities whose offline packages the user added (DVUserdat.cfg in the
// package folder), newest additions first. It sums the downloaded bytes, lists the ids and versions
// for the version request, finds the package files that cover a rectangle, turns interrupted
// downloads into suspended ones at start-up and deletes a city's files.
//
// Threads and locks: the recursive list lock guards the records and the file. The offline package
// manager holds it around every call: waiting on the Java caller's and the socket thread, one try on
// the loader thread (Query). Pointers from GetAt are used only while it is held.
//
// Saves go through the configuration file's temp file and rename, so a failed save leaves the old
// list whole; records that fail to read (missing keys, unusable pinyin) are dropped at load.
#ifndef MAPDATA_CZVDCUSERDAT_H
#define MAPDATA_CZVDCUSERDAT_H

#include "CVMutex.h"
#include "CZVDCUserdatRecord.h"

class CZVDCUserdat {
public:
    CZVDCUserdat();
    ~CZVDCUserdat();
    CZVDCUserdat(const CZVDCUserdat&) = delete;
    CZVDCUserdat& operator=(const CZVDCUserdat&) = delete;

    int Init(const CVString& vmpFolder);
    void Release();
    int Save();

    CZVDCUserdatRecord* GetAt(int id);
    CZVDCUserdatRecord* GetAt(const CVString& pinyin);
    int IndexOf(int id) const;
    // Bytes downloaded so far, clamped to the int range.
    int GetDataSize() const;
    int GetDataCIDV(CVString& ids, CVString& versions) const;
    int Query(unsigned short level, const CVRect* rect, CVArray<CVString, CVString&>& pinyins) const;
    int ChkMission();
    int RemoveAt(int id);
    int RemoveAt(const CVString& pinyin);
    int RemoveAll();
    int GetMission(CVArray<CZVDBMission, CZVDBMission&>& missions);

    CVMutex& GetLock() { return m_lock; }
    CVString GetFilePath() const { return m_strFolder + "DVUserdat.cfg"; }

    CVMutex m_lock;
    CVString m_strFolder;
    CZVDCUserdatRecordArray m_aRecords;

private:
    int RemoveIndex(int index);
};

#endif
