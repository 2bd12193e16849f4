// The records that the service's non-map answers end up in: places, place lists and details,
// cities and city lists, suggestions, links, POI background tiles, version checks, and a few
// records handed around inside the engine (map image requests, offline tasks, location answers).
//
// Rules every record here keeps (the route records build on them):
// - Plain value types: default constructor, copy constructor, assignment, destructor, nothing
//   virtual. Copies are deep and nothing is shared between two records; assigning a record to
//   itself does nothing.
// - A fixed text field char x[N] holds GBK text, zero-filled by the constructor; whoever fills it
//   copies at most N - 1 bytes so the last byte stays zero. Copies carry the whole field.
// - Geometry is a CComplexPt in hundredths of a map unit; a place's position is the first point of
//   part 0.
// - Integers are 32-bit signed unless the type says otherwise; flags hold 0 or 1.
// - Records made only of integers and fixed texts are copied as bytes (the compiler's copy).
//
// The byte form of tag_PoiInfo (history and favourite files) is written and read field by field,
// never by copying the structure: see the Write/Read comments below.
#ifndef NET_RESULTRECORDS_H
#define NET_RESULTRECORDS_H

#include <stdint.h>

#include "CComplexPt.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVString.h"

// The kind of a service answer: the answer's "result" "type", or the kind the caller asked for.
// Keys the search engine's result caches and travels as wParam of message 2000. 16 bits; the
// search control also uses values of its own (22, 505, ...), which the type holds as well.
enum EN_APP_RESULT_TYPE : uint16_t {
    APP_RESULT_NONE = 0,
    APP_RESULT_CITY = 2,               // tag_CityQueryRst, ParseCityQueryRst
    APP_RESULT_CENTER_CITY = 4,        // tag_CityQueryRst, ParseCenterCityRst
    APP_RESULT_POI_DETAIL = 6,         // tag_PoiDeInfo, ParsePoiDeInfo
    APP_RESULT_CITY_LIST = 7,          // tag_CityListRst, ParseCityList
    APP_RESULT_POI_LIST = 11,          // tag_PoiRst, ParsePoiListRst
    APP_RESULT_CIRCUM_SEARCH = 12,     // tag_PoiRst, ParseCircumSearchRst
    APP_RESULT_BUS_ROUTE = 14,         // tag_BusRouteRst, ParseBusRouteRst
    APP_RESULT_BUS_LINE_DETAIL = 18,   // tag_BusLineDetailRst, ParseBusLineDeInfo
    APP_RESULT_CAR_ROUTE = 20,         // tag_CarRouteRst, ParseCarRouteRst
    APP_RESULT_AREA_SEARCH = 21,       // tag_PoiRst, ParseAreaSearchRst
    APP_RESULT_ROUTE_ADDR = 23,        // tag_RouteAddrRst, ParseRouteAddrRst
    APP_RESULT_ESPECIAL = 26,          // tag_EspecailQueryRst, ParseEspecialQueryRst
    APP_RESULT_DISTRICT = 28,          // tag_EspecailQueryRst + tag_CityQueryRst, ParseDistrictRst
    APP_RESULT_FOOT_ROUTE = 31,        // tag_CarRouteRst, ParseFootRouteRst
    APP_RESULT_RGC = 44,               // tag_PoiRst, ParseRGCRst
    APP_RESULT_SHORT_URL = 500,        // CVString, ParseShortUrl
    APP_RESULT_SUGGEST = 506,          // tag_SuggestionResult, ParseSuggestRst
    APP_RESULT_POI_BKG = 510,          // tag_PoiBkgDataRst, ParsePoiBkgDataRst
};

// Fills a fixed GBK text field with a text's GBK form: at most size - 1 bytes, zero-filled to the
// end (all zero when the text has no GBK form that fits).
void SetGbkField(const CVString& text, char* field, int size);

// An answer's POI type: 1..4 stay, anything else becomes 0. Mapped types 1 and 3 are stops.
int int2PoiType(int type);

// Extension kinds of a POI detail, from its "src_name" (exact, case-sensitive); -1 for anything
// else and for null.
enum {
    POI_EXT_CTRIP_HOTEL = 0,
    POI_EXT_CTRIP_SITE = 1,
    POI_EXT_DIANPING = 2,
    POI_EXT_HOUSE_NEW = 3,
    POI_EXT_HOUSE_ERSHOU = 4,
    POI_EXT_DT_STOP = 5,  // a subway station
    POI_EXT_GENERAL = 6,
    POI_EXT_BIAOZHU = 7,
};
int String2ExtType(const char* name);

// One classification entry; 24 bytes in the byte form: code, then text[20].
struct tag_PoiClaInfo {
    int32_t code;
    char text[20];

    tag_PoiClaInfo();
};

// One line passing a stop; 232 bytes in the byte form: "addr", "name", "uid".
struct tag_BusLineInfo {
    char addr[100];
    char name[100];
    char uid[32];

    tag_BusLineInfo();
};

// The fixed sizes of the byte form (see tag_PoiInfo::Write).
enum {
    POI_CLA_BYTES = 24,
    POI_BUSLINE_BYTES = 232,
    POI_FIXED_BYTES = 356,
};

// One place.
struct tag_PoiInfo {
    CComplexPt geo;          // "geo"
    char name[100];          // "name"
    int32_t poiType;         // "poiType" as sent
    int32_t mappedType;      // int2PoiType(poiType)
    int32_t spareType;       // zero from the parser; carried by copies and the byte form
    int32_t accFlag;         // "acc_flag" as sent
    char uid[32];            // "uid"
    CVArray<tag_PoiClaInfo, tag_PoiClaInfo&> classes;  // filled only from the byte form
    char addr[100];          // "addr", repeated segments removed
    char tel[80];            // "tel", cut before its first non-ASCII byte
    char zip[8];             // "zip"
    int32_t detailFlag;      // 1 when "detail" is 1
    CVMapStringToString extMap;  // "ext" entries, or the place-info text of the byte form
    CVArray<tag_BusLineInfo, tag_BusLineInfo&> passLines;  // "blinfo" of a detail answer
    int32_t distance;        // "dis"; -1 after construction

    tag_PoiInfo();
    tag_PoiInfo(const tag_PoiInfo& src);
    tag_PoiInfo& operator=(const tag_PoiInfo& src);
    ~tag_PoiInfo();

    // "addr(name)" of every passing line, joined with ";"; empty for no lines. The argument is
    // not used.
    CVString GetPasslineRst(int unused);

    // Byte form, little-endian, no gaps (n classes, m passing lines):
    //   0 x, 4 y (the position / 100 as unsigned 32-bit, negative stored as 0; (0, 0) without
    //   geometry), 8 name[100], 108 poiType, 112 mappedType, 116 spareType, 120 uid[32], 152 n,
    //   156 classes (24 n), then addr[100], tel[80], zip[8], detailFlag, m, passing lines
    //   (232 m), distance, and the place-info text (GBK, no terminator; absent for an empty map).
    // 356 + 24 n + 232 m + the length of the place-info text.
    int GetSize();
    // Writes the byte form; GetSize(), or 0 with nothing written when size is below GetSize().
    int Write(char* buf, int size);
    // Fills this POI (new or read before) from the byte form at buf. 0 and nothing changed when the
    // buffer cannot hold the fixed part with the counted entries; else the bytes the record uses,
    // the place-info text included when it was read, so the next record starts there.
    int Read(char* buf, int size);
    // The extension map as a flat JSON object of URL-encoded string values; 0 and out untouched
    // for an empty map, else 1.
    int SerialisePlaceInfo(CVString& out);
    // Adds the string members of a place-info text (GBK) to the extension map; 0 for null or a
    // text that is not a JSON object.
    int DeserialisePalceInfo(char* text);

private:
    void CopyFrom(const tag_PoiInfo& src);
};

// title, then text.
struct tag_PoiExtItem {
    CVString title;
    CVString text;
};

// One subway line at a station.
struct tag_SubWayLineInfo {
    char firstTime[12];   // "first_time"
    char lastTime[12];    // "last_time"
    char lineName[100];   // "line_name"
    char terminals[100];  // "terminals"
    char uid[32];         // "uid"

    tag_SubWayLineInfo();
};

// One station exit.
struct tag_SubWayAroundInfo {
    CVString bsInfo;     // "bs_info"
    CVString exitName;   // "exit_name"
    CVString exitRound;  // "exit_round"
};

// The extension of a POI detail.
struct tag_PoiExtInfo {
    int8_t extType;  // String2ExtType("src_name"); -1 when missing
    CVArray<tag_PoiExtItem, tag_PoiExtItem&> details;      // "detail_info": title, "info"
    CVArray<tag_PoiExtItem, tag_PoiExtItem&> titleLinks;   // "title_link": title, "link"
    CVArray<CVString, CVString&> pictures;                 // "pic"
    CVString price;                                        // "price"
    CVArray<tag_SubWayLineInfo, tag_SubWayLineInfo&> subwayLines;   // "line_info", kind 5 only
    CVArray<tag_SubWayAroundInfo, tag_SubWayAroundInfo&> subwayExits;  // "around_info", kind 5
    CVArray<tag_PoiExtItem, tag_PoiExtItem&> surroundings; // "around_info" of the other kinds

    tag_PoiExtInfo();
};

// A POI detail: the place, then its extension.
struct tag_PoiDeInfo : public tag_PoiInfo {
    tag_PoiExtInfo extInfo;
};

// An address match of a keyword search.
struct tag_AddrInfo {
    char addr[100];    // "addr"
    char name[100];    // "name"
    CComplexPt geo;    // "geo"
    int32_t precise;   // "precise"

    tag_AddrInfo();
};

// Sorting parameters of a place search.
struct tag_PlaceParams {
    CVString dataType;  // "d_data_type"
    CVString sortType;  // "d_sort_type"
    int32_t sortRule;   // "d_sort_rule" as decimal text; -1 after construction

    tag_PlaceParams();
};

// A list of suggested texts.
struct tag_Psrs {
    int32_t count;
    CVArray<CVString, CVString&> texts;

    tag_Psrs();
};

// One city.
struct tag_CityQueryRst {
    int32_t cityType;     // "type" of a current city, "city_type" of a city answer
    int32_t code;         // "code" ("uid" in the centre-city answer)
    char name[100];       // "name", or "cname" of a city answer
    CComplexPt geo;       // "geo"
    int32_t level;        // the map level to show the city at
    char uid[32];         // "uid" of a city answer
    int32_t busFlag;      // "sup_bus" is 1
    int32_t subwayFlag;   // "sup_subway" is 1
    int32_t trafficFlag;  // "sup_lukuang" is 1

    tag_CityQueryRst();
};

// Search kinds of tag_PoiRst.
enum {
    POI_SEARCH_KEYWORD = 0,
    POI_SEARCH_NEARBY = 1,
    POI_SEARCH_AREA = 2,
};

// A list of places (keyword, nearby and area search, reverse geocoding).
struct tag_PoiRst {
    uint8_t searchKind;       // POI_SEARCH_*; the result views also know 3 and 4
    int32_t total;            // "total"
    int32_t count;            // entries in the answer's "content"
    int32_t page;             // set by the search engine when it stores the result
    int32_t spare;
    int32_t commonSearchFlag; // "op_gel" is not 0
    char keyword[60];         // "wd", or the search engine's request keyword
    char spareText[8];
    tag_PlaceParams placeParams;   // "place_info"
    tag_CityQueryRst currentCity;  // "current_city"
    tag_AddrInfo addrMatch;        // the first of "addrs"
    int32_t addrSearchFlag;   // "op_addr" is not 0; 1 after construction
    char rgcAddress[100];     // "address" of a reverse-geocoding answer
    int32_t pointX;           // reverse geocoding "point" in whole map units
    int32_t pointY;
    CVArray<tag_PoiInfo, tag_PoiInfo&> pois;  // "content", or "surround_poi"
    tag_Psrs pinyinSuggest;   // "psrs"
    tag_Psrs querySuggest;    // "suggest_query"
    int32_t spare2;
    CVArray<tag_PoiInfo, tag_PoiInfo&> centerPois;  // "center" "poi" of a nearby search
    double areaBound[4];      // the area search's request bound, set by the search engine
    CVString cacheKey;        // the answer cache key, set by the search engine

    tag_PoiRst();
};

// One city of a list.
struct tag_CityInfo {
    int32_t code;    // "code"
    int32_t num;     // "num" as sent
    char name[100];  // "name", or "cname" in route answers

    tag_CityInfo();
};

// The cities that match a keyword.
struct tag_CityListRst {
    int32_t count;
    int32_t spare;
    char text1[60];
    char text2[60];
    int32_t noCurrentCity;  // "current_null" is 1
    CVArray<tag_CityInfo, tag_CityInfo&> cities;  // "content"
    tag_CityQueryRst currentCity;                 // "current_city"

    tag_CityListRst();
};

// A point to show, in whole map units, and the map level.
struct tag_EspecailQueryRst {
    double x;
    double y;
    int32_t level;

    tag_EspecailQueryRst();
};

// Suggestions for a keyword being typed (one entry of each list per kept suggestion; numbers
// per read suggestion).
struct tag_SuggestionResult {
    CVString query;                          // "q"
    CVArray<CVString, CVString&> matched;    // the matching segment and every one after it
    CVArray<CVString, CVString&> leading;    // the segments before the matched one
    CVArray<CVString, CVString&> segment1;
    CVArray<CVString, CVString&> segment2;
    CVArray<CVString, CVString&> segment3;
    CVArray<int, int&> numbers;
    int32_t t;  // "t" as sent
    int32_t p;  // "p" as sent

    tag_SuggestionResult();
};

// One recommended link.
struct tag_RecommandLinkInfo {
    CVString name;
    CVString summary;
    CVString url;  // "url"
};

// One background place; 320 bytes.
struct tag_PoiBkgBaseData {
    char name[100];
    char uid[32];
    char addr[100];
    char tel[80];
    int32_t x;  // whole map units
    int32_t y;

    tag_PoiBkgBaseData();
};

// One background tile: the three numbers of its id text "a_b_c", then its places.
struct tag_PoiBkgDataElem {
    int32_t key1;
    int32_t key2;
    int32_t key3;
    CVArray<tag_PoiBkgBaseData, tag_PoiBkgBaseData&> pois;

    tag_PoiBkgDataElem();
};

// The POI background data of map tiles.
struct tag_PoiBkgDataRst {
    CVString keyword;  // "wd"
    int32_t count;     // "count"
    int32_t error;     // "error"
    CVArray<tag_PoiBkgDataElem, tag_PoiBkgDataElem&> tiles;

    tag_PoiBkgDataRst();
};

// A version check.
struct tag_NewVerinfo {
    char version[20];        // "version"
    int32_t verNumbers[3];   // filled by the update checker from the version text
    uint32_t timestamp;      // "timestamp"
    char file[256];          // "file": the package address
    int32_t fragNum;         // "frag_num"
    int32_t fileSize;        // "filesize"
    char md5sum[50];         // "md5sum"
    char desc[10240];        // "desc"
    int32_t interval;        // "interval"
    int32_t force;           // "force" as sent
    int32_t spare[2];
    int32_t error;           // "result" "error"

    tag_NewVerinfo();
};

// Map image kinds of tag_MapReq.
enum {
    MAP_REQ_NORMAL = 0,
    MAP_REQ_TRAFFIC = 1,
    MAP_REQ_TRAFFIC_HISTORY = 2,
};

// A request for map images.
struct tag_MapReq {
    uint8_t kind;   // MAP_REQ_*
    int32_t level;  // -1 after construction
    int32_t day;    // -1
    int32_t time;   // -1
    CVArray<CVString, CVString&> tiles;

    tag_MapReq();
};

// One offline task entry.
struct tag_OfflineTask {
    int32_t id;  // -1 after construction
    CVString name;
    int32_t values[6];
    CVString name2;
    CVArray<CVString, CVString&> list;

    tag_OfflineTask();
};

// A location answer.
struct tag_LocReqRst {
    unsigned char head[8];  // not filled here
    double x;
    double y;
    int32_t radius;  // "radius"
    int32_t error;   // "error"

    tag_LocReqRst();
};

#endif
