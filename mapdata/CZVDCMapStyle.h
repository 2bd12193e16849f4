// CZVDCMapStyle, CZVDCITSStyle: the configuration records of the map and traffic style files; with
// CZVDCDOMStyle (satellite) they share CZVDCStyleBase, which builds the style's download mission and
// swaps a downloaded style ("_svc") into place once it passes its check: longer than 64 bytes, the
// MD5 text at 0 matches bytes 64 to the end, and the word at 68 is the file kind (102 for the map and
// satellite styles, 103 for the traffic style). The style manager reads the new file at the next start.
//
// No lock: Init runs on the Java caller's thread at start-up, the missions and Update on the socket
// thread inside the offline package manager's request lock (or on the caller's thread as a command).
//
// Behaviour kept safe: an accepted style is renamed over the installed file in one step, never
// deleted first, so a failed move leaves the installed style in use; a refused one stays as "_svc".
// A downloaded file is read only up to MAX_STYLE_BYTES, and one too short to hold the kind word at
// 68 is refused.
#ifndef MAPDATA_CZVDCMAPSTYLE_H
#define MAPDATA_CZVDCMAPSTYLE_H

#include <stdint.h>

#include "CVString.h"
#include "CZVDBMission.h"

class CZVDCStyleBase {
public:
    enum { MAX_STYLE_BYTES = 16 * 1024 * 1024, STYLE_HEAD = 64, KIND_OFFSET = 68 };

    // 0 for an empty folder, else remembers it: 1.
    int Init(const CVString& cfgFolder);
    void Release() { m_strFolder.Empty(); }
    // The style's mission (type, name, the URL without a version); 1, 0 when no URL can be built.
    int GetMission(CZVDBMission& mission);
    // No "_svc" file: 1. A file that fails the check: 0 and it stays. Accepted: moved over the
    // installed file, 1 (0 when the move fails).
    int Update();
    // 1 when the style file at path passes the check for the file kind.
    static int CheckStyleFile(const CVString& path, uint32_t fileKind);

    const CVString& GetFolder() const { return m_strFolder; }
    // folder + "mapstyle.sty" (or the record's own file name)
    CVString GetFilePath() const;

protected:
    CZVDCStyleBase(EZVDBMissionType type, const char* name, uint32_t fileKind)
        : m_eType(type), m_pszName(name), m_nFileKind(fileKind)
    {
    }

    CVString m_strFolder;

private:
    EZVDBMissionType m_eType;
    const char* m_pszName;  // "mapstyle", "trafficstyle", "satellitestyle"
    uint32_t m_nFileKind;
};

class CZVDCMapStyle : public CZVDCStyleBase {
public:
    CZVDCMapStyle() : CZVDCStyleBase(EZVDB_MISSION_MAPSTYLE, "mapstyle", 102) {}
};

class CZVDCITSStyle : public CZVDCStyleBase {
public:
    CZVDCITSStyle() : CZVDCStyleBase(EZVDB_MISSION_ITSSTYLE, "trafficstyle", 103) {}
};

#endif
