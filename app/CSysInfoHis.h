// CSysInfoHis: the history system of the UI model, a facade without members that forwards the UI's
// history requests to the managers of the registered user-data manager (route, POI and keyword
// history, the required words). Every forward returns its manager's result unchanged; with no
// user-data manager registered every operation answers 0.
//
// Java thread only; the managers do their own file work.
#ifndef APP_CSYSINFOHIS_H
#define APP_CSYSINFOHIS_H

#include "CVArray.h"
#include "CVString.h"
#include "RouteResult.h"

struct CSysInfoDAT_Detail;
struct CNaviPathHis;
struct tagCPOIInfo;

class CSysInfoHis {
public:
    int OnHisDatRemove(int type);
    int OnHisKeyAdd(CVString& text);
    int OnHisKeySearch(CVString& text, CVArray<CVString, CVString&>& list);

    int OnHisNavModifyName(const unsigned short* oldName, const unsigned short* newName);
    int OnHisNavRemove(const CVString& key);
    int OnHisNavRemove(CNaviPathHis* record);
    int OnHisNavRemove(int first, int count);
    int OnHisNavGetData(CNaviPathHis** first);
    int OnHisNavAddFoot(const tag_CarRouteRst* route);
    int OnHisNavAddCar(const tag_CarRouteRst* route, EN_PLAN_KIND plan);
    int OnHisNavAddBus(const tag_BusRouteRst* route, int plan, EN_PLAN_KIND kind);

    int OnHisPoiRestore();
    int OnHisPoiModifyName(int index, const unsigned short* name, int check);
    int OnHisPoiModifyName(const unsigned short* oldName, const unsigned short* newName, int check);
    int OnHisPoiRemove(tagCPOIInfo* record);
    int OnHisPoiRemove(int first, int count);
    int OnHisPoiGetData(tagCPOIInfo** first);
    int OnHisPoiAdd(tagCPOIInfo* record, int index, int check);
    int OnHisPoiIsExist(CSysInfoDAT_Detail* d);
};

#endif
