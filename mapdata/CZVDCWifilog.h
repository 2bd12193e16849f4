// CZVDCWifilog: the ids of the cities the user marked for download later (DVWifilog.cfg in the
// package folder, [{"i":N},...]). The engine only adds to it and empties it. CZVDCWifilogRecord is
// one entry.
//
// No lock: used only on the Java caller's thread (commands 102 and 209).
#ifndef MAPDATA_CZVDCWIFILOG_H
#define MAPDATA_CZVDCWIFILOG_H

#include "CVArray.h"
#include "CVString.h"

class CZVDCWifilogRecord {
public:
    CZVDCWifilogRecord() : m_nId(0) {}
    int m_nId;
};

class CZVDCWifilog {
public:
    int Init(const CVString& vmpFolder);
    void Release() { m_aRecords.SetSize(0, 8); }
    // 0 when the id is listed already; else appended and saved: 1 when it is the first, 2 otherwise.
    int Add(CZVDCWifilogRecord& record);
    int RemoveAll();
    int Save();

    CVString m_strFolder;
    CVArray<CZVDCWifilogRecord, CZVDCWifilogRecord&> m_aRecords;
};

#endif
