/*
 * Works with centre-relative matrices: the target centre is subtracted from a map point before
 * projection and added back to an unprojected one, both through the wrapping helpers.
 */
#include "CMapUtil.h"

#include "CMapCore.h"
#include "CVZGL.h"

int CMapUtil::GeoPointToScrpt(CVPoint geo, CVPoint& scr)
{
    const CMapStatus s = CMapCore::GetMapStatus();
    return CVZGL::World2Screen(VWrapSub(geo.x, s.ptCenter.x), VWrapSub(geo.y, s.ptCenter.y), 0, scr.x, scr.y);
}

int CMapUtil::ScrPtToGeoPoint(CVPoint scr, CVPoint& geo)
{
    if (!CVZGL::Screen2World(scr.x, scr.y, geo.x, geo.y))
        return 0;
    const CMapStatus s = CMapCore::GetMapStatus();
    geo.x = VWrapAdd(geo.x, s.ptCenter.x);
    geo.y = VWrapAdd(geo.y, s.ptCenter.y);
    return 1;
}
