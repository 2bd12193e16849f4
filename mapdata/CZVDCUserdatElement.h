// CZVDCUserdatElement: one side of a downloaded city, what is installed on the phone or what the
// service offers: id, names, centre, package version and size, downloaded percentage, the update flag
// and the download state (-1 never queued, 1 downloading, 2 waiting, 3 suspended, 4 installed, 5 bad
// MD5, 6 failed, 7 not writable or suspended, 8 suspended by batch). A plain value: no lock.
#ifndef MAPDATA_CZVDCUSERDATELEMENT_H
#define MAPDATA_CZVDCUSERDATELEMENT_H

#include "CVArray.h"
#include "CVString.h"

class CZVDCUserdatElement {
public:
    CZVDCUserdatElement()
        : m_nId(0), m_nCityLevel(0), m_nX(0), m_nY(0), m_nVersion(0), m_nSize(-1), m_nRatio(0), m_nUpdate(0),
          m_cState(-1)
    {
    }

    int m_nId;
    CVString m_strName;
    CVString m_strPinyin;
    CVString m_strShort;
    int m_nCityLevel;
    int m_nX;
    int m_nY;
    int m_nVersion;
    int m_nSize;
    int m_nRatio;
    int m_nUpdate;
    signed char m_cState;
};

typedef CVArray<CZVDCUserdatElement, CZVDCUserdatElement&> CZVDCUserdatElementArray;

#endif
