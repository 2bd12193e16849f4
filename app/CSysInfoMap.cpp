#include "CSysInfoMap.h"

#include "AppUiPeers.h"
#include "CMapControlFace.h"

intptr_t CSysInfoMap::SetAction(int action, unsigned int w, intptr_t l)
{
    m_nAction = action;
    m_nW = w;
    m_nL = l;
    CMapControlFace* map = AppUiPeers().pMap;
    if (!map)
        return 0;
    switch (action) {
    case 2:
        map->SetLevel(map->GetLevel() + 1);
        return 1;
    case 3:
        map->SetLevel(map->GetLevel() - 1);
        return 1;
    case 7: {
        map->SetMapMode(0, 1);
        const _VPoint* point = (const _VPoint*)l;
        if (!point)
            return 0;
        tagViewState view = map->GetViewState();
        view.x = point->x;
        view.y = point->y;
        map->MoveToView(view, 1000);
        return 1;
    }
    default:
        return 0;
    }
}

float CSysInfoMap::GetSwitchScale(int kind)
{
    if (kind == 1)
        return 17.0f;
    if (kind == 0)
        return 12.0f;
    return -1.0f;
}

int CSysInfoMap::GetVMPMapCityInfo(int)
{
    // The offline-package directory look-up comes with the map system; until then it cannot be
    // made.
    return -1;
}
