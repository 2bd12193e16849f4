// The favourite actions over the real favourites facade and the UI systems' views (see
// AppCoreCalls.h and BridgeValues.h): the Bundle's keys in, the lists and records out as puts.
// Java thread; the facade takes its own user-data lock for every store operation.
#include <stdio.h>
#include <string.h>

#include "AppCoreCalls.h"
#include "AppCoreText.h"
#include "CAppMan.h"
#include "AppUiPeers.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CSysInfoNAV.h"
#include "CSysInfoPOI.h"
#include "CSysInfoPOI_Result.h"
#include "CUiFunManager.h"
#include "CUserFavMan.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "VNumeric.h"

namespace {

// The values of opt that choose between the place store and the route store; another value selects
// neither.
const int kPlaces = 14010100;
const int kRoutes = 14010200;
const int kFavLayer = 13;

CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

// The favourites layer after a change: shown when asked, cleared when no place is left, and
// marked for reload.
void FavLayer(CAppMan* app, bool show)
{
    if (show) {
        CVMainGlobalMan* g = GetGlobalMan();
        // The setting is switched on together with the layer, so the stored configuration agrees
        // with what the map shows.
        if (g && g->m_pSysConfigMan)
            g->m_pSysConfigMan->SetFavorOpen(1);
        app->m_mapControl.ShowLayers(kFavLayer, 1);
    } else if (app->m_userFavMan.GetPoiDataSize() == 0) {
        app->m_mapControl.ClearLayer(kFavLayer);
    }
    app->m_mapControl.UpdataLayers(kFavLayer);
}

// The page that "pageIndex" and "count" name: the whole store when both are 0.
void Page(const tagBridgeValues& io, int size, int& start, int& count)
{
    int page = io.Int("pageIndex");
    // A negative page counts as the first one, so pageIndex -1 with count 0 also means the whole
    // store.
    if (page < 0)
        page = 0;
    count = io.Int("count");
    if (page == 0 && count == 0) {
        start = 0;
        count = size;
        return;
    }
    // Multiplied in 64 bits, since both numbers come from the caller. Page 2 with count 10 starts
    // at 20; page 2000 with count 2000000 would start at 4000000000 and is held at INT32_MAX.
    long long s = (long long)count * page;
    start = s > INT32_MAX ? INT32_MAX : (int)s;
}

// Puts one page of places as parallel arrays: position i in name, addr, x, y and syst is the same
// favourite. 0 means that nothing was put.
int ListPlaces(CAppMan* app, tagBridgeValues& io)
{
    CUserFavMan& fav = app->m_userFavMan;
    int start = 0, count = 0;
    Page(io, fav.GetPoiDataSize(), start, count);
    CPOIFavMan::ItemList list;
    // Count is 0 for an empty store, and also for a page above 0 asked with count 0, so the store
    // is not queried then.
    if (count <= 0 || !fav.GetFavPoiInfo(list, start, count) || list.GetSize() == 0)
        return 0;
    std::vector<CVString> names, addrs;
    std::vector<int32_t> xs, ys, syst;
    for (int i = 0; i < list.GetSize(); ++i) {
        tagFavPoiInfo& p = list[i];
        names.push_back(p.Name());
        // A favourite without a detail still adds an empty address, or the later entries of addr
        // would slip against name.
        addrs.push_back(p.detail ? AppCoreGbk(p.detail->addr, sizeof p.detail->addr) : CVString());
        xs.push_back(VTruncToInt32(p.geoptx));
        ys.push_back(VTruncToInt32(p.geopty));
        syst.push_back(p.issync);
    }
    io.PutStrings("name", names);
    io.PutStrings("addr", addrs);
    io.PutInts("x", xs);
    io.PutInts("y", ys);
    io.PutInts("syst", syst);
    return 1;
}

// The route counterpart of ListPlaces: the same paging and parallel arrays, with the path type in
// place of address and point.
int ListRoutes(CAppMan* app, tagBridgeValues& io)
{
    CUserFavMan& fav = app->m_userFavMan;
    int start = 0, count = 0;
    Page(io, fav.GetPathDataSize(), start, count);
    CPathFavMan::ItemList list;
    if (count <= 0 || !fav.GetFavPathInfo(list, start, count) || list.GetSize() == 0)
        return 0;
    std::vector<CVString> names;
    std::vector<int32_t> types, syst;
    for (int i = 0; i < list.GetSize(); ++i) {
        names.push_back(list[i].Name());
        types.push_back(list[i].pathtype);
        syst.push_back(list[i].issync);
    }
    io.PutStrings("name", names);
    io.PutInts("type", types);
    io.PutInts("syst", syst);
    return 1;
}

// The favourite at an absolute position of the place or route store; false when there is none.
template <typename List, typename Item, typename Get>
bool ItemAt(int pos, Item& out, Get get)
{
    List list;
    if (pos < 0 || !get(list) || list.GetSize() < 1)
        return false;
    out = list[0];
    return true;
}

bool PlaceAt(CAppMan* app, int pos, tagFavPoiInfo& out)
{
    return ItemAt<CPOIFavMan::ItemList>(
        pos, out, [&](CPOIFavMan::ItemList& l) { return app->m_userFavMan.GetFavPoiInfo(l, pos, 1); });
}

bool RouteAt(CAppMan* app, int pos, tagFavPathInfo& out)
{
    return ItemAt<CPathFavMan::ItemList>(
        pos, out, [&](CPathFavMan::ItemList& l) { return app->m_userFavMan.GetFavPathInfo(l, pos, 1); });
}

// The POI system's result view for one result kind, or null without a router. Callers must also be
// ready for a null from OnResult.
CSysInfoPOI_Result* PoiView(int kind)
{
    return g_pUiFunManager ? g_pUiFunManager->GetSysManager()->GetPOI()->OnResult((EN_APP_RESULT_TYPE)kind)
                           : nullptr;
}

// A place search by uid (option item 4), for a favourite without its detail.
int SearchUid(const CVString& uid)
{
    if (!g_pUiFunManager)
        return 0;
    CSysInfoPOI_Param p;
    // Only the uid is filled in; the parameter lives on this stack frame and is passed by address
    // as the command's last argument.
    p.uid = uid;
    g_pUiFunManager->OnCommand(11010203, POI_OPT_DETAIL, (intptr_t)&p);
    return 1;
}

// Declared here because AppCore_FavAction uses them before their definitions further down.
int OpenPlace(CAppMan* app, tagBridgeValues& io);
int AddPlace(CAppMan* app, tagBridgeValues& io);
int AddRoute(CAppMan* app, tagBridgeValues& io);
int OpenRoute(CAppMan* app, tagBridgeValues& io);
int StoreDetail(CAppMan* app, tagBridgeValues& io);

}  // namespace

// Entry point for the favourite actions: act chooses the operation and opt the store it works on.
// The count, detail and clean-up actions do not look at opt. Results go into io, while the return
// value has a meaning of its own for each action, and 0 also covers an unknown act or opt.
int AppCore_FavAction(int act, int opt, tagBridgeValues& io)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    CUserFavMan& fav = app->m_userFavMan;
    bool places = opt == kPlaces, routes = opt == kRoutes;
    switch (act) {
    case 14020100:
        return places ? ListPlaces(app, io) : routes ? ListRoutes(app, io) : 0;
    case 14020200:
        return places ? AddPlace(app, io) : routes ? AddRoute(app, io) : 0;
    case 14020300: {
        // A name that is given but empty is refused with -2 before the store is touched; a missing
        // key is not caught here and goes on as the text io returns for it.
        if (io.Has("newname") && io.Text("newname").IsEmpty())
            return -2;
        CVString name = io.Text("newname");
        if (places) {
            int r = fav.ModifyFavPoi(io.Int("index"), name);
            // A place's name can show on the map, so the layer is reloaded; routes have no part in
            // this layer.
            app->m_mapControl.UpdataLayers(kFavLayer);
            return r;
        }
        return routes ? fav.ModifyFavPath(io.Int("index"), name) : 0;
    }
    case 14020400: {
        CVArray<int, int> pos;
        // The store deletes by a list of positions, so the single "pos" is wrapped in an array of
        // one.
        pos.Add(io.Int("pos"));
        if (places) {
            int r = fav.DeleteFavPoi(pos);
            FavLayer(app, false);
            return r;
        }
        if (!routes)
            return 0;
        CVString key = io.Text("key");
        // A key wins over the position when both are given, because a position can shift as the
        // list changes while the key belongs to one route.
        return key.IsEmpty() ? fav.DeleteFavPath(pos) : fav.DeleteFavPath(key);
    }
    case 14020500:
        return places ? OpenPlace(app, io) : routes ? OpenRoute(app, io) : 0;
    case 14020600:
        io.PutInt("poifavnum", fav.GetPoiDataSize());
        io.PutInt("pathfavnum", fav.GetPathDataSize());
        return 1;
    case 14020700:
        // The store is chosen inside by the "type" key, 0 for places and 1 for routes, not by opt.
        return StoreDetail(app, io);
    case 14020800: {
        int clean = io.Int("cleanLoc");
        // The same cleanLoc value goes to both stores; the layer is refreshed afterwards, because
        // FavLayer decides by the number of places left.
        fav.CleanFavPoi(clean);
        fav.CleanFavPath(clean);
        FavLayer(app, false);
        return 1;
    }
    default:
        return 0;
    }
}

namespace {

// Opening a place: a uid without a detail searches it; otherwise the favourite's own keys.
int OpenPlace(CAppMan* app, tagBridgeValues& io)
{
    int index = io.Int("index");
    if (index < 0)
        return 0;
    // Position in the whole store from page and row: count 10, pageIndex 2 and index 3 give 23.
    // Computed in 64 bits so that a large product can be rejected below.
    long long pos = (long long)io.Int("count") * io.Int("pageIndex") + index;
    tagFavPoiInfo p;
    if (pos > INT32_MAX || !PlaceAt(app, (int)pos, p))
        return 0;
    // This is the one path that can return 1, which tells the caller that a search is under way
    // and that io holds no place keys. The paths that fill io return 0.
    if (p.NeedDetailSearch())
        return SearchUid(FavText::Get(p.uid, tagFavPoiInfo::UID_UNITS));
    CVString name = p.Name();
    if (!p.detail) {
        // With no detail there is no address to show, so the name fills both text keys.
        io.PutString("strkey1", name);
        io.PutString("strkey2", name);
        io.PutInt("x", VTruncToInt32(p.geoptx));
        io.PutInt("y", VTruncToInt32(p.geopty));
    } else {
        const tag_PoiInfo& d = *p.detail;
        io.PutString("strkey1", name);
        // Mapped types 1 and 3 put their address under "subway" and add their lines; the other
        // types put the address under "strkey2".
        if (d.mappedType == 1 || d.mappedType == 3) {
            io.PutString("subway", AppCoreGbk(d.addr, sizeof d.addr));
            // d is const, so the line text is asked from a local copy; the src_name lookup further
            // down does the same.
            tag_PoiInfo copy(d);
            io.PutString("passline", copy.GetPasslineRst(0));
            if (d.passLines.GetSize() > 0) {
                std::vector<CVString> uids;
                std::vector<char> set;
                for (int i = 0; i < d.passLines.GetSize(); ++i) {
                    CVString u = AppCoreGbk(d.passLines[i].uid, sizeof d.passLines[i].uid);
                    uids.push_back(u);
                    // set runs parallel to uids and marks a line without a uid with 0, so the
                    // positions still match passLines.
                    set.push_back(u.IsEmpty() ? 0 : 1);
                }
                io.PutStrings("arypasslineuid", uids, set);
            }
            // For mapped type 3 the flag is 1 whatever the record says; type 1 passes on its own
            // detailFlag.
            io.PutInt("strkey4", d.mappedType == 3 ? 1 : d.detailFlag);
        } else {
            io.PutString("strkey2", AppCoreGbk(d.addr, sizeof d.addr));
            io.PutInt("strkey4", d.detailFlag);
        }
        io.PutString("strkey3", AppCoreGbk(d.tel, sizeof d.tel));
        io.PutInt("x", VTruncToInt32(p.geoptx));
        io.PutInt("y", VTruncToInt32(p.geopty));
        io.PutString("uid", AppCoreGbk(d.uid, sizeof d.uid));
        CVString src;
        tag_PoiInfo copy(d);
        copy.extMap.Lookup(CVString("src_name"), src);
        if (!src.IsEmpty())
            io.PutString("placename", src);
        io.PutInt("poitype", d.mappedType);
        io.PutInt("havefav", 1);
        io.PutInt("fromfav", 1);
        // Returns here because poitype was taken from the detail's mappedType; falling through
        // would overwrite it with the favourite's own poitype.
        return 0;
    }
    io.PutInt("poitype", p.poitype);
    io.PutInt("havefav", 1);
    io.PutInt("fromfav", 1);
    return 0;
}

}  // namespace

namespace {

// The favourite made from a detail row: name (20 units), uid (32), point, the place attached.
void FromDetail(tagFavPoiInfo& f, CSysInfoDAT_Detail& d, const CVString& name, int kind)
{
    f.SetName(name);
    FavText::Put(f.uid, tagFavPoiInfo::UID_UNITS, d.uid, tagFavPoiInfo::UID_UNITS);
    f.geoptx = d.x;
    f.geopty = d.y;
    f.SetDetail(&d.place);
    f.detailFlag = 1;
    f.poitype = kind;
}

// Makes a favourite from the result view that "detailtype" points to and adds it to the store. An
// early 0 means the source had no place; otherwise the layer is shown and reloaded and the store's
// own result is returned, whatever it is.
int AddPlace(CAppMan* app, tagBridgeValues& io)
{
    int kind = io.Int("detailtype");
    if (kind < 0 || kind > 13)
        kind = 1;  // the path of 1 to 4 and 6 to 8
    tagFavPoiInfo f;
    int r = 0;
    switch (kind) {
    case 0: case 5: case 10: {
        // bmarkback is tested first: detailtype 10 with bmarkback 1 reads view 6, without it view
        // 44. Types 0 and 5 without it read view 11.
        int src = io.Int("bmarkback") == 1 ? 6 : kind == 10 ? 44 : 11;
        CSysInfoPOI_Result* v = PoiView(src);
        CSysInfoDAT_Detail d;
        if (!v || !v->GetPoiListAt(io.Int("index"), d))
            return 0;
        FromDetail(f, d, d.title, io.Int("detailtype"));
        r = app->m_userFavMan.AddFavPoi(f);
        break;
    }
    case 13: {
        CVString uid = io.Text("uid");
        CSysInfoPOI_Result* v = PoiView(510);
        CSysInfoDAT_Detail d;
        // This source is searched by uid and not by row, so an empty uid ends the call before the
        // lookup.
        if (uid.IsEmpty() || !v || !v->GetPoiBkgInfoByUid(uid, d))
            return 0;
        FromDetail(f, d, d.title, kind);
        r = app->m_userFavMan.AddFavPoi(f);
        break;
    }
    case 9: case 12: {
        // The reverse-geocoding answer's place: its point and its address text.
        CSearchControl* sc = AppUiPeers().pSearch;
        tag_PoiRst* rgc = sc ? (tag_PoiRst*)sc->GetSearchResult((EN_APP_RESULT_TYPE)44) : nullptr;
        // An answer counts as present if it has a non-zero coordinate or some address text; a
        // record with point 0, 0 and an empty address is treated as none.
        bool have = rgc && (rgc->pointX != 0 || rgc->pointY != 0 || rgc->rgcAddress[0]);
        if (!have) {
            // Type 12 shows the favourites layer even when there is nothing to add; type 9 just
            // returns.
            if (kind == 12)
                FavLayer(app, true);
            return 0;
        }
        CVString name = io.Text("name");
        if (name.IsEmpty())
            name = CVString((const unsigned short*)u"未命名地点");
        f.SetName(name);
        f.geoptx = rgc->pointX;
        f.geopty = rgc->pointY;
        tag_PoiInfo place;
        // Copies the full size of place.addr whatever the length of the text, so rgcAddress must
        // be at least that large. The last byte is then set to 0 to end the text.
        memcpy(place.addr, rgc->rgcAddress, sizeof place.addr);
        place.addr[sizeof place.addr - 1] = 0;
        f.SetDetail(&place);
        f.poitype = 3;
        r = app->m_userFavMan.AddFavPoi(f);
        break;
    }
    case 11:
        // Needs no source view, and f stays unused; the layer is still refreshed after the switch.
        r = app->m_userFavMan.RecycleFavPoi();
        break;
    default: {  // 1 to 4 and 6 to 8
        CSysInfoPOI_Result* v = PoiView(6);
        CSysInfoDAT_Detail d;
        if (!v || !v->GetPoiListAt(0, d))
            return 0;
        // The number as given, not the corrected kind: a detailtype of 20 takes this path as kind
        // 1, but is stored as poitype 20 and keeps the row's title.
        int given = io.Int("detailtype");
        bool ownName = given == 1 || given == 3;
        FromDetail(f, d, ownName ? io.Text("name") : d.title, given);
        r = app->m_userFavMan.AddFavPoi(f);
        break;
    }
    }
    FavLayer(app, true);
    return r;
}

int AddRoute(CAppMan* app, tagBridgeValues& io)
{
    // Keeps the low byte as a signed number: 3 stays 3, while 255 becomes -1 and is refused below.
    int type = (int8_t)(io.Int("navitype") & 0xFF);
    if (type < 0 || type > 8 || !g_pUiFunManager)
        return 0;
    CSysInfoNAV_Result* v = g_pUiFunManager->GetSysManager()->GetNAV()->OnResult((ESysNavDatType)type);
    if (!v)
        return 0;
    tagFavPathInfo fav;
    unsigned short name[tagFavPathInfo::NAME_UNITS] = {0};
    // A missing name is passed on as null, which BuildToFavPathInfo can tell apart from a name
    // that is present but empty.
    bool named = io.Has("name");
    if (named)
        FavText::Put(name, tagFavPathInfo::NAME_UNITS, io.Text("name"), tagFavPathInfo::MAX_NAME);
    if (!v->BuildToFavPathInfo(fav, named ? name : nullptr))
        return 0;
    int r = app->m_userFavMan.AddFavPath(fav);
    // The key is put only when the add returned 1, so a caller finds one only for a route that was
    // stored.
    if (r == 1)
        io.PutString("key", AppCoreNumber(fav.localId));
    return r;
}

// A favourite node into the route system's node: GBK name (99 bytes) and uid (31), the point.
void ToNode(const tagFavNode& from, tag_RPNode& to)
{
    // Cleared first because the conversions get the text length without a terminator; the zero
    // after the last byte comes from here, and an empty text leaves the whole field zero.
    memset(to.keyword, 0, sizeof to.keyword);
    memset(to.uid, 0, sizeof to.uid);
    CVString name = FavText::Get(from.name, tagFavNode::NAME_UNITS);
    CVString uid = FavText::Get(from.uid, tagFavNode::UID_UNITS);
    if (!name.IsEmpty())
        VUtil_WideCharToMultiByte(0, (const unsigned short*)name, name.GetLength(), to.keyword, 99, nullptr, nullptr);
    if (!uid.IsEmpty())
        VUtil_WideCharToMultiByte(0, (const unsigned short*)uid, uid.GetLength(), to.uid, 31, nullptr, nullptr);
    to.x = from.geoptx;
    to.y = from.geopty;
    // Only type 1 is carried over; other values become 0.
    to.nodeType = (uint8_t)(from.type == 1 ? 1 : 0);
}

// Fills the route system's parameter from a stored route and hands back its plan kind. Where the
// store has the route's detail no search is needed; otherwise one is started and "favpathsearch"
// tells the caller to wait for it.
int OpenRoute(CAppMan* app, tagBridgeValues& io)
{
    int index = io.Int("index");
    if (index < 0 || !g_pUiFunManager)
        return 0;
    long long pos = (long long)io.Int("count") * io.Int("pageIndex") + index;
    tagFavPathInfo f;
    if (pos > INT32_MAX || !RouteAt(app, (int)pos, f))
        return 0;
    ESysInfoNAV_Option_Item option;
    // An unknown path type ends the call before the shared parameter is touched.
    switch (f.pathtype) {
    case 1: option = NAV_OPT_BUS; break;
    case 0: option = NAV_OPT_CAR; break;
    case 2: option = NAV_OPT_FOOT; break;
    default: return 0;
    }
    CSysInfoNAV* nav = g_pUiFunManager->GetSysManager()->GetNAV();
    // A reference to the route system's own parameter, not a copy, so these writes stay there even
    // when no search follows.
    CSysInfoNAV_Param& p = nav->m_param;
    p.curCity = f.curcityid;
    p.useCurCity = 0;
    p.nPlanKind = (EN_PLAN_KIND)(uint8_t)f.plankind;
    ToNode(f.sfavnode, p.start);
    ToNode(f.efavnode, p.goal);
    p.startCity = f.sfavnode.cityid;
    p.goalCity = f.efavnode.cityid;
    p.useStartCity = p.useGoalCity = 0;
    io.PutString("key", AppCoreNumber(f.localId));
    // The detail is loaded into f itself; a zero result means the stored route holds none.
    if (!app->m_userFavMan.GetFavPathDetailInfo(f)) {
        io.PutInt("favpathsearch", 1);
        nav->OnSearch(&p, option);
    }
    return (uint8_t)f.plankind;
}

// Attaches the details now in the result views to a favourite that is already stored: type 0 for a
// place, type 1 for a route. Here "index" is the position in the whole store, with no paging.
int StoreDetail(CAppMan* app, tagBridgeValues& io)
{
    int type = io.Int("type");
    if (type == 0) {
        CSysInfoPOI_Result* v = PoiView(6);
        CSysInfoDAT_Detail d;
        tagFavPoiInfo f;
        // Both sides must exist, the first row of view 6 and the favourite, before anything is
        // changed.
        if (!v || !v->GetPoiListAt(0, d) || !PlaceAt(app, io.Int("index"), f))
            return 0;
        f.detailFlag = 1;
        f.SetDetail(&d.place);
        return app->m_userFavMan.UpdatePoiDetailInfo(f);
    }
    if (type != 1 || !g_pUiFunManager)
        return 0;
    tagFavPathInfo f;
    if (!RouteAt(app, io.Int("index"), f))
        return 0;
    CSysInfoNAV* nav = g_pUiFunManager->GetSysManager()->GetNAV();
    CSysInfoNAV_Result* v = nullptr;
    switch (f.pathtype) {
    case 1: {
        CSysInfoNAV_Result* plans = nav->OnResult(ESYSNAV_BUS_PLANS);
        if (!plans)
            return 0;
        // The bus plan saved with the favourite is selected first, so that the steps view fetched
        // next describes that plan and not another one.
        plans->SetNAVListPos(f.busidx, 0, NODE_KIND_START);
        v = nav->OnResult(ESYSNAV_BUS_STEPS);
        break;
    }
    case 2: v = nav->OnResult(ESYSNAV_FOOT); break;
    case 0: v = nav->OnResult(ESYSNAV_CAR); break;
    default: return 0;
    }
    tagFavPathInfo built;
    // The view is turned into a temporary favourite just to obtain its key; the stored entry keeps
    // its name and other fields and takes over only that key.
    if (!v || !v->BuildToFavPathInfo(built, nullptr))
        return 0;
    f.SetKey(built.Key());
    return app->m_userFavMan.UpdatePathDetailInfo(f);
}

}  // namespace
