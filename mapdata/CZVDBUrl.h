// CZVDBUrl: every URL with which the map data engine talks to the map service: vector tile units,
// offline city packages, configuration files, the latest versions, satellite units (through the
// relay), traffic tiles and traffic events. Each builder replaces the output, returns 1, or 0 when
// its base or a required argument is empty (the caller then sends nothing). Every URL ends with the
// device-information suffix of the global manager's URL builder (nothing when there is none).
//
// The three bases come from the service-address table (SVC_VECTOR_MAP + "/vmap/low/" for screen
// type 1, "/vmap/high/" for any other; SVC_TRAFFIC + "/its.php"; SVC_SATELLITE + "/sat/"), read when
// the object is made; the relay is the client-search entry. A plain value made where it is needed:
// no lock (the table has its own).
#ifndef MAPDATA_CZVDBURL_H
#define MAPDATA_CZVDBURL_H

#include "CVArray.h"
#include "CVString.h"

class CZVDBUrl {
public:
    enum { UNIT_FORMAT = 1000, MAP_STYLE_FORMAT = 102, DOM_STYLE_FORMAT = 102, ITS_STYLE_FORMAT = 103, FILE_FORMAT = 1 };

    CZVDBUrl();

    int GetMapBlockUnit(CVString& url, const CVString& keys, const CVString& versions);
    int GetMapOffPackage(CVString& url, const CVString& city, const CVString& version);
    int GetFileMapStyle(CVString& url, const CVString& version);
    int GetFileDOMStyle(CVString& url, const CVString& version);
    int GetFileITSStyle(CVString& url, const CVString& version);
    int GetFileMapRes(CVString& url, const CVString& version, const CVString& serverVersion);
    int GetFileHotCity(CVString& url, const CVString& version);
    int GetFileCityIdx(CVString& url, const CVString& version);
    int GetLatestVersion(CVString& url, const CVString& city, const CVString& version);
    int GetDomUnits(CVString& url, int level, const CVString& keys);
    int GetItsBacks(CVString& url, const CVArray<CVString, CVString&>& keys, int formatVersion);
    int GetItsEvent(CVString& url, int city, const CVString& time);

    CVString m_strVectorBase;
    CVString m_strTrafficBase;
    CVString m_strSatelliteBase;

private:
    int GetFile(CVString& url, const char* item, const CVString& version, int format);
};

#endif
