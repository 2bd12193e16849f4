// CZVDCDirectory: the service's city directory (DVDirectory.cfg in the configuration folder), a tree
// of provinces and their cities. It finds cities by id, spelling or search text, lists the cities
// that cover a map rectangle at a level, and says whether satellite images or traffic exist there.
// The hot city list (CZVDCHotcity) shares its file reader and its update.
//
// File: GBK JSON {"fver":1,"dver":N,"cities":[...]}; every key of a city object but "c" is required.
// A replacement arrives as DVDirectory.cfg_svc and is moved over the file by Update once its format
// version reads 1; the records in memory are not reloaded (the next start reads it).
//
// No lock: Init and Release run on the Java caller's thread at start-up and shut-down; the other
// readers only read. Find writes the search result and runs on the Java caller's thread only.
#ifndef MAPDATA_CZVDCDIRECTORY_H
#define MAPDATA_CZVDCDIRECTORY_H

#include "CZVDBMission.h"
#include "CZVDCDirectoryRecord.h"

class CZVDCDirectory {
public:
    CZVDCDirectory();
    ~CZVDCDirectory();
    CZVDCDirectory(const CZVDCDirectory&) = delete;
    CZVDCDirectory& operator=(const CZVDCDirectory&) = delete;

    int Init(const CVString& cfgFolder);
    void Release();
    int Update();
    int GetMission(CZVDBMission& mission);

    CZVDCDirectoryRecord* GetAt(int id);
    CZVDCDirectoryRecord* GetAt(const CVString& pinyin);
    CZVDCDirectoryRecordArray* Find(const CVString& text);
    int Query(int type, unsigned short level, const CVRect* rect, CZVDCDirectoryRecordPtrArray& result);
    int IsHasMap(unsigned short level, const CVRect* rect);
    int IsHasDOM(unsigned short level, const CVRect* rect);
    int IsHasITS(unsigned short level, const CVRect* rect);

    // The list file rules shared with the hot cities: reads folder + name + ".cfg" into records.
    static int ReadList(const CVString& path, int& fver, int& dver, CZVDCDirectoryRecordArray& records);
    // Moves folder + name + ".cfg_svc" over the file when it passes the format check.
    static int SwapIn(const CVString& folder, const char* name);

    int m_nFormatVersion;
    int m_nDataVersion;
    CVString m_strFolder;
    CZVDCDirectoryRecordArray m_aRecords;
    CVString m_strLastText;
    CZVDCDirectoryRecordArray m_aFindResult;
};

#endif
