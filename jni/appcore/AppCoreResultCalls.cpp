// The result records that the application core builds for getNewBundle (see AppCoreCalls.h):
// place lists of the kinds other than keyword and nearby search, place records, the background
// places, the long link, location sharing and the dispatch of the route results. Java thread;
// every record is read right after the router prepared its view.
#include <stdio.h>
#include <string.h>

#include "AppCoreCalls.h"
#include "AppCoreText.h"
#include "AppUiPeers.h"
#include "BridgeState.h"
#include "CAppMan.h"
#include "CLSControl.h"
#include "CSearchControl.h"
#include "CSysInfoMap.h"
#include "CSysInfoNAV.h"
#include "CSysInfoNAV_Result.h"
#include "CSysInfoPOI.h"
#include "CSysInfoPOI_Result.h"
#include "CUiFunManager.h"
#include "CUserFavMan.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "HttpUrl.h"
#include "RouteResult.h"
#include "TrafficEventText.h"
#include "tagFavPoiInfo.h"

// Both are defined in AppCoreNavCalls.cpp. Their signatures must be kept the same there, as a
// difference in the parameters shows only when linking.
int AppCore_NavResult(int type, intptr_t view, int a, tagBridgeValues& out);
int AppCore_BusReportStat(tagBridgeValues& out);

namespace {

// Null while the global object or the application object is missing; the popup and sharing records
// then answer 0.
CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

// "havefav" of a place: its name cut to 20 units and its uid to 32, as a favourite stores them.
int HaveFav(const CVString& name, const CVString& uid, int type, int x, int y)
{
    CUserFavMan* fav = AppUiPeers().pFav;
    // Without a favourites manager a place counts as not stored.
    if (!fav)
        return 0;
    tagFavPoiInfo rec;
    rec.SetName(name);
    FavText::Put(rec.uid, tagFavPoiInfo::UID_UNITS, uid, tagFavPoiInfo::UID_UNITS);
    rec.poitype = type;
    rec.geoptx = x;
    rec.geopty = y;
    return fav->IsFavPoiExit(rec) ? 1 : 0;
}

// Each key here pairs by position with the name in kExtNames that the Bundle gets, so
// "overall_rating" goes out as "placerate". Both lists must keep the same order and length,
// because one index walks through both.
const char* const kExtKeys[7] = {"src_name", "overall_rating", "image", "comment_num", "price", "tag",
                                 "premium_flag"};
const char* const kExtNames[7] = {"placename", "placerate", "placeimage", "placecomment", "price", "tag",
                                  "premium_flag"};

// The extension values of a detail; a value that is empty, or a map that is empty, gives null.
void PutExt(tagBridgeValues& out, CSysInfoDAT_Detail& d)
{
    for (int e = 0; e < 7; ++e) {
        CVString v;
        if (!d.place.extMap.IsEmpty())
            d.place.extMap.Lookup(CVString(kExtKeys[e]), v);
        if (!v.IsEmpty())
            out.PutString(kExtNames[e], v);
    }
}

template <typename T>
std::vector<CVString> Texts(const T& arr)
{
    std::vector<CVString> v;
    for (int i = 0; i < arr.GetSize(); ++i)
        v.push_back(arr[i]);
    return v;
}

// The bus-line price: "%d.%02d元" of fen, or "—:—" for none.
CVString Price(int fen)
{
    if (fen == 0)
        return CVString((const unsigned short*)u"—:—");
    char buf[32];
    // The amount is split into whole and hundredth parts with two digits: 1250 gives 12.50 and 5
    // gives 0.05.
    snprintf(buf, sizeof buf, "%d.%02d", fen / 100, (fen % 100 + 100) % 100);
    CVString s(buf);
    s += CVString((const unsigned short*)u"元");
    return s;
}

// Answers 0 only for a bus line (18) without its detail. The other kinds answer 1 even when
// nothing was put, so callers cannot take 1 as a sign of data.
int PoiList(CSysInfoPOI_Result* v, int kind, int b, tagBridgeValues& out)
{
    CSearchControl* sc = AppUiPeers().pSearch;
    int n = v->GetPoiListSize();
    switch (kind) {
    case 18: {
        // The view lists just the stops. Times, price and ticket flag come from the search
        // control's result, so without it, or with no line in it, the record is refused.
        tag_BusLineDetailRst* r = sc ? (tag_BusLineDetailRst*)sc->GetSearchResult((EN_APP_RESULT_TYPE)18) : nullptr;
        if (!r || r->lines.GetSize() < 1)
            return 0;
        std::vector<CVString> names, uids;
        std::vector<char> nameSet, uidSet;
        int lastKind = 0;
        for (int i = 0; i < n; ++i) {
            CSysInfoDAT_Detail d;
            // A stop that cannot be read still gets an element in both arrays, flagged as not set,
            // so that names and uids keep matching by index.
            bool ok = v->GetPoiListAt(i, d) != 0;
            char num[16];
            // Stops are numbered from 1, so row 0 starts with "1" and two spaces.
            snprintf(num, sizeof num, "%d  ", i + 1);
            CVString t(num);
            t += d.title;
            names.push_back(t);
            uids.push_back(d.uid);
            nameSet.push_back(ok);
            uidSet.push_back(ok);
            // "poitype" ends up as the kind of the last stop that could be read, or 0 if none
            // could.
            if (ok)
                lastKind = d.kind;
        }
        out.PutStrings("strkey1", names, nameSet);
        out.PutStrings("strkey4", uids, uidSet);
        const tag_BusLineDetail& line = r->lines[0];
        // The order is fixed: first time, last time, price, monthly ticket, and a fifth element
        // that is flagged as not set.
        std::vector<CVString> info = {AppCoreGbk(line.startTime, sizeof line.startTime),
                                      AppCoreGbk(line.endTime, sizeof line.endTime), Price(line.maxPrice),
                                      CVString((const unsigned short*)(line.monTicketFlag ? u"是" : u"否")), CVString()};
        out.PutStrings("strkey2", info, {1, 1, 1, 1, 0});
        CVString key;
        v->GetSearchKey(key);
        out.PutString("strkey3", key);
        out.PutInt("poitype", lastKind);
        return 1;
    }
    case 7: {
        std::vector<CVString> names, counted;
        std::vector<int32_t> codes;
        for (int i = 0; i < n; ++i) {
            // The plain name is in caption and goes to "strkey1"; title goes to "strkey3". The
            // three arrays run in step, one element for each row.
            CSysInfoDAT_Detail d;
            v->GetPoiListAt(i, d);
            names.push_back(d.caption);
            codes.push_back(d.number);
            counted.push_back(d.title);
        }
        out.PutStrings("strkey1", names);
        out.PutInts("strkey2", codes);
        out.PutStrings("strkey3", counted);
        return 1;
    }
    case 44: {
        std::vector<CVString> names;
        for (int i = 0; i < n; ++i) {
            CSysInfoDAT_Record row;
            v->GetPoiListAt(i, row);
            names.push_back(row.title);
        }
        out.PutStrings("name", names);
        // Names come from the view's rows, but the address and point come from the search
        // control's result; without it they go out as an empty text and zeros.
        tag_PoiRst* r = sc ? (tag_PoiRst*)sc->GetSearchResult((EN_APP_RESULT_TYPE)44) : nullptr;
        out.PutString("addr", r ? AppCoreGbk(r->rgcAddress, sizeof r->rgcAddress) : CVString());
        out.PutInt("x", r ? r->pointX : 0);
        out.PutInt("y", r ? r->pointY : 0);
        return 1;
    }
    case 506: case 513: {
        std::vector<CVString> a, s2, s3;
        for (int i = 0; i < n; ++i) {
            CSysInfoDAT_Detail d;
            v->GetPoiListAt(i, d);
            // The two kinds use the detail's fields differently: 506 has the name in title and the
            // address in address, while 513 has the name in caption, the summary in title and the
            // link in address.
            if (kind == 506) {
                a.push_back(d.title);
                s2.push_back(d.address);
            } else {
                a.push_back(d.caption);
                s2.push_back(d.title);
                s3.push_back(d.address);
            }
        }
        out.PutStrings("name", a);
        out.PutStrings(kind == 506 ? "addr" : "summary", s2);
        if (kind == 513)
            out.PutStrings("url", s3);
        return 1;
    }
    case 2: case 26: {
        CSysInfoDAT_Detail d;
        // No row here is not an error: the answer is 1, with no values put and the map left alone.
        if (!v->GetPoiListAt(0, d))
            return 1;
        CSysInfoMap* map = g_pUiFunManager->GetSysManager()->GetMap();
        int level = v->GetPoiDataLevel();
        // This kind also acts on the map: the level is handed over first, then the shape if it has
        // a part. The shape is passed as a pointer into the local d, which is gone when this case
        // returns.
        map->SetAction(0, (unsigned)level, 0);
        if (d.shape.GetPartSize() > 0)
            map->SetAction(7, 1, (intptr_t)&d.shape);
        out.PutLong("x", d.x);
        out.PutLong("y", d.y);
        out.PutInt("level", level);
        return 1;
    }
    // Suggestions belong to a list search made before, so the view given as v is not used. b
    // chooses which one: 22 for that kind, anything else for 11.
    case -1: {
        CSysInfoPOI* poi = g_pUiFunManager->GetSysManager()->GetPOI();
        CSysInfoPOI_Result* lv = poi->OnResult((EN_APP_RESULT_TYPE)(b == 22 ? 22 : 11));
        tag_PoiRst* r = sc ? (tag_PoiRst*)sc->GetSearchResult((EN_APP_RESULT_TYPE)(b == 22 ? 22 : 11)) : nullptr;
        if (!r || r->querySuggest.count == 0)
            return 1;
        CVString key;
        // The suggestions come from the search control and the searched word from the view, so a
        // missing view only leaves "strkeywd" empty.
        if (lv)
            lv->GetSearchKey(key);
        out.PutString("strkeywd", key);
        std::vector<CVString> s;
        std::vector<char> set;
        for (int i = 0; i < r->querySuggest.texts.GetSize(); ++i) {
            s.push_back(r->querySuggest.texts[i]);
            // An empty suggestion keeps its place but is flagged as not set.
            set.push_back(r->querySuggest.texts[i].IsEmpty() ? 0 : 1);
        }
        out.PutStrings("strkey1", s, set);
        return 1;
    }
    default:
        return 1;
    }
}

// One place in detail, the way kinds 11 and 44 and the background places give it.
void PlaceKeys(tagBridgeValues& out, CSysInfoDAT_Detail& d, bool ext)
{
    out.PutString("strkey1", d.title);
    out.PutString("strkey2", d.address);
    out.PutString("strkey3", d.phone);
    out.PutString("uid", d.uid);
    // "strkey4" is a number here, while "strkey1" to "strkey3" are texts; the reader must fetch it
    // by that type.
    out.PutInt("strkey4", d.detailFlag);
    out.PutInt("x", d.x);
    out.PutInt("y", d.y);
    out.PutInt("cityid", d.number);
    out.PutInt("poitype", d.placeType);
    // Asked with the same name, uid, type and point that are put above, since HaveFav builds the
    // record to compare from them.
    out.PutInt("havefav", HaveFav(d.title, d.uid, d.placeType, d.x, d.y));
    if (ext)
        PutExt(out, d);
}

// Two texts of every entry of a list as two string arrays; nothing for an empty list.
template <typename T>
void PutTextPairs(tagBridgeValues& out, const char* firstKey, const char* secondKey, const CVArray<T, T&>& list,
                  CVString T::*first, CVString T::*second)
{
    if (list.GetSize() == 0)
        return;
    std::vector<CVString> a, b;
    for (int i = 0; i < list.GetSize(); ++i) {
        a.push_back(list[i].*first);
        b.push_back(list[i].*second);
    }
    out.PutStrings(firstKey, a);
    out.PutStrings(secondKey, b);
}

// The short name of a subway line the city table lacks: what lies between the first "铁" and the
// first "号" (地铁10号线 gives 10), else the airport or Batong line's mark.
CVString SubwayShortName(const CVString& name)
{
    int rail = name.Find((const unsigned short*)u"铁");
    int number = name.Find((const unsigned short*)u"号");
    // Both marks must be there in this order. A name with 铁 but without 号, such as 地铁八通线, falls
    // through to the tests below and gives 八.
    if (rail >= 0 && number > rail)
        return name.Mid(rail + 1, number - rail - 1);
    if (name.Find((const unsigned short*)u"机场") >= 0)
        return CVString((const unsigned short*)u"机");
    if (name.Find((const unsigned short*)u"八通") >= 0)
        return CVString((const unsigned short*)u"八");
    // An empty text means that no short name could be made; the line still gets its element.
    return CVString();
}

// The subway station: a header element, then one element per line at the station.
void SubwayDetail(const tag_PoiExtInfo& ext, tagBridgeValues& out)
{
    CSysInfoPOI* poi = g_pUiFunManager->GetSysManager()->GetPOI();
    // A successful InitSubwayData is paired with the release after the loop. If it fails, the city
    // count is 0, and every line falls back to its made-up colour and short name.
    bool table = poi->InitSubwayData() != 0;
    const tagSubwayCity* cities = table ? poi->GetSubwayCities() : nullptr;
    int cityCount = table ? poi->GetSubwayCityCount() : 0;
    // Element 0 of all five arrays is the header row, so line i stands at i + 1. Each pass of the
    // loop must add exactly one element to each array, or the rows shift against each other.
    std::vector<int32_t> colours = {16777215};
    std::vector<CVString> abbr = {CVString()}, dir = {CVString((const unsigned short*)u"行驶方向")},
                          first = {CVString((const unsigned short*)u"首班车")},
                          last = {CVString((const unsigned short*)u"末班车")};
    const CVString noTime("--:--");
    for (int i = 0; i < ext.subwayLines.GetSize(); ++i) {
        const tag_SubWayLineInfo& line = ext.subwayLines[i];
        CVString uid = AppCoreGbk(line.uid, sizeof line.uid);
        CVString name = AppCoreGbk(line.lineName, sizeof line.lineName);
        const tagSubwayLine* known = nullptr;
        // The cities are searched in turn until one knows the uid; a line without a uid is not
        // looked up at all.
        for (int c = 0; c < cityCount && !known && !uid.IsEmpty(); ++c) {
            void* entry = nullptr;
            if (cities[c].byUid.Lookup(uid, entry))
                known = (const tagSubwayLine*)entry;
        }
        if (known) {
            colours.push_back((int32_t)known->colour);
            abbr.push_back(known->abbr);
        } else {
            // Lines missing from the table get a colour from their position, so that neighbours
            // differ. For i = 2, k is 60, the low byte is 195 and the two others are 60, which
            // gives 0x3C3CC3.
            uint32_t k = 30u * (uint32_t)i;
            colours.push_back((int32_t)((255u - k) | (k << 8) | (k << 16)));
            abbr.push_back(SubwayShortName(name));
        }
        CVString to((const unsigned short*)u"到");
        to += AppCoreGbk(line.terminals, sizeof line.terminals);
        dir.push_back(to);
        CVString t1 = AppCoreGbk(line.firstTime, sizeof line.firstTime);
        CVString t2 = AppCoreGbk(line.lastTime, sizeof line.lastTime);
        // A missing time is shown as dashes, so that the column has a text for each line.
        first.push_back(t1.IsEmpty() ? noTime : t1);
        last.push_back(t2.IsEmpty() ? noTime : t2);
    }
    // Comes only after the loop because known points into the table, and only if the table was
    // loaded.
    if (table)
        poi->ReleaseSubwayData();
    // Only the subway record puts "ntype". It matters because "strkey1" holds colours here, but
    // texts in the other extended details.
    out.PutInt("ntype", 1);
    out.PutInts("strkey1", colours);
    out.PutStrings("strkey2", abbr);
    out.PutStrings("strkey3", dir);
    out.PutStrings("strkey4", first);
    out.PutStrings("strkey5", last);
    PutTextPairs(out, "strkey6", "strkey7", ext.subwayExits, &tag_SubWayAroundInfo::exitName,
                 &tag_SubWayAroundInfo::exitRound);
}

// The extended detail of the place-detail answer, by its sub-kind.
int ExtendedDetail(CSysInfoPOI_Result* v, tagBridgeValues& out)
{
    CSearchControl* sc = AppUiPeers().pSearch;
    tag_PoiDeInfo* de = sc ? (tag_PoiDeInfo*)sc->GetSearchResult((EN_APP_RESULT_TYPE)6) : nullptr;
    // Both are needed: the search control's result for the data, and at least one row in the view.
    if (!de || v->GetPoiListSize() < 1)
        return 0;
    const tag_PoiExtInfo& ext = de->extInfo;
    int kind = ext.extType;
    // A sub-kind outside 0 to 7 is answered with 1 and no values.
    if (kind < 0 || kind > 7)
        return 1;
    if (kind == POI_EXT_DT_STOP) {
        SubwayDetail(ext, out);
        return 1;
    }
    PutTextPairs(out, "strkey1", "strkey2", ext.details, &tag_PoiExtItem::title, &tag_PoiExtItem::text);
    // The arrays have room for every pair and the classification line; pairs with an empty value
    // are passed over and leave null elements at the end.
    size_t room = (size_t)ext.titleLinks.GetSize() + (size_t)ext.surroundings.GetSize() +
                  (de->classes.GetSize() > 0 ? 1 : 0);
    // With neither pairs nor classes, "strkey3" and "strkey4" are left out altogether instead of
    // being put as empty arrays.
    if (room < 1)
        return 1;
    std::vector<CVString> names(room), values(room);
    std::vector<char> set(room, 0);
    size_t at = 0;
    CVString classes;
    for (int i = 0; i < de->classes.GetSize(); ++i) {
        // Each class is followed by a comma, the last one too, so two classes a and b give "a,b,".
        classes += AppCoreGbk(de->classes[i].text, sizeof de->classes[i].text);
        classes += CVString(",");
    }
    // The classification goes in first, so when it is there it is always element 0.
    if (de->classes.GetSize() > 0 && !classes.IsEmpty()) {
        names[at] = CVString((const unsigned short*)u"类别");
        values[at] = classes;
        set[at++] = 1;
    }
    for (const auto* list : {&ext.titleLinks, &ext.surroundings})
        for (int i = 0; i < list->GetSize(); ++i)
            if (!(*list)[i].text.IsEmpty()) {
                // at moves only for a filled pair, and both lists share it, so it cannot pass
                // room. With three pairs, one of them empty, and a classification, room is 4, at
                // ends at 3 and the last element stays null.
                names[at] = (*list)[i].title;
                values[at] = (*list)[i].text;
                set[at++] = 1;
            }
    out.PutStrings("strkey3", names, set);
    out.PutStrings("strkey4", values, set);
    return 1;
}

// b is the row for kinds 6, 11 and 44, with -1 for the extended detail of kind 6. Kind 33 always
// reads row 0, and 510 finds its place by uid; neither looks at b. A row that cannot be read gives
// 0, an unknown kind gives 1.
int PoiGetViewRcd(CSysInfoPOI_Result* v, int kind, int b, tagBridgeValues& out)
{
    switch (kind) {
    case 11: case 44: {
        CSysInfoDAT_Detail d;
        if (!v->GetPoiListAt(b, d))
            return 0;
        PlaceKeys(out, d, true);
        return 1;
    }
    case 6: {
        if (b == -1)
            return ExtendedDetail(v, out);
        CSysInfoDAT_Detail d;
        if (!v->GetPoiListAt(b, d))
            return 0;
        out.PutString("strkey1", d.title);
        // For place types 1 and 3 the address goes out as "subway" and "strkey2" is not put; other
        // places have it the other way round.
        if (d.placeType == 1 || d.placeType == 3) {
            out.PutString("subway", d.address);
            out.PutString("passline", v->GetPasslineRst(b));
            if (d.passLines.GetSize() > 0) {
                std::vector<CVString> uids;
                std::vector<char> set;
                for (int i = 0; i < d.passLines.GetSize(); ++i) {
                    uids.push_back(AppCoreGbk(d.passLines[i].uid, sizeof d.passLines[i].uid));
                    // A line without a uid stays as a null element, so the array still runs in
                    // step with the passing lines.
                    set.push_back(uids.back().IsEmpty() ? 0 : 1);
                }
                out.PutStrings("arypasslineuid", uids, set);
            }
            // Type 3 always reports 1, whatever its detail flag says.
            out.PutInt("strkey4", d.placeType == 3 ? 1 : d.detailFlag);
        } else {
            out.PutString("strkey2", d.address);
            // Other places ignore the detail flag: "strkey4" is 1 if there is at least one
            // extension value or one class.
            bool extended = d.place.extMap.GetCount() > 0 || d.place.classes.GetSize() > 0;
            out.PutInt("strkey4", extended ? 1 : 0);
        }
        out.PutString("strkey3", d.phone);
        out.PutInt("x", d.x);
        out.PutInt("y", d.y);
        out.PutInt("cityid", d.number);
        out.PutString("uid", d.uid);
        out.PutInt("poitype", d.placeType);
        out.PutInt("havefav", HaveFav(d.title, d.uid, d.placeType, d.x, d.y));
        return 1;
    }
    case 33: {
        CSysInfoDAT_Detail d;
        if (!v->GetPoiListAt(0, d))
            return 0;
        out.PutString("strkey1", d.title);
        out.PutString("strkey2", d.address);
        out.PutInt("x", d.x);
        out.PutInt("y", d.y);
        return 1;
    }
    case 510: {
        // The background place is named by the uid that the bridge keeps, not by an argument. An
        // empty uid, or one the view does not know, gives 0.
        CVString uid = JNI_GetBackMarkUid();
        CSysInfoDAT_Detail d;
        if (uid.IsEmpty() || !v->GetPoiBkgInfoByUid(uid, d))
            return 0;
        PlaceKeys(out, d, false);
        return 1;
    }
    default:
        return 1;
    }
}

int GetBKGData(tagBridgeValues& out)
{
    CSearchControl* sc = AppUiPeers().pSearch;
    CPoiBkgTiles* tiles = nullptr;
    if (!sc)
        return 0;
    // The engine fills in the pointer, which stays null if it has nothing to give. The tiles are
    // only read here and not released.
    sc->Engine().GetBKGData(&tiles);
    if (!tiles)
        return 0;
    std::vector<CVString> names, uids;
    std::vector<int32_t> xs, ys;
    // The tiles are flattened into four arrays that run in step, so the caller sees one list of
    // places and no tile borders.
    for (int t = 0; t < tiles->GetSize(); ++t) {
        tag_PoiBkgDataElem& tile = (*tiles)[t];
        for (int i = 0; i < tile.pois.GetSize(); ++i) {
            tag_PoiBkgBaseData& p = tile.pois[i];
            names.push_back(AppCoreGbk(p.name, sizeof p.name));
            uids.push_back(AppCoreGbk(p.uid, sizeof p.uid));
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
    }
    // Tiles may be there without a single place in them; this too gives 0, and nothing is put.
    if (names.empty())
        return 0;
    out.PutStrings("strkey1", names);
    out.PutStrings("strkey2", uids);
    out.PutInts("x", xs);
    out.PutInts("y", ys);
    return 1;
}

// ---- popups ----

// An extension pair under its own name (UTF-8 for the Bundle); a pair without a name is left out.
void PutPair(tagBridgeValues& out, const CVString& name, const CVString& value)
{
    int n = name.GetLength();
    if (n == 0)
        return;
    // One UTF-16 unit needs at most 3 bytes in UTF-8, so 4 for each is enough. The buffer starts
    // zeroed and the conversion gets one byte less than its size, so the key always ends in a
    // zero.
    std::vector<char> key((size_t)n * 4 + 2, 0);
    VUtil_WideCharToMultiByte(65001, (const unsigned short*)name, n, key.data(), (int)key.size() - 1, nullptr,
                              nullptr);
    // A conversion that wrote nothing leaves the first byte zero, and the pair is dropped instead
    // of being put under an empty key.
    if (key[0])
        out.PutString(key.data(), value);
}

void ObjectPoint(const CLayerObjID& o, int32_t& x, int32_t& y)
{
    // A hit carries its element's point as the anchor; the shape is not copied into it.
    x = o.m_element.m_attr.m_ptAnchor.x;
    y = o.m_element.m_attr.m_ptAnchor.y;
    // An anchor of 0,0 counts as missing, and the first point of the shape's first part is taken
    // instead. If there is none, x and y stay 0.
    if (x != 0 || y != 0)
        return;
    const CComplexPt3D& geo = o.m_element.m_geo;
    if (geo.GetPartSize() > 0 && geo.GetPartContentSize(0) > 0) {
        _VPoint3 p = geo.GetPartPt(0, 0);
        x = p.x;
        y = p.y;
    }
}

}  // namespace

// Whether the list behind a popup has a row before and after the object, and the object's row.
void PaopaoGetListUIBtnState(CLayerObjID& obj, int& prev, int& next, int& /*unused*/, int& index)
{
    // This is the answer whenever the object has no list behind it. prev and next are not written
    // on those paths, so the caller must set them to 0 beforehand.
    index = obj.m_element.m_attr.m_nIndex;
    if (!g_pUiFunManager)
        return;
    const Attribute& at = obj.m_element.m_attr;
    switch (at.m_nDrawStyle) {
    case 1: case 2: case 8: {
        CSearchControl* sc = AppUiPeers().pSearch;
        // Only route kinds 0, 1 and 3 have steps to walk through; without a search control the
        // kind is -1 and the function stops here.
        int kind = sc ? sc->GetRouteKind() : -1;
        if (kind != 0 && kind != 1 && kind != 3)
            return;
        CSysInfoNAV_Result* v = g_pUiFunManager->GetSysManager()->GetNAV()->OnResult((ESysNavDatType)kind);
        if (!v)
            return;
        CVArray<CVString, CVString&> steps;
        v->GetNAVListData(steps);
        // Style 8 stands for node kind 0, while styles 1 and 2 are used as the node kind
        // themselves.
        EN_NODE_KIND node = at.m_nDrawStyle == 8 ? 0 : at.m_nDrawStyle;
        // In a bus plan (3) the step is found by the object's id; in the other two, the object's
        // index is already the row.
        if (kind == 3) {
            CVString uid(at.m_szID);
            v->SetNAVListPos(uid, node);
        } else {
            v->SetNAVListPos(index, 0, node);
        }
        // The position is read back after it was set, since the view may place it on another row
        // than the object's index. The previous and next answers depend on that position too, so
        // the order matters.
        index = v->GetNAVListPos();
        prev = v->IsHaveListPrev();
        next = v->IsHaveListNext();
        return;
    }
    case 9: case 10: case 3: {
        // Style 3 belongs to the keyword list (11), styles 9 and 10 to the bus-line list (18).
        CSysInfoPOI_Result* v =
            g_pUiFunManager->GetSysManager()->GetPOI()->OnResult((EN_APP_RESULT_TYPE)(at.m_nDrawStyle == 3 ? 11 : 18));
        if (!v)
            return;
        // Moves the view's own position, so making a popup also selects that row in the list.
        v->SetPoiListPos(index);
        index = v->GetPoiListPos();
        prev = v->IsHaveListPrev();
        next = v->IsHaveListNext();
        return;
    }
    default:
        return;
    }
}

namespace {

// The keys of one popup object.
void PopupKeys(CLayerObjID& obj, tagBridgeValues& out)
{
    const Attribute& at = obj.m_element.m_attr;
    int prev = 0, next = 0, unused = 0, index = 0;
    // Must come before the rest: it replaces the object's own index by the list row, and that
    // index is put out and used for the lookups below.
    PaopaoGetListUIBtnState(obj, prev, next, unused, index);
    const int style = at.m_nDrawStyle;
    // Markers 9 and 10 of style 3 are told apart as "typeext" 1 and 3. They get no extension
    // values from the keyword list, but carry a "uid" of their own.
    const bool station = style == 3 && (at.m_nMarker == 9 || at.m_nMarker == 10);
    out.PutInt("index", index);
    out.PutInt("type", style);
    out.PutInt("typeext", style == 3 && at.m_nMarker == 9 ? 1 : style == 3 && at.m_nMarker == 10 ? 3 : 0);
    if (style == 3 && !station) {
        CSysInfoPOI_Result* v = g_pUiFunManager->GetSysManager()->GetPOI()->OnResult((EN_APP_RESULT_TYPE)11);
        CSysInfoDAT_Detail d;
        if (v && v->GetPoiListAt(index, d)) {
            // GetNextAssoc moves pos on and makes it null after the last pair, which ends the
            // loop. The pairs go out under their own names, not those of kExtNames.
            void* pos = d.place.extMap.GetStartPosition();
            while (pos) {
                CVString k, val;
                d.place.extMap.GetNextAssoc(pos, k, val);
                PutPair(out, k, val);
            }
        }
    } else if (style == 6) {
        // A favourite takes its extension from the stored place at this index; if it is not found,
        // the popup just goes without it.
        tagBridgeFavPlace fav;
        if (AppCore_FavouritePlace(index, fav))
            for (auto& pair : fav.extension)
                PutPair(out, pair.first, pair.second);
    }
    CVString name = at.m_strName;
    // An object without a name gets a general text that invites a tap for details.
    if (name.IsEmpty())
        name = CVString((const unsigned short*)u"点击进入详情");
    if (style == 21) {
        tagBridgeTrafficEvent event;
        int found = 0;
        AppCore_TrafficEvent(at.m_szID, event, found);
        // The end time goes on a second line below the name, or below the general text if the
        // event has none.
        if (found) {
            name += CVString("\n");
            name += TrafficEventEndText((uint32_t)event.end);
        }
    }
    out.PutString("name", name);
    // Only these styles have an id to give. It is put as the whole fixed-size field, so the reader
    // has to find its end.
    if (style == 4 || style == 9 || style == 10 || style == 16 || style == 17 || style == 21 || station)
        out.PutBytes("uid", std::vector<unsigned char>(at.m_szID, at.m_szID + Attribute::ID_SIZE));
    // The second text is left out when empty, so its key shows that there is one.
    if (style == 20 && !at.m_strThirdName.IsEmpty())
        out.PutString("textSub", at.m_strThirdName);
    int32_t x, y;
    ObjectPoint(obj, x, y);
    out.PutInt("x", x);
    out.PutInt("y", y);
    out.PutInt("bPrev", prev);
    out.PutInt("bNext", next);
}

int PaopaoGetAtt(tagBridgeValues& out)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CLayerObjID obj = app->m_mapControl.GetTouchedObject();
    // Also moves the position of the list behind the object, through PaopaoGetListUIBtnState.
    PopupKeys(obj, out);
    int32_t x, y;
    ObjectPoint(obj, x, y);
    // The point of the touched object is posted only after its keys are complete.
    AppCore_PostPoint(x, y);
    return 1;
}

int PaoPaoGetAttArray(tagBridgeValues& out)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CVArray<CLayerObjID, CLayerObjID&> list = app->m_mapControl.GetTouchedList();
    // Nothing touched gives 0, which also makes list[0] below valid.
    if (list.GetSize() == 0)
        return 0;
    out.PutInt("size", list.GetSize());
    for (int i = 0; i < list.GetSize(); ++i) {
        char key[24];
        snprintf(key, sizeof key, "bundle%d", i);
        // Each object gets a Bundle of its own, "bundle0", "bundle1" and so on up to "size" less
        // one. As PopupKeys moves the list position each time, the last object's row is the one
        // left selected.
        PopupKeys(list[i], out.PutBundle(key));
    }
    int32_t x, y;
    // Only the first object's point is posted, however many were touched.
    ObjectPoint(list[0], x, y);
    AppCore_PostPoint(x, y);
    return 1;
}

// Location sharing: friends by state (1 and 99, then 0, then 3), the limit, or the shares.
int FLSUpdate(int a, tagBridgeValues& out)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CLSControl& ls = app->m_lsControl;
    if (a == 0) {
        CVMapStringToPtr& friends = ls.GetLSData();
        // The map layer gets the same friends as the record, before they are read out here.
        app->m_uiLayerControl.SyncLSData(&friends);
        int n = friends.GetCount();
        // The arrays have room for every friend, but a friend in a state that no pass takes is
        // left out, which leaves unset elements at the end.
        std::vector<CVString> phone((size_t)n);
        std::vector<char> set((size_t)n, 0);
        std::vector<double> xs((size_t)n, 0), ys((size_t)n, 0);
        std::vector<int32_t> st((size_t)n, 0), bs((size_t)n, 0);
        size_t k = 0;
        // One walk through the map for each group gives the order. Friends with states 3, 0 and 99
        // come out as 99, 0, 3; inside a group the map's own order holds.
        for (int pass = 0; pass < 3; ++pass) {
            void* pos = friends.GetStartPosition();
            while (pos && k < (size_t)n) {
                CVString id;
                void* value = nullptr;
                friends.GetNextAssoc(pos, id, value);
                tagFLSFriend* f = (tagFLSFriend*)value;
                if (!f)
                    continue;
                bool take = pass == 0 ? (f->nState == 1 || f->nState == 99) : pass == 1 ? f->nState == 0
                                                                                      : f->nState == 3;
                if (!take)
                    continue;
                phone[k] = f->strId;
                set[k] = 1;
                st[k] = f->nState;
                // Friends in state 3 are given without a place: x, y and bs stay 0, and only phone
                // and state are filled.
                if (pass < 2) {
                    xs[k] = f->x;
                    ys[k] = f->y;
                    bs[k] = f->nBs;
                }
                ++k;
            }
        }
        out.PutStrings("phone", phone, set);
        out.PutDoubles("x", xs);
        out.PutDoubles("y", ys);
        out.PutInts("st", st);
        out.PutInts("bs", bs);
        CLSFstList& fst = ls.GetLSFSTData();
        if (fst.GetSize() > 0) {
            std::vector<CVString> ids;
            std::vector<int32_t> values;
            for (int i = 0; i < fst.GetSize(); ++i) {
                ids.push_back(fst[i].strId);
                values.push_back(fst[i].nFst);
            }
            out.PutStrings("id", ids);
            out.PutInts("fst", values);
            // The entries are cleared once given, so each is reported one time and the next update
            // has only new ones.
            fst.RemoveAll();
        }
    } else if (a == 1) {
        out.PutInt("fmax", ls.GetFlsNumLimite());
    } else if (a == 2) {
        CLSShareList& share = ls.GetLSShareData();
        std::vector<CVString> phone, sk;
        for (int i = 0; i < share.GetSize(); ++i) {
            phone.push_back(share[i].strId);
            sk.push_back(share[i].strSk);
        }
        out.PutStrings("phone", phone);
        out.PutStrings("sk", sk);
        out.PutString("wk", ls.GetLSWKey());
    }
    // The layer is refreshed for every value of a, also when only the limit or the shares were
    // asked for.
    app->m_mapControl.UpdataLayers(8);
    return 1;
}

}  // namespace

// The view is a plain number cast by type: the two place types read it as a place result, all
// others as a route result. The type must therefore match the system that made the view, as
// nothing here can check it.
int AppCore_ViewResult(int type, intptr_t view, int a, int b, tagBridgeValues& out)
{
    if (!g_pUiFunManager || !view)
        return 0;
    switch (type) {
    case 11010204:
        return PoiList((CSysInfoPOI_Result*)view, a, b, out);
    case 11010205:
        return PoiGetViewRcd((CSysInfoPOI_Result*)view, a, b, out);
    default:
        return AppCore_NavResult(type, view, a, out);
    }
}

// For records that need no view from the router. An unknown type gives 0 here, while
// AppCore_ViewResult answers 1 for one.
int AppCore_DirectResult(int type, int a, int, tagBridgeValues& out)
{
    if (!g_pUiFunManager)
        return 0;
    switch (type) {
    case 65287:
        return FLSUpdate(a, out);
    case 65290: {
        CSearchControl* sc = AppUiPeers().pSearch;
        // Without a search control "longurl" is still put, made from an empty link, and the answer
        // is 1.
        CVString link = sc ? sc->GetLongLink() : CVString();
        out.PutString("longurl", UrlEncode(link));
        return 1;
    }
    case 65296:
        return GetBKGData(out);
    case 11020212:
        return AppCore_BusReportStat(out);
    case 8012:
        // 0 asks for all touched objects, 1 for the single one; other values give 0.
        return a == 0 ? PaoPaoGetAttArray(out) : a == 1 ? PaopaoGetAtt(out) : 0;
    default:
        return 0;
    }
}
