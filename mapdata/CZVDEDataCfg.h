// CZVDEDataCfg: the holder of the data engine's configuration records. The data engine creates it
// before any data set, initialises it with the engine's folders and hands each data set a pointer.
// The records are members by value, constructed in the order below and destroyed in reverse: version,
// city directory, hot cities, the three styles, the later-download list, the downloaded cities and the
// resource pack. The offline package manager works on them directly.
//
// Folders end in "/": the configuration folder ("cfg/" + "l/" or "h/"), the package folder ("vmp/"
// + the same) and the temporary folder, which Init only creates.
//
// No lock of its own: Init, Release and the commands run on the Java caller's thread; the records
// are read on the socket thread inside the offline package manager's request lock. The downloaded
// cities carry their own lock, which every reader and writer of that list takes; the city
// directory publishes a newly installed file as a whole (see CZVDCDirectory).
#ifndef MAPDATA_CZVDEDATACFG_H
#define MAPDATA_CZVDEDATACFG_H

#include "CVString.h"
#include "CZVDCDOMStyle.h"
#include "CZVDCDirectory.h"
#include "CZVDCHotcity.h"
#include "CZVDCMapRes.h"
#include "CZVDCMapStyle.h"
#include "CZVDCUserdat.h"
#include "CZVDCVersion.h"
#include "CZVDCWifilog.h"

class CZVDEDataCfg {
public:
    CZVDEDataCfg() {}
    ~CZVDEDataCfg() { Release(); }
    CZVDEDataCfg(const CZVDEDataCfg&) = delete;
    CZVDEDataCfg& operator=(const CZVDEDataCfg&) = delete;

    // 0 when a folder is empty or cannot be created; else creates the missing folders, loads the
    // records (a record whose loader fails is released to its empty state) and returns 1.
    int Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder);
    void Release();
    // The configuration commands served here; 0 for every number no record serves.
    int OnCommand(int action, void* in, void** out);

    // The directory search (100), all hot cities (101) and the record of a city id (108), which the
    // offline package manager serves on these records; 0 for a null out.
    int OnDircitySearch(CVString* text, void** out);
    int OnHotcityGetAll(void** out);
    int OnDircityIDQuery(int* id, void** out);
    int OnDircityGetHandle(CZVDCDirectory** out);
    int OnDircityUpdate() { return m_directory.Update(); }
    int OnHotcityUpdate() { return m_hotcity.Update(); }
    int OnMapStyleUpdate() { return m_mapStyle.Update(); }
    int OnITSStyleUpdate() { return m_itsStyle.Update(); }
    int OnDOMStyleUpdate() { return m_domStyle.Update(); }
    int OnMapResUpdate() { return m_mapRes.Update(); }

    // The installed map data version: the one the online tile store stamps and compares.
    int32_t GetMapDataVersion() const { return m_version.m_rcdLocal.m_nData; }
    const CVString& GetCfgFolder() const { return m_strCfgFolder; }
    const CVString& GetVmpFolder() const { return m_strVmpFolder; }

    CZVDCVersion m_version;
    CZVDCDirectory m_directory;
    CZVDCHotcity m_hotcity;
    CZVDCMapStyle m_mapStyle;
    CZVDCITSStyle m_itsStyle;
    CZVDCDOMStyle m_domStyle;
    CZVDCWifilog m_wifilog;
    CZVDCUserdat m_userdat;
    CZVDCMapRes m_mapRes;

private:
    static int EnsureFolder(const CVString& folder);

    CVString m_strCfgFolder;
    CVString m_strVmpFolder;
    CVString m_strTmpFolder;
};

#endif
