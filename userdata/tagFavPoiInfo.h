// tagFavPoiInfo, tagFavNode, tagFavPathInfo: the favourite records (a place, one end of a route, a
// route). Each has a fixed little-endian byte form (the stored blob of the favourite stores), a
// cloud form as a CVBundle for the synchronisation, and a reader of the service's JSON text.
//
// Byte forms, written and read field by field:
//   place 264 bytes + the detail's byte form (tag_PoiInfo) when the detail flag is set and a detail
//   is attached; node 288 bytes; route 728 bytes + the detail text and its zero when the detail
//   flag is set and a text is held. Texts are UTF-16LE fields, zero-terminated unless full.
//
// Behaviour kept safe where a plain reading would not be: GetSize counts an attached detail even
// when the flag leaves it out of the byte form, so callers store what Write returns, never
// GetSize; Read checks the fixed part against the length and reads a detail only within the
// buffer (a detail that does not read leaves the record without one); copies are deep.
//
// No locks: a record belongs to one thread at a time.
#ifndef USERDATA_TAGFAVPOIINFO_H
#define USERDATA_TAGFAVPOIINFO_H

#include <stdint.h>

#include "CVBundle.h"
#include "CVString.h"
#include "ResultRecords.h"

// Fixed UTF-16 field helpers shared by the favourite records.
namespace FavText {
// Copies at most limit units of text into a field of units units (zero-filled behind).
void Put(unsigned short* field, int units, const CVString& text, int limit);
CVString Get(const unsigned short* field, int units);
int Equal(const unsigned short* a, const unsigned short* b, int units);
}  // namespace FavText

struct tagFavPoiInfo {
    enum { FIXED_BYTES = 264, NAME_UNITS = 22, MAX_NAME = 20, CONTENT_UNITS = 52, MAX_CONTENT = 50, UID_UNITS = 32 };
    enum { ACTION_ADD = 0, ACTION_MODIFY = 1, ACTION_DELETE = 2, ACTION_SYNCED = 3 };

    int32_t cloudId;
    unsigned short name[NAME_UNITS];
    double geoptx;
    double geopty;
    unsigned short content[CONTENT_UNITS];
    int32_t poistyle;
    int32_t cityid;
    unsigned short uid[UID_UNITS];
    int32_t poitype;
    int32_t version;
    int32_t issync;
    int32_t action;
    uint32_t localId;
    int32_t detailFlag;
    tag_PoiInfo* detail;  // owned

    tagFavPoiInfo();
    tagFavPoiInfo(const tagFavPoiInfo& src);
    tagFavPoiInfo& operator=(const tagFavPoiInfo& src);
    ~tagFavPoiInfo();

    void SetDetail(const tag_PoiInfo* src);
    int Write(unsigned char* buf, int length) const;
    int Read(const unsigned char* buf, int length);
    int ReadGen(const unsigned char* buf, int length);
    int GetSize() const;
    int NeedDetailSearch() const;
    void GetCloudBundle(CVBundle& bundle) const;
    int InitWithString(const CVString& text);
    int Serialize2KeyJson(CVString& text) const;
    int Serialize2CloudJson(CVString& text) const;
    CVString Name() const { return FavText::Get(name, NAME_UNITS); }
    void SetName(const CVString& text) { FavText::Put(name, NAME_UNITS, text, MAX_NAME); }

private:
    void CopyFrom(const tagFavPoiInfo& src);
    void ReadFixed(const unsigned char* p);
};

struct tagFavNode {
    enum { BYTES = 288, NAME_UNITS = 100, UID_UNITS = 32 };
    unsigned short name[NAME_UNITS];
    int32_t cityid;
    double geoptx;
    double geopty;
    unsigned short uid[UID_UNITS];
    int32_t type;  // 0 by uid, 1 by point

    tagFavNode();
    int Write(unsigned char* buf, int length) const;
    int Read(const unsigned char* buf, int length);
    int GetSize() const { return BYTES; }
    void GetCloudBundle(CVBundle& bundle) const;
    int InitWithString(const CVString& text);
};

struct tagFavPathInfo {
    enum { FIXED_BYTES = 728, NAME_UNITS = 22, MAX_NAME = 20, KEY_UNITS = 34 };

    int32_t cloudId;
    tagFavNode sfavnode;
    tagFavNode efavnode;
    unsigned short pathname[NAME_UNITS];
    int32_t pathtype;  // 0 car, 1 bus, 2 foot
    int32_t plankind;
    int32_t curcityid;
    int32_t busidx;
    int32_t dataversion;
    int32_t issync;
    int32_t action;
    unsigned short key[KEY_UNITS];  // zero-terminated, at most 33 units
    uint32_t localId;
    int32_t detailFlag;
    char* detail;  // owned, zero-terminated; null when none

    tagFavPathInfo();
    tagFavPathInfo(const tagFavPathInfo& src);
    tagFavPathInfo& operator=(const tagFavPathInfo& src);
    ~tagFavPathInfo();

    // Takes a copy of n bytes of text (n < 0: up to its zero); an empty text clears it.
    void SetDetail(const char* text, int n = -1);
    int Write(unsigned char* buf, int length) const;
    int Read(const unsigned char* buf, int length);
    int ReadGen(const unsigned char* buf, int length);
    int GetSize() const;
    int NeedDetailSearch() const { return detailFlag == 0 ? 1 : 0; }
    void GetCloudBundle(CVBundle& bundle) const;
    int InitWithString(const CVString& text);
    int Serialize2CloudJson(CVString&) const { return 1; }
    CVString Name() const { return FavText::Get(pathname, NAME_UNITS); }
    void SetName(const CVString& text) { FavText::Put(pathname, NAME_UNITS, text, MAX_NAME); }
    CVString Key() const { return FavText::Get(key, KEY_UNITS); }
    void SetKey(const CVString& text) { FavText::Put(key, KEY_UNITS, text, KEY_UNITS - 1); }

private:
    void CopyFrom(const tagFavPathInfo& src);
    void ReadFixed(const unsigned char* p);
};

#endif
