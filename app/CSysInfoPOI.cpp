/*
 * Turns a UI search option into one request of the search control, and later pairs the announced
 * result kind with one of its views. OnSearch works on its own copy, m_param, and fills in the
 * area and city code there, so GetParam shows the completed values. OnResult lets the view fetch
 * its record before handing it out. Separately, a subway table is parsed from JSON into counted
 * arrays that this object owns and frees.
 */
#include "CSysInfoPOI.h"

#include <stdio.h>

#include <vector>

#include "CMapResMan.h"
#include "CSearchControl.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "VNumeric.h"
#include "cJSON.h"

CSysInfoPOI_Param::CSysInfoPOI_Param() : keyword(""), cityName(""), uid(""), text2(""), text3(""), extra(10) {}

CSysInfoPOI_Param::CSysInfoPOI_Param(const CSysInfoPOI_Param& src) : extra(10) { *this = src; }

// The self-assignment test matters: without it extra.RemoveAll() would empty the very map about to
// be copied. Emptying first also keeps query fields of an earlier search out of the next.
CSysInfoPOI_Param& CSysInfoPOI_Param::operator=(const CSysInfoPOI_Param& src)
{
    if (this == &src)
        return *this;
    keyword = src.keyword;
    useCurrentCity = src.useCurrentCity;
    cityCode = src.cityCode;
    cityName = src.cityName;
    uid = src.uid;
    radius = src.radius;
    text2 = src.text2;
    centreX = src.centreX;
    centreY = src.centreY;
    for (int i = 0; i < 4; ++i)
        bound[i] = src.bound[i];
    firstRecord = src.firstRecord;
    recordCount = src.recordCount;
    requester = src.requester;
    number2 = src.number2;
    text3 = src.text3;
    number3 = src.number3;
    byteValue = src.byteValue;
    extra.RemoveAll();
    void* pos = src.extra.GetStartPosition();
    CVString k, v;
    while (pos) {
        src.extra.GetNextAssoc(pos, k, v);
        extra.SetAt(k, v);
    }
    return *this;
}

CSysInfoPOI::CSysInfoPOI()
    : m_eOption(POI_OPT_KEYWORD), m_nEntry(-1), m_eSavedOption(POI_OPT_KEYWORD), m_nListOption(-1),
      m_nSelectedBus(-1), m_pSubway(nullptr), m_nSubwayCities(0)
{
}

CSysInfoPOI::~CSysInfoPOI() { ReleaseSubwayData(); }

// Stores parameters and option before checking them, so a refused search still replaces m_param
// and m_eOption. Null parameters are the exception: they change nothing.
int CSysInfoPOI::OnSearch(CSysInfoPOI_Param* param, ESysInfoPOI_Option_Item item)
{
    if (!param)
        return 0;
    m_param = *param;
    m_eOption = item;
    int8_t it = (int8_t)item;
    if (it < 0 || it > 11 || it == POI_OPT_NONE)
        return 0;
    CSearchControl* sc = UiSearchControl();
    if (!sc)
        return 0;
    CSysInfoPOI_Param& p = m_param;
    // A centre with both coordinates non-zero replaces the caller's bound by a square: centre
    // (20000, 30000) with radius 5000 gives 15000, 25000, 25000, 35000. If either coordinate is 0,
    // the bound passed in is used as it is.
    if ((it == POI_OPT_NEARBY || it == POI_OPT_RANGE) && p.centreX != 0 && p.centreY != 0) {
        double r = (double)p.radius;
        p.bound[0] = p.centreX - r;
        p.bound[1] = p.centreY - r;
        p.bound[2] = p.centreX + r;
        p.bound[3] = p.centreY + r;
    }
    switch (it) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 11:
        // The current city overrides the code passed in; if it cannot be found, the search is not
        // sent.
        if (p.useCurrentCity) {
            tag_CityQueryRst city;
            if (!sc->GetCurrentCityInfo(city))
                return 0;
            p.cityCode = city.code;
        }
        break;
    default:
        break;
    }
    switch (it) {
    case POI_OPT_KEYWORD:
        return sc->OneSearch(p.requester, p.keyword, p.extra, p.cityCode, p.firstRecord, p.recordCount);
    case POI_OPT_FORCED:
        return sc->ForceSearchPOI(p.requester, p.keyword, p.extra, p.cityCode, p.firstRecord, p.recordCount);
    case POI_OPT_NEARBY_CENTRE:
        return sc->NearbyCenterSearch(p.requester, p.keyword, p.extra, p.cityCode, p.firstRecord, p.recordCount);
    case POI_OPT_NEARBY:
    case POI_OPT_RANGE: {
        _VDPoint lo = {p.bound[0], p.bound[1]};
        _VDPoint hi = {p.bound[2], p.bound[3]};
        return sc->AreaSearchPOI(p.requester, p.keyword, p.extra, lo, hi, p.cityCode, p.firstRecord, p.recordCount);
    }
    case POI_OPT_DETAIL:
        return sc->GetPOIDetail(p.requester, p.uid);
    case POI_OPT_BUS_LINE:
        return sc->GetBusLineDetail(p.requester, p.cityCode, p.uid);
    case POI_OPT_ROAD_TRAFFIC:
        return sc->ITSRoadSearch(p.requester, p.keyword, p.cityCode);
    case POI_OPT_SUGGESTION:
        // An empty keyword while a suggestion request is pending cancels that request instead of
        // sending another, and counts as success.
        if (p.keyword.IsEmpty() && sc->GetPendingKind() == APP_RESULT_SUGGEST) {
            sc->CancelRequest(E_HTTP_REQ_SEARCH);
            return 1;
        }
        return sc->SuggestionSearch(p.requester, p.keyword, 0, p.cityCode);
    case POI_OPT_RGC: {
        _VPoint at = {VTruncToInt32(p.centreX), VTruncToInt32(p.centreY)};
        return sc->ReverseGeocodingSearch(p.requester, at);
    }
    case POI_OPT_LINKS:
        return sc->RecommandLinkSearch(p.requester);
    default:
        return 0;
    }
}

// A kind's position in kKinds is its index in m_views, so the order must match. Kind 12 shares
// slot 7 with kind 21. The -1 fills slot 11, and InitPoiListData refuses that kind.
CSysInfoPOI_Result* CSysInfoPOI::ViewOf(int kind)
{
    static const int kKinds[VIEW_COUNT] = {2, 7, 11, 22, 6, 33, 18, 21, 26, 505, 506, -1, 44, 513, 510};
    if (kind == 12)
        kind = 21;
    for (int i = 0; i < VIEW_COUNT; ++i)
        if (kKinds[i] == kind)
            return &m_views[i];
    return nullptr;
}

// The pointer leads to a member of this object: callers must not free it, and the next result of
// the same kind refills the same view.
CSysInfoPOI_Result* CSysInfoPOI::OnResult(EN_APP_RESULT_TYPE kind)
{
    CSysInfoPOI_Result* view = ViewOf((int)kind);
    if (!view || !view->InitPoiListData(kind))
        return nullptr;
    return view;
}

// kNames is indexed by the item's value, so its order must follow the first four option items.
// Above 3, text stays unchanged.
int CSysInfoPOI::GetOption(ESysInfoPOI_Option_Item item, CVString& text)
{
    static const char16_t* kNames[4] = {u"泛型搜索", u"强制搜索", u"周边搜索", u"范围搜索"};
    if ((int)item > 3)
        return 0;
    text = CVString((const unsigned short*)kNames[item]);
    return 1;
}

int CSysInfoPOI::GetOption(CVArray<ESysInfoPOI_Option_Item, ESysInfoPOI_Option_Item&>& items)
{
    items.RemoveAll();
    for (int i = 0; i < 4; ++i) {
        ESysInfoPOI_Option_Item it = (ESysInfoPOI_Option_Item)i;
        items.Add(it);
    }
    return 1;
}

// Takes a snapshot of the last search. UIGetSearchType returns this snapshot, so searches run in
// between do not change its answer.
int CSysInfoPOI::UISetSearchType(ESysInfoPOI_Entry entry)
{
    m_nEntry = entry;
    m_savedParam = m_param;
    m_eSavedOption = m_eOption;
    return 1;
}

ESysInfoPOI_Entry CSysInfoPOI::UIGetSearchType(CSysInfoPOI_Param& param, ESysInfoPOI_Option_Item& item)
{
    param = m_savedParam;
    item = m_eSavedOption;
    return m_nEntry;
}

// ---- subway table ----

int CSysInfoPOI::InitSubwayData()
{
    if (m_pSubway)
        return 1;
    CVMainGlobalMan* g = GetGlobalMan();
    if (!g || !g->m_pMapResMan)
        return 0;
    CResPackFile& pack = g->m_pMapResMan->GetResPackFile();
    CVString name("subway.cfg");
    int length = pack.GetFileLength(name);
    if (length <= 0)
        return 0;
    std::vector<char> text((size_t)length + 1, 0);
    if (!pack.ReadFileContent(name, (unsigned char*)text.data(), length))
        return 0;
    return LoadSubwayData(text.data(), length);
}

namespace {

// The returned text belongs to the cJSON tree, so it must be copied before cJSON_Delete. A missing
// or non-string member gives null.
const char* TextOf(cJSON* obj, const char* name)
{
    cJSON* item = cJSON_GetObjectItem(obj, name);
    return item && item->type == cJSON_String && item->valuestring ? item->valuestring : nullptr;
}

} // namespace

// Drops the old table first, so a text that fails to parse leaves none. An empty JSON array
// succeeds with a null table and a count of 0.
int CSysInfoPOI::LoadSubwayData(const char* data, int length)
{
    ReleaseSubwayData();
    if (!data || length <= 0)
        return 0;
    std::vector<char> text(data, data + length);
    text.push_back(0);
    cJSON* root = cJSON_Parse(text.data());
    if (!root)
        return 0;
    if (root->type != cJSON_Array) {
        cJSON_Delete(root);
        return 0;
    }
    int count = cJSON_GetArraySize(root);
    if (count > 0) {
        m_pSubway = VNewArray<tagSubwayCity>((uint32_t)count);
        if (!m_pSubway) {
            cJSON_Delete(root);
            return 0;
        }
    }
    m_nSubwayCities = count;
    int c = 0;
    for (cJSON* city = root->child; city && c < count; city = city->next, ++c) {
        // c advances for skipped elements too, so a city keeps its index from the JSON array and a
        // non-object leaves an entry with default values.
        if (city->type != cJSON_Object)
            continue;
        tagSubwayCity& entry = m_pSubway[c];
        if (const char* n = TextOf(city, "cityname"))
            entry.name = CVString(n);
        cJSON* id = cJSON_GetObjectItem(city, "cityid");
        if (id && id->type == cJSON_Number)
            entry.id = VTruncToInt32(id->valuedouble);
        cJSON* content = cJSON_GetObjectItem(city, "content");
        if (!content || content->type != cJSON_Array)
            continue;
        int lines = cJSON_GetArraySize(content);
        if (lines <= 0)
            continue;
        entry.lines = VNewArray<tagSubwayLine>((uint32_t)lines);
        if (!entry.lines)
            continue;
        for (cJSON* line = content->child; line && entry.lineCount < lines; line = line->next) {
            if (line->type != cJSON_Object)
                continue;
            const char* name = TextOf(line, "name");
            const char* abbr = TextOf(line, "abbr");
            if (!name || !abbr)
                continue;
            // lineCount counts accepted lines while the array has room for all: three lines, one
            // lacking abbr, give three elements and a lineCount of 2. Readers must stop at
            // lineCount.
            tagSubwayLine& l = entry.lines[entry.lineCount++];
            l.name = CVString(name);
            l.abbr = CVString(abbr);
            const char* uid = TextOf(line, "uid");
            l.uid = CVString(uid ? uid : "");
            unsigned int colour = 0;
            const char* hex = TextOf(line, "color");
            // The 0x prefix is required: "0xFF8000" is read as that number, while "FF8000" does
            // not match and gives 0.
            if (!hex || sscanf(hex, "0x%x", &colour) != 1)
                colour = 0;
            l.colour = colour;
            // The map holds pointers into entry.lines, so that array must not be moved or freed
            // while the map is in use.
            entry.byUid.SetAt(l.uid, &l);
        }
    }
    cJSON_Delete(root);
    return 1;
}

// The lines go before the city array, because the only owning pointers to them sit in its entries.
void CSysInfoPOI::ReleaseSubwayData()
{
    if (m_pSubway) {
        uint32_t n = VCountOf(m_pSubway);
        for (uint32_t i = 0; i < n; ++i) {
            m_pSubway[i].byUid.RemoveAll();
            VDelete(m_pSubway[i].lines);
            m_pSubway[i].lines = nullptr;
        }
        VDelete(m_pSubway);
    }
    m_pSubway = nullptr;
    m_nSubwayCities = 0;
}
