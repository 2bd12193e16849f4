// CZVDCDirectory: the service's city directory (DVDirectory.cfg in the configuration folder), a tree
// of provinces and their cities. It finds cities by id, spelling or search text, lists the cities
// that cover a map rectangle at a level, and says whether satellite images or traffic exist there.
// The hot city list (CZVDCHotcity) holds its records the same way.
//
// The records are a CZVDCDirectoryList (DVDirectory.cfg): read as a whole and replaced as a whole
// when Update installs a downloaded directory, so a city that only the new directory lists can be
// added at once; records handed out before a replacement stay alive until Release. Update runs on
// the socket thread (the offline package manager) or the Java caller's thread (command 103) while
// the loader thread and the Java caller's thread read without a lock. Find writes the search
// result and runs on the Java caller's thread only; it forgets its last text when the records
// changed.
#ifndef MAPDATA_CZVDCDIRECTORY_H
#define MAPDATA_CZVDCDIRECTORY_H

#include "CZVDBMission.h"
#include "CZVDCDirectoryList.h"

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

    int FormatVersion() const { return Current().fver; }
    int DataVersion() const { return Current().dver; }
    const CZVDCDirectoryRecordArray& Records() const { return Current().records; }

    CVString m_strFolder;

private:
    typedef CZVDCDirectoryList::Contents Contents;
    Contents& Current() const { return m_list.Current(); }

    CZVDCDirectoryList m_list;
    CVString m_strLastText;
    const Contents* m_pFound;  // the records the search result was taken from
    CZVDCDirectoryRecordArray m_aFindResult;
};

#endif
