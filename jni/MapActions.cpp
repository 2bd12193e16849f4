// MapAction (act 1001): Java pages a result list on the map (place and bus-line results, route
// rows, favourite places, location-sharing friends, the reverse-geocoding, place-detail and
// short-link places). Each opt selects a row through the application core, focuses the matching
// map layer, moves or zooms the view and writes the row back into the Bundle. Every other opt
// answers 1 and leaves the Bundle untouched.
//
// It keeps nothing between calls: the list positions live in the result views, so a step (-1,
// -2) goes on from where the previous call left. Where no row was found (a step past either end,
// an index outside the list) nothing is focused or moved: the view stays where the user left it
// rather than jumping to the map origin. Java thread only.
#include <limits.h>
#include <math.h>

#include <vector>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"
#include "CVCMMap.h"

namespace {

// Layers of the map control.
enum {
    LAYER_ROUTE = 10,
    LAYER_ROUTE_ITS = 11,
    LAYER_SEARCH = 12,
    LAYER_FAVOURITE = 13,
    LAYER_BUSLINE = 15,
    LAYER_FOCUSED = 16
};

// A double toward zero, clamped to the 32-bit range (NaN as 0): favourites and friends keep
// their points as doubles, which a damaged record may push past any int.
int32_t ToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= (double)INT32_MAX)
        return INT32_MAX;
    if (v <= (double)INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// Each pair under its own name; the names go to Java as UTF-8.
void PutPairs(JNIEnv* env, jobject bundle, const std::vector<std::pair<CVString, CVString>>& pairs)
{
    for (const auto& p : pairs) {
        CVString name(p.first);
        int n = name.GetLength();
        if (n == 0)
            continue;
        std::vector<char> key((size_t)n * 3 + 2, 0);
        VUtil_WideCharToMultiByte(65001, name.GetBuffer(0), n, key.data(), (int)key.size() - 1, nullptr, nullptr);
        if (key[0])
            BundlePutString(env, bundle, key.data(), p.second);
    }
}

void PutRow(JNIEnv* env, jobject bundle, const tagBridgeMapRow& row)
{
    BundlePutString(env, bundle, "poiname", row.name);
    BundlePutInt(env, bundle, "x", row.x);
    BundlePutInt(env, bundle, "y", row.y);
}

void ShowFocused(int clear)
{
    if (clear)
        AppCore_ClearLayer(LAYER_FOCUSED);
    AppCore_ShowLayer(LAYER_FOCUSED, 1);
    AppCore_ReloadLayer(LAYER_FOCUSED);
}

// 10020100 and 10020101: a row of the place (kind 11) or bus-line (kind 18) result list.
jint PoiListRow(JNIEnv* env, jobject bundle, jint opt)
{
    jint index = BundleGetInt(env, bundle, "index");
    jint show = BundleGetInt(env, bundle, "bshow");
    jint update = BundleGetInt(env, bundle, "bupdate");
    BundleClear(env, bundle);
    bool places = opt == 10020100;
    int kind = places ? 11 : 18;
    int layer = places ? LAYER_SEARCH : LAYER_BUSLINE;
    tagBridgeMapRow row;
    int position = 0;
    int got = AppCore_PoiRow(kind, index, row, position);
    if (got < 0)
        return 1;
    AppCore_OnCommand(opt, (unsigned)show, (intptr_t)update);
    if (got > 0) {
        AppCore_SetFocus(layer, position, 1);
        AppCore_PostPoint(row.x, row.y);
        PutRow(env, bundle, row);
        BundlePutString(env, bundle, "uid", row.uid);
        PutPairs(env, bundle, row.extension);
        if (places && (row.kind == 1 || row.kind == 3 || row.kind == 5))
            BundlePutInt(env, bundle, "typeext", row.kind);
    }
    int prev = 0, next = 0;
    AppCore_PoiSteps(kind, prev, next);
    BundlePutInt(env, bundle, "bPrev", prev);
    BundlePutInt(env, bundle, "bNext", next);
    return 1;
}

// Focus of the route layers by route kind and the view's node state.
void FocusRoute(int k, const tagBridgeRouteState& st)
{
    int p = st.position;
    if (k == 0 || k == 1) {
        int flag = -1;
        if (st.nodeState == 2)
            flag = 1;
        else if (st.nodeState == 0)
            flag = p < st.stepCount ? 1 : 0;
        else if (st.nodeState == 3)
            flag = 0;
        if (flag < 0)
            return;
        AppCore_SetFocus(LAYER_ROUTE, p, flag);
        if (k == 0)
            AppCore_SetFocus(LAYER_ROUTE_ITS, p, flag);
        return;
    }
    if (k != 3)
        return;
    unsigned end = 3u * (unsigned)st.leg + (unsigned)st.transfer;
    switch (st.nodeState) {
    case 0: {
        unsigned i = 3u * (unsigned)p + (unsigned)st.transfer;
        if (i < end)
            AppCore_SetFocus(LAYER_ROUTE, (int)i, 1);
        else
            AppCore_SetFocus(LAYER_ROUTE, (int)end, 0);
        break;
    }
    case 1: AppCore_SetFocus(LAYER_ROUTE, p, 1); break;
    case 2: AppCore_SetFocus(LAYER_ROUTE, p, 0); break;
    case 3: AppCore_SetFocus(LAYER_ROUTE, (int)end, 0); break;
    default: break;
    }
}

// 10020200: a row of a car, foot or bus route.
jint RouteRow(JNIEnv* env, jobject bundle)
{
    BundleGetInt(env, bundle, "bshow");
    jint update = BundleGetInt(env, bundle, "bupdate");
    jint index = BundleGetInt(env, bundle, "index");
    jint showType = BundleGetInt(env, bundle, "showtype");
    jint navType = BundleGetInt(env, bundle, "navtype");
    AppCore_OnCommand(10020200, (unsigned)showType, (intptr_t)update);
    BundleClear(env, bundle);
    // The low byte as a signed byte names the view; views exist for 0..8 only.
    int k = (int8_t)(navType & 0xFF);
    if (k < 0 || k > 8 || !AppCore_RouteViewExists(k))
        return 0;
    tagBridgeMapRow row;
    if (index == -2 || index == -1) {
        if (AppCore_RouteRow(k, index, row)) {
            PutRow(env, bundle, row);
            AppCore_PostPoint(row.x, row.y);
        }
    } else if (index == -3) {
        int kind = k == 1 ? 31 : k == 3 ? 14 : k == 0 ? 20 : k;
        int32_t l = 0, t = 0, r = 0, b = 0;
        tagBridgeMapView view;
        // Without a kept bound there is nothing to fit: the view stays.
        if (AppCore_ResultBound(kind, l, t, r, b) && AppCore_GetMapView(view)) {
            view.level = AppCore_ZoomToBound(l, t, r, b) - 1.0f;
            view.x = (int32_t)(((int64_t)l + r) / 2);
            view.y = (int32_t)(((int64_t)t + b) / 2);
            AppCore_MoveMapView(view, 300, 0);
        }
        if (AppCore_RouteRow(k, -3, row))
            PutRow(env, bundle, row);
    } else if (AppCore_RouteRow(k, index, row)) {
        tagBridgeMapView view;
        if (AppCore_GetMapView(view)) {
            int32_t l = row.left / 100, t = row.top / 100, r = row.right / 100, b = row.bottom / 100;
            if (row.parts <= 0 || l == 0 || t == 0 || r == 0 || b == 0) {
                view.level = floorf(view.level);
                view.x = row.x;
                view.y = row.y;
            } else {
                int32_t nl = l < r ? l : r, nr = l < r ? r : l;
                int32_t nt = t < b ? t : b, nb = t < b ? b : t;
                view.level = floorf(AppCore_ZoomToBound(nl, nt, nr, nb)) - 1.0f;
                view.x = (int32_t)(((int64_t)nl + nr) / 2);
                view.y = (int32_t)(((int64_t)nt + nb) / 2);
            }
            AppCore_MoveMapView(view, 300, 0);
        }
        PutRow(env, bundle, row);
    }
    tagBridgeRouteState st;
    AppCore_RouteState(k, st);
    FocusRoute(k, st);
    BundlePutInt(env, bundle, "bPrev", st.hasPrev);
    BundlePutInt(env, bundle, "bNext", st.hasNext);
    BundlePutInt(env, bundle, "index", st.position);
    return 1;
}

// 10020300: one favourite place of a page.
jint FavouriteRow(JNIEnv* env, jobject bundle)
{
    jint show = BundleGetInt(env, bundle, "bshow");
    jint update = BundleGetInt(env, bundle, "bupdate");
    jint index = BundleGetInt(env, bundle, "index");
    jint page = BundleGetInt(env, bundle, "pageIndex");
    jint count = BundleGetInt(env, bundle, "count");
    if (page < 0)
        page = 0;
    AppCore_OnCommand(10020300, (unsigned)show, (intptr_t)update);
    if (index < 0)
        return 0;
    long long absolute = (long long)count * page + index;
    if (absolute < 0 || absolute > INT_MAX)
        return 0;
    tagBridgeFavPlace place;
    if (!AppCore_FavouritePlace((int)absolute, place))
        return 0;
    int32_t x = ToInt(place.x), y = ToInt(place.y);
    AppCore_SetFocus(LAYER_FAVOURITE, index, 1);
    AppCore_PostPoint(x, y);
    BundlePutInt(env, bundle, "x", x);
    BundlePutInt(env, bundle, "y", y);
    BundlePutString(env, bundle, "poiname", place.name);
    PutPairs(env, bundle, place.extension);
    return 1;
}

// 10020700: one friend, or every visible friend.
jint FriendRow(JNIEnv* env, jobject bundle)
{
    CVString id;
    if (!BundleGetStringIf(env, bundle, "id", id))
        return 1;
    std::vector<tagBridgeFriend> friends;
    AppCore_Friends(friends);
    if (id.Compare("all") == 0) {
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        int counted = 0;
        for (const tagBridgeFriend& f : friends) {
            if (f.state != 1)
                continue;
            if (!counted || f.x < minX) minX = f.x;
            if (!counted || f.x > maxX) maxX = f.x;
            if (!counted || f.y < minY) minY = f.y;
            if (!counted || f.y > maxY) maxY = f.y;
            ++counted;
        }
        tagBridgeMapView view;
        if (counted && AppCore_GetMapView(view)) {
            int32_t l = ToInt(minX), t = ToInt(maxY), r = ToInt(maxX), b = ToInt(minY);
            view.level = AppCore_ZoomToBound(l, t, r, b);
            view.x = (int32_t)(((int64_t)l + r) / 2);
            view.y = (int32_t)(((int64_t)t + b) / 2);
            AppCore_MoveMapView(view, 1000, 0);
        }
        return 1;
    }
    for (const tagBridgeFriend& f : friends) {
        if (CVString(f.id).Compare(id.GetBuffer(0)) == 0) {
            // Map points are never negative: a negative double is taken as 0, not wrapped.
            AppCore_PostPoint(ToInt(f.x < 0 ? 0 : f.x), ToInt(f.y < 0 ? 0 : f.y));
            break;
        }
    }
    return 1;
}

jint ReverseGeoRow(JNIEnv* env, jobject bundle)
{
    jint index = BundleGetInt(env, bundle, "index");
    tagBridgeMapRow row;
    int got = AppCore_ReverseGeoRow(index, row);
    if (got < 0)
        return 0;
    if (got == 0)
        return 1;
    ShowFocused(1);
    PutRow(env, bundle, row);
    BundlePutInt(env, bundle, "typeext", 10);
    AppCore_SetFocus(LAYER_FOCUSED, 0, 1);
    AppCore_PostPoint(row.x, row.y);
    return 1;
}

jint PlaceDetailRow(JNIEnv* env, jobject bundle)
{
    jint index = BundleGetInt(env, bundle, "index");
    tagBridgeMapRow row;
    int got = AppCore_PlaceDetailRow(index, row);
    if (got < 0)
        return 0;
    if (got > 0) {
        ShowFocused(0);
        AppCore_SetFocus(LAYER_FOCUSED, index, 1);
        AppCore_PostPoint(row.x, row.y);
        PutRow(env, bundle, row);
        BundlePutString(env, bundle, "uid", row.uid);
    }
    return 1;
}

jint ShortLinkRow(JNIEnv* env, jobject bundle)
{
    tagBridgeMapRow row;
    if (!AppCore_ShortLinkPlace(row))
        return 0;
    ShowFocused(1);
    AppCore_SetFocus(LAYER_FOCUSED, 0, 1);
    AppCore_PostPoint(row.x, row.y);
    PutRow(env, bundle, row);
    BundlePutInt(env, bundle, "typeext", 10);
    return 1;
}

}  // namespace

jint MapAction(JNIEnv* env, jobject bundle, jint, jint opt)
{
    switch (opt) {
    case 10020100:
    case 10020101:
        return PoiListRow(env, bundle, opt);
    case 10020200:
        return RouteRow(env, bundle);
    case 10020300:
        return FavouriteRow(env, bundle);
    case 10020700:
        return FriendRow(env, bundle);
    case 10020800:
        return ReverseGeoRow(env, bundle);
    case 10020801:
        return PlaceDetailRow(env, bundle);
    case 10020802:
        return ShortLinkRow(env, bundle);
    default:
        return 1;
    }
}
