// The reader of the map service's JSON answers for places, cities, suggestions, POI background
// tiles, links and version checks: it fills the records of ResultRecords.h from a parsed tree.
//
// The caller converts the received UTF-8 body to GBK before parsing (ParseAnswerText does both),
// so every text read here is GBK; the caller owns the tree and frees it with cJSON_Delete. The
// parser holds no state and takes no lock. Every operation returns 1 for success and 0 when the
// answer lacks a required piece; what was filled before a failure stays in the caller's record
// (reverse geocoding alone leaves the record untouched). Optional members that are missing or of
// the wrong kind leave their fields as they were. Member names are found ignoring ASCII case.
#ifndef NET_CJSONOBJPARSER_H
#define NET_CJSONOBJPARSER_H

#include "CVRect.h"
#include "CVString.h"
#include "ResultRecords.h"
#include "cJSON.h"

// Cuts a phone text at its first byte with the high bit set; returns the length it had before.
int ProcessTelNum(char* text);
// Drops every ";"-separated segment equal to the last kept one: A;A;B;A becomes A;B;A, ;A becomes A.
void DeleteSameStringInAddr(char* text);
// A copy of the text without its <...> marks.
CVString FilteHtmlMark(CVString& text);
// A duration in Chinese units: 3700 -> 1小时1分钟, 90000 -> 1天1小时, 0 -> 1分钟.
void FormatTimeString(int seconds, CVString& out);
// A distance: 1500 -> 1.5公里, 999 -> 1000米, 14 -> 10米; 0 and below leave out unchanged.
void FormatDisString(int metres, CVString& out);

class CJsonObjParser {
public:
    CJsonObjParser() {}
    ~CJsonObjParser() {}

    // The tree of a UTF-8 answer body of length bytes, converted to GBK first; null when the body
    // is empty or is no JSON text. The caller frees the tree with cJSON_Delete.
    static cJSON* ParseAnswerText(const char* utf8, int length);

    // Item readers: fail when obj is not an object, name is null, or the member is missing or of
    // the wrong kind. The number readers set their output to 0 first.
    int GetJsonItem(cJSON* obj, const char* name, int& out);
    // The number truncated toward zero to a signed 32-bit value (clamped to its range).
    int GetJsonItem(cJSON* obj, const char* name, long& out);
    // The number truncated toward zero to an unsigned 32-bit value (clamped to its range).
    int GetJsonItem(cJSON* obj, const char* name, unsigned long& out);
    int GetJsonItem(cJSON* obj, const char* name, double& out);
    // GBK to UTF-16; out unchanged on failure.
    int GetJsonItem(cJSON* obj, const char* name, CVString& out);
    // At most size - 1 bytes, zero-padded to the field's end; dedupe runs DeleteSameStringInAddr
    // on the text first. Fails also for a null out or a size below 2; out unchanged on failure.
    int GetJsonItem(cJSON* obj, const char* name, char* out, int size, int dedupe);
    // A geometry text: 15 characters a point, a full text a line ("-" at index 32) or an area
    // ("*"); shorter texts fail with the shape unchanged.
    int GetJsonItem(cJSON* obj, const char* name, CComplexPt& shape);
    // Appends one entry per element that GetClaFromJson accepts; an empty array succeeds.
    int GetJsonItem(cJSON* obj, const char* name, CVArray<tag_PoiClaInfo, tag_PoiClaInfo&>& classes);
    int GetJsonArrayItem(cJSON* array, int index, int& out);
    // "result" "type"; out unchanged on failure.
    int GetResultType(cJSON* root, EN_APP_RESULT_TYPE& out);
    // "result" "error"; out 0 first.
    int GetErrNo(cJSON* root, int& out);

    // Record readers: fail and fill nothing when the input is not of the kind named.
    int GetPoiContentFromJson(cJSON* obj, tag_PoiInfo& poi);
    int GetAddrContentFromJson(cJSON* obj, tag_AddrInfo& addr);
    int GetCurrentCityFromJson(cJSON* obj, tag_CityQueryRst& city);
    int GetPoiExtFromJson(cJSON* obj, tag_PoiExtInfo& ext);
    int GetBlinfoFromJson(cJSON* obj, tag_BusLineInfo& line);
    int GetPsrsFromJson(cJSON* obj, tag_Psrs& psrs);
    int GetSuggestQueryFromJson(cJSON* array, tag_Psrs& psrs);
    int GetCityInfoFromJson(cJSON* obj, tag_CityInfo& city);
    int GetCityInfoArrayFromJson(cJSON* array, CVArray<tag_CityInfo, tag_CityInfo&>& cities);
    int GetClaFromJson(cJSON* array, tag_PoiClaInfo& cla);

    // Answers.
    int ParsePoiListRst(cJSON* root, tag_PoiRst& rst);
    int ParseCircumSearchRst(cJSON* root, tag_PoiRst& rst);
    int ParseAreaSearchRst(cJSON* root, tag_PoiRst& rst);
    int ParseRGCRst(cJSON* root, tag_PoiRst& rst);
    int ParsePoiDeInfo(cJSON* root, tag_PoiDeInfo& de);
    int ParseCityQueryRst(cJSON* root, tag_CityQueryRst& city);
    int ParseCenterCityRst(cJSON* root, tag_CityQueryRst& city);
    int ParseCityList(cJSON* root, tag_CityListRst& list);
    int ParseEspecialQueryRst(cJSON* root, tag_EspecailQueryRst& sq);
    int ParseDistrictRst(cJSON* root, tag_EspecailQueryRst& sq, tag_CityQueryRst& city);
    int ParseShortUrl(cJSON* root, CVString& url);
    int ParseSuggestRst(cJSON* root, tag_SuggestionResult& sug);
    int ParsePoiBkgDataRst(cJSON* root, tag_PoiBkgDataRst& bkg);
    int ParseRecommandLinkResult(cJSON* root, CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&>& links);
    int ParsePoiRGCInfo(cJSON* root, tag_PoiInfo& poi);
    int ParseNewVerInfo(cJSON* root, tag_NewVerinfo& ver);
    int ParseLoctionInfo(cJSON* root, tag_LocReqRst& loc, int& ssid);
    // "(x1,y1;x2,y2)"; 0 for a missing or misplaced separator or a number text over 28 characters.
    int ParseArInfo(const char* text, _VDPoint& p1, _VDPoint& p2);

private:
    enum ListKind { LIST_KEYWORD, LIST_NEARBY, LIST_AREA };
    int ParsePlaceList(cJSON* root, tag_PoiRst& rst, ListKind kind);
    void AppendPlaces(cJSON* array, CVArray<tag_PoiInfo, tag_PoiInfo&>& pois);
    void ReadExtItems(cJSON* array, const char* textName, CVArray<tag_PoiExtItem, tag_PoiExtItem&>& items);
    void ReadSubwayExits(cJSON* array, CVArray<tag_SubWayAroundInfo, tag_SubWayAroundInfo&>& exits);
};

#endif
