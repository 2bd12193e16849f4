// The place-search action and the place result list over the real application core (see
// PoiBridge.h): the parameter set is built from the Bundle's values and the map view, the search
// started through the UI command router, and the rows read from the view the router handed out.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "AppUiPeers.h"
#include "CAppMan.h"
#include "CMapCore.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CSysInfoGBS.h"
#include "CSysInfoPOI.h"
#include "CUiFunManager.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "AppCoreCalls.h"
#include "PoiBridge.h"
#include "tagQuadrangle.h"

namespace {

// Null while the global object or its configuration is missing, so callers test the result before
// they use it.
CSysConfigMan* Config()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysConfigMan : nullptr;
}

// The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes hold every
// value.
CVString Number(int v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    return CVString(buf);
}

// The visible map's bound in map units (left = smallest x, top = largest y, ...).
CVRect VisibleBound()
{
    tagQuadrangle quad = CMapCore::GetMapBound();
    CVRect r;
    ZVQuadBound(&quad, r);
    return r;
}

// Only turns the hot key off; a search with hotkey 1 leaves the setting as it is and does not turn
// it on.
void HotKeyOff(const tagBridgePoiSearch& in)
{
    if (in.hotkey != 1 && Config())
        Config()->SetHotKeyOpen(0);
}

}  // namespace

// Returns 0 when nothing was sent, because there is no UI manager or the request is refused. The
// share link request returns 1 without going through the router.
int AppCore_PoiSearch(const tagBridgePoiSearch& in)
{
    if (!g_pUiFunManager)
        return 0;
    CSysInfoPOI* poi = g_pUiFunManager->GetSysManager()->GetPOI();
    // Built new for every search, unlike the route's kept set, so nothing carries over unless it
    // is copied by hand. It is a local, so the address given to OnCommand is good only until this
    // call returns.
    CSysInfoPOI_Param p;
    p.useCurrentCity = 1;
    p.firstRecord = in.startRecord;
    p.recordCount = in.recordCount;
    if (!in.key.IsEmpty())
        p.keyword = in.key;
    if (in.opt == 11010102 || in.opt == 11010103 || in.opt == 11010104)
        HotKeyOff(in);
    int item = -1;  // none chosen
    switch (in.opt) {
    case 11010101:
    case 11010105:
        // A uid wins over the keyword and skips the level, bound and traffic values. A bus line
        // can be asked for only by uid, so 11010105 without one is refused.
        if (in.uid[0]) {
            p.uid = CVString(in.uid);
            item = in.opt == 11010105 ? POI_OPT_BUS_LINE : POI_OPT_DETAIL;
            break;
        }
        if (in.opt == 11010105)
            return 0;
        HotKeyOff(in);
        if (in.pageUpDown == 0) {
            CAppMan* app = GetGlobalMan() ? GetGlobalMan()->m_pAppMan : nullptr;
            // Without the application object the level comes from the map status, rounded to the
            // nearest whole: 14.6 gives 15 and 14.4 gives 14.
            int level = app ? app->m_mapControl.GetZoomLevel() : (int)(CMapCore::GetMapStatus().fLevel + 0.5f);
            p.extra.SetAt(CVString("l"), Number(level));
            // The view bound in map units x 100, each side divided back toward zero.
            tagMBR v = {0, 0, 0, 0};
            // The map control's bound is already in hundredths, while VisibleBound gives whole
            // units. The second is multiplied by 100 so that the one division below fits both.
            if (app) {
                v = app->m_mapControl.GetViewBound();
            } else {
                CVRect r = VisibleBound();
                v = {r.left * 100, r.bottom * 100, r.right * 100, r.top * 100};
            }
            // The order is left, top, right, bottom. A bound with xmin 1000, ymin 2000, xmax 3000
            // and ymax 4000 is sent as (10,40;30,20).
            char text[64];
            snprintf(text, sizeof text, "(%d,%d;%d,%d)", (int)(v.xmin / 100), (int)(v.ymax / 100),
                     (int)(v.xmax / 100), (int)(v.ymin / 100));
            p.extra.SetAt(CVString("b"), CVString(text));
        } else {
            // A page keeps the level and bound of the search it continues.
            const CSysInfoPOI_Param& cur = poi->GetParam();
            for (const char* k : {"l", "b"}) {
                CVString v;
                if (cur.extra.Lookup(CVString(k), v) && !v.IsEmpty())
                    p.extra.SetAt(CVString(k), v);
            }
        }
        {
            int traffic = 0;
            if (Config())
                Config()->GetRTTrafficOpen(traffic);
            // Either the request or the settings' switch is enough; with both off the key is left
            // out, not sent as 0.
            if (in.routeIts != 0 || traffic != 0)
                p.extra.SetAt(CVString("route_traffic"), CVString("1"));
        }
        item = POI_OPT_KEYWORD;
        break;
    case 11010102:
    case 11010103:
        return 0;
    case 11010104: {
        // A point of 0,0 counts as none given, and the search is then also limited to the visible
        // map, here as left, bottom, right, top in whole map units.
        if (in.x == 0 && in.y == 0) {
            CVRect b = VisibleBound();
            p.bound[0] = b.left;
            p.bound[1] = b.bottom;
            p.bound[2] = b.right;
            p.bound[3] = b.top;
        }
        // Type 1 takes the centre from the GBS result and is refused without one; types 3, 4 and 6
        // take the point of the request, and others are refused.
        switch (in.centreType) {
        case 1: {
            CSysInfoGBS_Result* fix = g_pUiFunManager->GetSysManager()->GetGBS()->GetResult();
            if (!fix)
                return 0;
            p.centreX = fix->m_info.x;
            p.centreY = fix->m_info.y;
            break;
        }
        case 3: case 4: case 6:
            p.centreX = in.x;
            p.centreY = in.y;
            break;
        default:
            return 0;
        }
        // The default radius; a distance given in the request replaces it further down.
        p.radius = 5000;
        item = POI_OPT_RANGE;
        break;
    }
    case 11010107: item = POI_OPT_SUGGESTION; break;
    case 11010111: item = POI_OPT_LINKS; break;
    case 11010112: item = POI_OPT_NEARBY_CENTRE; break;
    case 11010109: {
        CMapControlFace* map = AppUiPeers().pMap;
        if (map) {
            // Hiding comes before the refresh, so the refresh already works with the new state;
            // the layer is refreshed in either case.
            if (in.rgcShow != 1)
                map->ShowLayers(16, 0);
            map->UpdataLayers(16);
        }
        p.centreX = in.x;
        p.centreY = in.y;
        item = POI_OPT_RGC;
        break;
    }
    case 11010110: {
        // A share link is handed to the search control directly, and the call returns before the
        // common city, distance and sort values are set.
        CSearchControl* sc = AppUiPeers().pSearch;
        if (in.shareId[0] && sc) {
            CVString id(in.shareId);
            sc->GetPoiRGCByShortUrl(nullptr, id);
        }
        return 1;
    }
    default:
        // An opt without an item of its own would search with none: refused, nothing is sent.
        return 0;
    }
    // A named city turns off the use of the current one. Of the items, only a keyword search
    // changes with it, to the forced one; a detail or range search keeps its own.
    if (in.cityId != 0) {
        p.useCurrentCity = 0;
        p.cityCode = in.cityId;
        if (!in.cityName.IsEmpty())
            p.cityName = in.cityName;
        if (item == POI_OPT_KEYWORD)
            item = POI_OPT_FORCED;
    }
    if (!in.distance.IsEmpty()) {
        // At most 15 of the 16 zeroed bytes are written, so the text ends in a zero even when it
        // is cut. atoi reads the leading digits, so "500m" gives 500, and a text without digits
        // gives 0.
        char gbk[16] = {0};
        VUtil_WideCharToMultiByte(0, (const unsigned short*)in.distance, in.distance.GetLength(), gbk, 15, nullptr,
                                  nullptr);
        // A negative distance is no radius: the default stays.
        int radius = atoi(gbk);
        if (radius >= 0)
            p.radius = radius;
        p.extra.SetAt(CVString("center_rank"), CVString("3"));
        p.extra.SetAt(CVString("distance"), in.distance);
    } else if (item == POI_OPT_RANGE) {
        // Rank 2 is for a range search on its default radius; rank 3 above goes with a distance,
        // whatever the item is.
        p.extra.SetAt(CVString("center_rank"), CVString("2"));
    }
    p.extra.SetAt(CVString("pl_sort_type"), in.sort);
    p.extra.SetAt(CVString("pl_sub_type"), in.keywords);
    p.extra.SetAt(CVString("pl_sort_rule"), in.rule);
    p.extra.SetAt(CVString("pl_data_type"), in.type);
    // Comes after the key was set at the top, so when both are given, keywords replaces key.
    if (!in.keywords.IsEmpty())
        p.keyword = in.keywords;
    // Each path that reaches this line has chosen an item, since the others returned, so the -1
    // from the start does not get through the cast.
    g_pUiFunManager->OnCommand(in.act, (unsigned)(uint8_t)item, (intptr_t)&p);
    return 1;
}

// Returns 0 with out untouched when the view is null, the kind is not 11 or 22, or the view holds
// another kind than asked for.
int AppCore_PoiList(intptr_t view, int kind, tagBridgePoiList& out)
{
    CSysInfoPOI_Result* v = (CSysInfoPOI_Result*)view;
    if (!v || (kind != 11 && kind != 22) || v->GetKind() != kind)
        return 0;
    static const char* kExt[7] = {"src_name", "overall_rating", "image", "comment_num", "price", "tag",
                                  "premium_flag"};
    int n = v->GetPoiListSize();
    if (n > 10)
        n = 10;
    if (n < 0)
        n = 0;
    // Rows are added after those already in out, so first shifts every index of this page.
    size_t first = out.rows.size();
    out.rows.resize(first + (size_t)n);
    // The extension keys are made once for the page, not once for every row.
    CVString extKeys[7];
    for (int e = 0; e < 7; ++e)
        extKeys[e] = kExt[e];
    CVString ext;
    for (int i = 0; i < n; ++i) {
        tagBridgePoiRow& row = out.rows[first + (size_t)i];
        CSysInfoDAT_Detail d;
        // A row that cannot be read keeps its place without valid being set, so the later rows
        // still match their index in the view.
        if (v->GetPoiListAt(i, d)) {
            row.valid = 1;
            row.name = out.Keep(d.title);
            row.addr = out.Keep(d.address);
            row.uid = out.Keep(d.uid);
            row.type = d.placeType;
            row.acc = d.place.accFlag;
            row.x = d.x;
            row.y = d.y;
            row.hasExt = d.place.extMap.IsEmpty() ? 0 : 1;
            for (int e = 0; e < 7 && row.hasExt; ++e) {
                // ext is shared by all rows and must be emptied before each lookup, or a missing
                // key would show the value found before it.
                ext.Empty();
                d.place.extMap.Lookup(extKeys[e], ext);
                row.ext[e] = out.Keep(ext);
            }
        }
    }
    // The total comes from the view and is not the number of rows added above, which is at most
    // 10.
    out.count = v->GetPoiDataTotal();
    int city = 0;
    v->GetSearchCity(city);
    out.cityId = city;
    out.gel = v->IsCommonSearch() ? 1 : 0;
    out.addr = v->IsAddrSearch() ? 1 : 0;
    CSearchControl* sc = AppUiPeers().pSearch;
    // The place type is not read from the view but from the search control's own result of the
    // same kind; without that result it is an empty text.
    tag_PoiRst* r = sc ? (tag_PoiRst*)sc->GetSearchResult((EN_APP_RESULT_TYPE)kind) : nullptr;
    out.placeType = r ? r->placeParams.dataType : CVString("");
    return 1;
}

// Does nothing while there is no search control, as does AppCore_PoiSetNaviTag below.
void AppCore_PoiShowHidden(int type)
{
    CSearchControl* sc = AppUiPeers().pSearch;
    if (sc)
        sc->ShowHiddenPOI((EN_APP_RESULT_TYPE)type);
}

void AppCore_PoiSetNaviTag(int on)
{
    CSearchControl* sc = AppUiPeers().pSearch;
    if (sc)
        sc->SetPageNaviTag(on);
}
