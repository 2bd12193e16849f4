// CSysInfoDAT_Record and CSysInfoDAT_Detail: the list row and the detail record that the UI systems
// (places, routes, map, history) fill and the bridge's marshallers copy into Bundles. Neither knows
// where its content came from; each filler says which field it sets.
//
// Both are plain values: copies and assignments are deep (strings, shape, lines and the embedded
// place each copy themselves), self-assignment changes nothing, and no field is shared between two
// records, so a row copied out of a view stays valid after the view moves on.
//
// SerialisePlaceInfo writes the place's extension pairs as a flat JSON object; keys are escaped as
// JSON strings (a server key holding a quote or a backslash would otherwise corrupt the text kept in
// the history's answer cache), values URL-encoded.
//
// Java thread only; SaveToFavorite writes through the registered user-data manager's POI history.
#ifndef APP_CSYSINFODAT_H
#define APP_CSYSINFODAT_H

#include <stdint.h>

#include "CComplexPt.h"
#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "ResultRecords.h"

// Where a detail record came from.
enum {
    DAT_SOURCE_RESULT = 4,    // a place or stop of a search result
    DAT_SOURCE_MAP_POINT = 3, // a bare map point: shares the map view, never saved to history
    DAT_SOURCE_NONE = 255,
};

struct CSysInfoDAT_Record {
    int32_t x = 0;   // map units / 100, truncated toward zero
    int32_t y = 0;
    CVString title;
    CVString subText;  // the uid of a place for POI rows
    CComplexPt shape;  // a route step's line; empty for places
    int32_t kind = 0;  // the filler's kind word (mapped POI type 0..4, 5 an address row)

    CSysInfoDAT_Record();
    // Sets the point from the first point of a shape, divided by 100 with truncation.
    void SetPoint(const CComplexPt& geo);
};

struct CSysInfoDAT_Detail : public CSysInfoDAT_Record {
    int32_t number = 0;  // city code of a city-list entry
    CVString uid;
    CVString caption;
    CVString address;
    CVArray<tag_BusLineInfo, tag_BusLineInfo&> passLines;
    CVString phone;
    uint8_t placeType = 0;   // the server's poiType; 5 an address, 13 a background place
    CVRect rect;
    int32_t detailFlag = 0;
    uint8_t source = DAT_SOURCE_NONE;
    tag_PoiInfo place;       // a full copy of the place the row was taken from

    CSysInfoDAT_Detail();

    // The place's extension pairs as {"key":"value",...}; "" for none.
    CVString SerialisePlaceInfo();
    // Stores the detail in the POI history (and its pairs in the history's answer cache under the
    // uid's key); the history's result, or 0 when nothing was stored.
    int SaveToFavorite();
};

// Copies text cut to maxUnits into a field of fieldUnits 16-bit units, zero-filling the rest; a
// field filled to its end keeps no terminator (uid fields of 32 units are read by their size).
void CopyUnitsCut(unsigned short* field, int fieldUnits, const CVString& text, int maxUnits);

#endif
