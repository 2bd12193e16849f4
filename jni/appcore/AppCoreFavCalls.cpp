// The favourite actions over the real favourites facade and the UI systems' views (see
// AppCoreCalls.h and BridgeValues.h): the Bundle's keys in, the lists and records out as puts.
// Java thread; the facade takes its own user-data lock for every store operation.
#include <stdio.h>
#include <string.h>

#include "AppCoreCalls.h"
#include "CAppMan.h"
#include "CSysConfigMan.h"
#include "CUserFavMan.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"

namespace {

const int kPlaces = 14010100;
const int kRoutes = 14010200;
const int kFavLayer = 13;

CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

CVString Gbk(const char* text, int bytes)
{
    int n = (int)strnlen(text, (size_t)bytes);
    if (n == 0)
        return CVString();
    std::vector<unsigned short> units((size_t)n + 1, 0);
    int got = VUtil_MultiByteToWideChar(0, text, n, units.data(), n);
    if (got < 0)
        got = 0;
    units[(size_t)got] = 0;
    return CVString(units.data());
}

CVString Number(long long v)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%lld", v);
    return CVString(buf);
}

// Doubles toward zero, clamped into the int range first.
int32_t Truncated(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

// The favourites layer after a change: shown when asked, cleared when no place is left, and
// marked for reload.
void FavLayer(CAppMan* app, bool show)
{
    if (show) {
        CVMainGlobalMan* g = GetGlobalMan();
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
    if (page < 0)
        page = 0;
    count = io.Int("count");
    if (page == 0 && count == 0) {
        start = 0;
        count = size;
        return;
    }
    long long s = (long long)count * page;
    start = s > INT32_MAX ? INT32_MAX : (int)s;
}

int ListPlaces(CAppMan* app, tagBridgeValues& io)
{
    CUserFavMan& fav = app->m_userFavMan;
    int start = 0, count = 0;
    Page(io, fav.GetPoiDataSize(), start, count);
    CPOIFavMan::ItemList list;
    if (count <= 0 || !fav.GetFavPoiInfo(list, start, count) || list.GetSize() == 0)
        return 0;
    std::vector<CVString> names, addrs;
    std::vector<int32_t> xs, ys, syst;
    for (int i = 0; i < list.GetSize(); ++i) {
        tagFavPoiInfo& p = list[i];
        names.push_back(p.Name());
        addrs.push_back(p.detail ? Gbk(p.detail->addr, sizeof p.detail->addr) : CVString());
        xs.push_back(Truncated(p.geoptx));
        ys.push_back(Truncated(p.geopty));
        syst.push_back(p.issync);
    }
    io.PutStrings("name", names);
    io.PutStrings("addr", addrs);
    io.PutInts("x", xs);
    io.PutInts("y", ys);
    io.PutInts("syst", syst);
    return 1;
}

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

// The favourite place at an absolute position; false when there is none.
bool PlaceAt(CAppMan* app, int pos, tagFavPoiInfo& out)
{
    if (pos < 0)
        return false;
    CPOIFavMan::ItemList list;
    if (!app->m_userFavMan.GetFavPoiInfo(list, pos, 1) || list.GetSize() < 1)
        return false;
    out = list[0];
    return true;
}

bool RouteAt(CAppMan* app, int pos, tagFavPathInfo& out)
{
    if (pos < 0)
        return false;
    CPathFavMan::ItemList list;
    if (!app->m_userFavMan.GetFavPathInfo(list, pos, 1) || list.GetSize() < 1)
        return false;
    out = list[0];
    return true;
}

int OpenPlace(CAppMan* app, tagBridgeValues& io);
int AddPlace(CAppMan* app, tagBridgeValues& io);
int AddRoute(CAppMan* app, tagBridgeValues& io);
int OpenRoute(CAppMan* app, tagBridgeValues& io);
int StoreDetail(CAppMan* app, tagBridgeValues& io);

}  // namespace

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
        if (io.Has("newname") && io.Text("newname").IsEmpty())
            return -2;
        CVString name = io.Text("newname");
        if (places) {
            int r = fav.ModifyFavPoi(io.Int("index"), name);
            app->m_mapControl.UpdataLayers(kFavLayer);
            return r;
        }
        return routes ? fav.ModifyFavPath(io.Int("index"), name) : 0;
    }
    case 14020400: {
        CVArray<int, int> pos;
        pos.Add(io.Int("pos"));
        if (places) {
            int r = fav.DeleteFavPoi(pos);
            FavLayer(app, false);
            return r;
        }
        if (!routes)
            return 0;
        CVString key = io.Text("key");
        return key.IsEmpty() ? fav.DeleteFavPath(pos) : fav.DeleteFavPath(key);
    }
    case 14020500:
        return places ? OpenPlace(app, io) : routes ? OpenRoute(app, io) : 0;
    case 14020600:
        io.PutInt("poifavnum", fav.GetPoiDataSize());
        io.PutInt("pathfavnum", fav.GetPathDataSize());
        return 1;
    case 14020700:
        return StoreDetail(app, io);
    case 14020800: {
        int clean = io.Int("cleanLoc");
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
    long long pos = (long long)io.Int("count") * io.Int("pageIndex") + index;
    tagFavPoiInfo p;
    if (pos > INT32_MAX || !PlaceAt(app, (int)pos, p))
        return 0;
    if (p.NeedDetailSearch())
        return AppCore_FavSearchUid(FavText::Get(p.uid, tagFavPoiInfo::UID_UNITS)) ? 1 : 0;
    CVString name = p.Name();
    if (!p.detail) {
        io.PutString("strkey1", name);
        io.PutString("strkey2", name);
        io.PutInt("x", Truncated(p.geoptx));
        io.PutInt("y", Truncated(p.geopty));
    } else {
        const tag_PoiInfo& d = *p.detail;
        io.PutString("strkey1", name);
        if (d.mappedType == 1 || d.mappedType == 3) {
            io.PutString("subway", Gbk(d.addr, sizeof d.addr));
            tag_PoiInfo copy(d);
            io.PutString("passline", copy.GetPasslineRst(0));
            if (d.passLines.GetSize() > 0) {
                std::vector<CVString> uids;
                std::vector<char> set;
                for (int i = 0; i < d.passLines.GetSize(); ++i) {
                    CVString u = Gbk(d.passLines[i].uid, sizeof d.passLines[i].uid);
                    uids.push_back(u);
                    set.push_back(u.IsEmpty() ? 0 : 1);
                }
                io.PutStrings("arypasslineuid", uids, set);
            }
            io.PutInt("strkey4", d.mappedType == 3 ? 1 : d.detailFlag);
        } else {
            io.PutString("strkey2", Gbk(d.addr, sizeof d.addr));
            io.PutInt("strkey4", d.detailFlag);
        }
        io.PutString("strkey3", Gbk(d.tel, sizeof d.tel));
        io.PutInt("x", Truncated(p.geoptx));
        io.PutInt("y", Truncated(p.geopty));
        io.PutString("uid", Gbk(d.uid, sizeof d.uid));
        CVString src;
        tag_PoiInfo copy(d);
        copy.extMap.Lookup(CVString("src_name"), src);
        if (!src.IsEmpty())
            io.PutString("placename", src);
        io.PutInt("poitype", d.mappedType);
        io.PutInt("havefav", 1);
        io.PutInt("fromfav", 1);
        return 0;
    }
    io.PutInt("poitype", p.poitype);
    io.PutInt("havefav", 1);
    io.PutInt("fromfav", 1);
    return 0;
}

}  // namespace
