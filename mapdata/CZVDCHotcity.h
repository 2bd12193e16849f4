// CZVDCHotcity: the hot city list (DVHotcity.cfg in the configuration folder) that the UI shows as
// popular cities; records of the directory's form, held like the directory's (CZVDCDirectoryList).
//
// Threads. Init and Release run on the Java caller's thread at start-up and shut-down; Update runs
// on the socket thread (the offline package manager) or the Java caller's thread (command 104). An
// installed list is read at once and published as a whole, so the UI shows the new hot cities
// without a restart. GetData hands Java a pointer to the array in use (command 101); a replaced
// array stays alive until Release, so a pointer taken before a download is still readable.
#ifndef MAPDATA_CZVDCHOTCITY_H
#define MAPDATA_CZVDCHOTCITY_H

#include "CZVDBMission.h"
#include "CZVDCDirectoryList.h"

class CZVDCHotcity {
public:
    CZVDCHotcity() {}
    ~CZVDCHotcity() {}
    CZVDCHotcity(const CZVDCHotcity&) = delete;
    CZVDCHotcity& operator=(const CZVDCHotcity&) = delete;

    int Init(const CVString& cfgFolder);
    void Release() { m_list.Release(); }
    int Update() { return m_list.Update(m_strFolder, "DVHotcity"); }
    int GetMission(CZVDBMission& mission);
    CZVDCDirectoryRecordArray* GetData() { return &m_list.Current().records; }

    int FormatVersion() const { return m_list.Current().fver; }
    int DataVersion() const { return m_list.Current().dver; }

    CVString m_strFolder;

private:
    CZVDCDirectoryList m_list;
};

#endif
