// CZVDCHotcity: the hot city list (DVHotcity.cfg in the configuration folder) that the UI shows as
// popular cities; records of the directory's form, read by the directory's file reader, replaced by
// the same check.
//
// No lock: loaded at start-up on the Java caller's thread and only read afterwards.
#ifndef MAPDATA_CZVDCHOTCITY_H
#define MAPDATA_CZVDCHOTCITY_H

#include "CZVDBMission.h"
#include "CZVDCDirectoryRecord.h"

class CZVDCHotcity {
public:
    CZVDCHotcity();
    ~CZVDCHotcity() {}
    CZVDCHotcity(const CZVDCHotcity&) = delete;
    CZVDCHotcity& operator=(const CZVDCHotcity&) = delete;

    int Init(const CVString& cfgFolder);
    void Release();
    int Update();
    int GetMission(CZVDBMission& mission);
    CZVDCDirectoryRecordArray* GetData() { return &m_aRecords; }

    int m_nFormatVersion;
    int m_nDataVersion;
    CVString m_strFolder;
    CZVDCDirectoryRecordArray m_aRecords;
};

#endif
