// CZVDCUserdatRecord: one downloaded city of DVUserdat.cfg: the installed side, the service side and
// the city bound that the import takes from the package header. It writes and reads its one line of
// the file, builds its package download mission and deletes its files.
//
// The installed pinyin becomes a file name ("pinyin.dat" and its "_seg"/"_svc" forms in the package
// folder): Init refuses a record whose pinyin is not a usable name (CZVDCDirectoryRecord::
// IsUsablePinyin) like a record with a missing key, and Remove touches no file for one.
//
// A plain value guarded by the downloaded-city list's lock.
#ifndef MAPDATA_CZVDCUSERDATRECORD_H
#define MAPDATA_CZVDCUSERDATRECORD_H

#include "CVRect.h"
#include "CZVDBMission.h"
#include "CZVDCUserdatElement.h"
#include "cJSON.h"

class CZVDCUserdatRecord {
public:
    int Init(cJSON* item);
    CVString Format() const;
    int GetMission(CZVDBMission& mission) const;
    int Remove(const CVString& vmpFolder) const;

    CZVDCUserdatElement m_local;
    CZVDCUserdatElement m_server;
    CVRect m_rcBound;
};

typedef CVArray<CZVDCUserdatRecord, CZVDCUserdatRecord&> CZVDCUserdatRecordArray;

#endif
