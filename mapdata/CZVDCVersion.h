// CZVDCVersion: the versions of the installed configuration items and the latest ones the service
// announced, and the file DVVersion.cfg in the configuration folder that keeps the installed ones:
// exactly {"d":N,"maps":N,"itss":N,"doms":N,"c":N,"v_rsc":N,"h":N} (no spaces) and one zero byte.
//
// A missing DVVersion.cfg is written at once with zeros. One that is shorter than 2 bytes or does
// not parse is rewritten with zeros too, and the record keeps its folder, so later installs are
// saved (otherwise every start would download every item again and never record it).
//
// No lock: Init runs on the Java caller's thread at start-up, Save and the missions on the socket
// thread inside the offline package manager's request lock.
#ifndef MAPDATA_CZVDCVERSION_H
#define MAPDATA_CZVDCVERSION_H

#include "CVString.h"
#include "CZVDBMission.h"
#include "CZVDCUserdatElement.h"
#include "CZVDCVersionRecord.h"

class CZVDCVersion {
public:
    CZVDCVersion() {}

    // 0 for an empty folder; else 1 (see above).
    int Init(const CVString& cfgFolder);
    // Writes the installed record; 0 for an empty folder or when the file cannot be written.
    int Save();
    void Release();
    // The latest-versions mission: type 1, "DVVersion", the URL of the version query for the
    // downloaded cities' ids and versions (each joined by ","). 1, or 0 when no URL can be built.
    int GetMission(CZVDBMission& mission, const CVString& cityIds, const CVString& versions);

    // The service's version answer (UTF-8 JSON): 0 and the latest record set (and, when it has an
    // "extend" array, cities refilled with each complete city's id, version and size), or -1 and
    // nothing changed.
    int RstParse(const char* data, unsigned int length, CZVDCUserdatElementArray& cities);

    // The file's text for a record.
    static CVString FileText(const CZVDCVersionRecord& record);
    CVString GetFilePath() const;

    CVString m_strFolder;
    CZVDCVersionRecord m_rcdLocal;   // installed items
    CZVDCVersionRecord m_rcdLatest;  // what the service announced last
};

#endif
