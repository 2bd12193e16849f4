// What the place-search action and the place result list ask of the application core, as plain
// calls over plain records (the bridge's exports compile against this header and AppCoreCalls.h
// alone; the shipped library links jni/appcore/, the bridge's tests a stand-in).
//
// Java thread only, inside sendBundle and getNewBundle.
#ifndef JNI_POIBRIDGE_H
#define JNI_POIBRIDGE_H

#include <stdint.h>

#include <vector>

#include "CVArray.h"
#include "CVString.h"

// The Bundle's values of a place-search action (absent ints 0, absent texts empty; "uid" and
// "shareId" copied into zeroed 32-byte buffers, so at most 31 bytes count).
struct tagBridgePoiSearch {
    int32_t act = 0;
    int32_t opt = 0;
    int32_t startRecord = 0;  // "startrecnum"
    int32_t recordCount = 0;  // "reccount"
    CVString key;             // "key"
    int32_t hotkey = 0;
    char uid[32] = {0};
    int32_t pageUpDown = 0;   // "isPageUpDown"
    int32_t routeIts = 0;     // "routeits"
    int32_t x = 0, y = 0;
    int32_t centreType = 0;   // "centertype"
    int32_t rgcShow = 0;      // "bPoiRGCShow"
    char shareId[32] = {0};
    int32_t cityId = 0;       // "cityid"
    CVString cityName;        // "cityname"
    CVString distance;
    CVString sort, keywords, rule, type;
};

// Runs the action; 1 when a search was handed to the place system or a short link was asked for,
// 0 when it stopped early.
int AppCore_PoiSearch(const tagBridgePoiSearch& in);

// A text of a list row: its units lie in the list's own run of units (empty: none).
struct tagBridgeRowText {
    uint32_t at = 0;
    uint32_t length = 0;
    bool IsEmpty() const { return length == 0; }
};

// One row of a place list; valid 0 for a row the view refused (its array elements stay null).
struct tagBridgePoiRow {
    int valid = 0;
    tagBridgeRowText name, addr, uid;
    int32_t type = 0, acc = 0, x = 0, y = 0;
    int hasExt = 0;
    tagBridgeRowText ext[7];  // "src_name", "overall_rating", "image", "comment_num", "price", "tag", "premium_flag"
};

// A keyword or nearby result list (kinds 11 and 22) of a view that OnCommand handed out. Every
// row text is copied once into one run of units that the list owns: a page of rows with ten texts
// each would otherwise cost a string allocation per text, more than writing it into Java.
struct tagBridgePoiList {
    std::vector<tagBridgePoiRow> rows;
    std::vector<unsigned short> units;
    CVString placeType;  // "d_data_type" of the answer
    int32_t count = 0;   // the total the server reported
    int32_t cityId = 0;
    int32_t gel = 0;
    int32_t addr = 0;

    tagBridgeRowText Keep(const unsigned short* text, int length)
    {
        tagBridgeRowText t;
        if (!text || length <= 0)
            return t;
        t.at = (uint32_t)units.size();
        t.length = (uint32_t)length;
        units.insert(units.end(), text, text + length);
        return t;
    }
    tagBridgeRowText Keep(const CVString& text) { return Keep((const unsigned short*)text, text.GetLength()); }
    const unsigned short* Units(const tagBridgeRowText& t) const { return units.data() + t.at; }
};

// Fills the list from the view; 1, or 0 when the view is not a list of that kind.
int AppCore_PoiList(intptr_t view, int kind, tagBridgePoiList& out);

#endif
