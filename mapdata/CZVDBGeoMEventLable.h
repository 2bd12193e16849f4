// CZVDBGeoMEventLable: one traffic event (an accident, road works, a closure) in map units: title,
// description, position, icon style, validity period, and the key text by which the event layer and
// the details command find it again. The traffic event lists make one per element of an event
// answer's "content" array and fill it with Read.
//
// Key: the city code as "%d_", then the first digits of the MD5 (lowercase hex) over the UTF-16LE
// units of "x,y,n,type,style,start,end" + title + description, 31 characters in all.
//
// What Read keeps safe: the "geo" text is a position only when its kind, x and y parts are at most
// 31 characters and the separators are there (else error 3); fractions are rounded half away from
// zero and clamped to 32 bits before conversion. The "type" string is taken as its decimal value (0
// when it is not a number). Copies are deep. No locks: a label belongs to its event list.
#ifndef MAPDATA_CZVDBGEOMEVENTLABLE_H
#define MAPDATA_CZVDBGEOMEVENTLABLE_H

#include <stdint.h>

#include "CVString.h"
#include "CZVDBGeoObj.h"
#include "cJSON.h"

class CZVDBGeoMEventLable : public CZVDBGeoObj {
public:
    enum { KEY_BYTES = 32, PART_MAX = 31 };
    enum { ERR_MALFORMED = 3, ERR_KEY = 102 };

    CZVDBGeoMEventLable();
    CZVDBGeoMEventLable(const CZVDBGeoMEventLable& other);
    CZVDBGeoMEventLable& operator=(const CZVDBGeoMEventLable& other);
    ~CZVDBGeoMEventLable() override;

    using CZVDBGeoObj::Read;
    // Fills the label from one JSON object; 0, or -1 with error 3 (malformed) or 102 (no key).
    int Read(cJSON* item, int& error);
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    int Init();
    void Release();
    const char* GetKey() const { return m_szKey; }

    // The "geo" text as Read takes it: 1 with the kind (and, for kind 1, x and y rounded), else 0.
    static int ParseGeo(const char* text, int& kind, int32_t& x, int32_t& y);

    uint32_t m_ulCity;     // the answer's city code, set before Read
    uint32_t m_ulTime;     // the answer's event time, set before Read
    CVString m_strTitle;
    CVString m_strDes;
    int32_t m_lX;
    int32_t m_lY;
    uint16_t m_usSpare;
    uint16_t m_usShapeCount;
    int32_t* m_pShape;     // m_usShapeCount pairs; no reader fills them
    int32_t m_nType;
    int32_t m_nStyle;
    int32_t m_nStartTime;
    int32_t m_nEndTime;
    char m_szKey[KEY_BYTES];

private:
    void CopyFrom(const CZVDBGeoMEventLable& other);
    int MakeKey();
};

#endif
