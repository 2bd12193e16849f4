/*
 * Presents one result of the search control as list rows, details, totals and share links.
 * InitPoiListData must succeed first: it stores the result kind and a pointer to the control's
 * record, and the readers cast that record by the kind. The record is not freed here. m_nPos is
 * the current row, moved by SetPoiListPos and the next and previous steps and used when sharing.
 * The background-place lookup works without a record, and SaveToFavorite copies a kind 44 result
 * into the user's saved places.
 */
#include "CSysInfoPOI_Result.h"

#include <string.h>

#include "AppUiPeers.h"
#include "CMapControlFace.h"
#include "CPOIHisMan.h"
#include "CSearchControl.h"
#include "CSysInfo.h"
#include "CSysUserDataMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "VNumeric.h"
#include "VTime.h"

// May be null, so callers test it before use.
CSearchControl* UiSearchControl() { return AppUiPeers().pSearch; }

namespace {

typedef CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&> CRecommandLinks;

CVString Gbk(const char* field) { return CVString(field); }

// Fills what rows and details have in common. The row's kind comes from mappedType, whereas
// FillPlaceDetail takes placeType from poiType.
void FillPlaceRow(const tag_PoiInfo& p, CSysInfoDAT_Record& row)
{
    row.SetPoint(p.geo);
    row.title = Gbk(p.name);
    row.subText = Gbk(p.uid);
    row.kind = p.mappedType;
}

// What a place's detail adds to its row.
void FillPlaceDetail(const tag_PoiInfo& p, CSysInfoDAT_Detail& d)
{
    // Point and title are not set here; FillPlaceRow must have run on the same object first.
    d.uid = Gbk(p.uid);
    d.phone = Gbk(p.tel);
    d.address = Gbk(p.addr);
    d.placeType = (uint8_t)p.poiType;
    d.detailFlag = p.detailFlag;
    d.source = DAT_SOURCE_RESULT;
    d.place = p;
}

// A city named A with num 12 becomes "A(12)".
CVString CountTitle(const tag_CityInfo& c)
{
    CVString count;
    count.Format((const unsigned short*)CVString("(%d)"), c.num);
    return Gbk(c.name) + count;
}

bool InRange(int i, int size) { return i >= 0 && i < size; }

} // namespace

CSysInfoPOI_Result::CSysInfoPOI_Result() : m_nKind(-1), m_pRecord(nullptr), m_nPos(0), m_nPage(0) {}

// These are the kinds whose record is read as a tag_PoiRst. True also means the record is not
// null, so callers can cast without another test.
bool CSysInfoPOI_Result::IsPlaceList() const
{
    switch (m_nKind) {
    case 11: case 12: case 21: case 22: case 44: case 505: return m_pRecord != nullptr;
    default: return false;
    }
}

// The place-list kinds without 22 and 44, for which keyword, address match and search city are not
// reported.
bool CSysInfoPOI_Result::IsKeywordKind() const
{
    switch (m_nKind) {
    case 11: case 12: case 21: case 505: return m_pRecord != nullptr;
    default: return false;
    }
}

tag_PoiRst* CSysInfoPOI_Result::Places() const { return IsPlaceList() ? (tag_PoiRst*)m_pRecord : nullptr; }

// m_nKind and m_pRecord change together, and only once a record was obtained, because the kind
// decides how the pointer is cast. A refused call returns 0 and leaves both as they were.
int CSysInfoPOI_Result::InitPoiListData(EN_APP_RESULT_TYPE kind)
{
    switch ((int)kind) {
    case 2: case 6: case 7: case 11: case 12: case 18: case 21: case 22: case 26: case 33: case 44: case 505:
    case 506: case 510: case 513:
        break;
    default:
        return 0;
    }
    CSearchControl* sc = UiSearchControl();
    if (!sc)
        return 0;
    // Only kinds 11 and 18 ask for a bound; if none is available, m_bound keeps its earlier value.
    if (kind == 11 || kind == 18) {
        CVRect bound;
        if (sc->GetSearchResultBound(kind, bound))
            m_bound = bound;
    }
    void* rec = sc->GetSearchResult(kind);
    if (!rec)
        return 0;
    m_nKind = (int16_t)kind;
    m_pRecord = rec;
    return 1;
}

// For kind 18 the rows are the stations of the first line only. Kinds 2 and 26 report 0 although
// GetPoiListAt gives a row at index 0, so a loop over this size does not reach them.
int CSysInfoPOI_Result::GetPoiListSize()
{
    if (!m_pRecord)
        return 0;
    switch (m_nKind) {
    case 11: case 12: case 21: case 22: case 44: case 505: return ((tag_PoiRst*)m_pRecord)->pois.GetSize();
    case 6: return 1;
    case 7: return ((tag_CityListRst*)m_pRecord)->cities.GetSize();
    case 506: return ((tag_SuggestionResult*)m_pRecord)->matched.GetSize();
    case 513: return ((CRecommandLinks*)m_pRecord)->GetSize();
    case 18: {
        tag_BusLineDetailRst* r = (tag_BusLineDetailRst*)m_pRecord;
        return r->lines.GetSize() > 0 ? r->lines[0].stations.GetSize() : 0;
    }
    default: return 0;
    }
}

// Accepts positions from 0 to size - 1. Kinds 6 and 22 have rows but no settable position, so they
// give 0.
int CSysInfoPOI_Result::SetPoiListPos(int i)
{
    if (!m_pRecord)
        return 0;
    switch (m_nKind) {
    case 7: case 11: case 12: case 21: case 44: case 505: case 506: break;
    case 18:
        if (((tag_BusLineDetailRst*)m_pRecord)->lines.GetSize() < 1)
            return 0;
        break;
    default: return 0;
    }
    if (!InRange(i, GetPoiListSize()))
        return 0;
    m_nPos = i;
    // For kind 44 the search control is told of the new focus as well.
    if (m_nKind == 44 && UiSearchControl())
        UiSearchControl()->SetPoiFocusIndex(i);
    return 1;
}

// Reads the total stored in the record, not the number of rows held in its list.
int CSysInfoPOI_Result::GetPoiDataTotal()
{
    if (IsKeywordKind())
        return ((tag_PoiRst*)m_pRecord)->total;
    if (m_nKind == 18 && m_pRecord)
        return ((tag_BusLineDetailRst*)m_pRecord)->total;
    return 0;
}

int CSysInfoPOI_Result::IsAddrSearch() { return IsKeywordKind() ? ((tag_PoiRst*)m_pRecord)->addrSearchFlag : 0; }
int CSysInfoPOI_Result::IsCommonSearch() { return IsKeywordKind() ? ((tag_PoiRst*)m_pRecord)->commonSearchFlag : 0; }
int CSysInfoPOI_Result::IsPinyinSuggest()
{
    return IsKeywordKind() && ((tag_PoiRst*)m_pRecord)->pinyinSuggest.count > 0 ? 1 : 0;
}

// code is written only on success; otherwise the caller's value stays.
int CSysInfoPOI_Result::GetSearchCity(int& code)
{
    if (!IsKeywordKind())
        return 0;
    code = ((tag_PoiRst*)m_pRecord)->currentCity.code;
    return 1;
}

int CSysInfoPOI_Result::GetPoiDataLevel()
{
    if (!m_pRecord)
        return 0;
    if (m_nKind == 2) {
        int level = ((tag_CityQueryRst*)m_pRecord)->level;
        CVMainGlobalMan* g = GetGlobalMan();
        int64_t area = 0;
        if (CSysInfo* info = g ? g->m_pSysInfo : nullptr) {
            CSysInfo::TextHold texts(info);
            // Widened before multiplying, so the product is formed in 64 bits.
            area = (int64_t)info->m_versionInfo.nScreenWidth * info->m_versionInfo.nScreenHeight;
        }
        // Screens under 384000 pixels get one level less: at 480 x 320 (153600) level 12 becomes
        // 11, at 800 x 480 (384000) it stays 12. Without system information the area is 0, so the
        // level is lowered too.
        return area < 384000 ? level - 1 : level;
    }
    if (m_nKind == 26)
        return ((tag_EspecailQueryRst*)m_pRecord)->level;
    return 0;
}

int CSysInfoPOI_Result::GetSearchKey(CVString& key)
{
    if (IsKeywordKind()) {
        key = Gbk(((tag_PoiRst*)m_pRecord)->keyword);
        return 1;
    }
    if (m_nKind == 506 && m_pRecord) {
        key = ((tag_SuggestionResult*)m_pRecord)->query;
        return 1;
    }
    if (m_nKind == 18 && m_pRecord) {
        tag_BusLineDetailRst* r = (tag_BusLineDetailRst*)m_pRecord;
        if (r->lines.GetSize() < 1)
            return 0;
        key = Gbk(r->lines[0].name);
        return 1;
    }
    return 0;
}

int CSysInfoPOI_Result::GetSearchOption(ESysInfoPOI_Option_Item& item)
{
    if (!m_pRecord)
        return 0;
    switch (m_nKind) {
    case 18: item = POI_OPT_BUS_LINE; return 1;
    case 6: item = POI_OPT_DETAIL; return 1;
    case 44: item = POI_OPT_RGC; return 1;
    case 505: item = POI_OPT_ROAD_TRAFFIC; return 1;
    case 506: item = POI_OPT_SUGGESTION; return 1;
    case 11: case 12: case 21:
        switch (((tag_PoiRst*)m_pRecord)->searchKind) {
        case 0: item = POI_OPT_KEYWORD; return 1;
        case 1: item = POI_OPT_NEARBY; return 1;
        case 2: item = POI_OPT_RANGE; return 1;
        case 3: item = POI_OPT_FORCED; return 1;
        // searchKind 4 succeeds without naming an option; item keeps the value the caller gave it.
        case 4: return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// Writes just the fields the kind offers: 7 and 506 a title, 26 a point. The others keep what the
// caller left in row, so a reused row can carry old values.
int CSysInfoPOI_Result::GetPoiListAt(int i, CSysInfoDAT_Record& row)
{
    if (!m_pRecord || i < 0)
        return 0;
    if (tag_PoiRst* r = Places()) {
        if (!InRange(i, r->pois.GetSize()))
            return 0;
        FillPlaceRow(r->pois[i], row);
        return 1;
    }
    switch (m_nKind) {
    case 6:
        if (i != 0)
            return 0;
        FillPlaceRow(*(tag_PoiDeInfo*)m_pRecord, row);
        return 1;
    case 18: {
        tag_BusLineDetailRst* r = (tag_BusLineDetailRst*)m_pRecord;
        if (r->lines.GetSize() < 1 || !InRange(i, r->lines[0].stations.GetSize()))
            return 0;
        tag_BusStationInfo& s = r->lines[0].stations[i];
        row.SetPoint(s.geo);
        row.title = Gbk(s.name);
        row.subText = Gbk(s.uid);
        return 1;
    }
    case 2: {
        if (i != 0)
            return 0;
        tag_CityQueryRst* c = (tag_CityQueryRst*)m_pRecord;
        row.SetPoint(c->geo);
        row.title = Gbk(c->name);
        return 1;
    }
    case 7: {
        tag_CityListRst* l = (tag_CityListRst*)m_pRecord;
        if (!InRange(i, l->cities.GetSize()))
            return 0;
        row.title = CountTitle(l->cities[i]);
        return 1;
    }
    case 26: {
        if (i != 0)
            return 0;
        tag_EspecailQueryRst* e = (tag_EspecailQueryRst*)m_pRecord;
        row.x = VTruncToInt32(e->x);
        row.y = VTruncToInt32(e->y);
        return 1;
    }
    case 506: {
        tag_SuggestionResult* s = (tag_SuggestionResult*)m_pRecord;
        if (!InRange(i, s->matched.GetSize()))
            return 0;
        row.title = s->matched[i];
        return 1;
    }
    default:
        return 0;
    }
}

// Tries the row at m_nPos + delta and moves only once that row was filled, so a failed step keeps
// the position. A step of -1 from position 0 asks for row -1 and is refused.
int CSysInfoPOI_Result::Step(int delta, CSysInfoDAT_Record& row)
{
    if (!m_pRecord)
        return 0;
    int next = m_nPos + delta;
    switch (m_nKind) {
    case 11: case 12: case 21: case 44: case 505: {
        tag_PoiRst* r = (tag_PoiRst*)m_pRecord;
        if (!InRange(next, r->pois.GetSize()))
            return 0;
        int type = r->pois[next].mappedType;
        if (type == 2 || type == 4)
            return 0;  // a bus line or a route ends the walk over places
        break;
    }
    // The station range is checked by GetPoiListAt below.
    case 18: break;
    default: return 0;
    }
    if (!GetPoiListAt(next, row))
        return 0;
    m_nPos = next;
    return 1;
}

int CSysInfoPOI_Result::GetPoiListNext(CSysInfoDAT_Record& row) { return Step(1, row); }
int CSysInfoPOI_Result::GetPoiListPrev(CSysInfoDAT_Record& row) { return Step(-1, row); }

// Runs a real step into a scratch row and puts m_nPos back, so the answer follows the same rules
// as GetPoiListNext.
int CSysInfoPOI_Result::IsHaveListNext()
{
    int pos = m_nPos;
    CSysInfoDAT_Record scratch;
    int r = Step(1, scratch);
    m_nPos = pos;
    return r;
}

int CSysInfoPOI_Result::IsHaveListPrev()
{
    int pos = m_nPos;
    CSysInfoDAT_Record scratch;
    int r = Step(-1, scratch);
    m_nPos = pos;
    return r;
}

// Gives the matched address as a row with the fixed kind 5, the same value the detail overload of
// GetPoiListAt uses as placeType for this match.
int CSysInfoPOI_Result::GetAddrInfo(CSysInfoDAT_Record& row)
{
    if (!IsKeywordKind())
        return 0;
    tag_PoiRst* r = (tag_PoiRst*)m_pRecord;
    if (!r->addrSearchFlag)
        return 0;
    row.SetPoint(r->addrMatch.geo);
    row.title = Gbk(r->addrMatch.name);
    row.subText = CVString("");
    row.kind = 5;
    return 1;
}

// Address matches and links are handled first; other kinds take their row and add to it. For kind
// 11 with the address flag set, i is ignored and the matched address is returned for any index.
int CSysInfoPOI_Result::GetPoiListAt(int i, CSysInfoDAT_Detail& d)
{
    if (!m_pRecord)
        return 0;
    if (m_nKind == 11 && ((tag_PoiRst*)m_pRecord)->addrSearchFlag) {
        tag_PoiRst* r = (tag_PoiRst*)m_pRecord;
        d.SetPoint(r->addrMatch.geo);
        d.title = Gbk(r->addrMatch.name);
        d.uid = CVString("");
        d.phone = CVString("");
        d.address = Gbk(r->addrMatch.addr);
        d.placeType = 5;
        d.detailFlag = 0;
        d.source = DAT_SOURCE_RESULT;
        // Clearing the field and copying one byte less than its size leaves a zero at the end.
        memset(d.place.addr, 0, sizeof d.place.addr);
        memcpy(d.place.addr, r->addrMatch.addr, sizeof d.place.addr - 1);
        return 1;
    }
    if (m_nKind == 513) {  // links have no list row of their own
        CRecommandLinks* l = (CRecommandLinks*)m_pRecord;
        if (!InRange(i, l->GetSize()))
            return 0;
        d.caption = (*l)[i].name;
        d.title = (*l)[i].summary;
        d.address = (*l)[i].url;
        return 1;
    }
    // The row's fields first (point, title, ...), then what only the detail carries.
    if (!GetPoiListAt(i, (CSysInfoDAT_Record&)d))
        return 0;
    // The cast in the call above selects the row overload; without it this method would call
    // itself endlessly. That call has also refused indexes out of range, so pois[i] here and
    // cities[i] below need no check.
    if (tag_PoiRst* r = Places()) {
        FillPlaceDetail(r->pois[i], d);
        return 1;
    }
    switch (m_nKind) {
    case 6: {
        tag_PoiDeInfo* p = (tag_PoiDeInfo*)m_pRecord;
        FillPlaceDetail(*p, d);
        d.caption = Gbk(p->name);
        d.passLines = p->passLines;
        return 1;
    }
    case 18:
        // The row overload has put the station's uid into subText.
        d.uid = d.subText;
        d.source = DAT_SOURCE_RESULT;
        return 1;
    case 2:
        d.uid = Gbk(((tag_CityQueryRst*)m_pRecord)->uid);
        return 1;
    case 7: {
        tag_CityInfo& c = ((tag_CityListRst*)m_pRecord)->cities[i];
        d.number = c.code;
        d.caption = Gbk(c.name);
        return 1;
    }
    case 506: {
        tag_SuggestionResult* s = (tag_SuggestionResult*)m_pRecord;
        d.caption = d.title;
        // leading may hold fewer entries than matched; then address keeps its earlier value.
        if (i < s->leading.GetSize())
            d.address = s->leading[i];
        return 1;
    }
    default:  // 26: the point alone
        return 1;
    }
}

CVString CSysInfoPOI_Result::GetPasslineRst(int unused)
{
    if (m_nKind != 6 || !m_pRecord)
        return CVString("");
    return ((tag_PoiDeInfo*)m_pRecord)->GetPasslineRst(unused);
}

// A map point is shared by its coordinates and the map level cut to a whole number (15.7 becomes
// 15; without a map, 0). For other sources a uid is required.
int CSysInfoPOI_Result::GetPoiShareUrl(intptr_t requester, CSysInfoDAT_Detail& d)
{
    CSearchControl* sc = UiSearchControl();
    if (!sc)
        return 0;
    void* who = (void*)requester;
    if (d.source == DAT_SOURCE_MAP_POINT) {
        _VDPoint at = {(double)d.x, (double)d.y};
        CMapControlFace* map = AppUiPeers().pMap;
        int level = map ? VTruncToInt32(map->GetLevel()) : 0;
        return sc->GetMapShareUrl(who, at, level);
    }
    if (d.uid.IsEmpty())
        return 0;
    return sc->GetPoiDeShareUrl(who, d.uid);
}

// Shares the row at m_nPos. A new result does not reset that position, so it is checked against
// the present list. Kind 22, mapped types 2 and 4 (bus line, route) and an empty uid give 0.
int CSysInfoPOI_Result::GetPoiShareUrl(intptr_t requester)
{
    CSearchControl* sc = UiSearchControl();
    if (!sc || !m_pRecord)
        return 0;
    CVString uid;
    if (tag_PoiRst* r = Places()) {
        if (m_nKind == 22 || !InRange(m_nPos, r->pois.GetSize()))
            return 0;
        tag_PoiInfo& p = r->pois[m_nPos];
        if (p.mappedType == 2 || p.mappedType == 4)
            return 0;
        uid = Gbk(p.uid);
    } else if (m_nKind == 18) {
        tag_BusLineDetailRst* r = (tag_BusLineDetailRst*)m_pRecord;
        if (r->lines.GetSize() < 1 || !InRange(m_nPos, r->lines[0].stations.GetSize()))
            return 0;
        uid = Gbk(r->lines[0].stations[m_nPos].uid);
    } else {
        return 0;
    }
    if (uid.IsEmpty())
        return 0;
    return sc->GetPoiDeShareUrl((void*)requester, uid);
}

int CSysInfoPOI_Result::GetPoiRGCShareUrl(intptr_t requester, _VDPoint& point, CVString& a, CVString& b)
{
    CSearchControl* sc = UiSearchControl();
    return sc ? sc->GetPoiRGCShareUrl((void*)requester, point, a, b) : 0;
}

// Searches the engine's background tiles one by one, and the first place with an equal uid wins.
// Fields of d not assigned here keep the caller's values, and d is untouched when nothing matches.
int CSysInfoPOI_Result::GetPoiBkgInfoByUid(CVString& uid, CSysInfoDAT_Detail& d)
{
    CSearchControl* sc = UiSearchControl();
    CPoiBkgTiles* tiles = nullptr;
    if (!sc || !sc->Engine().GetBKGData(&tiles) || !tiles)
        return 0;
    for (int t = 0; t < tiles->GetSize(); ++t) {
        CVArray<tag_PoiBkgBaseData, tag_PoiBkgBaseData&>& pois = (*tiles)[t].pois;
        for (int i = 0; i < pois.GetSize(); ++i) {
            tag_PoiBkgBaseData& p = pois[i];
            if (Gbk(p.uid).Compare((const unsigned short*)uid) != 0)
                continue;
            d.placeType = 13;
            d.detailFlag = 0;
            d.title = Gbk(p.name);
            d.x = p.x;
            d.y = p.y;
            d.address = Gbk(p.addr);
            d.phone = Gbk(p.tel);
            d.uid = Gbk(p.uid);
            memcpy(d.place.name, p.name, sizeof d.place.name);
            memcpy(d.place.addr, p.addr, sizeof d.place.addr);
            memcpy(d.place.tel, p.tel, sizeof d.place.tel);
            memcpy(d.place.uid, p.uid, sizeof d.place.uid);
            // The copies above fill whole fields, so the last byte is set to zero to guarantee an
            // end; a text that fills its field loses its last byte.
            d.place.name[sizeof d.place.name - 1] = 0;
            d.place.addr[sizeof d.place.addr - 1] = 0;
            d.place.tel[sizeof d.place.tel - 1] = 0;
            d.place.uid[sizeof d.place.uid - 1] = 0;
            d.place.detailFlag = 0;
            d.place.geo = CComplexPt(_VPoint{p.x, p.y});
            return 1;
        }
    }
    return 0;
}

// Works for kind 44 only, and needs a registered user-data manager. name is passed by value, so
// the default put in for an empty name does not reach the caller.
int CSysInfoPOI_Result::SaveToFavorite(CVString name)
{
    if (m_nKind != 44 || !m_pRecord)
        return 0;
    CSysUserDataMan* user = CSysUserDataMan::Registered();
    if (!user)
        return 0;
    CPOIHisMan& his = user->GetPOIHisMan();
    tag_PoiRst* r = (tag_PoiRst*)m_pRecord;
    tagCPOIInfo rec;
    rec.kind = tagCPOIInfo::KIND_RGC;
    if (name.IsEmpty())
        name = CVString((const unsigned short*)u"未命名地点");
    rec.SetName((const unsigned short*)name);
    rec.x = (double)r->pointX;
    rec.y = (double)r->pointY;
    rec.detail = new tag_PoiInfo;
    memcpy(rec.detail->addr, r->rgcAddress, sizeof rec.detail->addr);
    rec.detail->addr[sizeof rec.detail->addr - 1] = 0;
    CVString key = r->cacheKey;
    // A key of exactly KEY_UNITS gets the year appended twice: in 2024 it ends in 20242024. The
    // cached data is stored again under this longer key unless an entry exists there. Keys of
    // other lengths are used unchanged.
    if (key.GetLength() == CHisCacheEngine::KEY_UNITS) {
        CVString year;
        tagCVTime now;
        VTime_GetCurrentTime(&now);
        int y = now.nYear;
        year.Format((const unsigned short*)CVString("%d%d"), y, y);
        CVString dated = key + year;
        if (!his.GetCache().HasCache(dated)) {
            int length = 0;
            unsigned char* data = his.GetCache().AskCache(key, length);
            if (data) {
                his.GetCache().AddCache(dated, data, length);
                // The buffer from AskCache is released here, after AddCache has been given its
                // contents.
                CVMem::Deallocate(data);
            }
        }
        key = dated;
    }
    // An empty key is not set, so such a record is added without one.
    if (!key.IsEmpty())
        rec.SetKey(key);
    return his.AddPOIInfo(&rec, 0, 0);
}
