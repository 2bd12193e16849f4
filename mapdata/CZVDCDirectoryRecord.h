// CZVDCDirectoryRecord: one city or region of the service's city directory (or of the hot city list):
// its id, names, centre, offered package version and size, covered bound, traffic and satellite flags,
// the levels it answers for, and its sub-records. Copies are deep; each child is allocated alone and
// owned by its parent.
//
// The pinyin names the city's package file in the package folder, and it comes from a downloaded
// file: a record whose pinyin is not a usable file name (IsUsablePinyin) is refused by Init like a
// record with a mistyped key, so no directory entry can name a path outside the package folder.
//
// No lock: a record is written only while its directory reads a file, before the directory
// publishes it, and read everywhere else (see CZVDCDirectory).
#ifndef MAPDATA_CZVDCDIRECTORYRECORD_H
#define MAPDATA_CZVDCDIRECTORYRECORD_H

#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "cJSON.h"

class CZVDCDirectoryRecord;
typedef CVArray<CZVDCDirectoryRecord, CZVDCDirectoryRecord&> CZVDCDirectoryRecordArray;
typedef CVArray<CZVDCDirectoryRecord*, CZVDCDirectoryRecord*> CZVDCDirectoryRecordPtrArray;

class CZVDCDirectoryRecord {
public:
    enum { PINYIN_MAX_UNITS = 64, CHILD_DEPTH_LIMIT = 8 };

    CZVDCDirectoryRecord();
    CZVDCDirectoryRecord(const CZVDCDirectoryRecord& other);
    CZVDCDirectoryRecord& operator=(const CZVDCDirectoryRecord& other);
    ~CZVDCDirectoryRecord();

    // Reads the keys in table order; 0 at the first missing or mistyped one (or an unusable
    // pinyin). Children that fail are dropped, their siblings kept. depth bounds the nesting.
    int Init(cJSON* item, int depth = 0);
    void Release();

    CZVDCDirectoryRecord* GetAt(int id);
    CZVDCDirectoryRecord* GetAt(const CVString& pinyin);
    // Appends matching records (with their children) to result; text is already lower-cased.
    void Find(const CVString& text, CZVDCDirectoryRecordArray* result) const;
    int Query(int type, unsigned short level, const CVRect* rect, CZVDCDirectoryRecordPtrArray& result);
    // The leaves below this record (itself when it has no children), in order; 0 for null.
    int Port(CZVDCDirectoryRecordPtrArray* result);

    // A pinyin that may become a file name: 1 to PINYIN_MAX_UNITS units of ASCII letters, digits,
    // '_' and '-'.
    static int IsUsablePinyin(const CVString& pinyin);

    int m_nId;
    CVString m_strName;
    CVString m_strPinyin;
    CVString m_strShort;
    int m_nCityLevel;
    int m_nX;
    int m_nY;
    int m_nVersion;
    int m_nSize;
    CVRect m_rcBound;  // left, top, right, bottom; top is the larger y
    int m_nITS;
    int m_nDOM;
    int m_nClass;
    CZVDCDirectoryRecordPtrArray m_aChildren;

private:
    void CopyFrom(const CZVDCDirectoryRecord& other);
};

#endif
