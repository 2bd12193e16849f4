// CZVDCMapRes: the configuration record of the resource pack "ResPack.rs". It builds the pack's
// download mission (resuming a download with the version it started) and checks a downloaded pack
// ("ResPack.rs_svc") before it is merged into "ResPack.rs_new", which replaces the pack at the next
// start (CMapResMan::InitResPackFile).
//
// No lock: Init on the Java caller's thread at start-up; GetMission and Update on the socket thread
// inside the offline package manager's request lock, or on the caller's thread as command 110.
//
// Behaviour kept safe: the merge works on the record's own folder, so it never depends on whether
// the style manager was set up with the same one; a pack with a wrong compatibility id or MD5 text
// is deleted, one that cannot be read stays for another try.
#ifndef MAPDATA_CZVDCMAPRES_H
#define MAPDATA_CZVDCMAPRES_H

#include "CVString.h"
#include "CZVDBMission.h"

class CZVDCVersion;

class CZVDCMapRes {
public:
    enum { COMPATIBLE_ID = 1 };

    // 0 for an empty folder, else remembers it: 1.
    int Init(const CVString& cfgFolder);
    void Release() { m_strFolder.Empty(); }
    // Mission 12 "ResPack" asking for the target version against the installed one; 1, 0 without a
    // version record or a URL.
    int GetMission(CZVDBMission& mission, CZVDCVersion* version);
    // No "ResPack.rs_svc": 1. Checked and merged: the merge's result. Refused: 0.
    int Update();

    const CVString& GetFolder() const { return m_strFolder; }

private:
    CVString m_strFolder;
};

#endif
