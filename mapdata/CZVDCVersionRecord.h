// CZVDCVersionRecord: the version numbers of the downloadable configuration items: the map data,
// the city directory, the hot city list, the three styles and the resource pack, and the date stamp
// of the service's answer. A new or released record is all zeros; records are equal when all eight
// fields are. A plain value: no lock.
#ifndef MAPDATA_CZVDCVERSIONRECORD_H
#define MAPDATA_CZVDCVERSIONRECORD_H

#include <stdint.h>

class CZVDCVersionRecord {
public:
    CZVDCVersionRecord() { Release(); }
    void Release()
    {
        m_nData = m_nDirectory = m_nHotcity = m_nMapStyle = m_nITSStyle = m_nDOMStyle = m_nMapRes = 0;
        m_nDate = 0;
    }
    bool operator==(const CZVDCVersionRecord& o) const
    {
        return m_nData == o.m_nData && m_nDirectory == o.m_nDirectory && m_nHotcity == o.m_nHotcity &&
               m_nMapStyle == o.m_nMapStyle && m_nITSStyle == o.m_nITSStyle && m_nDOMStyle == o.m_nDOMStyle &&
               m_nMapRes == o.m_nMapRes && m_nDate == o.m_nDate;
    }
    bool operator!=(const CZVDCVersionRecord& o) const { return !(*this == o); }

    int32_t m_nData;       // "d" / "v_dat": the map data of the online tiles
    int32_t m_nDirectory;  // "c" / "v_cdx"
    int32_t m_nHotcity;    // "h" / "v_hot"
    int32_t m_nMapStyle;   // "maps" / "v_msty"
    int32_t m_nITSStyle;   // "itss" / "v_isty"
    int32_t m_nDOMStyle;   // "doms" / "v_ssty"
    int32_t m_nMapRes;     // "v_rsc"
    uint32_t m_nDate;      // "v_date" of the answer; not stored
};

#endif
