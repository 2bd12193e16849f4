// CZVDBMission: one file download of the data engine (a configuration file, a style, the resource
// pack, an offline city package, or a traffic request that has no file). It names the job and its
// URL and knows where its bytes go: a download is appended to the segment file (the real file's
// name + "_seg"), so an interrupted one resumes with a Range request of the segment's length, and the
// finished segment is moved to the "_svc" name, which the owner checks before it replaces the real
// file (real file = folder + name + extension).
//
// Not locked: the owner guards its current mission with its own request lock.
//
// The name becomes part of a path, and for offline packages it comes from the service's city
// directory; a name holding '/', '\\', "..", or a control character is refused (IsValid 0, every
// file operation 0), so no answer can make a mission write outside its folder.
#ifndef MAPDATA_CZVDBMISSION_H
#define MAPDATA_CZVDBMISSION_H

#include "CVString.h"

enum EZVDBMissionType : signed char {
    EZVDB_MISSION_NONE = -1,
    EZVDB_MISSION_VERSION = 1,
    EZVDB_MISSION_DIRECTORY = 2,
    EZVDB_MISSION_HOTCITY = 3,
    EZVDB_MISSION_MAPSTYLE = 4,
    EZVDB_MISSION_ITSSTYLE = 5,
    EZVDB_MISSION_DOMSTYLE = 6,
    EZVDB_MISSION_CITY = 8,
    EZVDB_MISSION_ITSEVENT = 10,
    EZVDB_MISSION_ITSBACK = 11,
    EZVDB_MISSION_MAPRES = 12
};

class CZVDBMission {
public:
    CZVDBMission();
    CZVDBMission(const CZVDBMission& other);
    CZVDBMission& operator=(const CZVDBMission& other);

    void Release();
    // 1 when the type is not -1, name and URL are not empty and the name is usable.
    int IsValid() const;
    // Deletes the segment; 0 when nothing can be named (empty folder or name, no file, bad name).
    int RmCache(const CVString& folder);
    // received = the segment's length; 1 when the segment could be opened.
    int Refresh(const CVString& folder);
    // Appends a chunk to the segment; with last set moves the segment to the "_svc" name (an
    // older "_svc" file is replaced; with no segment to move it is kept and the result is 0).
    int Recevied(const CVString& folder, const char* data, int length, int last);

    // ".cfg", ".sty", ".dat", ".rs"; null for the types without a file.
    static const char* FileExtension(EZVDBMissionType type);
    // 1 for a name that may become part of a path.
    static int IsUsableName(const CVString& name);
    // folder + name + extension + suffix ("", "_seg" or "_svc"); 0 when the mission has no file.
    int GetFilePath(const CVString& folder, const char* suffix, CVString& path) const;

    EZVDBMissionType m_eType;
    CVString m_strName;
    CVString m_strUrl;
    int m_nReceived;
};

#endif
