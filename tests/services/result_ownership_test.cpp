// Kept results against every order of release: eviction by five newer routes, replacement, UnInit
// and a reference still held elsewhere. Run under ASan, a use after free, a double free or a leak
// fails the test; the counts check that each holder has exactly one reference.
#include <gtest/gtest.h>

#include "CSearchControl.h"

namespace {

CAppDataRef CarRoute(int distance, bool path)
{
    tag_CarRouteRst* r = VNew<tag_CarRouteRst>();
    r->total = 1;
    r->route.distance = distance;
    if (path) {
        tag_LinkSteps step;
        r->route.steps.Add(step);
    }
    return CAppDataRef::Adopt(r, APP_RESULT_CAR_ROUTE, APPDataDestructCallBack);
}

CAppDataRef List(int places)
{
    tag_PoiRst* r = VNew<tag_PoiRst>();
    for (int i = 0; i < places; ++i) {
        tag_PoiInfo p;
        p.accFlag = i == 0;
        r->pois.Add(p);
    }
    r->page = 1;
    r->addrSearchFlag = 0;
    return CAppDataRef::Adopt(r, APP_RESULT_POI_LIST, APPDataDestructCallBack);
}

TEST(ResultOwnershipTest, KeptRouteOutlivesItsEvictionAndIsFreedOnReplacement)
{
    CSearchControl control;
    control.Init();
    CAppDataCache& cache = control.Engine().RouteCache();
    // The route as the engine caches it, then kept by the control.
    tag_CarRouteRst* first = VNew<tag_CarRouteRst>();
    first->route.distance = 42;
    tag_LinkSteps step;
    first->route.steps.Add(step);
    ASSERT_EQ(cache.AddCacheElem(CVString("route0"), first, APP_RESULT_CAR_ROUTE, APPDataDestructCallBack), 1);
    CAppDataRef found;
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    ASSERT_EQ(cache.FindCacheElem(CVString("route0"), found, kind), 1);
    control.TransDataAndSave(found, kind);
    found.Release();
    // Five newer routes push it out of the cache; the control's pointer still reads it.
    for (int i = 1; i <= 5; ++i) {
        tag_CarRouteRst* r = VNew<tag_CarRouteRst>();
        cache.AddCacheElem(CVString(std::to_string(i).c_str()), r, APP_RESULT_FOOT_ROUTE, APPDataDestructCallBack);
    }
    tag_CarRouteRst* kept = (tag_CarRouteRst*)control.GetSearchResult(APP_RESULT_CAR_ROUTE);
    ASSERT_EQ(kept, first);
    EXPECT_EQ(kept->route.distance, 42);
    CAppDataRef held = control.GetSearchResultRef(APP_RESULT_CAR_ROUTE);
    EXPECT_EQ(held.UseCount(), 3);  // the path slot, the last-car slot and this one
    // Replaced by a route without a path: the path slot keeps the old one, the last-car slot moves.
    control.TransDataAndSave(CarRoute(7, false), APP_RESULT_CAR_ROUTE);
    EXPECT_EQ(held.UseCount(), 2);
    control.TransDataAndSave(CarRoute(8, true), APP_RESULT_CAR_ROUTE);
    EXPECT_EQ(held.UseCount(), 1);  // only this test holds it now, and it is still whole
    EXPECT_EQ(held.As<tag_CarRouteRst>()->route.distance, 42);
    // UnInit empties the caches; what the control keeps stays readable.
    control.UnInit();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(((tag_CarRouteRst*)control.GetSearchResult(APP_RESULT_CAR_ROUTE))->route.distance, 8);
}

TEST(ResultOwnershipTest, ShownListsAreCopiesSwappedInWhole)
{
    CSearchControl control;
    control.Init();
    CAppDataRef full = List(3);
    control.TransDataAndSave(full, APP_RESULT_POI_LIST);
    EXPECT_EQ(full.UseCount(), 2);  // the test and the full-list slot; the shown list is a copy
    CAppDataRef shown = control.GetSearchResultRef(APP_RESULT_POI_LIST);
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_NE(shown.Get(), full.Get());
    EXPECT_EQ(shown.As<tag_PoiRst>()->pois.GetSize(), 3);  // page 1: not narrowed
    // A newer list replaces both; the old shown copy lives on with its holder.
    control.TransDataAndSave(List(1), APP_RESULT_POI_LIST);
    EXPECT_EQ(shown.UseCount(), 1);
    EXPECT_EQ(shown.As<tag_PoiRst>()->pois.GetSize(), 3);
    EXPECT_EQ(full.UseCount(), 1);
    // A list without places, suggestions or address match changes the full list only.
    control.TransDataAndSave(List(0), APP_RESULT_POI_LIST);
    EXPECT_EQ(((tag_PoiRst*)control.GetSearchResult(APP_RESULT_POI_LIST))->pois.GetSize(), 1);
    // Through the keeper seam the same happens.
    EXPECT_EQ(CResultKeeper::Keep(APP_RESULT_POI_LIST, List(2)), 1);
    EXPECT_EQ(((tag_PoiRst*)control.GetSearchResult(APP_RESULT_POI_LIST))->pois.GetSize(), 2);
    control.UnInit();
    EXPECT_EQ(CResultKeeper::Keep(APP_RESULT_POI_LIST, List(2)), 0);
}

}  // namespace
